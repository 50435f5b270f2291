#include "MonthToDate.h"
#include "Rounding.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <cmath>

namespace kovra::calc {

using kovra::Money;
using kovra::Value;

namespace {
Money iznos(const Value &v) { return v.isNullOrEmpty() ? Money() : v.toMoney(); }

// The sums `zbirovi` (of the lines `o`) per worker over his lines in the runs
// of `broj`'s month numbered below it; only the one worker when `radnik` is given.
kovra::db::RecordsetPtr poRadnikuRanije(kovra::db::Connection &conn, const QString &zbirovi, qint32 broj,
                                        const QString &radnik)
{
    // The earlier runs first, their lines by run: joined the other way the
    // embedded engine read every line of every month by worker, to group
    // without sorting (a month's cost growing with the years).
    QString sql = QStringLiteral("SELECT o.Radnik, %1 FROM Obracun o WHERE o.Broj IN (SELECT h.Broj FROM Obracun0 t "
                                 "INNER JOIN Obracun0 h ON h.Godina = t.Godina AND h.Mesec = t.Mesec AND h.Broj < t.Broj "
                                 "WHERE t.Broj = ?)")
                      .arg(zbirovi);
    kovra::db::Params params{int(broj)};
    if (!radnik.isEmpty()) {
        sql += QStringLiteral(" AND o.Radnik = ?");
        params << radnik;
    }
    return conn.query(sql + QStringLiteral(" GROUP BY o.Radnik"), params);
}
} // namespace

QHash<QString, RanijeUMesecu> ranijeUMesecu(kovra::db::Connection &conn, qint32 broj, const QString &radnik)
{
    QHash<QString, RanijeUMesecu> out;
    auto rs = poRadnikuRanije(
        conn, QStringLiteral("SUM(COALESCE(o.Ukupno, 0) - COALESCE(o.KumulativPre, 0)), SUM(COALESCE(o.Porez, 0))"),
        broj, radnik);
    for (; !rs->eof(); rs->moveNext())
        out.insert(rs->value(0).toString(), {iznos(rs->value(1)), iznos(rs->value(2))});
    return out;
}

QHash<QString, RanijeUMesecu> zastareliKumulativi(kovra::db::Connection &conn, qint32 broj)
{
    const QHash<QString, RanijeUMesecu> ranije = ranijeUMesecu(conn, broj);
    QHash<QString, RanijeUMesecu> out;
    auto rs = conn.query(QStringLiteral("SELECT Radnik, KumulativPre, PorezPre FROM Obracun WHERE Broj = ?"),
                         {int(broj)});
    for (; !rs->eof(); rs->moveNext()) {
        const QString radnik = rs->value(0).toString();
        const RanijeUMesecu sada{iznos(rs->value(1)), iznos(rs->value(2))};
        const RanijeUMesecu treba = ranije.value(radnik);
        if (!(sada == treba))
            out.insert(radnik, treba);
    }
    return out;
}

QHash<QString, IsplacenoUMesecu> isplacenoUMesecu(kovra::db::Connection &conn, qint32 broj, const QString &radnik)
{
    QHash<QString, IsplacenoUMesecu> out;
    auto rs = poRadnikuRanije(conn,
                              QStringLiteral("SUM(COALESCE(o.Neto, 0)), SUM(COALESCE(o.RedovanRadSati, 0) + "
                                             "COALESCE(o.PraznikSati, 0)), SUM(COALESCE(o.BrutoTopliObrok, 0))"),
                              broj, radnik);
    for (; !rs->eof(); rs->moveNext())
        out.insert(rs->value(0).toString(),
                   {iznos(rs->value(1)), rs->value(2).isNullOrEmpty() ? 0.0 : rs->value(2).toDouble(),
                    iznos(rs->value(3))});
    return out;
}

QString placeniSatiSql(const QString &o)
{
    QStringList placeni;
    for (const char *c : {"RedovanRadSati", "GodisnjiSati", "PraznikSati", "PlacenoSati", "Placeno70Sati",
                          "IsplacenaPreraspodelaSati", "SluzbeniPutSati", "ProduzeniRadSati", "RadOdKuceSati",
                          "VanrednoOdsustvoSati", "BolovanjeDo60Sati", "BolovanjeOd60Sati", "PorodiljeSati",
                          "SuspenzijaSati"})
        placeni << QStringLiteral("COALESCE(%1.%2, 0)").arg(o, QLatin1String(c));
    const QString sati = QLatin1Char('(') + placeni.join(QStringLiteral(" + ")) + QLatin1Char(')');
    return QStringLiteral("(CASE WHEN %1 < COALESCE(%2.Fond, 0) THEN %1 ELSE COALESCE(%2.Fond, 0) END)").arg(sati, o);
}

QHash<QString, ObustavljenoUMesecu> obustavljenoUMesecu(kovra::db::Connection &conn, qint32 broj, const QString &radnik)
{
    QHash<QString, ObustavljenoUMesecu> out;
    auto rs = poRadnikuRanije(
        conn,
        QStringLiteral("SUM(COALESCE(o.Porez, 0) - COALESCE(o.UplacenPorez, 0)), "
                       "SUM(CASE WHEN o.Status = 2 THEN COALESCE(o.BrutoPutniTroskovi, 0) + "
                       "COALESCE(o.BolovanjeDo60, 0) ELSE 0 END), "
                       "SUM(CASE WHEN o.Status = 2 THEN COALESCE(o.Porez, 0) - COALESCE(o.UplacenPorez, 0) ELSE 0 END)"),
        broj, radnik);
    for (; !rs->eof(); rs->moveNext())
        out.insert(rs->value(0).toString(), {iznos(rs->value(1)), iznos(rs->value(2)), iznos(rs->value(3))});
    return out;
}

std::optional<Money> netoKasnijeIsplate(Money ugovoren, const IsplacenoUMesecu &ranije, double sati, double fond)
{
    if (fond <= 0)
        return std::nullopt;
    const Money mjesec = mulDivRound(ugovoren, qint64(std::llround((ranije.sati + sati) * 100)),
                                     qint64(std::llround(fond * 100)), 2);
    return mjesec - ranije.neto;
}

Money topliObrokZaSate(Money mjesecni, double sati, double fond, Money ranije)
{
    const Money zaSate = sati >= fond ? mjesecni : mulDivRound(mjesecni, Money::fromDouble(sati), Money::fromDouble(fond));
    const Money ostatak = mjesecni > ranije ? mjesecni - ranije : Money();
    return ranije.isZero() || zaSate <= ostatak ? zaSate : ostatak;
}

QHash<QString, Money> ugovoreniNeto(kovra::db::Connection &conn)
{
    QHash<QString, Money> out;
    auto rs = conn.query(QStringLiteral("SELECT Radnik, NetoPlata FROM Radnik WHERE NetoPlata <> 0"));
    for (; !rs->eof(); rs->moveNext())
        out.insert(rs->value(0).toString(), iznos(rs->value(1)));
    return out;
}

QList<KasnijiObracun> kasnijiObracuniMeseca(kovra::db::Connection &conn, qint32 broj)
{
    QList<KasnijiObracun> out;
    auto rs = conn.query(QStringLiteral("SELECT h.Broj, h.Zakljucen FROM Obracun0 t INNER JOIN Obracun0 h "
                                        "ON h.Godina = t.Godina AND h.Mesec = t.Mesec AND h.Broj > t.Broj "
                                        "WHERE t.Broj = ? ORDER BY h.Broj"),
                         {int(broj)});
    for (; !rs->eof(); rs->moveNext())
        out.append({qint32(rs->value(0).toInt()), !rs->value(1).isNullOrEmpty() && rs->value(1).toBool()});
    return out;
}

} // namespace kovra::calc
