// The OPD1 row in the older layout of the return: the income-tax rate groups
// 2 to 5, the cumulation periods, the tax withheld at earlier payouts and
// the employer contributions taken from the run lines.

#include "FormsState.h"
#include "Obrasci.h"
#include "ObrasciPomoc.h"

#include "calc/Sifre.h"
#include "recap/RekapPomoc.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <array>

namespace kovra::forms_monthly {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
namespace sifre = kovra::calc::sifre;
using kovra::recap::detail::Koraci;
using namespace detail;

namespace {

// Month totals of the run lines, read by the step "Zbirovi mjeseca" and used after it for pay, tax
// and contributions.
struct SumeStari {
    // The field order is part of the contract: the struct is filled by position, and since every
    // field is Money, the compiler would not notice two swapped ones.
    Money kumulativ, bruto, naknade, porez, pio, zdravstvo, nezaposleni, bolovanje60, bolovanje, porodilje, pioP,
        zdrP, nezP;
};

// Rate group of a line's tax rate: 2 below the first rate of the scale, 3 to
// 5 at its three rates, 0 at any other rate.
int grupaStope(Money stopa, const OpcijeObrazaca &o)
{
    // The equality tests are exact, so only a rate matching the options counts. With rates 10, 15
    // and 20, a line at 8 gives 2, one at 15 gives 4 and one at 12 gives 0.
    if (stopa < o.porezStopa1)
        return 2;
    if (stopa == o.porezStopa1)
        return 3;
    if (stopa == o.porezStopa2)
        return 4;
    if (stopa == o.porezStopa3)
        return 5;
    return 0;
}

// Builds the row in stages: optional merge, row lookup, period columns for a new row, then named
// steps that read the database. Results that outlive a step are declared outside its lambda and
// start at zero or empty; a return inside a lambda leaves only that step.
IshodObrasca popuniStari(Connection &conn, const Zaglavlje &z, bool zbirno, bool zbirnoN1, const OpcijeObrazaca &o)
{
    // The condition names the column as o.Status, so each query that embeds it must alias Obracun
    // as o.
    const QString status = sifre::sqlOporezivaPlata(QStringLiteral("o.Status"));
    IshodObrasca ishod;
    ishod.zbirno = zbirno;
    // Runs before the row is looked up, so the merge also happens when a closed month makes the
    // function return early.
    if (o.ukljuciOPDN1)
        spojiOPDN1(conn, z, zbirnoN1, o, ishod.neuspeliKoraci);
    RedTabele red(conn, QStringLiteral("OPD1"), {QStringLiteral("Godina"), QStringLiteral("Mesec")}, {z.uGodini, z.uMesecu});
    // Only a closed month that already has its row is left alone; a closed month without one is
    // still filled.
    if (red.postoji() && z.zakljucen) {
        ishod.nepromijenjen = true;
        return ishod;
    }
    const QDate pocetak(o.odGodina.toInt(), o.odMesec.toInt(), 1);
    // Period columns are written for a new row only, which is why the start date is checked here
    // and not for an existing row.
    if (!red.postoji()) {
        if (!pocetak.isValid())
            throw kovra::Error(0, QStringLiteral("Početak kumulacije %1/%2 nije datum").arg(o.odMesec, o.odGodina));
        red.set(QStringLiteral("Godina"), z.uGodini);
        red.set(QStringLiteral("Mesec"), z.uMesecu);
        red.set(QStringLiteral("PeriodOd"), z.od);
        red.set(QStringLiteral("PeriodDo"), z.doDana);
        red.set(QStringLiteral("PeriodOdUK"), pocetak);
        red.set(QStringLiteral("PeriodDoUK"), z.doDana);
        // If the year's first run belongs to another month, an earlier period exists and ends the
        // day before this one: with z.od on 1 April, PeriodDoPre is 31 March.
        auto prvi = conn.query(QStringLiteral("SELECT UMesecu FROM Obracun0 WHERE UGodini = ? ORDER BY Broj"), {z.uGodini});
        if (!prvi->eof() && prvi->value("UMesecu").toString() != z.uMesecu && !z.od.isNullOrEmpty()) {
            red.set(QStringLiteral("PeriodOdPre"), pocetak);
            red.set(QStringLiteral("PeriodDoPre"), z.od.toDate().addDays(-1));
        }
    }

    Koraci korak(conn, QStringLiteral("PopuniOPD1Stari"), ishod.neuspeliKoraci);
    korakRekapitulacije(korak, conn, z, zbirno, o);

    // The first and the last run of the range: the month's in month mode.
    qint32 prvi = z.broj, posljednji = z.broj;
    korak(QStringLiteral("Obračuni mjeseca"), [&] {
        if (!zbirno)
            return;
        // MIN and MAX return one row even when no run matches, with nulls in it, so the test is
        // for null, not for the end of the set. Runs 14, 15 and 17 give 14 and 17.
        auto rs = conn.query(QStringLiteral("SELECT MIN(Broj) AS MinBr, MAX(Broj) AS MaxBr FROM Obracun0 "
                                            "WHERE UGodini = ? AND UMesecu = ?"),
                             {z.uGodini, z.uMesecu});
        prvi = rs->value("MinBr").isNullOrEmpty() ? 0 : qint32(rs->value("MinBr").toInt());
        posljednji = rs->value("MaxBr").isNullOrEmpty() ? 0 : qint32(rs->value("MaxBr").toInt());
    });
    Money ranijiPorez, ukupniPorez;
    // Tax already paid is read from the first run of the range and the total tax from the last;
    // outside month mode both are the same run.
    korak(QStringLiteral("Porez obračuna"), [&] {
        ranijiPorez = amountOrZero(conn.scalar(QStringLiteral("SELECT SUM(o.UplacenPorez) FROM Obracun o WHERE o.Broj = ? AND ") + status,
                                               {int(prvi)}));
        ukupniPorez = amountOrZero(conn.scalar(QStringLiteral("SELECT SUM(o.Porez) FROM Obracun o WHERE o.Broj = ? AND ") + status,
                                               {int(posljednji)}));
        if (z.uGodini < o.odGodina || z.uMesecu < o.odMesec)
            ranijiPorez = Money();
    });

    // Zeroed outside the step below, so an existing row loses its old group figures even if that
    // step ends before writing. Porez2 is absent because group 2 has no tax column.
    for (const char *k : {"BrRadnika2", "Bruto2", "BrRadnika3", "Bruto3", "Porez3", "BrRadnika4", "Bruto4", "Porez4",
                          "BrRadnika5", "Bruto5", "Porez5", "BrRadnika", "Bruto"})
        red.set(QString::fromLatin1(k), Money());

    korak(QStringLiteral("Grupe stopa poreza"), [&] {
        const bool sviStatusi = o.ukljuciOPDN1;
        // The netted form counts only tax not yet paid: Porez 900 with UplacenPorez 300 gives 600,
        // otherwise 900. Without COALESCE a null in either column would drop the whole line from
        // the sum.
        const QString porez1 = (sviStatusi || zbirno) ? QStringLiteral("SUM(COALESCE(o.Porez, 0) - COALESCE(o.UplacenPorez, 0))")
                                                      : QStringLiteral("SUM(o.Porez)");
        auto rs = conn.query(QStringLiteral("SELECT o.StopaPoreza, COUNT(o.Radnik) AS Br, "
                                            "SUM(COALESCE(o.Bruto, 0) + COALESCE(o.Naknade, 0) + COALESCE(o.Dodaci, 0)) AS Bruto1, "
                                            "SUM(o.Ukupno) AS Ukupno1, %1 AS Porez1 FROM Obracun o WHERE o.Broj = ?%2 "
                                            "GROUP BY o.Broj, o.StopaPoreza")
                                 .arg(porez1, sviStatusi ? QString() : QStringLiteral(" AND ") + status),
                             {int(z.broj)});
        // Several groups of one rate group add up.
        std::array<int, 6> broj{};
        // Six slots let the group number serve as the index; 0 and 1 stay unused.
        std::array<Money, 6> bruto{}, porez{};
        for (; !rs->eof(); rs->moveNext()) {
            const int g = grupaStope(amountOrZero(rs->value("StopaPoreza")), o);
            // Such lines are also missing from BrRadnika and Bruto, which are added up from the
            // groups below.
            if (g == 0)
                continue;
            broj[g] += int(rs->value("Br").toInt());
            bruto[g] += amountOrZero(rs->value(o.kumulativ1 ? "Ukupno1" : "Bruto1"));
            porez[g] += amountOrZero(rs->value("Porez1"));
        }
        int ukupno = 0;
        Money brutoUk;
        for (int g = 2; g <= 5; ++g) {
            red.set(QStringLiteral("BrRadnika%1").arg(g), broj[g]);
            red.set(QStringLiteral("Bruto%1").arg(g), bruto[g]);
            if (g >= 3)
                red.set(QStringLiteral("Porez%1").arg(g), porez[g]);
            ukupno += broj[g];
            brutoUk += bruto[g];
        }
        red.set(QStringLiteral("BrRadnika"), ukupno);
        red.set(QStringLiteral("Bruto"), brutoUk);
    });

    // The authorised person of the latest stored row that names one.
    OvlascenoLice lice;
    korak(QStringLiteral("Ovlašćeno lice"), [&] { lice = ovlascenoIzRanijeg(conn).value_or(OvlascenoLice{}); });
    PrethodnaIsplata prethodna;
    korak(QStringLiteral("Prethodna isplata"), [&] { prethodna = prethodnaIsplata(conn, z); });

    // Stays empty when no line matches, which keeps "no lines" apart from sums that are zero.
    std::optional<SumeStari> s;
    korak(QStringLiteral("Zbirovi mjeseca"), [&] {
        // The condition and its parameters belong together: the placeholders in uslov are bound
        // from parametri.
        const Linije linije = linijeObracuna(z, zbirno);
        auto rs = conn.query(QStringLiteral("SELECT COUNT(*) AS Br, SUM(o.KumulativPre) AS uKumulativ, SUM(o.Bruto) AS uBruto, "
                                            "SUM(o.Naknade) AS uNaknade, SUM(o.Porez) AS uPorez, SUM(o.PIOIznos) AS uPio, "
                                            "SUM(o.ZdravstvoIznos) AS uZdravstvo, SUM(o.NezaposleniIznos) AS uNezaposleni, "
                                            "SUM(o.BolovanjeDo60) AS uBolovanje60, SUM(o.BolovanjeOd60) AS Bolovanje, "
                                            "SUM(o.Porodilje) AS Porodilje, SUM(o.PIO_posl_Izn) AS pio_p, "
                                            "SUM(o.Zdravstvo_posl_izn) AS zdr_p, SUM(o.Nezaposleni_posl_izn) AS nez_p "
                                            "FROM Obracun o WHERE %1 AND %2")
                                 .arg(linije.uslov, status),
                             linije.parametri);
        // An aggregate without GROUP BY yields a row even over nothing, so the count decides.
        if (rs->eof() || rs->value("Br").toInt() == 0)
            return;
        auto m = [&](const char *k) { return amountOrZero(rs->value(QLatin1String(k))); };
        s = SumeStari{m("uKumulativ"), m("uBruto"),      m("uNaknade"), m("uPorez"),       m("uPio"),
                      m("uZdravstvo"), m("uNezaposleni"), m("uBolovanje60"), m("Bolovanje"), m("Porodilje"),
                      m("pio_p"),      m("zdr_p"),       m("nez_p")};
    });

    // Allowances are taken out of gross pay so that they appear only in their own column: bruto
    // 5000, kumulativ 2000 and naknade 300 give Zarade 6700 when cumulating, 4700 otherwise.
    Money zarade, naknade;
    if (s) {
        const bool kumulativ = o.kumulativ2 && z.uGodini >= o.odGodina && z.uMesecu > o.odMesec;
        zarade = kumulativ ? s->bruto + s->kumulativ : s->bruto;
        naknade = s->naknade;
    }
    if (!naknade.isZero())
        zarade -= naknade;
    red.set(QStringLiteral("Zarade"), zarade);
    red.set(QStringLiteral("Naknade"), naknade);

    // The first form uses the run totals read in "Porez obračuna", the second the tax summed over
    // the month's lines, or zero without lines.
    if (posleKumulacije(z, o))
        upisiPorez(red, ukupniPorez, ranijiPorez);
    else
        upisiPorez(red, s ? s->porez : Money());

    upisiDoprinoseZaposlenih(red, s ? s->pio : Money(), s ? s->zdravstvo : Money(), s ? s->nezaposleni : Money(),
                             o.ukljuciOPDN1);

    // Without lines these columns are not touched, unlike the employee contributions above, which
    // are then passed as zero.
    if (s) {
        red.set(QStringLiteral("PIO1"), s->pioP);
        red.set(QStringLiteral("Zdravstvo1"), s->zdrP);
        red.set(QStringLiteral("Nezaposleni1"), s->nezP);
        upisiBolovanja(red, s->bolovanje60, s->bolovanje, s->porodilje);
    }
    korak(QStringLiteral("Prirez iz rekapitulacije"),
          [&] { red.set(QStringLiteral("Naknada1"), doprinosiPoslodavca(conn, z, o).p507); });
    // Comes last because it receives the row with the columns above already set, along with lice
    // and prethodna, which are not written anywhere before.
    zavrsiRed(korak, red, QStringLiteral("OPD1"), z, o, lice, prethodna);
    return ishod;
}

} // namespace

// Entry point: popuniUTransakciji supplies the header and both flags, and the lambda passes them
// on with the same options.
IshodObrasca PopuniOPD1Stari(Connection &conn, qint32 broj, const OpcijeObrazaca &opcije)
{
    return popuniUTransakciji(conn, broj, opcije, [&](const Zaglavlje &z, bool zbirno, bool zbirnoN1) {
        return popuniStari(conn, z, zbirno, zbirnoN1, opcije);
    });
}

} // namespace kovra::forms_monthly
