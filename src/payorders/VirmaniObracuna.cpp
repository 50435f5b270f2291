#include "VirmaniObracuna.h"


#include "core/Dnevnik.h"
#include "core/OtisakObracuna.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"
#include "platform/security/Security.h"
#include "platform/types/Error.h"
#include "recap/Rekapitulacija.h"
#include "schema/PayordersTables.h"

#include <algorithm>
#include <functional>

namespace kovra::payorders {

using kovra::Money;
using kovra::db::Connection;

namespace {

const QString kSekcija = QStringLiteral("ZiroRacuni");
const QString kPlacanjeNeto = QStringLiteral("151");
const QString kPlacanjeObustava = QStringLiteral("153");
const QString kOpstinaNovozaposleni = QStringLiteral("170");
const QString kDoprinosNovozaposleni = QStringLiteral("103");

QString tekst(const kovra::Value &v)
{
    return v.isNullOrEmpty() ? QString() : v.toString();
}

QString rtrimmed(const QString &s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString sp(int n)
{
    return QString(n, QLatin1Char(' '));
}

// Net pay is not paid to these bank codes (no bank, or a placeholder).
bool bezBanke(const QString &banka)
{
    const QString b = banka.trimmed();
    return b.isEmpty() || b == QLatin1String("000") || b == QLatin1String("0000") || b == QLatin1String("000000");
}

// One statement or one order as a step that may fail without losing the
// transaction: a database failure comes back as the error it recorded.
void korak(Connection &c, const std::function<void()> &f)
{
    if (c.tolerant(f))
        return;
    const auto &e = c.errors();
    if (e.isEmpty())
        throw kovra::Error(kovra::ErrNo::DatabaseError, QStringLiteral("Greška baze podataka."));
    throw kovra::Error(e.item(e.count() - 1).number, e.item(e.count() - 1).description);
}

void zabelezi(IshodVirmana &ishod, const QString &procedura, const kovra::Error &e, Connection &c)
{
    kovra::core::PrijaviGresku(procedura, e.number(), e.description(), true, false, &c);
    ishod.greske << QStringLiteral("%1: %2").arg(procedura, e.description());
}

// A key of [ZiroRacuni]; a missing or empty one takes its default, written back.
QString racunSaPodrazumevanim(const QString &kljuc, const QString &podrazumevani)
{
    QString v = kovra::core::IniPodesavanje(QStringLiteral("GET"), kSekcija, kljuc, kovra::Value(QString()));
    if (v.trimmed().isEmpty()) {
        v = podrazumevani;
        kovra::core::IniPodesavanje(QStringLiteral("WRITE"), kSekcija, kljuc, kovra::Value(v));
    }
    return v;
}

QString kljuc(const QString &k, const QString &podrazumevani = {})
{
    return kovra::core::IniPodesavanje(QStringLiteral("GET"), kSekcija, k, kovra::Value(podrazumevani));
}

// The union's three shares of the dues withheld (30, 50 and 20 %), each to
// the cent, half to even; the largest share takes the rounding cents, so
// that the three orders together pay exactly what was withheld.
struct UdeliSindikata {
    Money prvi, drugi, treci;
};

UdeliSindikata udeliSindikata(Money ukupno)
{
    const Money u = ukupno.round2();
    UdeliSindikata d;
    d.prvi = Money::percentOf(u, Money::fromUnits(30)).round2();
    d.treci = Money::percentOf(u, Money::fromUnits(20)).round2();
    d.drugi = u - d.prvi - d.treci;
    return d;
}

struct Grupa {
    QString banka, ziroBanke, nazivBanke, mestoBanke;
    QString radnik, prezime, ime, partija, tekuci;
    qint64 brojRad = 0;
    Money iznos, prevoz, sindikat, osiguranje;
};

QList<Grupa> citajGrupe(Connection &c, qint32 broj, bool tekuciRacun)
{
    // Amounts summed per column with no value counted as 0. The travel
    // costs (days x 2 x price) are paid with the net only where the line's
    // net does not already hold them: the calculation adds them to the net
    // and keeps them in NetoPutniTroskovi. A worker has one line in a run
    // (the lines' key is the run and the worker), so his order is his
    // line's amounts as they stand, with no grouping to sort them for.
    auto zbir = [&](const char *izraz) {
        return tekuciRacun ? QString::fromLatin1(izraz) : QStringLiteral("SUM(%1)").arg(QLatin1String(izraz));
    };
    const QString iznosi =
        QStringLiteral("%1 - %2 - %3 - %4 AS Iznos, %5 AS Prevoz, %2 AS Sindikat, %4 AS Osiguranje")
            .arg(zbir("COALESCE(o.Neto, 0)"), zbir("COALESCE(o.Sindikat, 0)"), zbir("COALESCE(o.Obustave, 0)"),
                 zbir("COALESCE(o.Osiguranje, 0)"),
                 zbir("CASE WHEN COALESCE(o.NetoPutniTroskovi, 0) <> 0 THEN 0 ELSE "
                      "COALESCE(o.PutniTroskoviDana, 0) * 2 * COALESCE(o.PutniTroskoviCena, 0) END"));
    const QString izvor = QStringLiteral(
        " FROM Obracun o INNER JOIN Radnik r ON o.Radnik = r.Radnik LEFT JOIN Banke b ON r.Banka = b.Banka "
        "WHERE o.Broj = ? AND ");
    // Who this pass pays: his own account, or his bank's list.
    const QString nacin = tekuciRacun ? QStringLiteral("r.NacinIsplate = '5'")
                                      : QStringLiteral("COALESCE(TRIM(r.NacinIsplate), '') NOT IN ('', '5')");
    QString sql;
    if (tekuciRacun)
        sql = QStringLiteral("SELECT b.Banka, b.ZiroRacun, b.Naziv, b.Mesto, r.Radnik, r.Prezime, r.Ime, r.Partija, "
                             "r.TekuciRacun, ") + iznosi + izvor + nacin +
              QStringLiteral(" ORDER BY COALESCE(b.Banka, ''), r.Radnik");
    else
        sql = QStringLiteral("SELECT b.Banka, b.ZiroRacun, b.Naziv, b.Mesto, COUNT(o.Radnik) AS BrojRad, ") + iznosi +
              izvor + nacin +
              QStringLiteral(" GROUP BY b.Banka, b.ZiroRacun, b.Naziv, b.Mesto ORDER BY COALESCE(b.Banka, '')");
    QList<Grupa> out;
    korak(c, [&] {
        // On an embedded file the pass walks every line of the run and
        // looks its worker up in the register (two indexes a line); when
        // the register pays nobody this way (everyone paid to his own
        // account, or nobody on his own account) the pass has no order to
        // make, and one look at the register says so.
        if (c.kind() == kovra::db::Kind::Embedded &&
            c.scalar(QStringLiteral("SELECT 1 FROM Radnik r WHERE %1 LIMIT 1").arg(nacin)).isNullOrEmpty())
            return;
        auto rs = c.query(sql, {broj});
        // Each field looked up once, not on every row.
        auto polje = [&](const char *ime) { return rs->fieldIndex(QString::fromLatin1(ime)); };
        const int banka = polje("Banka"), ziroBanke = polje("ZiroRacun"), nazivBanke = polje("Naziv"),
                  mestoBanke = polje("Mesto"), brojRad = tekuciRacun ? -1 : polje("BrojRad"), iznos = polje("Iznos"),
                  prevoz = polje("Prevoz"), sindikat = polje("Sindikat"), osiguranje = polje("Osiguranje");
        const int radnik = tekuciRacun ? polje("Radnik") : -1, prezime = tekuciRacun ? polje("Prezime") : -1,
                  ime = tekuciRacun ? polje("Ime") : -1, partija = tekuciRacun ? polje("Partija") : -1,
                  tekuci = tekuciRacun ? polje("TekuciRacun") : -1;
        for (; !rs->eof(); rs->moveNext()) {
            Grupa g;
            g.banka = tekst(rs->value(banka));
            g.ziroBanke = tekst(rs->value(ziroBanke));
            g.nazivBanke = tekst(rs->value(nazivBanke));
            g.mestoBanke = tekst(rs->value(mestoBanke));
            if (tekuciRacun) {
                g.radnik = tekst(rs->value(radnik));
                g.prezime = tekst(rs->value(prezime));
                g.ime = tekst(rs->value(ime));
                g.partija = tekst(rs->value(partija));
                g.tekuci = tekst(rs->value(tekuci));
            }
            g.brojRad = tekuciRacun ? 1 : rs->value(brojRad).toInt();
            g.iznos = rs->value(iznos).toMoney();
            g.prevoz = rs->value(prevoz).toMoney();
            g.sindikat = rs->value(sindikat).toMoney();
            g.osiguranje = rs->value(osiguranje).toMoney();
            out << g;
        }
    });
    return out;
}

// Workers of the run without a payment method: neither net-pay pass pays them.
// By the line's worker, the same code as the register's: the order the
// lines' key already gives, with nothing to sort.
QStringList bezNacinaIsplate(Connection &c, qint32 broj)
{
    QStringList l;
    korak(c, [&] {
        auto rs = c.query(QStringLiteral("SELECT r.Radnik, r.Prezime, r.Ime FROM Obracun o INNER JOIN Radnik r ON "
                                         "o.Radnik = r.Radnik WHERE o.Broj = ? AND (r.NacinIsplate IS NULL OR "
                                         "TRIM(r.NacinIsplate) = '') ORDER BY o.Radnik"),
                          {broj});
        for (; !rs->eof(); rs->moveNext())
            l << QStringLiteral("radnik %1 %2 %3")
                     .arg(tekst(rs->value(0)).trimmed(), tekst(rs->value(1)).trimmed(), tekst(rs->value(2)).trimmed());
    });
    return l;
}

// Passes 2 to 5: net pay, union dues, insurance; the orders kept in the
// writer (netoIObustave writes them).
void naloziNetoIObustava(Connection &c, const ZaglavljeVirmana &z, PisacVirmana &pisac, const QString &pozivR,
                         const QString &pozivP)
{
    const auto &firma = kovra::core::poslodavac();
    const QString mesGod = z.mesec + QLatin1Char('.') + z.godina;
    Money sindikat, osiguranje;
    auto upisi = [&](const Nalog &n, const QString &primalac) { pisac.dodaj(n, primalac); };

    for (const Grupa &g : citajGrupe(c, z.broj, false)) {
        const QString pozivBanke = mesGod + QLatin1Char('-') + QString::number(g.brojRad);
        if (!bezBanke(g.banka) && !g.iznos.isZero())
            upisi({z.datum, g.iznos + g.prevoz, g.ziroBanke, kPlacanjeNeto, g.nazivBanke, g.mestoBanke,
                   QStringLiteral("neto za ") + pozivBanke + sp(25) + QStringLiteral("za radnike po spisku"), {},
                   pozivBanke, {}, firma.FirmaPIB},
                  QStringLiteral("banka %1 %2").arg(g.banka.trimmed(), g.nazivBanke.trimmed()));
        sindikat += g.sindikat;
        osiguranje += g.osiguranje;
    }
    for (const Grupa &g : citajGrupe(c, z.broj, true)) {
        const QString racun = g.tekuci.trimmed().isEmpty() ? g.ziroBanke : g.tekuci;
        if (!bezBanke(g.banka) && !g.iznos.isZero())
            upisi({z.datum, g.iznos + g.prevoz, racun, kPlacanjeNeto, g.nazivBanke, g.mestoBanke,
                   QStringLiteral("neto za ") + mesGod + sp(25) + QStringLiteral("za radnika ") + g.prezime +
                       QLatin1Char(' ') + g.ime,
                   {}, g.partija, {}, mesGod},
                  QStringLiteral("radnik %1 %2 %3").arg(g.radnik.trimmed(), g.prezime.trimmed(), g.ime.trimmed()));
        sindikat += g.sindikat;
        osiguranje += g.osiguranje;
    }

    const bool klijent = kovra::core::opcije().bMelivantProp;
    const QString clanarina = QStringLiteral("sindikalna članarina ");
    if (!sindikat.isZero()) {
        const QString s1 = racunSaPodrazumevanim(QStringLiteral("Sindikat1"), QStringLiteral("520-441-13"));
        const QString s2 = racunSaPodrazumevanim(QStringLiteral("Sindikat2"), QStringLiteral("560-2001-32"));
        const QString s3 = racunSaPodrazumevanim(QStringLiteral("Sindikat3"), QStringLiteral("520-441-13"));
        if (klijent) {
            upisi({z.datum, sindikat.round2(), kljuc(QStringLiteral("SindikatRacun")), kPlacanjeObustava,
                   kljuc(QStringLiteral("SindikatNaziv")), kljuc(QStringLiteral("SindikatMesto")),
                   kljuc(QStringLiteral("SindikatSvrha")), QStringLiteral("18"), pozivP, {}, pozivR},
                  {});
        } else {
            const UdeliSindikata d = udeliSindikata(sindikat);
            upisi({z.datum, d.prvi, s1, kPlacanjeObustava, QStringLiteral("Sindikat turizma i ugost."),
                   QStringLiteral("PODGORICA"), clanarina, QStringLiteral("18"), pozivP, {}, pozivR},
                  {});
            upisi({z.datum, d.drugi, s2, kPlacanjeObustava, QStringLiteral("SINDIKALNA ORG."),
                   QStringLiteral("PODGORICA"), clanarina, QStringLiteral("18"), pozivP, {}, pozivR},
                  {});
            upisi({z.datum, d.treci, s3, kPlacanjeObustava, QStringLiteral("REPUBLIČKI SINDIKAT"),
                   QStringLiteral("PODGORICA"), clanarina, QStringLiteral("18"), pozivP, {}, pozivR},
                  {});
        }
    }
    if (!osiguranje.isZero() && klijent)
        upisi({z.datum, osiguranje.round2(), kljuc(QStringLiteral("OsiguranjeRacun")), kPlacanjeObustava,
               kljuc(QStringLiteral("OsiguranjeNaziv")), kljuc(QStringLiteral("OsiguranjeMesto"), QStringLiteral("PODGORICA")),
               kljuc(QStringLiteral("OsiguranjeSvrha"), QStringLiteral("Dopunsko životno osiguranje")), QStringLiteral("18"),
               pozivP, {}, pozivR},
              {});
}

// The orders of one per worker or bank are written together at the end;
// whatever stops the pass first writes the orders kept before it, as each
// was written at once before.
void netoIObustave(Connection &c, const ZaglavljeVirmana &z, PisacVirmana &pisac, const QString &pozivR,
                   const QString &pozivP)
{
    try {
        naloziNetoIObustava(c, z, pisac, pozivR, pozivP);
    } catch (...) {
        pisac.zapisi();
        throw;
    }
    pisac.zapisi();
}

} // namespace

ZaglavljeVirmana zaglavljeObracuna(Connection &conn, qint32 broj)
{
    // An order is dated the day the pay goes out (the e-banking file's due
    // date); a header without a payment date gives the run's date.
    auto rs = conn.query(QStringLiteral("SELECT COALESCE(DatumIsplate, Datum), Mesec, Godina FROM Obracun0 WHERE Broj = ?"),
                         {broj});
    if (rs->eof())
        throw kovra::Error(kovra::ErrNo::NoCurrentRecord, QStringLiteral("Nema obračuna broj %1.").arg(broj));
    ZaglavljeVirmana z;
    z.broj = broj;
    const kovra::Value d = rs->value(0);
    z.datum = d.isNullOrEmpty() ? QDate() : d.toDateTime().date();
    z.mesec = tekst(rs->value(1)).trimmed();
    z.godina = tekst(rs->value(2)).trimmed();
    return z;
}

void UpisObracunaUVirmane(Connection &conn, const ZaglavljeVirmana &z, PisacVirmana &pisac, IshodVirmana &ishod)
{
    const auto &firma = kovra::core::poslodavac();
    const qint64 brojRadnika =
        conn.scalar(QStringLiteral("SELECT COUNT(Koeficijent) FROM Obracun WHERE Broj = ? AND Neto <> 0"), {z.broj})
            .toInt();
    const QString pozivR = z.mesec + QLatin1Char('.') + z.godina + QLatin1Char('-') + QString::number(brojRadnika);
    const QString pozivP = firma.FirmaPIB + QLatin1Char('-') + firma.FirmaSifraPoslovnice;
    const QString obracunZa = QStringLiteral("obracun za ") + z.mesec + sp(22);

    // Pass 1: taxes and contributions. The taxes and contributions of the
    // newly employed (municipality "170", codes up to "103") are paid in one
    // order, to the account of the "103" row, or of the last such row when
    // the run has no "103" amount.
    auto rs = conn.query(QStringLiteral("SELECT d.Opstina, d.Doprinos, d.Iznos, d.ziro_rac, d.VOP, s.Naziv "
                                        "FROM Doprinosi d LEFT JOIN DoprinosiSifre s ON d.Doprinos = s.Doprinos "
                                        "WHERE d.Iznos <> 0 ORDER BY d.Opstina, d.Doprinos"));
    struct Zbirni {
        bool otvoren = false;
        Money iznos;
        QString ziro, vop;
    } zbirni;
    auto zatvoriZbirni = [&] {
        if (!zbirni.otvoren)
            return;
        if (zbirni.vop.trimmed().isEmpty())
            ishod.bezSifrePlacanja << QStringLiteral("%1 POREZI I DOPRINOSI ZA NOVOZAPOSLENE").arg(kOpstinaNovozaposleni);
        pisac.UpisVirmana({z.datum, zbirni.iznos, zbirni.ziro, zbirni.vop,
                           QStringLiteral("POREZI I DOPRINOSI ZA NOVOZAPOSLENE"), {},
                           obracunZa + QStringLiteral("ZA NOVOZAPOSLENE RADNIKE"), QStringLiteral("18"), pozivP, {},
                           pozivR});
        zbirni = {};
    };
    for (; !rs->eof(); rs->moveNext()) {
        const QString opstina = tekst(rs->value(0)).trimmed();
        const QString doprinos = tekst(rs->value(1)).trimmed();
        const Money iznos = rs->value(2).toMoney();
        const QString ziro = tekst(rs->value(3));
        const QString vop = tekst(rs->value(4));
        const QString naziv = tekst(rs->value(5));
        if (opstina == kOpstinaNovozaposleni && doprinos.compare(kDoprinosNovozaposleni) <= 0) {
            zbirni.otvoren = true;
            zbirni.iznos += iznos;
            zbirni.ziro = ziro;
            zbirni.vop = vop;
            if (doprinos == kDoprinosNovozaposleni)
                zatvoriZbirni();
            continue;
        }
        zatvoriZbirni();
        // Union dues ("800", and "502" of the return) are paid from the
        // lines, in the union's own orders: not a second time here.
        if (doprinos == QLatin1String("800") || doprinos == QLatin1String("502"))
            continue;
        // The payment code is the tax administration's; the program knows
        // none of its own, so an order without one is named once, here.
        if (vop.trimmed().isEmpty())
            ishod.bezSifrePlacanja << QStringLiteral("%1 %2 %3").arg(opstina, doprinos, naziv.trimmed());
        pisac.UpisVirmana({z.datum, iznos, ziro, vop, naziv, {}, obracunZa + naziv, QStringLiteral("18"), pozivP, {},
                           pozivR},
                          QStringLiteral("%1 %2 %3").arg(opstina, doprinos, naziv.trimmed()));
    }
    zatvoriZbirni();

    // From here on a failure keeps what was written and ends only this part.
    try {
        ishod.bezNacinaIsplate = bezNacinaIsplate(conn, z.broj);
        netoIObustave(conn, z, pisac, pozivR, pozivP);
    } catch (const kovra::Error &e) {
        zabelezi(ishod, QStringLiteral("UpisObracunaUVirmane"), e, conn);
    }
}

void UpisUVirmaneKrediti(Connection &conn, const ZaglavljeVirmana &z, PisacVirmana &pisac, IshodVirmana &ishod)
{
    const QString procedura = QStringLiteral("UpisUVirmaneKrediti");
    kovra::db::Catalog cat(conn);
    if (!cat.hasTable(QStringLiteral("Rate")))
        return;
    if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Rate WHERE Obracun = ?"), {z.broj}).toInt() == 0)
        return;
    if (!cat.hasView(QStringLiteral("KreditiRate")))
        conn.execute(kovra::db::SchemaRegistry::createViewSql(pogledKreditiRate(), conn.kind()));

    const QString mes = z.mesec;
    const QString mesGod = z.mesec + QLatin1Char('.') + z.godina;
    try {
        // Instalments of a loan whose creditor is unknown have no payee.
        korak(conn, [&] {
            auto rs = conn.query(QStringLiteral("SELECT Radnik, Prezime, Ime, Kreditor, Iznos FROM KreditiRate "
                                                "WHERE Obracun = ? AND Stopa IS NULL ORDER BY Kreditor, Radnik"),
                                 {z.broj});
            for (; !rs->eof(); rs->moveNext())
                ishod.rateBezKreditora << QStringLiteral("radnik %1 %2 %3, kreditor \"%4\": %5")
                                              .arg(tekst(rs->value(0)).trimmed(), tekst(rs->value(1)).trimmed(),
                                                   tekst(rs->value(2)).trimmed(), tekst(rs->value(3)).trimmed(),
                                                   rs->value(4).toMoney().format());
        });
        if (!ishod.rateBezKreditora.isEmpty())
            kovra::core::UpisiGresku(QStringLiteral("%1: rate bez kreditora nisu upisane u virmane:\n%2")
                                         .arg(procedura, ishod.rateBezKreditora.join(QLatin1Char('\n'))));

        // An ordinary creditor gets one order per instalment, a creditor paid
        // by one collective order (negative rate) one per reference set. The
        // two kinds put the loan's references on opposite sides of the order.
        QList<Nalog> nalozi;
        QStringList primaoci;
        auto citaj = [&](const QString &sql, bool zbirni) {
            korak(conn, [&] {
                auto rs = conn.query(sql, {z.broj});
                for (; !rs->eof(); rs->moveNext()) {
                    // An instalment of 0.00 (the loan still owes, this run
                    // deducted nothing) pays nobody: no order of 0.00.
                    const Money iznosNaloga = rs->value(QStringLiteral("Iznos")).toMoney();
                    if (iznosNaloga.isZero())
                        continue;
                    auto v = [&](const char *k) { return tekst(rs->value(QString::fromLatin1(k))); };
                    const QString svrha = v("Svrha");
                    const QString poziv = v("PozivNaBrojZaduzenja");
                    Nalog n{z.datum, iznosNaloga, v("ZiroRacun"),
                            svrha.isEmpty() ? kPlacanjeObustava : svrha, v("Naziv"), {},
                            QStringLiteral("rata za ") + mes + sp(25) +
                                (zbirni ? QStringLiteral("za radnike po spisku")
                                        : rtrimmed(v("Prezime")) + QLatin1Char(' ') + v("Ime")),
                            {}, {}, {}, {}};
                    if (zbirni) {
                        n.poziv1 = v("ModelZaduzenja");
                        n.poziv2 = poziv.isEmpty() ? mesGod : poziv;
                        n.gPoziv1 = v("ModelOdobrenja");
                        n.gPoziv2 = v("PartijaK");
                    } else {
                        n.poziv1 = v("ModelOdobrenja");
                        n.poziv2 = v("Partija");
                        n.gPoziv1 = v("ModelZaduzenja");
                        n.gPoziv2 = poziv.isEmpty() ? v("PartijaK") : poziv;
                    }
                    nalozi << n;
                    primaoci << QStringLiteral("kreditor %1 %2").arg(v("Kreditor").trimmed(), v("Naziv").trimmed());
                }
            });
        };
        citaj(QStringLiteral("SELECT * FROM KreditiRate WHERE Stopa >= 0 AND Obracun = ? ORDER BY Kreditor, Prezime, Ime"),
              false);
        citaj(QStringLiteral("SELECT Kreditor, ZiroRacun, Naziv, Svrha, PartijaK, ModelZaduzenja, "
                             "PozivNaBrojZaduzenja, ModelOdobrenja, SUM(Iznos) AS Iznos FROM KreditiRate "
                             "WHERE Stopa < 0 AND Obracun = ? GROUP BY Kreditor, ZiroRacun, Naziv, Svrha, PartijaK, "
                             "ModelZaduzenja, PozivNaBrojZaduzenja, ModelOdobrenja ORDER BY Kreditor"),
              true);
        for (int i = 0; i < nalozi.size(); ++i)
            pisac.dodaj(nalozi[i], primaoci[i]);
        pisac.zapisi();
    } catch (const kovra::Error &e) {
        zabelezi(ishod, procedura, e, conn);
    }
}

IshodVirmana RegenerisiVirmane(Connection &conn, qint32 broj, const kovra::recap::RekapOpcije &opcije)
{
    IshodVirmana ishod;
    const ZaglavljeVirmana z = zaglavljeObracuna(conn, broj);
    const auto rekap = kovra::recap::PopuniRekapitulaciju(conn, {broj, z.godina, z.mesec}, {}, {}, opcije);
    ishod.rekapitulacija = rekap.neuspeliKoraci;
    if (rekap.prekinuto)
        throw kovra::Error(kovra::ErrNo::DatabaseError, rekap.upozorenje());

    // The layout upgrade and widening run before, each in its own transaction.
    PisacVirmana pisac(conn);
    kovra::db::inTransaction(conn, [&] {
        conn.execute(QStringLiteral("DELETE FROM Virman"));
        UpisObracunaUVirmane(conn, z, pisac, ishod);
        UpisUVirmaneKrediti(conn, z, pisac, ishod);
        ishod.upisano = pisac.upisano();
        ishod.losiRacuni = pisac.losiRacuni();
        // Which run the orders are of and what it held: the window says
        // when it changed after them.
        kovra::core::zapamtiOtisakVirmana(conn, broj);
    });
    kovra::core::virmaniPotvrdjeni(conn);
    kovra::core::zapisiUDnevnik(QStringLiteral("Virmani obračuna %1 (%2.%3) upisani iznova").arg(broj).arg(z.mesec, z.godina),
                                QStringLiteral("%1 naloga").arg(ishod.upisano));
    return ishod;
}

std::optional<OpisIzvora> opisIzvoraVirmana(Connection &conn)
{
    std::optional<kovra::core::IzvorVirmana> i;
    bool stariIoppd = false;
    try {
        i = kovra::core::izvorVirmana(conn);
        if (i && i->postoji)
            stariIoppd = kovra::recap::rezimIoppd({i->broj, i->godina, i->mesec}, kovra::recap::RekapOpcije::izPodesavanja())
                         && kovra::core::ioppdStarijiOdStavki(conn, i->broj, i->otisakStavki);
    } catch (const kovra::Error &) {
        return std::nullopt;
    }
    if (!i)
        return std::nullopt;
    OpisIzvora o;
    o.tekst = QStringLiteral("Virmani obračuna %1 (%2/%3), napravljeni %4.")
                  .arg(i->broj)
                  .arg(i->mesec.trimmed(), i->godina.trimmed(),
                       i->napravljeni.toString(QStringLiteral("dd.MM.yyyy. u HH:mm")));
    QStringList upozorenja;
    if (!i->postoji)
        upozorenja << QStringLiteral("Obračun %1 više ne postoji: virmani ne odgovaraju nijednom obračunu.").arg(i->broj);
    else if (i->izmijenjen)
        upozorenja << QStringLiteral("Obračun je izmijenjen poslije pravljenja virmana: virmani mu ne odgovaraju. "
                                     "Napravite ih ponovo (\"Upis obračuna u virmane\": Da).");
    if (i->postoji && !i->zakljucen)
        upozorenja << QStringLiteral("Obračun nije zaključen: njegove stavke se još mogu mijenjati.");
    if (stariIoppd)
        upozorenja << kovra::core::porukaStarijegIoppda(i->broj);
    if (!upozorenja.isEmpty())
        o.tekst += QLatin1Char(' ') + upozorenja.join(QLatin1Char(' '));
    o.upozorenje = !upozorenja.isEmpty();
    return o;
}

QString IshodVirmana::upozorenje() const
{
    QStringList delovi;
    if (!rekapitulacija.isEmpty())
        delovi << QStringLiteral("Rekapitulacija nije u potpunosti urađena:\n") + rekapitulacija.join(QLatin1Char('\n'));
    if (!greske.isEmpty())
        delovi << QStringLiteral("Upis virmana je prekinut; upisani nalozi su sačuvani:\n") + greske.join(QLatin1Char('\n'));
    if (!rateBezKreditora.isEmpty())
        delovi << QStringLiteral("Rate čiji kreditor ne postoji u šifarniku nisu upisane u virmane:\n") +
                      rateBezKreditora.join(QLatin1Char('\n'));
    if (!bezNacinaIsplate.isEmpty())
        delovi << QStringLiteral("Radnici bez načina isplate nemaju nalog za neto zaradu:\n") +
                      bezNacinaIsplate.join(QLatin1Char('\n'));
    if (!bezSifrePlacanja.isEmpty())
        delovi << QStringLiteral("Nalozi poreza i doprinosa bez šifre plaćanja (upišite je u kolonu VOP šifarnika "
                                 "doprinosa pre plaćanja):\n") +
                      bezSifrePlacanja.join(QLatin1Char('\n'));
    if (!losiRacuni.isEmpty()) {
        QString deo = QStringLiteral("Sledeći računi nisu ispravni (3 + 13 + 2 cifre, kontrolni broj); ispravite ih pre "
                                     "plaćanja:\n") +
                      losiRacuni.join(QLatin1Char('\n'));
        // A bank's order of net pay takes its account from the banks'
        // register: that is where the clerk mends it, not in each order.
        const bool banke = std::any_of(losiRacuni.cbegin(), losiRacuni.cend(),
                                       [](const QString &r) { return r.contains(QLatin1String(": banka ")); });
        if (banke)
            deo += QStringLiteral("\nRačun banke upišite u šifarnik banaka (meni Maticni podaci → Banke, kolona "
                                  "ZiroRacun), pa ponovo napravite virmane.");
        delovi << deo;
    }
    return delovi.join(QStringLiteral("\n\n"));
}

} // namespace kovra::payorders
