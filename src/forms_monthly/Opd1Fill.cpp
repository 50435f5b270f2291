// The OPD1 return of a payment month and its OPD1-N variant for newly
// employed workers: one fill, the variant deciding which lines count and
// the few columns the two returns compute differently.

#include "FormsState.h"
#include "Obrasci.h"
#include "ObrasciPomoc.h"
#include "schema/FormTableSetup.h"

#include "calc/Engine.h"
#include "calc/Sifre.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "recap/RecapState.h"
#include "recap/RekapPomoc.h"
#include "returns/Udeo97.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <cmath>
#include <optional>

namespace kovra::forms_monthly {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
using kovra::db::Params;
namespace sifre = kovra::calc::sifre;
using kovra::recap::detail::Koraci;
using namespace detail;

OpcijeObrazaca OpcijeObrazaca::izPodesavanja()
{
    const core::Opcije &o = core::opcije();
    const core::Poslodavac &p = core::poslodavac();
    const calc::RateSet &s = calc::engine().stope();
    OpcijeObrazaca x;
    x.ukljuciOPDN1 = o.bUkljuciOPDN1;
    x.odGodina = o.sOdGodina;
    x.odMesec = o.sOdMesec;
    x.kumulativ1 = o.bKumulativ1;
    x.kumulativ2 = o.bKumulativ2;
    x.stopaPrireza = s.StopaPrireza;
    x.porezStopa1 = s.PorezStopa1;
    x.porezStopa2 = s.PorezStopa2;
    x.porezStopa3 = s.PorezStopa3;
    x.pibRadnika = p.FirmaPIBRadnika;
    x.direktor = p.FirmaDirektor;
    x.rekap = recap::RekapOpcije::izPodesavanja();
    return x;
}

QString IshodObrasca::upozorenje(const QString &obrazac) const
{
    if (uspeh())
        return {};
    QString t = QStringLiteral("Obrazac %1 je popunjen, ali neki koraci nijesu uspjeli:").arg(obrazac);
    for (const QString &k : neuspeliKoraci)
        t += QStringLiteral("\n- ") + k;
    t += QLatin1Char('\n') + core::uputNaDnevnik();
    return t;
}

namespace detail {

Linije linijeObracuna(const Zaglavlje &z, bool zbirno)
{
    if (zbirno)
        return {QStringLiteral("o.Broj IN (SELECT Broj FROM Obracun0 WHERE UGodini = ? AND UMesecu = ?)"),
                {z.uGodini, z.uMesecu}};
    return {QStringLiteral("o.Broj = ?"), {int(z.broj)}};
}

int brojIsplata(Connection &conn, const Zaglavlje &z)
{
    return int(conn.scalar(QStringLiteral("SELECT COUNT(Broj) FROM Obracun0 WHERE UGodini = ? AND UMesecu = ?"),
                           {z.uGodini, z.uMesecu})
                   .toInt());
}

QStringList isplateMeseca(Connection &conn, const Zaglavlje &z)
{
    QStringList isplate;
    auto rs = conn.query(QStringLiteral("SELECT Broj, Godina, Mesec, DatumIsplate FROM Obracun0 "
                                        "WHERE UGodini = ? AND UMesecu = ? ORDER BY Broj"),
                         {z.uGodini, z.uMesecu});
    for (; !rs->eof(); rs->moveNext()) {
        const qint32 b = qint32(rs->value("Broj").toInt());
        const Value d = rs->value("DatumIsplate");
        const QDate datum = d.isNullOrEmpty() ? QDate() : d.toDate();
        QString red = QStringLiteral("- obračun %1 za %2/%3, datum isplate %4")
                          .arg(b)
                          .arg(rs->value("Mesec").toString().trimmed(), rs->value("Godina").toString().trimmed(),
                               datum.isValid() ? datum.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("nije upisan"));
        if (b == z.broj)
            red += QStringLiteral(" (ovaj obračun)");
        isplate << red;
    }
    return isplate;
}

// Asked only when the month has several payouts.
bool odluciZbirno(Connection &conn, const Zaglavlje &z)
{
    return brojIsplata(conn, z) > 1 && pitajZbirno() && pitajZbirno()(isplateMeseca(conn, z));
}

void postaviPeriodMeseca(Connection &conn, const Zaglavlje &z, RedTabele &red)
{
    auto rs = conn.query(QStringLiteral("SELECT MIN(Od) AS UOd, MAX(%1) AS UDo FROM Obracun0 "
                                        "WHERE UGodini = ? AND UMesecu = ?")
                             .arg(kovra::db::sql::name(QStringLiteral("Do"))),
                         {z.uGodini, z.uMesecu});
    if (rs->eof())
        return;
    red.set(QStringLiteral("PeriodOd"), rs->value("UOd"));
    red.set(QStringLiteral("PeriodDo"), rs->value("UDo"));
}

// The totals of the employer's contributions the return reads. The
// recapitulation from the IOPPD return leaves its own totals as they were,
// so in that mode they are summed here from what it wrote into Doprinosi.
namespace {
// The employer codes of what the last recapitulation wrote into Doprinosi.
void zbiroviDoprinosa(Connection &conn, Poslodavac &p)
{
    auto rs = conn.query(QStringLiteral("SELECT Doprinos, SUM(Iznos) AS Zbir FROM Doprinosi "
                                        "WHERE Doprinos IN ('201', '202', '203', '204', '507') GROUP BY Doprinos"));
    for (; !rs->eof(); rs->moveNext()) {
        const QString d = rs->value("Doprinos").toString();
        const Money s = amountOrZero(rs->value("Zbir"));
        if (d == QLatin1String("201")) p.p201 += s;
        else if (d == QLatin1String("202")) p.p202 += s;
        else if (d == QLatin1String("203")) p.p203 += s;
        else if (d == QLatin1String("204")) p.p204 += s;
        else if (d == QLatin1String("507")) p.p507 += s;
    }
}
} // namespace

Poslodavac doprinosiPoslodavca(Connection &conn, const Zaglavlje &z, const OpcijeObrazaca &o, bool zbirno)
{
    const recap::RekapStanje &r = recap::stanje();
    Poslodavac p{r.ZbirDoprinosa201, r.ZbirDoprinosa202, r.ZbirDoprinosa203, r.ZbirDoprinosa204,
                 r.ZbirDoprinosa507, r.IznosDoprinosa506};
    if (!recap::rezimIoppd({z.broj, z.godina, z.mesec}, o.rekap))
        return p;
    p.p201 = p.p202 = p.p203 = p.p204 = p.p507 = Money();
    if (!zbirno) {
        // The recapitulation writes the disabled-persons amount in both modes.
        zbiroviDoprinosa(conn, p);
        return p;
    }
    // A row for the whole payment month: from the return, a recapitulation
    // covers one run, so the employer's side adds up the recapitulation of
    // every run paid in the month (the tax and the employee's side already
    // take all of their lines). The current run comes last, so the
    // recapitulation left behind is its own, as in the single-run mode.
    QList<recap::RekapObracun> obracuni;
    auto rs = conn.query(QStringLiteral("SELECT Broj, Godina, Mesec FROM Obracun0 WHERE UGodini = ? AND UMesecu = ? "
                                        "AND Broj <> ? ORDER BY Broj"),
                         {z.uGodini, z.uMesecu, z.broj});
    for (; !rs->eof(); rs->moveNext())
        obracuni.append({qint32(rs->value(0).toInt()), rs->value(1).toString().trimmed(),
                         rs->value(2).toString().trimmed()});
    obracuni.append({z.broj, z.godina, z.mesec});
    p.p506 = Money();
    for (const recap::RekapObracun &ob : obracuni) {
        const recap::RekapIshod ishod = recap::PopuniRekapitulaciju(conn, ob, {}, {}, o.rekap);
        if (!ishod.uspeh())
            throw kovra::Error(0, ishod.neuspeliKoraci.join(QStringLiteral("; ")));
        zbiroviDoprinosa(conn, p);
        p.p506 += recap::stanje().IznosDoprinosa506;
    }
    return p;
}

std::optional<OvlascenoLice> ovlascenoIzRanijeg(Connection &conn)
{
    auto rs = conn.query(QStringLiteral("SELECT PIBRadnika AS PIBR, OvlasteniRadnik AS sRadnik FROM OPD1 "
                                        "WHERE PIBRadnika IS NOT NULL ORDER BY Godina DESC, Mesec DESC"));
    if (rs->eof())
        return std::nullopt;
    return OvlascenoLice{rs->value("PIBR").toString(), rs->value("sRadnik").toString()};
}

// Step 13: the authorised person, from the employer record or the latest
// stored OPD1 row that names one.
namespace {
OvlascenoLice ovlascenoLice(Connection &conn, const OpcijeObrazaca &o)
{
    OvlascenoLice l{o.pibRadnika, o.direktor};
    if (!l.pib.isEmpty())
        return l;
    if (const auto r = ovlascenoIzRanijeg(conn)) {
        l.pib = r->pib;
        if (!r->ime.isEmpty())
            l.ime = r->ime;
    }
    return l;
}
} // namespace

// Step 14: the latest earlier OPD1 row of the same payment year.
PrethodnaIsplata prethodnaIsplata(Connection &conn, const Zaglavlje &z)
{
    auto rs = conn.query(QStringLiteral("SELECT Godina, Mesec, Bruto FROM OPD1 WHERE Godina = ? AND Mesec < ? "
                                        "ORDER BY Godina, Mesec DESC"),
                         {z.uGodini, z.uMesecu});
    if (rs->eof())
        return {};
    return {rs->value("Mesec").toString() + QLatin1Char('.') + rs->value("Godina").toString(),
            amountOrZero(rs->value("Bruto"))};
}

// Is the payment month after the cumulation start? A start that is no date
// counts as before every month.
bool posleKumulacije(const Zaglavlje &z, const OpcijeObrazaca &o)
{
    const QDate isplata(z.uGodini.toInt(), z.uMesecu.toInt(), 1);
    const QDate pocetak(o.odGodina.toInt(), o.odMesec.toInt(), 1);
    return !pocetak.isValid() || isplata > pocetak;
}

// Step 23: no previous payment in or before the cumulation start month.
bool bezPrethodne(const Zaglavlje &z, const OpcijeObrazaca &o)
{
    return z.uGodini < o.odGodina || z.uMesecu <= o.odMesec;
}

// BrRadnika: the average head count of the payouts, to one decimal.
Money prosjek(qint64 ukupno, int grupa)
{
    if (grupa == 0)
        return Money();
    return Money::fromDouble(double(ukupno) / double(grupa)).rounded(1);
}

void ucitajPredaju(Connection &conn, const Zaglavlje &z)
{
    ObrasciStanje &s = stanje();
    s.OPDN1Pio = s.OPDN1Zdravstvo = s.OPDN1Nezaposleni = s.OPDN1Zarade = Money();
    auto rs = conn.query(QStringLiteral("SELECT PIO, Zdravstvo, Nezaposleni, Zarade FROM OPDN1 WHERE Godina = ? AND Mesec = ?"),
                         {z.uGodini, z.uMesecu});
    if (rs->eof())
        return;
    s.OPDN1Pio = amountOrZero(rs->value("PIO"));
    s.OPDN1Zdravstvo = amountOrZero(rs->value("Zdravstvo"));
    s.OPDN1Nezaposleni = amountOrZero(rs->value("Nezaposleni"));
    s.OPDN1Zarade = amountOrZero(rs->value("Zarade"));
}

void korakRekapitulacije(Koraci &korak, Connection &conn, const Zaglavlje &z, bool zbirno, const OpcijeObrazaca &o)
{
    korak(QStringLiteral("Rekapitulacija"), [&] {
        const recap::RekapIshod r = zbirno ? recap::PopuniRekapitulaciju(conn, {z.broj, z.godina, z.mesec}, z.uGodini,
                                                                          z.uMesecu, o.rekap)
                                           : recap::PopuniRekapitulaciju(conn, {z.broj, z.godina, z.mesec}, {}, {}, o.rekap);
        if (!r.uspeh())
            throw kovra::Error(0, r.neuspeliKoraci.join(QStringLiteral("; ")));
    });
}

void upisiPorez(RedTabele &red, Money ukupno, Money ranije)
{
    red.set(QStringLiteral("Porez"), ukupno);
    red.set(QStringLiteral("PorezUK"), ukupno);
    red.set(QStringLiteral("PorezPre"), ranije);
    red.set(QStringLiteral("PorezPlacen"), ranije);
    red.set(QStringLiteral("PorezZaUplatu"), ukupno - ranije);
}

void upisiDoprinoseZaposlenih(RedTabele &red, Money pio, Money zdravstvo, Money nezaposleni, bool saOPDN1)
{
    if (saOPDN1) {
        const ObrasciStanje &st = stanje();
        pio += st.OPDN1Pio;
        zdravstvo += st.OPDN1Zdravstvo;
        nezaposleni += st.OPDN1Nezaposleni;
        red.set(QStringLiteral("Zarade"), red.novac(QStringLiteral("Zarade")) + st.OPDN1Zarade);
    }
    red.set(QStringLiteral("PIO"), pio);
    red.set(QStringLiteral("Zdravstvo"), zdravstvo);
    red.set(QStringLiteral("Nezaposleni"), nezaposleni);
}

void upisiBolovanja(RedTabele &red, Money do60, Money od60, Money porodilje)
{
    red.set(QStringLiteral("BolovanjDo60"), do60);
    red.set(QStringLiteral("Bolovanje"), od60);
    red.set(QStringLiteral("Porodilje"), porodilje);
}

void zavrsiRed(Koraci &korak, RedTabele &red, const QString &tabela, const Zaglavlje &z, const OpcijeObrazaca &o,
               const OvlascenoLice &lice, const PrethodnaIsplata &prethodna, std::optional<Money> prirez)
{
    red.set(QStringLiteral("Prirez"),
            prirez ? *prirez : Money::percentOf(red.novac(QStringLiteral("Porez")), o.stopaPrireza).round2());
    red.set(QStringLiteral("PIBRadnika"), lice.pib);
    red.set(QStringLiteral("OvlasteniRadnik"), lice.ime);
    const bool bez = bezPrethodne(z, o);
    red.set(QStringLiteral("IznosIsplate"), bez ? Money() : prethodna.iznos);
    red.set(QStringLiteral("MjesecIsplate"), bez ? QString() : prethodna.mesec);
    korak(QStringLiteral("Upis reda ") + tabela, [&] { red.snimi(); });
}

IshodObrasca popuniUTransakciji(Connection &conn, qint32 broj, const OpcijeObrazaca &o, const PopunaOPD1 &popuni)
{
    const Zaglavlje z = ucitajZaglavlje(conn, broj);
    const bool zbirno = odluciZbirno(conn, z);
    // The OPD1-N fill decides its own mode when this one takes the run alone.
    const bool zbirnoN1 = o.ukljuciOPDN1 && (zbirno || odluciZbirno(conn, z));
    return kovra::db::inTransaction(conn, [&] { return popuni(z, zbirno, zbirnoN1); });
}

} // namespace detail

namespace {

enum class Vrsta { OPD1, OPDN1 };

struct Sume {
    Money bruto, naknade, dodaci, porez, pio, zdravstvo, nezaposleni, bolovanje60, bolovanje, porodilje;
};

// `zbirno` and `zbirnoN1` are decided before the fill starts its
// transaction, so no question waits while the database is held.
IshodObrasca popuni(Connection &conn, const Zaglavlje &z, Vrsta vrsta, bool zbirno, bool zbirnoN1,
                    const OpcijeObrazaca &o)
{
    const bool n1 = vrsta == Vrsta::OPDN1;
    const QString tabela = n1 ? QStringLiteral("OPDN1") : QStringLiteral("OPD1");
    const QString status = n1 ? QStringLiteral("o.Status = ") + sifre::sqlBroj(sifre::Novozaposleni)
                              : sifre::sqlOporezivaPlata(QStringLiteral("o.Status"));
    IshodObrasca ishod;
    ishod.zbirno = zbirno;

    // Steps 1 to 5: what the row needs; an error here reaches the caller.
    if (!n1 && o.ukljuciOPDN1)
        spojiOPDN1(conn, z, zbirnoN1, o, ishod.neuspeliKoraci);
    if (n1)
        ensureOpdn1(conn);
    RedTabele red(conn, tabela, {QStringLiteral("Godina"), QStringLiteral("Mesec")}, {z.uGodini, z.uMesecu});
    if (red.postoji() && z.zakljucen) {
        ishod.nepromijenjen = true;
        return ishod;
    }
    if (!red.postoji()) {
        red.set(QStringLiteral("Godina"), z.uGodini);
        red.set(QStringLiteral("Mesec"), z.uMesecu);
        postaviPeriodMeseca(conn, z, red);
    } else if (zbirno) {
        postaviPeriodMeseca(conn, z, red);
    }

    // From step 6 on every step is attempted.
    Koraci korak(conn, n1 ? QStringLiteral("PopuniOPDN1") : QStringLiteral("PopuniOPD1"), ishod.neuspeliKoraci);
    korakRekapitulacije(korak, conn, z, zbirno, o);
    const Linije linije = linijeObracuna(z, zbirno);

    for (const char *k : {"BrRadnika2", "Bruto2", "BrRadnika3", "Bruto3", "Porez3", "BrRadnika4", "Bruto4", "Porez4",
                          "BrRadnika5", "Bruto5", "Porez5", "BrRadnika", "Bruto", "Naknade", "OstalaLP", "Dodaci",
                          "FondRada", "FondInvalidi"})
        red.set(QString::fromLatin1(k), Money());

    // The head counts are those of each payout: the average over the
    // payouts of the month and the largest of them. Splitting a payout
    // further by tax rate (as the older layout's rows per rate did) would
    // report the size of a rate's group as the number employed. Merged
    // with OPD1-N, the groups are those of the run, every status.
    const bool sviStatusi = !n1 && o.ukljuciOPDN1;
    auto upisiBrojeve = [&](qint64 ukupno, int najvise, int grupa, Money bruto, Money dodaci) {
        red.set(QStringLiteral("Dodaci"), dodaci);
        red.set(QStringLiteral("BrRadnika"), prosjek(ukupno, grupa));
        red.set(QStringLiteral("BrRadnika2"), najvise);
        red.set(QStringLiteral("Bruto"), bruto);
    };
    // One run's counted lines are the lines the month's sums read: on a
    // server their one payout's count, gross and additions come with the
    // sums, one reading of the lines fewer (its sums are exact there, so
    // the gross is the same number either way).
    const bool brojeviUZbirovima = conn.kind() == kovra::db::Kind::Server && !zbirno && !sviStatusi;
    if (!brojeviUZbirovima)
        korak(QStringLiteral("Broj radnika po isplatama"), [&] {
            const Linije g = sviStatusi ? linijeObracuna(z, false) : linije;
            auto rs = conn.query(QStringLiteral("SELECT COUNT(o.Radnik) AS Br, SUM(o.Bruto) AS Bruto1, "
                                                "SUM(o.Dodaci) AS Dodaci1 FROM Obracun o WHERE %1%2 "
                                                "GROUP BY o.Broj")
                                     .arg(g.uslov, sviStatusi ? QString() : QStringLiteral(" AND ") + status),
                                 g.parametri);
            qint64 ukupno = 0;
            int najvise = 0, grupa = 0;
            Money bruto, dodaci;
            for (; !rs->eof(); rs->moveNext()) {
                const int br = int(rs->value("Br").toInt());
                ukupno += br;
                najvise = std::max(najvise, br);
                ++grupa;
                bruto += amountOrZero(rs->value("Bruto1"));
                dodaci += amountOrZero(rs->value("Dodaci1"));
            }
            upisiBrojeve(ukupno, najvise, grupa, bruto, dodaci);
        });

    OvlascenoLice lice{o.pibRadnika, o.direktor};
    korak(QStringLiteral("Ovlašćeno lice"), [&] { lice = ovlascenoLice(conn, o); });
    PrethodnaIsplata prethodna;
    korak(QStringLiteral("Prethodna isplata"), [&] { prethodna = prethodnaIsplata(conn, z); });

    // The tax less what was paid before comes with the sums, from the same
    // lines: one reading of them.
    std::optional<Sume> s;
    Money netoPorez;
    korak(QStringLiteral("Zbirovi mjeseca"), [&] {
        const QString zdravstvo = zbirno ? QStringLiteral("SUM(o.ZdravstvoIznos)")
                                         : QStringLiteral("SUM(COALESCE(o.ZdravstvoIznos, 0) + COALESCE(o.Zdravstvo1Iznos, 0) "
                                                          "+ COALESCE(o.Zdravstvo2Iznos, 0) + COALESCE(o.Zdravstvo3Iznos, 0))");
        auto rs = conn.query(
            QStringLiteral("SELECT COUNT(*) AS Br, SUM(o.Bruto) AS uBruto, "
                           "SUM(COALESCE(o.BolovanjeDo60, 0) + COALESCE(o.BolovanjeOd60, 0) + COALESCE(o.Porodilje, 0)) AS uNaknade, "
                           "SUM(COALESCE(o.BrutoRegres, 0) + COALESCE(o.BrutoTopliObrok, 0) + COALESCE(o.BrutoPutniTroskovi, 0)) AS uDodaci, "
                           "SUM(o.Porez) AS uPorez, SUM(o.PIOIznos) AS uPio, %1 AS uZdravstvo, "
                           "SUM(o.NezaposleniIznos) AS uNezaposleni, SUM(o.BolovanjeDo60) AS uBolovanje60, "
                           "SUM(o.BolovanjeOd60) AS Bolovanje, SUM(o.Porodilje) AS Porodilje, "
                           "COALESCE(SUM(o.Porez), 0) - COALESCE(SUM(o.UplacenPorez), 0) AS NetoPorez%4 "
                           "FROM Obracun o WHERE %2 AND %3")
                .arg(zdravstvo, linije.uslov, status,
                     brojeviUZbirovima ? QStringLiteral(", SUM(o.Dodaci) AS Dodaci1") : QString()),
            linije.parametri);
        if (rs->eof())
            return;
        netoPorez = amountOrZero(rs->value("NetoPorez"));
        const int br = int(rs->value("Br").toInt());
        if (brojeviUZbirovima)
            upisiBrojeve(br, br, br > 0 ? 1 : 0, amountOrZero(rs->value("uBruto")), amountOrZero(rs->value("Dodaci1")));
        if (br == 0)
            return;
        auto m = [&](const char *k) { return amountOrZero(rs->value(QLatin1String(k))); };
        s = Sume{m("uBruto"), m("uNaknade"), m("uDodaci"), m("uPorez"), m("uPio"), m("uZdravstvo"),
                 m("uNezaposleni"), m("uBolovanje60"), m("Bolovanje"), m("Porodilje")};
    });

    korak(QStringLiteral("Zarade"), [&] {
        if (s) {
            red.set(QStringLiteral("Zarade"), s->bruto - s->naknade - s->dodaci);
            red.set(QStringLiteral("Naknade"), n1 ? s->naknade + s->dodaci : s->naknade);
            red.set(QStringLiteral("OstalaLP"), n1 ? Money() : s->dodaci);
        } else {
            for (const char *k : {"Zarade", "Naknade", "OstalaLP"})
                red.set(QString::fromLatin1(k), Money());
        }
    });

    korak(QStringLiteral("Porez"), [&] {
        Money porez;
        if (posleKumulacije(z, o))
            porez = netoPorez;
        else if (s)
            porez = s->porez;
        upisiPorez(red, porez);
    });

    korak(QStringLiteral("Doprinosi zaposlenih"), [&] {
        upisiDoprinoseZaposlenih(red, s ? s->pio : Money(), s ? s->zdravstvo : Money(), s ? s->nezaposleni : Money(),
                                 !n1 && o.ukljuciOPDN1);
    });

    korak(QStringLiteral("Doprinosi poslodavca"), [&] {
        const Poslodavac p = n1 ? Poslodavac{} : doprinosiPoslodavca(conn, z, o, zbirno);
        red.set(QStringLiteral("PIO1"), p.p201);
        red.set(QStringLiteral("Zdravstvo1"), p.p202);
        red.set(QStringLiteral("Nezaposleni1"), p.p203);
        red.set(QStringLiteral("Naknada1"), p.p507);
        red.set(QStringLiteral("FondRada"), p.p204);
        red.set(QStringLiteral("FondInvalidi"), p.p506);
    });

    if (s)
        upisiBolovanja(red, s->bolovanje60, s->bolovanje, s->porodilje);
    // Newly employed workers: a fifth of the tax is due.
    if (n1) {
        red.set(QStringLiteral("Porez"), Money::percentOf(red.novac(QStringLiteral("Porez")), Money::fromUnits(20)).round2());
        ObrasciStanje &st = stanje();
        st.OPDN1Pio = red.novac(QStringLiteral("PIO"));
        st.OPDN1Zdravstvo = red.novac(QStringLiteral("Zdravstvo"));
        st.OPDN1Nezaposleni = red.novac(QStringLiteral("Nezaposleni"));
        st.OPDN1Zarade = red.novac(QStringLiteral("Zarade"));
    }
    // The surtax is what the orders and the return pay: each worker's,
    // rounded on his line (a later payout of a month paid in parts: the
    // month's surtax so far less the earlier payouts'), less that of the
    // tax he paid before where the row's tax is net of it. Rounding the
    // rate on the row's tax once would differ by the cents the lines'
    // roundings add up to.
    std::optional<Money> prirez;
    if (!n1)
        korak(QStringLiteral("Prirez"), [&] {
            const bool neto = posleKumulacije(z, o);
            auto rs = conn.query(QStringLiteral("SELECT o.Status, COALESCE(o.Porez, 0), COALESCE(o.PorezPre, 0), "
                                                "COALESCE(o.UplacenPorez, 0) FROM Obracun o WHERE %1 AND %2")
                                     .arg(linije.uslov, status),
                                 linije.parametri);
            Money zbir;
            for (; !rs->eof(); rs->moveNext())
                zbir += kovra::returns::prirezLinije(o.stopaPrireza, int(rs->value(0).toInt()), amountOrZero(rs->value(1)),
                                                     amountOrZero(rs->value(2)), neto ? amountOrZero(rs->value(3)) : Money(),
                                                     Money());
            prirez = zbir;
        });
    zavrsiRed(korak, red, tabela, z, o, lice, prethodna, prirez);
    return ishod;
}

} // namespace

namespace detail {

void spojiOPDN1(Connection &conn, const Zaglavlje &z, bool zbirnoN1, const OpcijeObrazaca &o, QStringList &neuspeli)
{
    bool predato = false;
    const bool ok = conn.tolerant([&] {
        try {
            const IshodObrasca n = popuni(conn, z, Vrsta::OPDN1, zbirnoN1, false, o);
            neuspeli += n.neuspeliKoraci;
            predato = !n.nepromijenjen;
        } catch (const kovra::db::DbException &) {
            throw;
        } catch (const kovra::Error &e) {
            core::PrijaviGresku(QStringLiteral("PopuniOPDN1"), e.number(), e.description(), true, false, &conn);
            neuspeli.append(QStringLiteral("Obrazac OPD1-N"));
        }
    });
    if (!ok) {
        core::PrijaviGresku(QStringLiteral("PopuniOPDN1"), 0, QStringLiteral("Obrazac OPD1-N nije popunjen"), true,
                            false, &conn);
        neuspeli.append(QStringLiteral("Obrazac OPD1-N"));
    }
    // Totals of an OPD1-N fill that stopped early come from this month's
    // stored row, never from another month's fill.
    if (!predato)
        ucitajPredaju(conn, z);
}

} // namespace detail

IshodObrasca PopuniOPD1(Connection &conn, qint32 broj, const OpcijeObrazaca &opcije)
{
    return popuniUTransakciji(conn, broj, opcije, [&](const Zaglavlje &z, bool zbirno, bool zbirnoN1) {
        return popuni(conn, z, Vrsta::OPD1, zbirno, zbirnoN1, opcije);
    });
}

IshodObrasca PopuniOPDN1(Connection &conn, qint32 broj, bool zbirno, const OpcijeObrazaca &opcije)
{
    const Zaglavlje z = ucitajZaglavlje(conn, broj);
    const bool mod = zbirno || odluciZbirno(conn, z);
    return kovra::db::inTransaction(conn, [&] { return popuni(conn, z, Vrsta::OPDN1, mod, false, opcije); });
}

} // namespace kovra::forms_monthly
