#include "MonthToDate.h"
#include "Rounding.h"
#include "Sifre.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Amounts.h"

#include <array>
#include <cmath>

namespace kovra::calc {

using kovra::Money;
using kovra::Value;

namespace {
using kovra::amountOrZero;

// The sums over a worker's lines in the month's earlier runs that the
// month's rules take.
enum class Zbir {
    Oporezivo,        // the taxable gross: `Ukupno` less the `KumulativPre` it carries
    Porez,            // `Porez`
    Neto,             // `Neto`
    Sati,             // the hours of regular work and holidays
    Obrok,            // `BrutoTopliObrok`
    Obustavljeno,     // the tax withheld: `Porez` less `UplacenPorez`
    OporezivoNovog,   // a newly employed worker's lines' `BrutoPutniTroskovi` + `BolovanjeDo60`
    PorezNovog,       // a newly employed worker's lines' `Porez` less `UplacenPorez`
};
constexpr int brojZbirova = int(Zbir::PorezNovog) + 1;

// The SQL of a sum over the run lines `o`.
QString zbirSql(Zbir z)
{
    const QString novi = QStringLiteral("o.Status = ") + sifre::sqlBroj(sifre::Novozaposleni);
    switch (z) {
    case Zbir::Oporezivo:
        return QStringLiteral("SUM(COALESCE(o.Ukupno, 0) - COALESCE(o.KumulativPre, 0))");
    case Zbir::Porez:
        return QStringLiteral("SUM(COALESCE(o.Porez, 0))");
    case Zbir::Neto:
        return QStringLiteral("SUM(COALESCE(o.Neto, 0))");
    case Zbir::Sati:
        return QStringLiteral("SUM(COALESCE(o.RedovanRadSati, 0) + COALESCE(o.PraznikSati, 0))");
    case Zbir::Obrok:
        return QStringLiteral("SUM(COALESCE(o.BrutoTopliObrok, 0))");
    case Zbir::Obustavljeno:
        return QStringLiteral("SUM(COALESCE(o.Porez, 0) - COALESCE(o.UplacenPorez, 0))");
    case Zbir::OporezivoNovog:
        return QStringLiteral("SUM(CASE WHEN %1 THEN COALESCE(o.BrutoPutniTroskovi, 0) + COALESCE(o.BolovanjeDo60, 0) "
                              "ELSE 0 END)")
            .arg(novi);
    case Zbir::PorezNovog:
        return QStringLiteral("SUM(CASE WHEN %1 THEN COALESCE(o.Porez, 0) - COALESCE(o.UplacenPorez, 0) ELSE 0 END)")
            .arg(novi);
    }
    return {};
}

// One worker's sums, by name; a sum not asked for reads as none.
class ZbiroviRadnika {
public:
    Money iznos(Zbir z) const { return amountOrZero(m_v[std::size_t(z)]); }
    double sati(Zbir z) const
    {
        const Value &v = m_v[std::size_t(z)];
        return v.isNullOrEmpty() ? 0.0 : v.toDouble();
    }
    void postavi(Zbir z, const Value &v) { m_v[std::size_t(z)] = v; }

private:
    std::array<Value, brojZbirova> m_v;
};

// The sums `zbirovi` per worker over his lines in the runs of `broj`'s month
// numbered below it; only the one worker when `radnik` is given.
QHash<QString, ZbiroviRadnika> zbiroviRanije(kovra::db::Connection &conn, qint32 broj,
                                              std::initializer_list<Zbir> zbirovi, const QString &radnik = {})
{
    QStringList kolone{QStringLiteral("o.Radnik")};
    for (Zbir z : zbirovi)
        kolone << zbirSql(z);
    QString sql = QStringLiteral("SELECT %1 FROM Obracun o WHERE o.Broj IN (%2)")
                      .arg(kolone.join(QStringLiteral(", ")), obracuniMesecaSql(QStringLiteral("?")));
    kovra::db::Params params{int(broj)};
    if (!radnik.isEmpty()) {
        sql += QStringLiteral(" AND o.Radnik = ?");
        params << radnik;
    }
    QHash<QString, ZbiroviRadnika> out;
    for (auto rs = conn.query(sql + QStringLiteral(" GROUP BY o.Radnik"), params); !rs->eof(); rs->moveNext()) {
        ZbiroviRadnika &r = out[rs->value(0).toString()];
        int i = 1;
        for (Zbir z : zbirovi)
            r.postavi(z, rs->value(i++));
    }
    return out;
}
} // namespace

QString obracuniMesecaSql(const QString &broj, ObracuniMeseca koji)
{
    QString redom;
    switch (koji) {
    case ObracuniMeseca::Raniji:
        redom = QStringLiteral(" AND mo_r.Broj < mo_t.Broj");
        break;
    case ObracuniMeseca::DoUkljucivo:
        redom = QStringLiteral(" AND mo_r.Broj <= mo_t.Broj");
        break;
    case ObracuniMeseca::Kasniji:
        redom = QStringLiteral(" AND mo_r.Broj > mo_t.Broj");
        break;
    case ObracuniMeseca::Svi:
        break;
    }
    return QStringLiteral("SELECT mo_r.Broj FROM Obracun0 mo_r INNER JOIN Obracun0 mo_t ON mo_r.Godina = mo_t.Godina "
                          "AND mo_r.Mesec = mo_t.Mesec WHERE mo_t.Broj = %1%2")
        .arg(broj, redom);
}

QHash<QString, RanijeUMesecu> ranijeUMesecu(kovra::db::Connection &conn, qint32 broj, const QString &radnik)
{
    QHash<QString, RanijeUMesecu> out;
    const auto zbirovi = zbiroviRanije(conn, broj, {Zbir::Oporezivo, Zbir::Porez}, radnik);
    for (auto it = zbirovi.cbegin(); it != zbirovi.cend(); ++it)
        out.insert(it.key(), {it->iznos(Zbir::Oporezivo), it->iznos(Zbir::Porez)});
    return out;
}

QHash<QString, RanijeUMesecu> zastareliKumulativi(kovra::db::Connection &conn, qint32 broj)
{
    const QHash<QString, RanijeUMesecu> ranije = ranijeUMesecu(conn, broj);
    QHash<QString, RanijeUMesecu> out;
    // Without a line in the month's earlier runs every line should carry
    // nothing: only one carrying something can be stale, and the engine
    // sends those alone (a line left out holds null or zero in both, which
    // reads as nothing here). That is the month's first payout and every
    // month paid once: their close is sent no line that is in step.
    QString sql = QStringLiteral("SELECT Radnik, KumulativPre, PorezPre FROM Obracun WHERE Broj = ?");
    if (ranije.isEmpty())
        sql += QStringLiteral(" AND (KumulativPre <> 0 OR PorezPre <> 0)");
    auto rs = conn.query(sql, {int(broj)});
    for (; !rs->eof(); rs->moveNext()) {
        const QString radnik = rs->value(0).toString();
        const RanijeUMesecu sada{amountOrZero(rs->value(1)), amountOrZero(rs->value(2))};
        const RanijeUMesecu treba = ranije.value(radnik);
        if (!(sada == treba))
            out.insert(radnik, treba);
    }
    return out;
}

QHash<QString, IsplacenoUMesecu> isplacenoUMesecu(kovra::db::Connection &conn, qint32 broj, const QString &radnik)
{
    QHash<QString, IsplacenoUMesecu> out;
    const auto zbirovi = zbiroviRanije(conn, broj, {Zbir::Neto, Zbir::Sati, Zbir::Obrok}, radnik);
    for (auto it = zbirovi.cbegin(); it != zbirovi.cend(); ++it)
        out.insert(it.key(), {it->iznos(Zbir::Neto), it->sati(Zbir::Sati), it->iznos(Zbir::Obrok)});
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
    const auto zbirovi =
        zbiroviRanije(conn, broj, {Zbir::Obustavljeno, Zbir::OporezivoNovog, Zbir::PorezNovog}, radnik);
    for (auto it = zbirovi.cbegin(); it != zbirovi.cend(); ++it)
        out.insert(it.key(),
                   {it->iznos(Zbir::Obustavljeno), it->iznos(Zbir::OporezivoNovog), it->iznos(Zbir::PorezNovog)});
    return out;
}

std::optional<Money> netoKasnijeIsplate(Money ugovoren, const IsplacenoUMesecu &ranije, double sati, double fond)
{
    if (fond <= 0)
        return std::nullopt;
    // Hours in hundredths here, where the meal below keeps four decimals.
    // The contract is paid for the hours as a line counts them (each hours
    // column to two decimals), and `ranije.sati` is a sum the database made
    // of the earlier lines' stored hours, whose binary tail depends on the
    // order the engine added them in: counted in hundredths, the share is a
    // ratio of whole numbers that both engines give to the same cent.
    const Money mjesec = mulDivRound(ugovoren, qint64(std::llround((ranije.sati + sati) * 100)),
                                     qint64(std::llround(fond * 100)), 2);
    return mjesec - ranije.neto;
}

Money topliObrokZaSate(Money mjesecni, double sati, double fond, Money ranije)
{
    // The hours come counted by the caller (the line's hours total, each
    // column at two decimals, or the header's hours of work and holidays);
    // the meal takes them as they stand (meal / fund × hours, as the line
    // calculation's meal does), kept to the four decimals hours are stored
    // with, not counted again in hundredths.
    const Money zaSate = sati >= fond ? mjesecni : mulDivRound(mjesecni, Money::fromDouble(sati), Money::fromDouble(fond));
    const Money ostatak = mjesecni > ranije ? mjesecni - ranije : Money();
    return ranije.isZero() || zaSate <= ostatak ? zaSate : ostatak;
}

QHash<QString, Money> ugovoreniNeto(kovra::db::Connection &conn)
{
    QHash<QString, Money> out;
    auto rs = conn.query(QStringLiteral("SELECT Radnik, NetoPlata FROM Radnik WHERE NetoPlata <> 0"));
    for (; !rs->eof(); rs->moveNext())
        out.insert(rs->value(0).toString(), amountOrZero(rs->value(1)));
    return out;
}

QList<KasnijiObracun> kasnijiObracuniMeseca(kovra::db::Connection &conn, qint32 broj)
{
    QList<KasnijiObracun> out;
    auto rs = conn.query(QStringLiteral("SELECT Broj, Zakljucen FROM Obracun0 WHERE Broj IN (%1) ORDER BY Broj")
                             .arg(obracuniMesecaSql(QStringLiteral("?"), ObracuniMeseca::Kasniji)),
                         {int(broj)});
    for (; !rs->eof(); rs->moveNext())
        out.append({qint32(rs->value(0).toInt()), !rs->value(1).isNullOrEmpty() && rs->value(1).toBool()});
    return out;
}

} // namespace kovra::calc
