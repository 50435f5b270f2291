// The rate load, the employer rates of one municipality code, the bracket
// table and the statutory rate changes of 2022 and 2024.

#include "Engine.h"

#include "core/ErrorReport.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "Rounding.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

namespace kovra::calc {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;

namespace {

Connection &requireOpen(Connection *c)
{
    if (!c || !c->isOpen())
        throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Baza podataka nije otvorena"));
    return *c;
}

QString codeOf(const Value &v) { return v.toString().trimmed(); }

Money rateOf(const Value &v)
{
    return requiredAmount(v, QStringLiteral("Stopa"));
}

// Rows of Doprinosi for a range of codes on the real or the pseudo
// municipalities, in the order of the municipality code, so that "the last
// row read" is the same row on every database engine.
kovra::db::RecordsetPtr rateRows(Connection &c, const char *fromCode, const char *toCode, bool real)
{
    const QString sql = real
        ? QStringLiteral("SELECT Opstina, Doprinos, Stopa FROM Doprinosi WHERE Doprinos >= ? AND Doprinos <= ? "
                         "AND Opstina < ? ORDER BY Opstina, Doprinos")
        : QStringLiteral("SELECT Opstina, Doprinos, Stopa FROM Doprinosi WHERE Doprinos >= ? AND Doprinos <= ? "
                         "AND Opstina > ? ORDER BY Opstina, Doprinos");
    return c.query(sql, {QString::fromLatin1(fromCode), QString::fromLatin1(toCode), QStringLiteral("100")});
}

void runAll(Connection &c, const QStringList &statements)
{
    for (const QString &s : statements)
        c.execute(s);
}

} // namespace

void Engine::loadRatesOnce(bool &surtaxRepaired)
{
    Connection &c = requireOpen(connection());
    RateSet &r = m_rates;

    // 1. Employee rates; a code without a row keeps the previous load's rate.
    for (auto rs = rateRows(c, "101", "200", true); !rs->eof(); rs->moveNext()) {
        const QString code = codeOf(rs->value(QStringLiteral("Doprinos")));
        if (code == QLatin1String("101"))
            r.StopaDoprinosa101 = rateOf(rs->value(QStringLiteral("Stopa")));
        else if (code == QLatin1String("102"))
            r.StopaDoprinosa102 = rateOf(rs->value(QStringLiteral("Stopa")));
        else if (code == QLatin1String("103"))
            r.StopaDoprinosa103 = rateOf(rs->value(QStringLiteral("Stopa")));
    }
    // 2.
    r.ZbirStopaRadnika = r.StopaDoprinosa101 + r.StopaDoprinosa102 + r.StopaDoprinosa103;
    // 3. Employer rates and the labour fund.
    for (auto rs = rateRows(c, "201", "204", true); !rs->eof(); rs->moveNext()) {
        const QString code = codeOf(rs->value(QStringLiteral("Doprinos")));
        const Money s = rateOf(rs->value(QStringLiteral("Stopa")));
        if (code == QLatin1String("201"))
            r.StopaDoprinosa201 = s;
        else if (code == QLatin1String("202"))
            r.StopaDoprinosa202 = s;
        else if (code == QLatin1String("203"))
            r.StopaDoprinosa203 = s;
        else if (code == QLatin1String("204"))
            r.StopaDoprinosa204 = s;
    }
    // 4. Surtax; the old code 002 is renamed to 507 once.
    for (;;) {
        auto rs = rateRows(c, "507", "507", true);
        if (!rs->eof()) {
            r.StopaPrireza = rateOf(rs->value(QStringLiteral("Stopa")));
            break;
        }
        if (surtaxRepaired) {
            r.StopaPrireza = Money::fromUnits(13);
            break;
        }
        kovra::db::inTransaction(c, [&] {
            runAll(c, {QStringLiteral("UPDATE DoprinosiSifre SET Doprinos = '507' WHERE Doprinos = '002'"),
                       QStringLiteral("UPDATE Doprinosi SET Doprinos = '507' WHERE Doprinos = '002'")});
        });
        surtaxRepaired = true;
    }
    // 5. Health rate of sick leave and maternity.
    r.StopaZdravstva150 = r.StopaZdravstva160 = r.StopaZdravstva164 = Money();
    for (auto rs = rateRows(c, "102", "102", false); !rs->eof(); rs->moveNext()) {
        const QString op = codeOf(rs->value(QStringLiteral("Opstina")));
        if (op == QLatin1String("150"))
            r.StopaZdravstva150 = rateOf(rs->value(QStringLiteral("Stopa")));
        else if (op == QLatin1String("160"))
            r.StopaZdravstva160 = rateOf(rs->value(QStringLiteral("Stopa")));
        else if (op == QLatin1String("164"))
            r.StopaZdravstva164 = rateOf(rs->value(QStringLiteral("Stopa")));
    }
    // 6. Tax scale: annual limits before 2022, monthly from 2022.
    auto scale = c.query(QStringLiteral("SELECT * FROM PorezGodisnji ORDER BY ID"));
    if (scale->eof())
        throw kovra::Error(kovra::ErrNo::NoCurrentRecord, QStringLiteral("Tabela PorezGodisnji je prazna"));
    const bool annual = m_period.year() < 2022;
    (void)scale->value(QStringLiteral("OslobodjenClan"));   // must exist, its value is not used
    auto column = [&](const char *name) {
        return requiredAmount(scale->value(QString::fromLatin1(name)), QString::fromLatin1(name));
    };
    auto limit = [&](const char *name) {
        const Money v = column(name);
        return annual ? round2(v.toDouble() / 12.0) : v.round2();
    };
    r.PorezOslobodjen = limit("Oslobodjen");
    r.PorezDonjaGranica = limit("DonjaGranica");
    r.PorezGornjaGranica = limit("GornjaGranica");
    r.PorezStopa1 = column("Stopa1");
    r.PorezStopa2 = column("Stopa2");
    r.PorezStopa3 = column("Stopa3");
}

QString tekstNeucitanihStopa()
{
    return QStringLiteral("Stope poreza i doprinosa nisu pravilno ucitane");
}

bool Engine::UcitajStope()
{
    m_employerCache.clear();
    m_ucitaneStope = {};
    bool surtaxRepaired = false;
    bool offered2022 = false;
    try {
        for (;;) {
            loadRatesOnce(surtaxRepaired);
            // 7. The change of 1 January 2022, offered once per load.
            if (m_period.year() >= 2022 && m_rates.PorezOslobodjen != Money::fromUnits(700) && !offered2022) {
                offered2022 = true;
                IzmenaStopa2022();
                continue;
            }
            // 8. The change of 1 October 2024, while the employer pension rate is still charged.
            if (m_period.odOktobra2024() && m_rates.StopaDoprinosa201 > Money()) {
                if (IzmenaStopa2024())
                    continue;
            }
            break;
        }
        PripremiRazrede();
        m_ucitaneStope = {true, connection(), m_period.godinaText, m_period.mesecText};
    } catch (const std::exception &) {
        m_employerCache.clear();
        return false;
    }
    m_employerCache.clear();
    return true;
}

StopePoslodavca Engine::UcitajStopePoslodavca(const QString &opstina)
{
    Connection &c = requireOpen(connection());
    // Each call starts from 0: a code without a row has no employer rate,
    // never the rate of the previous call.
    StopePoslodavca st;
    auto rs = c.query(QStringLiteral("SELECT Doprinos, Stopa FROM Doprinosi WHERE Opstina = ? "
                                     "AND Doprinos >= '200' AND Doprinos <= '205' ORDER BY Doprinos"),
                      {opstina});
    for (; !rs->eof(); rs->moveNext()) {
        const QString code = codeOf(rs->value(QStringLiteral("Doprinos")));
        if (code == QLatin1String("201"))
            st.s201 = rateOf(rs->value(QStringLiteral("Stopa")));
        else if (code == QLatin1String("202"))
            st.s202 = rateOf(rs->value(QStringLiteral("Stopa")));
        else if (code == QLatin1String("203"))
            st.s203 = rateOf(rs->value(QStringLiteral("Stopa")));
    }
    return st;
}

StopePoslodavca Engine::stopePoslodavcaZaLiniju(const char *opstina)
{
    // The line calculation asks for the same four codes on every line; they
    // are read once per rate load (the rest of the rate set lives the same way).
    const QString key = QString::fromLatin1(opstina);
    auto it = m_employerCache.constFind(key);
    if (it != m_employerCache.constEnd())
        return *it;
    const StopePoslodavca st = UcitajStopePoslodavca(key);
    m_employerCache.insert(key, st);
    return st;
}

void Engine::zaboraviStopePoslodavca()
{
    m_employerCache.clear();
    m_ucitaneStope.valid = false;
}

bool Engine::ucitajStopeAkoTreba()
{
    const UcitaneStope &u = m_ucitaneStope;
    if (!u.valid || u.conn != connection() || u.godina != m_period.godinaText || u.mesec != m_period.mesecText)
        return UcitajStope();
    return true;
}

void Engine::PripremiRazrede()
{
    m_razredi = pripremiRazrede(m_rates, m_rates.ZbirStopaRadnika, true, m_options.cOsnovicaBrutoKrizni);
}

void Engine::PripremiRazredeZaStopu(Money c)
{
    m_razredi = pripremiRazrede(m_rates, c, false, m_options.cOsnovicaBrutoKrizni);
}

// ---------------------------------------------------------------------------
// Statutory changes: the main window owns them and hands them in.

void Engine::IzmenaStopa2022()
{
    if (m_izmena2022)
        m_izmena2022();
    m_employerCache.clear();
    m_ucitaneStope.valid = false;
}

bool Engine::IzmenaStopa2024()
{
    const bool applied = m_izmena2024 && m_izmena2024();
    m_employerCache.clear();
    m_ucitaneStope.valid = false;
    return applied;
}

} // namespace kovra::calc
