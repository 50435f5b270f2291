#pragma once
// Watches the recordset of a rate table (contribution rates, tax scale):
// every saved, added or deleted row writes an audit entry naming the row
// and the values changed, and makes the engine read its rates again, so
// that the next run line is computed with what was saved. A row that
// changes a rate is written in one transaction with the marks of the open
// runs (core/StopeObracuna.h).

#include "platform/db/Recordset.h"

#include <QObject>
#include <QStringList>

namespace kovra::registry {

class RateAudit : public QObject {
    Q_OBJECT
public:
    // `dogadjaj`: the audit event ("Izmena stopa doprinosa"); `kljuc`: the
    // fields that name a row in the entry.
    // `poljaStopa`: the fields the run lines are computed with (empty: every
    // field); a change of one marks the open runs to be computed again
    // (core/StopeObracuna.h) and asks, through `RegistryState::izmenaStopa`,
    // whether the open run is to be computed now.
    RateAudit(kovra::db::RecordsetPtr rs, const QString &dogadjaj, const QStringList &kljuc,
              const QStringList &poljaStopa = {}, QObject *parent = nullptr);

    // What the last entry said (for tests).
    QString poslednji() const { return m_poslednji; }

    // Forgets the engine's cached employer rates and reads the rate set again.
    static void ucitajStopePonovo();

private:
    QString opisReda(bool svaPolja) const;
    QString opisIzmena() const;
    bool stopaIzmenjena() const;

    kovra::db::RecordsetPtr m_rs;
    QString m_dogadjaj;
    QStringList m_kljuc;
    QStringList m_poljaStopa;
    bool m_stope = false;   // the change being saved touches a rate
    int m_oznaceno = 0;     // open runs its save marked
    QString m_opis;
    QString m_poslednji;
};

} // namespace kovra::registry
