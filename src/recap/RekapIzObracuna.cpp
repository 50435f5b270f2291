// The recapitulation by municipality from the run lines.

#include "RecapState.h"
#include "RekapIoppd.h"
#include "RekapOtisak.h"
#include "RekapPomoc.h"
#include "returns/Udeo97.h"

#include "calc/MonthToDate.h"

#include "core/OtisakObracuna.h"
#include "core/StopeObracuna.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"

#include <QHash>
#include <optional>
#include <utility>

namespace kovra::recap {

using namespace detail;

namespace {

// Sums of one worker status of the run or payment month.
struct Grupa {
    int status = 0;
    Money bruto, neto, doprinosi, porez, porezPre, uplacenPorez, porodilje, bolovanjeDo60, bolovanjeOd60, prevozBruto,
        prevozNeto;
};

struct Linija {
    int status = 0;
    Money bruto, neto, doprinosi, porez, porezPre, uplacenPorez, porodilje, bolovanjeDo60, bolovanjeOd60, prevozBruto,
        prevozNeto, sindikat;
    Money uplacenoPre;   // a newly employed worker's relief in the month's earlier runs
    // The contributions the line withholds and owes, each rounded on the line.
    QHash<QString, Money> doprinos;   // by code: 101..103, 201..203
    double satiDo60 = 0, satiOd60 = 0, satiPorodilje = 0, fond = 0;
    double placeniSati = 0;   // the hours the line pays (`calc::placeniSatiSql`)
};

QList<Linija> ucitajLinije(kovra::db::Connection &conn, qint32 broj, const QString &godina, const QString &mesec)
{
    const QString kolone = QStringLiteral(
        "o.Status, o.Bruto, o.Neto, o.Doprinosi, o.Porez, o.UplacenPorez, o.Porodilje, o.BolovanjeDo60, "
        "o.BolovanjeOd60, o.BrutoPutniTroskovi, o.NetoPutniTroskovi, o.BolovanjeDo60Sati, o.BolovanjeOd60Sati, "
        "o.PorodiljeSati, o.Fond, o.PIOIznos, o.ZdravstvoIznos, o.NezaposleniIznos, o.PIO_posl_Izn, "
        "o.Zdravstvo_posl_izn, o.Nezaposleni_posl_izn, o.Sindikat, o.PorezPre, ") +
        kovra::calc::placeniSatiSql(QStringLiteral("o")) + QStringLiteral(" AS PlaceniSati, ") +
        kovra::returns::uplacenoPreSql(QStringLiteral("o")) + QStringLiteral(" AS UplacenoPre");
    auto rs = mesec.isEmpty()
                  ? conn.query(QStringLiteral("SELECT ") + kolone + QStringLiteral(" FROM Obracun o WHERE o.Broj = ?"),
                               {broj})
                  : conn.query(QStringLiteral("SELECT ") + kolone +
                                   QStringLiteral(" FROM Obracun o INNER JOIN Obracun0 h ON h.Broj = o.Broj "
                                                  "WHERE h.UGodini = ? AND h.UMesecu = ?"),
                               {godina, mesec});
    QList<Linija> l;
    auto m = [&](const char *k) { return rs->value(QLatin1String(k)).toMoney(); };
    auto d = [&](const char *k) {
        const kovra::Value v = rs->value(QLatin1String(k));
        return v.isNullOrEmpty() ? 0.0 : v.toDouble();
    };
    for (; !rs->eof(); rs->moveNext()) {
        Linija x;
        const kovra::Value s = rs->value("Status");
        x.status = s.isNullOrEmpty() ? 0 : int(s.toInt());
        x.bruto = m("Bruto");
        x.neto = m("Neto");
        x.doprinosi = m("Doprinosi");
        x.porez = m("Porez");
        x.uplacenPorez = m("UplacenPorez");
        {
            const kovra::Value v = rs->value(QLatin1String("PorezPre"));
            x.porezPre = amountOrZero(v);
            const kovra::Value u = rs->value(QLatin1String("UplacenoPre"));
            x.uplacenoPre = amountOrZero(u);
        }
        x.porodilje = m("Porodilje");
        x.bolovanjeDo60 = m("BolovanjeDo60");
        x.bolovanjeOd60 = m("BolovanjeOd60");
        x.prevozBruto = m("BrutoPutniTroskovi");
        x.prevozNeto = m("NetoPutniTroskovi");
        {
            const kovra::Value v = rs->value(QLatin1String("Sindikat"));
            x.sindikat = amountOrZero(v);
        }
        x.satiDo60 = d("BolovanjeDo60Sati");
        x.satiOd60 = d("BolovanjeOd60Sati");
        x.satiPorodilje = d("PorodiljeSati");
        x.fond = d("Fond");
        x.placeniSati = d("PlaceniSati");
        static const char *const kolone[][2] = {{"101", "PIOIznos"},           {"102", "ZdravstvoIznos"},
                                                {"103", "NezaposleniIznos"},   {"201", "PIO_posl_Izn"},
                                                {"202", "Zdravstvo_posl_izn"}, {"203", "Nezaposleni_posl_izn"}};
        for (const auto &k : kolone) {
            const kovra::Value v = rs->value(QLatin1String(k[1]));
            x.doprinos.insert(QLatin1String(k[0]), amountOrZero(v));
        }
        l.append(x);
    }
    return l;
}

QList<Grupa> grupisi(const QList<Linija> &linije)
{
    QMap<int, Grupa> po;
    for (const Linija &x : linije) {
        Grupa &g = po[x.status];
        g.status = x.status;
        g.bruto += x.bruto;
        g.neto += x.neto;
        g.doprinosi += x.doprinosi;
        g.porez += x.porez;
        g.uplacenPorez += x.uplacenPorez;
        g.porodilje += x.porodilje;
        g.bolovanjeDo60 += x.bolovanjeDo60;
        g.bolovanjeOd60 += x.bolovanjeOd60;
        g.prevozBruto += x.prevozBruto;
        g.prevozNeto += x.prevozNeto;
    }
    return po.values();   // ascending status
}

// Lower (employee) and upper (employer) sums per code.
struct Zbirovi {
    Money donji, gornji;
};

} // namespace

namespace {

// A recapitulation built: on which connection, at which transaction level,
// for what, and what it left; on a server, the marks of what it read and
// wrote taken right before and after it (RekapOtisak.h).
struct Gradnja {
    kovra::db::Connection *conn = nullptr;
    int nivo = 0;
    UlazRekapitulacije ulaz;
    RekapIshod ishod;
    RekapStanje stanjePre, stanje;
    OtisakRekapitulacije otisakPre, otisakPosle;
    bool isto(const kovra::db::Connection &c, const UlazRekapitulacije &u) const { return conn == &c && ulaz == u; }
};
// While a guard stands: the last recapitulation built since it opened, and
// the one it keeps.
struct Jedna {
    kovra::db::Connection *conn = nullptr;
    int nivo = 0;
    std::optional<Gradnja> poslednja, zadrzana;
};
std::optional<Jedna> g_jedna;
// The one a guard kept, from its end until its transaction is known
// committed (JednaRekapitulacija::posleUpisa).
std::optional<Gradnja> g_naPotvrdu;
// A build directly under a guard, while it runs: whether it filled the
// return itself, and the mark taken right after that fill (`popunilaPovrat`).
struct GradnjaUCuvaru {
    kovra::db::Connection *conn = nullptr;
    const UlazRekapitulacije *ulaz = nullptr;
    bool popunila = false;
    OtisakRekapitulacije posleSvojePopune{};
};
GradnjaUCuvaru *g_uCuvaru = nullptr;

RekapIshod izgradi(kovra::db::Connection &conn, const RekapObracun &obracun, const QString &godinaIsplate,
                   const QString &mesecIsplate, const RekapOpcije &opcije);

// After a commit that kept a recapitulation: a server link that dropped
// right after the commit's answer is found here, by a reading whose failure
// tells nothing (the recapitulation is written), so that the clerk's next
// command opens a new session instead of meeting the dead one.
void ispitajVezu(kovra::db::Connection &conn)
{
    if (conn.kind() != kovra::db::Kind::Server)
        return;
    try {
        conn.scalar(QStringLiteral("SELECT 1"));
    } catch (const kovra::Error &) {
    }
}

} // namespace

JednaRekapitulacija::JednaRekapitulacija(kovra::db::Connection &conn) : m_conn(conn)
{
    // Only inside a transaction: what it keeps can then be undone only with
    // the whole of it.
    if (g_jedna || conn.transactionLevel() == 0)
        return;
    g_jedna.emplace();
    g_jedna->conn = &conn;
    g_jedna->nivo = conn.transactionLevel();
    g_naPotvrdu.reset();
    m_stoji = true;
}

JednaRekapitulacija::~JednaRekapitulacija()
{
    if (!m_stoji)
        return;
    // What it kept waits for its transaction's commit, when nothing it read
    // changed while it was built.
    g_naPotvrdu.reset();
    if (const auto &z = g_jedna->zadrzana; z && !z->otisakPre.prazan() && z->otisakPre.citanje == z->otisakPosle.citanje)
        g_naPotvrdu = z;
    g_jedna.reset();
}

void JednaRekapitulacija::zadrzi()
{
    if (!m_stoji || !g_jedna->poslednja || m_conn.transactionLevel() != g_jedna->nivo)
        return;
    g_jedna->zadrzana = std::exchange(g_jedna->poslednja, std::nullopt);
}

void JednaRekapitulacija::posleUpisa(kovra::db::Connection &conn)
{
    std::optional<Gradnja> z = std::exchange(g_naPotvrdu, std::nullopt);
    if (!z || z->conn != &conn || conn.transactionLevel() != 0)
        return;
    // Kept with the mark taken when it was built, without taking one now:
    // whoever asks for it next takes the mark then and gives it only when
    // that one is still this one, which sees whatever was written since it
    // was built (the rest of the close, another workstation's commit during
    // it or after). A mark taken here would only make the same comparison
    // earlier, the whole read of the lines and items once more inside the
    // close.
    zapamtiRekapitulaciju(conn, z->ulaz, {z->otisakPosle, z->ishod, z->stanjePre, z->stanje});
    ispitajVezu(conn);
}

RekapIshod PopuniRekapitulaciju(kovra::db::Connection &conn, const RekapObracun &obracun, const QString &godinaIsplate,
                                const QString &mesecIsplate, const RekapOpcije &opcije)
{
    Jedna *jedna = g_jedna && g_jedna->conn == &conn ? &*g_jedna : nullptr;
    const UlazRekapitulacije u{obracun, godinaIsplate, mesecIsplate, opcije};
    if (jedna && jedna->zadrzana && jedna->zadrzana->isto(conn, u) && conn.transactionLevel() >= jedna->nivo) {
        stanje() = jedna->zadrzana->stanje;
        return jedna->zadrzana->ishod;
    }
    // Outside any transaction: the one built last, while nothing it read or
    // wrote changed since (RekapOtisak.h).
    if (!jedna && conn.transactionLevel() == 0) {
        // On a server with none of `u` kept, the mark before it would be
        // compared with nothing: a build there reads one snapshot, and the
        // mark after it, its runs and headers listed anew, is what keeps it
        // (below). Not taken, the rows it covers are read once for the mark
        // instead of twice.
        const bool nijednaZadrzana = conn.kind() == kovra::db::Kind::Server && !zapamcenaRekapitulacija(conn, u);
        const OtisakRekapitulacije pre = nijednaZadrzana ? OtisakRekapitulacije{} : otisakRekapitulacije(conn, u);
        if (nijednaZadrzana || !pre.prazan()) {
            const ZapamcenaRekapitulacija *z = nijednaZadrzana ? nullptr : zapamcenaRekapitulacija(conn, u);
            if (z && istiOtisak(conn, z->otisak, pre) && (stanje() == z->pre || stanje() == z->posle)) {
                stanje() = z->posle;
                RekapIshod ishod = z->ishod;
                ishod.ponovljena = true;
                return ishod;
            }
            g_naPotvrdu.reset();
            zaboraviRekapitulaciju(conn);
            const RekapStanje stanjePre = stanje();
            // Built in a transaction of its own, so that the mark after it is
            // taken on what it wrote before anyone can write over it. Kept
            // when nothing it read changed from the mark before it to the
            // mark after it (its own writes count only where it writes), or
            // when the mark after it was taken on the snapshot it was built
            // on: that mark describes what it read with its own writes, and
            // a build on that state gives the same (`izgradi`), so a later
            // mark equal to it proves the kept one.
            RekapIshod ishod;
            OtisakRekapitulacije posle;
            bool jednaSlika = false;
            // A return it fills (none had the run's items) leaves the lines
            // it read for the orders' mark, as a fill of its own would.
            // On one snapshot: such a fill keeps its own mark only when it
            // read one (returns/IoppdOtisak.h), and the return's window after
            // this recapitulation then finds the return as it left it. (A
            // row another workstation changes after the snapshot was taken
            // and this one then writes refuses the recapitulation, as it
            // refuses the fill: nothing is written, the clerk repeats it.)
            kovra::core::LinijePopuneUTransakciji linijePopune(conn);
            kovra::db::inSnapshotTransaction(conn, [&] {
                ishod = izgradi(conn, obracun, godinaIsplate, mesecIsplate, opcije);
                // (A mark that cannot be taken keeps nothing; it never
                // undoes the recapitulation.)
                if (ishod.uspeh() && !ishod.prekinuto && conn.transactionLevel() == 1) {
                    jednaSlika = conn.snapshotTransaction();
                    try {
                        // The runs and headers listed before it stand for
                        // its own when the mark is the one before it. A
                        // mark that moved (its own return's fill, rounded
                        // nets, another workstation's commit before its
                        // snapshot) lists them again: the fill may have
                        // made the header and tied the run to it.
                        // Without a mark before it, only one on its own
                        // snapshot keeps it.
                        if (!conn.tolerant([&] {
                                if (nijednaZadrzana) {
                                    if (jednaSlika)
                                        posle = otisakRekapitulacije(conn, u);
                                    return;
                                }
                                posle = otisakRekapitulacije(conn, u, &pre);
                                if (jednaSlika && !posle.prazan() && posle.citanje != pre.citanje)
                                    posle = otisakRekapitulacije(conn, u);
                            }))
                            posle = {};
                    } catch (const kovra::Error &) {
                        posle = {};
                    }
                }
            });
            // (A recapitulation that stopped undid what it wrote, the
            // return's fill among it: its lines are not kept.)
            if (!ishod.prekinuto)
                linijePopune.potvrdi();
            if (!posle.prazan() && (jednaSlika || (!pre.prazan() && posle.citanje == pre.citanje)))
                zapamtiRekapitulaciju(conn, u, {posle, ishod, stanjePre, stanje()});
            ispitajVezu(conn);
            return ishod;
        }
    }
    g_naPotvrdu.reset();
    // Whatever is built now replaces in the tables what was kept.
    if (jedna) {
        jedna->zadrzana.reset();
        jedna->poslednja.reset();
    }
    const int nivo = conn.transactionLevel();
    const bool uCuvaru = jedna && nivo == jedna->nivo;
    // Directly in a guard's transaction: the marks around it, for its
    // keeping after the commit.
    const OtisakRekapitulacije otisakPre = uCuvaru ? otisakRekapitulacije(conn, u) : OtisakRekapitulacije{};
    const RekapStanje stanjePre = stanje();
    // The one built before the guard's transaction (printed before the
    // close), while nothing it read or wrote changed since, not even in
    // this transaction: its tables stand as it left them, and it is what
    // the guard keeps.
    if (!otisakPre.prazan()) {
        const ZapamcenaRekapitulacija *z = zapamcenaRekapitulacija(conn, u);
        if (z && istiOtisak(conn, z->otisak, otisakPre) && (stanjePre == z->pre || stanjePre == z->posle)) {
            stanje() = z->posle;
            RekapIshod ishod = z->ishod;
            ishod.ponovljena = true;
            jedna->poslednja = Gradnja{&conn, nivo, u, ishod, stanjePre, stanje(), otisakPre, otisakPre};
            return ishod;
        }
    }
    GradnjaUCuvaru gradnja{&conn, &u};
    RekapIshod ishod;
    {
        struct Vrati {
            GradnjaUCuvaru *ranija;
            ~Vrati() { g_uCuvaru = ranija; }
        } vrati{std::exchange(g_uCuvaru, uCuvaru ? &gradnja : nullptr)};
        ishod = izgradi(conn, obracun, godinaIsplate, mesecIsplate, opcije);
    }
    // The mark its end is compared with. A build that filled the return
    // itself (the close of a month whose return's window was never opened)
    // found the return empty in the mark before it, so that one always
    // differs; there it is the mark taken right after its fill, with the
    // runs and headers listed anew (the fill may have made the header and
    // tied the run to it). Nothing read before that point decides what it
    // books: `izgradi` asks before it only whether the run is marked as
    // computed on old rates (the run's header, which the close holds and
    // the mark covers by value: a marked run is refused and nothing kept);
    // the recapitulation from the return then zeroes the amounts, sets the
    // tax's rate, reads the lines' sums and rounds their nets, makes the
    // views, empties its table and finds no row of the run, all of which it
    // does again after the fill before reading anything it books (its
    // first reading of the return found nothing to book; the lines' sums
    // only where the fill may have written lines: the program's own writes
    // none, and the build holds the run's header against another's); and what the fill
    // itself read (lines, rates, bases, return headers, other runs' items)
    // reaches the booking only through what it wrote, the run's items, the
    // header and the run's tie to it, bases and booking-code rates, rows the
    // mark after it covers. Another workstation may still commit, at read
    // committed, to rates, bases, return headers or other runs of the month
    // while the build reads after that point: each such row is one the mark
    // covers, so a commit before the mark is in the mark and in every later
    // read, one between the mark and the build's end changes the mark at
    // the end (nothing kept), and one after it the mark the next call takes.
    // Without a fill the mark before the build stands: the build's reads
    // start before any point inside it.
    const OtisakRekapitulacije &uporedni = gradnja.popunila ? gradnja.posleSvojePopune : otisakPre;
    if (uCuvaru && !ishod.prekinuto && conn.transactionLevel() == nivo)
        jedna->poslednja =
            Gradnja{&conn, nivo, u, ishod, stanjePre, stanje(), uporedni,
                    uporedni.prazan() || !ishod.uspeh() ? OtisakRekapitulacije{}
                                                        : otisakRekapitulacije(conn, u, &uporedni)};
    return ishod;
}

namespace {

// Built again on the state its own writes left, a recapitulation gives the
// same result and writes the same values: a recapitulation kept with the
// mark taken after it on its own snapshot relies on that (above), and every
// write here must keep it. What it writes before or while it reads:
// - the contributions' amounts and bases (`Iznos`, `bOsnovica`,
//   `Obracunato`, `Isplaceno`), set to zero first and written last; read
//   only after the zeroing, so a build finds them as the last one did;
// - the tax's rate (`001`) where it was zero: a build after it finds it set
//   and reads the rate this one read after setting it;
// - the disabled-persons fund's rate of the employer's municipality, only
//   where it was not zero and with the rule's rate, never zero: a build
//   after it takes the same branch (it reads only whether that rate is
//   zero; the other municipalities' rows of `506` are not written);
// - `Rekap`, emptied and written, never read;
// - the views it reads through, made when missing (the program's own
//   statements, found by the next build);
// - the lines' nets rounded to the cent: a build after it finds nothing to
//   round; from the return, the lines' count, union dues and tax paid before
//   are read before the rounding, which leaves them as they are, and
//   everything else reads the lines after it;
// - from the return, the return's fill when the view finds no row of the
//   run (the run's items, basis 97, the header made or its disabled-persons
//   amount and headcount, the run's header tied to it and its mark, the
//   codes and the tax on the scale of the header's other items, other runs'
//   and those typed by hand, the surtax of the items, the bases the return
//   needs and the rates of a new basis 97's booking code): after it the
//   build does again all it did before reading the return (the amounts
//   zeroed, the tax's rate set, the lines' sums read, their nets rounded)
//   and reads the return, the bases, the headers and the rates only then,
//   so a build after it finds the run's rows, fills nothing and does and
//   reads what this one did after its fill.
// The module totals it does not set keep what it found (the kept one is
// given only while they are as it found or left them).
RekapIshod izgradi(kovra::db::Connection &conn, const RekapObracun &obracun, const QString &godinaIsplate,
                   const QString &mesecIsplate, const RekapOpcije &opcije)
{
    // Lines computed on rates since changed are not booked: the orders and
    // the forms would pay the new rates on the old lines.
    if (kovra::core::stopeIzmenjene(conn, obracun.broj)) {
        RekapIshod odbijeno;
        odbijeno.neuspeliKoraci << kovra::core::odbijenoZbogStopa(obracun.broj);
        odbijeno.prekinuto = true;
        return odbijeno;
    }
    // The net pay of the run's lines is stored to the cent in both modes
    // (from the return, in the pass that reads the lines for it).
    const bool izIoppda = rezimIoppd(obracun, opcije);
    RekapIshod zaokruzenje;
    if (!izIoppda) {
        Koraci k(conn, QStringLiteral("PopuniRekapitulaciju"), zaokruzenje);
        k(QStringLiteral("Zaokruživanje neto iznosa obračuna"), [&] { zaokruziNeto(conn, obracun.broj); });
    }
    RekapIshod ishod = izIoppda ? detail::rekapitulacijaIzIoppda(conn, obracun, opcije)
                                : detail::rekapitulacijaIzObracuna(conn, obracun, godinaIsplate, mesecIsplate, opcije);
    ishod.neuspeliKoraci = zaokruzenje.neuspeliKoraci + ishod.neuspeliKoraci;
    return ishod;
}

} // namespace

namespace detail {

bool gradnjaUCuvaru(kovra::db::Connection &conn) { return g_uCuvaru && g_uCuvaru->conn == &conn; }

void popunilaPovrat(kovra::db::Connection &conn)
{
    GradnjaUCuvaru *g = g_uCuvaru;
    if (!g || g->conn != &conn)
        return;
    g->popunila = true;
    // A mark that cannot be taken keeps nothing; it never undoes the build.
    g->posleSvojePopune = {};
    try {
        if (!conn.tolerant([&] { g->posleSvojePopune = otisakRekapitulacije(conn, *g->ulaz); }))
            g->posleSvojePopune = {};
    } catch (const kovra::Error &) {
        g->posleSvojePopune = {};
    }
}

RekapIshod rekapitulacijaIzObracuna(kovra::db::Connection &conn, const RekapObracun &obracun,
                                    const QString &godinaIsplate, const QString &mesecIsplate,
                                    const RekapOpcije &opcije)
{
    return uTransakciji(conn, QStringLiteral("PopuniRekapitulaciju"), [&](Koraci &korak) {
        // The run lines carry no municipality: every real municipality with
        // rates would be given the whole run, and paid it. One run is
        // booked once, so more than one stops here, before anything is written.
        QStringList opstine;
        {
            auto rs = conn.query(QStringLiteral("SELECT DISTINCT Opstina FROM Doprinosi WHERE Opstina < '100' "
                                                "AND Stopa <> 0 ORDER BY Opstina"));
            for (; !rs->eof(); rs->moveNext())
                opstine << rs->value(0).toString().trimmed();
        }
        if (opstine.size() > 1)
            throw kovra::Error(0, QStringLiteral("Stope doprinosa ima više opština (%1): rekapitulacija iz obračuna "
                                                 "knjižila bi cio obračun u svakoj od njih. Ostavite stope samo "
                                                 "opštine poslodavca.")
                                      .arg(opstine.join(QStringLiteral(", "))));
        conn.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = 0, bOsnovica = 0, Obracunato = 0, Isplaceno = 0"));
        const int n = brojRadnika(conn, obracun.broj);
        if (n < 0)
            return;   // a run without lines: every amount is 0
        const QList<Linija> linije = ucitajLinije(conn, obracun.broj, godinaIsplate, mesecIsplate);
        const QList<Grupa> grupe = grupisi(linije);
        if (grupe.isEmpty())
            return;

        // The regular group R, the newly employed N and the non-residents S.
        Grupa R, N, S;
        if (grupe.size() == 1) {
            // A run of newly employed or non-resident workers only has no
            // regular group: their amounts go to "170"/"172" or "180" alone.
            const Grupa &g = grupe.first();
            if (g.status == sifre::Novozaposleni)
                N = g;
            else if (g.status == sifre::Nerezident)
                S = g;
            else
                R = g;
        } else {
            int i = grupe.first().status == sifre::Neaktivan ? 1 : 0;
            R = grupe.at(i++);
            if (i < grupe.size() && grupe.at(i).status == sifre::Novozaposleni)
                N = grupe.at(i++);
            if (i < grupe.size() && grupe.at(i).status == sifre::Nerezident)
                S = grupe.at(i);
        }

        RekapStanje novo = stanje();
        novo.BrutoRedovan = R.bruto - R.bolovanjeOd60 - R.bolovanjeDo60 - R.porodilje;
        novo.ZbirBolovanjaDo60 = R.bolovanjeDo60;
        novo.ZbirBolovanjaOd60 = R.bolovanjeOd60;
        novo.ZbirPorodilja = R.porodilje;
        const Money porezR = R.porez - R.uplacenPorez, doprinosiR = R.doprinosi, netoR = R.neto;
        const Money nBruto = N.bruto - N.prevozBruto - N.bolovanjeOd60 - N.bolovanjeDo60 - N.porodilje;
        const Money nPrevozBruto = N.prevozBruto, nPrevozNeto = N.prevozNeto;
        const Money nNeto = N.neto - N.prevozNeto, nPorez = N.porez - N.uplacenPorez;
        const Money sBruto = S.bruto - S.bolovanjeOd60 - S.bolovanjeDo60 - S.porodilje;
        // Tax a non-resident already paid is not owed again, as for everyone
        // else: the units, the orders and the monthly form take it off too.
        const Money sNeto = S.neto, sDoprinosi = S.doprinosi, sPorez = S.porez - S.uplacenPorez;
        const Money osnovica150 = novo.ZbirBolovanjaDo60 + N.bolovanjeDo60 + S.bolovanjeDo60;
        const Money osnovica160 = novo.ZbirBolovanjaOd60 + N.bolovanjeOd60 + S.bolovanjeOd60;
        const Money osnovica164 = novo.ZbirPorodilja + N.porodilje + S.porodilje;

        novo.ZbirDoprinosa201 = novo.ZbirDoprinosa202 = novo.ZbirDoprinosa203 = Money();
        novo.ZbirDoprinosa204 = novo.ZbirDoprinosa507 = novo.IznosDoprinosa506 = Money();

        // Contribution pass.
        QHash<QString, Zbirovi> z;      // per pseudo code; "" for the real municipalities
        struct Upis {
            QString opstina, doprinos;
            Money iznos, osnovica;
            std::optional<Money> stopa;
        };
        QList<DoprinosRed> redovi = ucitajDoprinose(conn);
        QHash<QString, Money> iznosi;   // Opstina|Doprinos -> amount written
        QList<Upis> upisiPosle;         // the contribution pass's rows, written together
        auto kljuc = [](const QString &o, const QString &d) { return o + QLatin1Char('|') + d; };
        auto upisi = [&](const Upis &u) {
            iznosi[kljuc(u.opstina, u.doprinos)] = u.iznos;
            korak(QStringLiteral("Doprinos %1 opštine %2").arg(u.doprinos, u.opstina), [&] {
                if (u.stopa)
                    conn.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = ?, bOsnovica = ?, Stopa = ? "
                                                "WHERE Opstina = ? AND Doprinos = ?"),
                                 {u.iznos, u.osnovica, *u.stopa, u.opstina, u.doprinos});
                else
                    conn.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = ?, bOsnovica = ? "
                                                "WHERE Opstina = ? AND Doprinos = ?"),
                                 {u.iznos, u.osnovica, u.opstina, u.doprinos});
            });
        };
        for (const DoprinosRed &r : redovi) {
            const QString &o = r.opstina, &d = r.doprinos;
            // Union dues are the workers' deduction, set on the lines; they are
            // no employer contribution and are written by their own pass below.
            if (d == QLatin1String("999") || d == QLatin1String("001") || d == QLatin1String("507") ||
                d == QLatin1String("800"))
                continue;
            const bool gornji = d > QLatin1String("200");
            Upis u{o, d, {}, {}, {}};
            if (realna(o)) {
                if (d == QLatin1String("506")) {
                    if (r.stopa.isZero())
                        continue;
                    // Once a month: the run pays the month's amount less
                    // what the month's earlier runs paid; a payment month
                    // pays what each of its runs paid.
                    Invalidi inv = pravilo506(n, obracun.godina, obracun.mesec, opcije.prosecanBruto);
                    u.iznos = Money();
                    if (mesecIsplate.isEmpty()) {
                        u.iznos = fond506Obracuna(conn, obracun.broj, opcije.prosecanBruto, &inv);
                    } else {
                        auto rs = conn.query(QStringLiteral("SELECT Broj FROM Obracun0 WHERE UGodini = ? AND "
                                                            "UMesecu = ? ORDER BY Broj"),
                                             {godinaIsplate, mesecIsplate});
                        for (; !rs->eof(); rs->moveNext())
                            u.iznos += fond506Obracuna(conn, qint32(rs->value(0).toInt()), opcije.prosecanBruto);
                    }
                    u.osnovica = inv.osnovica;
                    // A month with few workers owes nothing, but the
                    // configured rate stays for the months that follow.
                    if (!inv.stopa.isZero())
                        u.stopa = inv.stopa;
                    z[QString()].gornji += u.iznos;
                    novo.IznosDoprinosa506 = u.iznos;
                } else {
                    u.osnovica = novo.BrutoRedovan;
                    u.iznos = naStopu(r.stopa, u.osnovica);
                    if (gornji)
                        z[QString()].gornji += u.iznos;
                }
            } else if (o == QLatin1String("150") || o == QLatin1String("160") || o == QLatin1String("164")) {
                u.osnovica = o == QLatin1String("150") ? osnovica150 : o == QLatin1String("160") ? osnovica160 : osnovica164;
                u.iznos = naStopu(r.stopa, u.osnovica);
                (gornji ? z[o].gornji : z[o].donji) += u.iznos;
            } else if (o == QLatin1String("170") || o == QLatin1String("172")) {
                u.osnovica = o == QLatin1String("170") ? nBruto : nPrevozBruto;
                u.iznos = naStopu(r.stopa, u.osnovica);
                if (o == QLatin1String("170") && (d.startsWith(QLatin1Char('2')) || d == QLatin1String("501"))) {
                    u.iznos = Money();
                    u.osnovica = Money();
                }
                if (d > QLatin1String("100") && d < QLatin1String("200"))
                    z[o].donji += u.iznos;
                else if (gornji)
                    z[o].gornji += u.iznos;
            } else if (o == QLatin1String("180")) {
                u.osnovica = sBruto;
                u.iznos = naStopu(r.stopa, u.osnovica);
                if (gornji)
                    z[o].gornji += u.iznos;
            } else {
                continue;
            }
            upisiPosle << u;
        }
        // The lines round each worker's contributions; the rate on a summed
        // gross rounds once and misses them by cents, which the orders would
        // then pay. The employer's municipality takes what the lines hold
        // less what the pseudo-municipalities took, so the codes together
        // book exactly what the lines withhold and owe. The labour fund is
        // not on the lines: it is the rate on each line's gross, as the
        // return charges it (the newly employed's travel and sick pay only).
        {
            QList<int> statusi;
            for (const Grupa *g : {&R, &N, &S})
                if (g->status != sifre::Neaktivan || !g->bruto.isZero())
                    statusi << g->status;
            QHash<QString, Money> uPseudo, naLinijama;
            QHash<QString, int> realniRed;   // code -> the employer's municipality's row
            for (int i = 0; i < upisiPosle.size(); ++i) {
                const Upis &u = upisiPosle.at(i);
                if (realna(u.opstina))
                    realniRed.insert(u.doprinos, i);
                else
                    uPseudo[u.doprinos] += u.iznos;
            }
            for (const Linija &x : linije) {
                if (!statusi.contains(x.status))
                    continue;
                for (auto it = x.doprinos.cbegin(); it != x.doprinos.cend(); ++it)
                    naLinijama[it.key()] += it.value();
            }
            if (realniRed.contains(QStringLiteral("204"))) {
                Money stopa;
                for (const DoprinosRed &r : redovi)
                    if (realna(r.opstina) && r.doprinos == QLatin1String("204"))
                        stopa = r.stopa;
                Money fond;
                for (const Linija &x : linije) {
                    if (!statusi.contains(x.status))
                        continue;
                    const Money osnovica = x.status == sifre::Novozaposleni ? x.prevozBruto + x.bolovanjeDo60 + x.bolovanjeOd60 + x.porodilje
                                                         : x.bruto;
                    fond += naStopu(stopa, osnovica);
                }
                naLinijama.insert(QStringLiteral("204"), fond);
            }
            for (const char *k : {"101", "102", "103", "201", "202", "203", "204"}) {
                const QString d = QLatin1String(k);
                if (!realniRed.contains(d) || !naLinijama.contains(d))
                    continue;
                Upis &u = upisiPosle[realniRed.value(d)];
                if (u.iznos.isZero() && uPseudo.value(d).isZero())
                    continue;   // a code without a rate stays at 0
                const Money ostatak = naLinijama.value(d) - uPseudo.value(d);
                if (d > QLatin1String("200"))
                    z[QString()].gornji += ostatak - u.iznos;
                u.iznos = ostatak;
            }
        }
        for (const Upis &u : upisiPosle)
            upisi(u);

        // Sick-leave split of tax and net, over every line whatever its status.
        Money porez150, porez160, porez164, neto150, neto160, neto164;
        double fond = 0;
        for (const Linija &x : linije)
            fond += x.fond;
        if (fond > 0) {
            double p150 = 0, p160 = 0, p164 = 0, n150 = 0, n160 = 0, n164 = 0;
            // Each line's by its hours' share of the hours it pays: a payout
            // of part of the month pays part of the fund.
            for (const Linija &x : linije) {
                if (x.fond == 0 || x.placeniSati == 0)
                    continue;   // a line without a fund or paid hours has nothing to split
                const double porez = (x.porez - x.uplacenPorez).toDouble(), neto = x.neto.toDouble();
                p150 += porez * x.satiDo60 / x.placeniSati;
                p160 += porez * x.satiOd60 / x.placeniSati;
                p164 += porez * x.satiPorodilje / x.placeniSati;
                n150 += neto * x.satiDo60 / x.placeniSati;
                n160 += neto * x.satiOd60 / x.placeniSati;
                n164 += neto * x.satiPorodilje / x.placeniSati;
            }
            // Each part to the cent; the regular part below takes the rest,
            // so the parts add up to the whole.
            porez150 = Money::fromDouble(p150).round2();
            porez160 = Money::fromDouble(p160).round2();
            porez164 = Money::fromDouble(p164).round2();
            neto150 = Money::fromDouble(n150).round2();
            neto160 = Money::fromDouble(n160).round2();
            neto164 = Money::fromDouble(n164).round2();
        }
        const Money porezRedovan = porezR - porez150 - porez160 - porez164;
        const Money netoRedovan = netoR - neto150 - neto160 - neto164;
        const Money doprinosiRedovni = doprinosiR - z[QStringLiteral("150")].donji - z[QStringLiteral("160")].donji -
                                       z[QStringLiteral("164")].donji;

        // Summary table and the tax pass.
        isprazniTabelu(conn, QStringLiteral("Rekap"));
        struct RekapRed {
            Money neto, bruto, porez, doprinosi, doprinosi2;
        };
        QMap<QString, RekapRed> rekap;
        for (const DoprinosRed &r : redovi) {
            if (r.doprinos != QLatin1String("001"))
                continue;
            const QString &o = r.opstina;
            Money porez;
            RekapRed red;
            if (realna(o)) {
                porez = porezRedovan;
                red = {netoRedovan, novo.BrutoRedovan, porezRedovan, doprinosiRedovni, z[QString()].gornji};
            } else if (o == QLatin1String("150")) {
                porez = porez150;
                red = {neto150, osnovica150, porez150, z[o].donji, z[o].gornji};
            } else if (o == QLatin1String("160")) {
                porez = porez160;
                red = {neto160, osnovica160, porez160, z[o].donji, z[o].gornji};
            } else if (o == QLatin1String("164")) {
                porez = porez164;
                red = {neto164, osnovica164, porez164, z[o].donji, z[o].gornji};
            } else if (o == QLatin1String("170")) {
                red = {nNeto, nBruto, Money(), z[o].donji, z[o].gornji};
            } else if (o == QLatin1String("172")) {
                porez = nPorez;
                red = {nPrevozNeto, nPrevozBruto, nPorez, z[o].donji, z[o].gornji};
            } else if (o == QLatin1String("180")) {
                porez = sPorez;
                red = {sNeto, sBruto, sPorez, sDoprinosi, z[o].gornji};
            } else {
                continue;
            }
            upisi({o, r.doprinos, porez, Money(), Money()});
            rekap.insert(o, red);
        }

        // The union dues are what the lines deduct, the payslip shows and
        // the union's orders pay: their sum, split as the net is (the sick
        // and maternity hours' share, the newly employed, the
        // non-residents), the employer's municipality taking the rest to
        // the cent. A share whose code has no row here stays with the
        // employer's municipality, so the rows add up to the lines.
        QMap<QString, Money> sindikat;
        {
            double d150 = 0, d160 = 0, d164 = 0, d170 = 0, d180 = 0;
            Money ukupno;
            const bool imaN = N.status == sifre::Novozaposleni && !(N.bruto.isZero() && N.neto.isZero());
            const bool imaS = S.status == sifre::Nerezident && !(S.bruto.isZero() && S.neto.isZero());
            for (const Linija &x : linije) {
                ukupno += x.sindikat;
                double ostatak = x.sindikat.toDouble();
                if (x.fond > 0 && x.placeniSati > 0) {
                    const double a = ostatak * x.satiDo60 / x.placeniSati, b = ostatak * x.satiOd60 / x.placeniSati,
                                 c = ostatak * x.satiPorodilje / x.placeniSati;
                    d150 += a;
                    d160 += b;
                    d164 += c;
                    ostatak -= a + b + c;
                }
                if (imaN && x.status == sifre::Novozaposleni)
                    d170 += ostatak;
                else if (imaS && x.status == sifre::Nerezident)
                    d180 += ostatak;
            }
            QString realni;
            for (auto it = rekap.cbegin(); it != rekap.cend() && realni.isEmpty(); ++it)
                if (realna(it.key()))
                    realni = it.key();
            Money ostatak = ukupno;
            const std::pair<const char *, double> delovi[] = {
                {"150", d150}, {"160", d160}, {"164", d164}, {"170", d170}, {"180", d180}};
            for (const auto &[kod, deo] : delovi) {
                const QString o = QLatin1String(kod);
                const Money iznos = Money::fromDouble(deo).round2();
                if (iznos.isZero() || !rekap.contains(o) || realni.isEmpty())
                    continue;
                sindikat[o] = iznos;
                ostatak -= iznos;
            }
            if (!realni.isEmpty())
                sindikat[realni] = ostatak;
        }

        // Surtax and union-dues passes. The surtax is each worker's, rounded
        // on his line as the return rounds it on his items: his tax's
        // surtax (a later payout of the month: the month's surtax so far
        // less the earlier payouts', `returns::prirezIsplate`) less the
        // surtax of the tax he paid before or is relieved of
        // (`returns::prirezLinije`). A status's code
        // takes its lines' surtax; the sick and maternity parts, split from
        // the tax by hours, at their rate, and the employer's municipality
        // the rest of the regular lines'.
        auto prirezLinija = [&](Money stopa, int status) {
            Money x;
            for (const Linija &l : linije)
                if (l.status == status)
                    x += kovra::returns::prirezLinije(stopa, l.status, l.porez, l.porezPre, l.uplacenPorez,
                                                      l.uplacenoPre);
            return x;
        };
        QMap<QString, Money> prirez;
        for (const DoprinosRed &r : redovi) {
            const QString &o = r.opstina;
            if (r.doprinos == QLatin1String("507")) {
                Money osnovica, iznos;
                // The sick and maternity parts of the regular lines' tax
                // are booked under their own codes, at their rates.
                if (realna(o)) {
                    osnovica = porezRedovan;
                    iznos = prirezLinija(r.stopa, R.status) - procenatOd(r.stopa, porez150) -
                            procenatOd(r.stopa, porez160) - procenatOd(r.stopa, porez164);
                }
                else if (o == QLatin1String("150")) { osnovica = porez150; iznos = procenatOd(r.stopa, osnovica); }
                else if (o == QLatin1String("160")) { osnovica = porez160; iznos = procenatOd(r.stopa, osnovica); }
                else if (o == QLatin1String("164")) { osnovica = porez164; iznos = procenatOd(r.stopa, osnovica); }
                else if (o == QLatin1String("170")) osnovica = nPorez;
                else if (o == QLatin1String("172")) { osnovica = nPorez; iznos = prirezLinija(r.stopa, N.status); }
                else if (o == QLatin1String("180")) { osnovica = sPorez; iznos = prirezLinija(r.stopa, S.status); }
                else continue;
                upisi({o, r.doprinos, iznos, osnovica.round2(), {}});
                novo.ZbirDoprinosa507 += iznos;
                prirez[o] = iznos;
            } else if (r.doprinos == QLatin1String("800")) {
                // The code's row shows the lines' dues of its municipality
                // beside that municipality's net; the union's own orders pay
                // them, the contribution orders do not.
                Money osnovica;
                if (realna(o)) osnovica = netoRedovan;
                else if (o == QLatin1String("150")) osnovica = neto150;
                else if (o == QLatin1String("160")) osnovica = neto160;
                else if (o == QLatin1String("164")) osnovica = neto164;
                else if (o == QLatin1String("170") || o == QLatin1String("172")) osnovica = nNeto;
                else if (o == QLatin1String("180")) osnovica = sNeto;
                else continue;
                upisi({o, r.doprinos, sindikat.value(o), osnovica.round2(), {}});
            }
        }
        for (auto it = rekap.cbegin(); it != rekap.cend(); ++it) {
            const RekapRed &r = it.value();
            korak(QStringLiteral("Red rekapitulacije %1").arg(it.key()), [&] {
                conn.execute(QStringLiteral("INSERT INTO Rekap (Opstina, Neto, Bruto, Porez, Doprinosi, Doprinosi2, "
                                            "Prirez, Sindikat, Osiguranje) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                             {it.key(), r.neto, r.bruto, r.porez, r.doprinosi, r.doprinosi2,
                              prirez.value(it.key()), sindikat.value(it.key())});
            });
        }
        // Totals of the codes the monthly forms read.
        for (auto it = iznosi.cbegin(); it != iznosi.cend(); ++it) {
            const QString d = it.key().section(QLatin1Char('|'), 1);
            if (d == QLatin1String("201")) novo.ZbirDoprinosa201 += it.value();
            else if (d == QLatin1String("202")) novo.ZbirDoprinosa202 += it.value();
            else if (d == QLatin1String("203")) novo.ZbirDoprinosa203 += it.value();
            else if (d == QLatin1String("204")) novo.ZbirDoprinosa204 += it.value();
        }
        stanje() = novo;
    });
}

} // namespace detail
} // namespace kovra::recap
