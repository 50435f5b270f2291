/*
 * Follows each change of a rate table from before the write to after it. The first handler
 * describes the change and decides whether it touches a rate, the write scope saves the row and
 * marks the open runs in one transaction, and the last handler writes the audit entry, reloads the
 * engine's rates and calls the izmenaStopa hook. m_opis, m_stope and m_oznaceno carry one change
 * from step to step, so the three must run in that order for the same row.
 */
#include "RateAudit.h"

#include "RegistryState.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/ErrorReport.h"
#include "core/StopeObracuna.h"
#include "platform/db/Connection.h"
#include "platform/db/RecordsetWriteScope.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"

#include <utility>

namespace kovra::registry {

using kovra::db::ChangeReason;

RateAudit::RateAudit(kovra::db::RecordsetPtr rs, const QString &dogadjaj, const QStringList &kljuc,
                     const QStringList &poljaStopa, QObject *parent)
    : QObject(parent), m_rs(std::move(rs)), m_dogadjaj(dogadjaj), m_kljuc(kljuc), m_poljaStopa(poljaStopa)
{
    // The description is made before the write because opisIzmena and stopaIzmenjena compare the
    // original values with the current ones.
    connect(m_rs.get(), &kovra::db::Recordset::willChangeRecord, this, [this](ChangeReason r, bool *) {
        try {
            if (m_rs->bof() || m_rs->eof())
                return;
            // A row added or deleted counts as a rate change whatever its fields hold; for an
            // update stopaIzmenjena decides.
            m_stope = r == ChangeReason::AddNew || r == ChangeReason::Delete;
            if (r == ChangeReason::Update) {
                m_opis = opisReda(false) + QStringLiteral(": ") + opisIzmena();
                m_stope = stopaIzmenjena();
            } else if (r == ChangeReason::AddNew) {
                m_opis = QStringLiteral("novi red ") + opisReda(true);
            } else if (r == ChangeReason::Delete) {
                m_opis = QStringLiteral("brisanje reda ") + opisReda(true);
            }
        } catch (const kovra::Error &) {
        }
    });
    // The open runs' lines are on the old rates from the moment the new
    // rate stands: the row and the marks commit together, or neither does.
    kovra::db::setWriteScope(*m_rs, [this](ChangeReason, const std::function<void()> &upis) {
        kovra::db::Connection *c = m_rs->activeConnection();
        // Cleared for each write, so that a count from an earlier save cannot reach this entry.
        // Without an active connection the row is written alone and no run is marked.
        m_oznaceno = 0;
        if (!c) {
            upis();
            return;
        }
        try {
            kovra::db::inTransaction(*c, [&] {
                upis();
                if (m_stope)
                    m_oznaceno = kovra::core::oznaciIzmenuStopa(*c);
            });
        } catch (const kovra::Error &e) {
            // The server may have taken it: the trail says what was sent.
            if (kovra::db::isCommitUnknown(e))
                kovra::core::zapisiUDnevnik(m_dogadjaj, m_opis + QStringLiteral(" (veza prekinuta dok je server potvrđivao upis: "
                                                                                 "nije poznato da li je upisano)"));
            // The error goes on to whoever started the save; the entry above is only added to it.
            throw;
        }
    });
    connect(m_rs.get(), &kovra::db::Recordset::recordChangeComplete, this, [this](ChangeReason r) {
        if (r != ChangeReason::Update && r != ChangeReason::AddNew && r != ChangeReason::Delete)
            return;
        if (m_stope && m_oznaceno > 0)
            m_opis += QStringLiteral("; otvoreni obračuni označeni za preračun: %1").arg(m_oznaceno);
        m_poslednji = m_opis;
        kovra::core::zapisiUDnevnik(m_dogadjaj, m_opis);
        m_opis.clear();
        ucitajStopePonovo();
        // The flag is cleared before the hook runs, so a change made from inside the hook starts
        // from a clean state.
        if (!std::exchange(m_stope, false))
            return;
        kovra::core::izvrsiUzPrijavu(QStringLiteral("IzmenaStopa"), [&] {
            if (state().izmenaStopa)
                state().izmenaStopa();
        });
    });
}

// A change confined to fields outside m_poljaStopa still gets its audit entry, but marks no run
// and does not call the hook.
bool RateAudit::stopaIzmenjena() const
{
    for (int i = 0; i < m_rs->fieldCount(); ++i) {
        const QString ime = m_rs->fieldInfo(i).name;
        if (!m_poljaStopa.isEmpty() && !m_poljaStopa.contains(ime, Qt::CaseInsensitive))
            continue;
        if (m_rs->originalValue(ime) != m_rs->value(i))
            return true;
    }
    return false;
}

void RateAudit::ucitajStopePonovo()
{
    auto &e = kovra::calc::engine();
    // The cached employer rates are dropped even without an open connection; the rate set is read
    // only with one, and a failed read is shown to the user.
    e.zaboraviStopePoslodavca();
    if (e.connection() && e.connection()->isOpen() && !e.UcitajStope())
        kovra::core::msgBox(kovra::calc::tekstNeucitanihStopa(), kovra::core::Stil::OKOnly);
}

// With svaPolja false only the key fields are listed. With true the others follow as well, except
// read-only ones that are not keys. Names are compared without regard to case.
QString RateAudit::opisReda(bool svaPolja) const
{
    QStringList delovi;
    for (int i = 0; i < m_rs->fieldCount(); ++i) {
        const QString ime = m_rs->fieldInfo(i).name;
        if (!svaPolja && !m_kljuc.contains(ime, Qt::CaseInsensitive))
            continue;
        if (m_rs->fieldInfo(i).readOnly && !m_kljuc.contains(ime, Qt::CaseInsensitive))
            continue;
        delovi << ime + QLatin1Char('=') + m_rs->value(i).toString();
    }
    return delovi.join(QStringLiteral(", "));
}

// Lists only the fields that differ, in the form "Stopa 10 -> 12", joined by commas.
QString RateAudit::opisIzmena() const
{
    QStringList delovi;
    for (int i = 0; i < m_rs->fieldCount(); ++i) {
        const kovra::Value staro = m_rs->originalValue(m_rs->fieldInfo(i).name);
        const kovra::Value novo = m_rs->value(i);
        if (staro != novo)
            delovi << QStringLiteral("%1 %2 -> %3").arg(m_rs->fieldInfo(i).name, staro.toString(), novo.toString());
    }
    return delovi.join(QStringLiteral(", "));
}

} // namespace kovra::registry
