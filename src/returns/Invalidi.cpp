#include "ReturnItems.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"

#include <cmath>

namespace kovra::returns {

using kovra::Money;
using kovra::db::Connection;

Invalidi obracunInvalida(int a, const QString &godina, const QString &mesec, const Money &prosecanBruto)
{
    Invalidi r{0, prosecanBruto, Money()};
    const bool stara = godina < QLatin1String("2011") || (godina == QLatin1String("2011") && mesec <= QLatin1String("08"));
    if (!stara) {
        // From September 2011. Required disabled workers: 5 % of the
        // headcount to the cent, a half and more counting as one more.
        if (a <= 10) {
            r.stopa = 0;
        } else if (a <= 19) {
            r.stopa = 5;
        } else {
            r.stopa = 20;
            if (a >= 51) {
                const qint64 centi = qint64(a) * 5;   // a × 0.05 in hundredths, exact
                const qint64 k = centi / 100 + (centi % 100 >= 50 ? 1 : 0);
                r.osnovica = prosecanBruto * k;
            }
        }
    } else {
        if (a <= 4) {
            r.stopa = 1;
        } else if (a <= 19) {
            r.stopa = 5;
        } else {
            r.stopa = 20;
            if (a >= 50) {
                // a × 0.05 to a whole number, a half to the even one.
                const qint64 twenty = a / 20, rest = a % 20;
                const qint64 j = rest > 10 || (rest == 10 && twenty % 2 == 1) ? twenty + 1 : twenty;
                r.osnovica = prosecanBruto * j;
            }
        }
    }
    r.osnovica = r.osnovica.round2();
    r.iznos = Money::percentOf(r.osnovica, Money::fromUnits(r.stopa)).round2();
    return r;
}

Money NapuniInvalide(Connection &conn, qint32 h, qint32 n, const Money &prosecanBruto, QString *upozorenje,
                     std::optional<int> placeniObracuna)
{
    auto stope = conn.query("SELECT Stopa FROM Doprinosi WHERE Opstina < '100' AND Doprinos = '506' ORDER BY Opstina");
    if (stope->eof()) {
        if (upozorenje)
            *upozorenje = QStringLiteral("Doprinos 506 (Fond za zapošljavanje invalida) nema stopu ni u jednoj "
                                         "opštini: iznos za invalide u zaglavlju IOPPD obrasca nije upisan.");
        return Money();
    }
    if (stope->value(0).toMoney() < Money())
        return Money();
    // The header states the month once: its headcount is the workers paid a
    // gross in any of the month's runs in the return, this one with them.
    // The month's runs first, then their lines by run (the lines' key): a
    // run or a subquery in one condition reads every month's lines.
    kovra::db::Params runs{n};
    for (auto r = conn.query("SELECT Broj FROM Obracun0 WHERE ZaglavljeID = ? AND Broj <> ?", {h, n}); !r->eof(); r->moveNext())
        runs << r->value(0);
    // A run filed alone: its paid workers counted already where the caller
    // read its lines.
    const int a = runs.size() == 1 && placeniObracuna
                      ? *placeniObracuna
                      : conn.scalar(QStringLiteral("SELECT COUNT(DISTINCT Radnik) FROM Obracun WHERE Bruto <> 0 AND "
                                                   "Broj IN (%1)")
                                        .arg(kovra::db::sql::placeholders(runs.size())),
                                    runs)
                            .toInt();
    auto period = conn.query("SELECT Godina, Mjesec FROM IOPDobr WHERE ZaglavljeID = ?", {h});
    if (period->eof())
        throw kovra::Error(3021, QStringLiteral("Zaglavlje IOPPD obrasca %1 ne postoji.").arg(h));
    const Invalidi r = obracunInvalida(a, period->value(0).toString(), period->value(1).toString(), prosecanBruto);
    // Written only where it differs: a refill of an unchanged run writes nothing.
    const Money stopa = Money::fromUnits(r.stopa);
    conn.execute("UPDATE IOPDobr SET UkupanBrojZaposlenih = ?, BrojZaposlenihInval = 0, Osnovica = ?, Stopa = ?, "
                 "Iznos = ? WHERE ZaglavljeID = ? AND (UkupanBrojZaposlenih IS DISTINCT FROM ? OR "
                 "BrojZaposlenihInval IS DISTINCT FROM 0 OR Osnovica IS DISTINCT FROM CAST(? AS NUMERIC(19,4)) OR "
                 "Stopa IS DISTINCT FROM CAST(? AS NUMERIC(19,4)) OR Iznos IS DISTINCT FROM CAST(? AS NUMERIC(19,4)))",
                 {a, r.osnovica, stopa, r.iznos, h, a, r.osnovica, stopa, r.iznos});
    return r.iznos;
}

} // namespace kovra::returns
