#include "M4Fill.h"

#include "TabeleObrazaca.h"

#include "calc/Sifre.h"
#include "core/Dnevnik.h"
#include "core/ErrorReport.h"
#include "core/Jmbg.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <QList>

namespace kovra::forms_annual {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
namespace sifre = kovra::calc::sifre;

namespace {

// The same person: equal identity numbers, or both without one (those
// items make one group of their own, and their row must find its worker).
QString istaOsoba(const QString &a, const QString &b)
{
    return QStringLiteral("(%1.PIB = %2.PIB OR (%1.PIB IS NULL AND %2.PIB IS NULL))").arg(a, b);
}

// A column of the person's item with the highest header number of the year:
// the latest return names the person as the form must.
QString izPoslednjeStavke(const QString &kolona)
{
    return QStringLiteral("(SELECT z.%1 FROM IOPPD z WHERE z.Godina = i.Godina AND %2 "
                          "ORDER BY z.ZaglavljeID DESC, z.OsnovID, z.Radnik %3)")
        .arg(kolona, istaOsoba(QStringLiteral("z"), QStringLiteral("i")), kovra::db::sql::limit(1));
}

struct RedM4 {
    QString radnik, pib;
    QDate od, doDan;
    Value bruto, doprinos, brutoNaknade, doprinosNaknada;
};

} // namespace

TrajanjeM4 trajanjeOsiguranja(const QDate &od, const QDate &doDan)
{
    TrajanjeM4 t;
    if (!od.isValid())
        return t;
    const QDate kraj = doDan.addDays(1);   // the last day counts
    t.meseci = 0;
    t.dana = 0;
    if (!kraj.isValid() || kraj <= od)
        return t;
    // Whole months: from the first day to the same day of a later month (its
    // last day where that month is shorter); the days after the last whole
    // month are the rest.
    int meseci = 12 * (kraj.year() - od.year()) + (kraj.month() - od.month());
    while (meseci > 0 && od.addMonths(meseci) > kraj)
        --meseci;
    if (meseci >= 12)
        return TrajanjeM4{};
    t.meseci = meseci;
    t.dana = int(od.addMonths(meseci).daysTo(kraj));
    return t;
}

bool ispravnaGodinaM4(const QString &godina)
{
    if (godina.size() != 4)
        return false;
    for (const QChar c : godina)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QStringList istiJmbgM4(Connection &conn, const QString &godina)
{
    return kovra::core::istiJmbg(conn,
                                 QStringLiteral("SELECT DISTINCT PIB, Radnik, PrezimeIIme, '' FROM IOPPD WHERE Godina = ? "
                                                "AND (COALESCE(PIO, 0) <> 0 OR COALESCE(PPIO, 0) <> 0)"),
                                 {godina});
}

long ukloniSpojeneM4(Connection &conn, const QString &godina, const QStringList &istiJmbg)
{
    if (istiJmbg.isEmpty() || !kovra::db::Catalog(conn).hasTable(QStringLiteral("M4")))
        return 0;
    long n = 0;
    kovra::db::inTransaction(conn, [&] {
        for (const QString &par : istiJmbg)
            n += conn.execute(QStringLiteral("DELETE FROM M4 WHERE Godina = ? AND TRIM(PIB) = ?"),
                              {godina, par.section(QStringLiteral(": "), 0, 0)});
    });
    if (n > 0)
        kovra::core::zapisiUDnevnik(QStringLiteral("Obrazac M4"),
                                    QStringLiteral("godina %1: obrisano %2 redova pod JMBG-om više radnika (%3)")
                                        .arg(godina)
                                        .arg(n)
                                        .arg(istiJmbg.join(QStringLiteral("; "))));
    return n;
}

void napraviTabeluM4(Connection &conn)
{
    napraviTabelu(conn, QStringLiteral("M4"));
}

IshodM4 PopuniM4(Connection &conn, const QString &godina)
{
    if (!ispravnaGodinaM4(godina))
        throw kovra::Error(kovra::ErrNo::InvalidUse,
                           QStringLiteral("Godina za M4 obrazac mora imati četiri cifre (uneto: \"%1\").").arg(godina));
    const int god = godina.toInt();
    const QDate kraj(god, 12, 31);
    IshodM4 ishod;

    kovra::db::inTransaction(conn, [&] {
        // 1. The table.
        if (!kovra::db::Catalog(conn).hasTable(QStringLiteral("M4")))
            napraviTabeluM4(conn);
        // 2. The year is built anew.
        conn.execute(QStringLiteral("DELETE FROM M4 WHERE Godina = ?"), {godina});
        // 3. Names of the returns: a doubled blank becomes one, in one pass
        // from the left (three blanks in a row keep two).
        conn.execute(QStringLiteral("UPDATE IOPPD SET PrezimeIIme = REPLACE(PrezimeIIme, '  ', ' ') "
                                    "WHERE PrezimeIIme LIKE '%  %'"));
        // 4. Names of the register: a surname or first name ending in a
        // blank loses the blanks at both ends; leading blanks alone stay.
        for (const char *k : {"Prezime", "Ime"})
            conn.execute(QStringLiteral("UPDATE Radnik SET %1 = TRIM(%1) WHERE %1 LIKE '% '").arg(QLatin1String(k)));

        // 5. One row per identity number among the items with a pension
        // amount; the compensations (bases 6, 7, 8) summed apart, whatever
        // their pension amounts.
        const QString naknade = QStringLiteral("FROM IOPPD n WHERE n.Godina = i.Godina AND %1 AND n.OsnovID IN (%2, %3, %4)")
                                    .arg(istaOsoba(QStringLiteral("n"), QStringLiteral("i")),
                                         sifre::sqlBroj(sifre::OsnovBolovanjeDo60), sifre::sqlBroj(sifre::OsnovBolovanjeOd60),
                                         sifre::sqlBroj(sifre::OsnovPorodilje));
        conn.execute(
            QStringLiteral(
                "INSERT INTO M4 (Godina, Radnik, PrezimeIIme, PIB, PeriodOd, PeriodDo, Meseci, Dana, Bruto, Doprinos, "
                "BrutoNaknade, DoprinosNaknada) "
                "SELECT i.Godina, %1, %2, i.PIB, MIN(i.PeriodOd), MAX(i.PeriodDo), 12, 0, "
                "ROUND(SUM(COALESCE(i.Bruto, 0)), 2), ROUND(SUM(COALESCE(i.PIO, 0)) + SUM(COALESCE(i.PPIO, 0)), 2), "
                "(SELECT ROUND(SUM(COALESCE(n.Bruto, 0)), 2) %3), "
                "(SELECT ROUND(SUM(COALESCE(n.PIO, 0)) + SUM(COALESCE(n.PPIO, 0)), 2) %3) "
                "FROM IOPPD i WHERE i.Godina = ? AND (COALESCE(i.PIO, 0) <> 0 OR COALESCE(i.PPIO, 0) <> 0) "
                "GROUP BY i.Godina, i.PIB")
                .arg(izPoslednjeStavke(QStringLiteral("Radnik")), izPoslednjeStavke(QStringLiteral("PrezimeIIme")),
                     naknade),
            {godina});

        try {
            // 6. A period that starts after the year ends with the year.
            conn.execute(QStringLiteral("UPDATE M4 SET PeriodDo = ? WHERE Godina = ? AND PeriodOd >= ?"),
                         {Value(kraj), godina, Value(QDate(god + 1, 1, 1))});

            // 8. Months, days, and the amounts without the compensations.
            QList<RedM4> redovi;
            {
                auto rs = conn.query(QStringLiteral("SELECT Radnik, PIB, PeriodOd, PeriodDo, Bruto, Doprinos, "
                                                    "BrutoNaknade, DoprinosNaknada FROM M4 WHERE Godina = ? "
                                                    "ORDER BY Radnik"),
                                     {godina});
                for (; !rs->eof(); rs->moveNext()) {
                    RedM4 r;
                    r.radnik = rs->value(0).toString();
                    r.pib = rs->value(1).isNullOrEmpty() ? QString() : rs->value(1).toString();
                    if (!rs->value(2).isNullOrEmpty())
                        r.od = rs->value(2).toDate();
                    if (!rs->value(3).isNullOrEmpty())
                        r.doDan = rs->value(3).toDate();
                    r.bruto = rs->value(4);
                    r.doprinos = rs->value(5);
                    r.brutoNaknade = rs->value(6);
                    r.doprinosNaknada = rs->value(7);
                    redovi << r;
                }
            }
            for (RedM4 &r : redovi) {
                Value periodDo = r.doDan.isValid() ? Value(r.doDan) : Value::null();
                if (r.od.isValid() && !r.doDan.isValid()) {
                    // A period without an end is insured to the end of the
                    // year; the form then shows that date.
                    r.doDan = kraj;
                    periodDo = Value(kraj);
                    const QString t = QStringLiteral("M4 %1: radnik %2 (PIB %3) nema kraj perioda osiguranja; "
                                                     "računa se do 31.12.%1.")
                                          .arg(godina, r.radnik, r.pib);
                    ishod.upozorenja << t;
                    kovra::core::UpisiGresku(QStringLiteral("Proc:PopuniM4 ") + t);
                }
                const TrajanjeM4 t = trajanjeOsiguranja(r.od, r.doDan);
                Money bruto = amountOrZero(r.bruto), doprinos = amountOrZero(r.doprinos);
                if (!r.brutoNaknade.isNullOrEmpty())
                    bruto -= r.brutoNaknade.toMoney();
                if (!r.doprinosNaknada.isNullOrEmpty())
                    doprinos -= r.doprinosNaknada.toMoney();
                conn.execute(QStringLiteral("UPDATE M4 SET Meseci = ?, Dana = ?, Bruto = ?, Doprinos = ?, PeriodDo = ? "
                                            "WHERE Godina = ? AND Radnik = ?"),
                             {t.meseci, t.dana, bruto, doprinos, periodDo, godina, r.radnik});
            }
            ishod.redova = int(redovi.size());
        } catch (const kovra::Error &e) {
            throw kovra::Error(e.number(), QStringLiteral("Greska kod popunjavanja M4 obrasca") + e.description());
        }
    });
    return ishod;
}

} // namespace kovra::forms_annual
