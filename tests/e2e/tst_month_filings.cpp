// A small employer's month paid in parts, started as a new user starts the
// program (the employer in Podgorica, surtax 15 %): November's pay as an
// advance of half the hours paid on 15 November and the rest paid on
// 10 December, the advance then corrected after the final was closed (a
// union member's hours cut). Five workers: a union member, two more of
// status 1, a non-resident who paid tax before each payout and a newly
// employed worker with sick leave, whose sick pay her relief does not cover.
//
// What the month's filings declare is what its orders pay, in both
// recapitulation modes: the disabled-persons fund on the return's scale
// (ten workers or fewer owe nothing), the surtax return the surtax of every
// worker whose tax the orders pay, the union dues of a corrected payout on
// its corrected gross, and the e-banking file each order dated its payment
// date, its payee named whole, the skeleton's nodes in their order.
//
// Every expected figure is worked out here from the run lines, the rates in
// the code tables and the fund's scale.

#include "Amounts.h"
#include "PaymentOrderSetup.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "ZakljucenjeMjeseca.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/Startup.h"
#include "mainwin/MainWindow.h"
#include "payorders/FrmVirman.h"
#include "payorders/IzvozNaloga.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "returns/IoppdFill.h"
#include "returns/Prirez.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::fondSati;
using test::iznos;
using test::procenat;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kClan = QStringLiteral("0001");        // union member
const QString kNerezident = QStringLiteral("0004");  // tax paid before each payout
const QString kNovi = QStringLiteral("0005");        // newly employed, sick leave in each payout
constexpr int kRadnika = 5;
const QDate kIsplataAvansa(2026, 11, 15), kIsplataKonacne(2026, 12, 10);

QList<test::RadnikZaUpis> registar()
{
    QList<test::RadnikZaUpis> radnici;
    for (int i = 1; i <= kRadnika; ++i) {
        test::RadnikZaUpis r{QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), 1, Money::fromUnits(700 + 300 * i)};
        if (r.sifra == kNerezident)
            r.status = 3;
        if (r.sifra == kNovi)
            r.status = 2;
        r.clanSindikata = r.sifra == kClan;
        radnici << r;
    }
    return radnici;
}

// The fund "506" of a month as the return declares it for `n` workers paid a
// gross: nothing up to ten, 5 % of the average gross to 19, 20 % from 20.
Money fond506(int n, Money prosjek)
{
    if (n <= 10)
        return Money();
    return procenat(prosjek, Money::fromUnits(n <= 19 ? 5 : 20));
}

} // namespace

class TstMonthFilings : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup() { test::zavrsiZakljucenje(); }
    void month_data() { test::addRecapModeRows(); }
    void month();
};

void TstMonthFilings::month()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, izIoppda);
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, registar()))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = izIoppda;
    const Money stopaPrireza = iznos(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '507'");
    QCOMPARE(stopaPrireza, Money::fromUnits(15));
    QVERIFY(iznos(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '506'") > Money());
    // The union dues: 1 % of the gross, as the settings hold it when unset.
    const Money stopaSindikata = Money::fromUnits(1);

    const int fond = fondSati(kGodina.toInt(), kMesec.toInt());
    const int pola = fond / 2;
    auto napravi = [&](const QDate &isplata) -> int {
        const int broj = test::noviObracun(w, kGodina, kMesec, fond, pola, QStringLiteral("250"),
                                           QString::number(isplata.year()), isplata.toString(QStringLiteral("MM")),
                                           isplata);
        if (broj < 0 || c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt() != kRadnika)
            return -1;
        if (!test::upisiUGrid(w, kNerezident, QStringLiteral("UplacenPorez"), 20) ||
            !test::upisiUGrid(w, kNovi, QStringLiteral("RedovanRadSati"), pola - 16) ||
            !test::upisiUGrid(w, kNovi, QStringLiteral("Bolovanjedo60Sati"), 16))
            return -1;
        return broj;
    };
    auto popuni = [&](int broj) {
        return returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).obracun == broj;
    };
    auto zakljuci = [&](int broj) { return popuni(broj) && test::zakljuciIliOtvori(w, broj, true); };
    auto otvori = [&](int broj) { return test::zakljuciIliOtvori(w, broj, false); };
    auto linija = [&](int broj, const QString &radnik, const char *kolona) {
        return iznos(c, QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?").arg(QLatin1String(kolona)),
                     {broj, radnik});
    };

    const int avans = napravi(kIsplataAvansa);
    QVERIFY(avans > 0);
    QVERIFY(zakljuci(avans));
    const int konacna = napravi(kIsplataKonacne);
    QVERIFY(konacna > avans);
    QVERIFY(zakljuci(konacna));
    test::Razlike r;

    // Each payout charged the member's dues on its gross at its close.
    const Money brutoPrije = linija(avans, kClan, "Bruto");
    r.uporedi(QStringLiteral("advance's dues at its close"), linija(avans, kClan, "Sindikat"),
              procenat(brutoPrije, stopaSindikata));

    // The advance corrected after the final was closed: the member's hours
    // cut by a day, the final reopened first, both closed again.
    QVERIFY(otvori(konacna));
    QVERIFY(otvori(avans));
    QVERIFY(test::naObracun(w, avans));
    QVERIFY(test::upisiUGrid(w, kClan, QStringLiteral("RedovanRadSati"), pola - 8));
    QVERIFY(zakljuci(avans));
    QVERIFY(zakljuci(konacna));
    const Money brutoPoslije = linija(avans, kClan, "Bruto");
    QVERIFY(brutoPoslije < brutoPrije);
    QVERIFY(procenat(brutoPoslije, stopaSindikata) != procenat(brutoPrije, stopaSindikata));
    for (int broj : {avans, konacna})
        r.uporedi(QStringLiteral("run %1: the member's dues on the line's gross").arg(broj),
                  linija(broj, kClan, "Sindikat"), procenat(linija(broj, kClan, "Bruto"), stopaSindikata));

    // Each line's surtax as the orders pay it: the rate on the worker's
    // month's tax so far less that on the earlier payouts' tax, less the same
    // of the tax he does not pay (paid before, each payout's own; a newly
    // employed worker's relief, of the month so far).
    auto prirezLinije = [&](int broj) {
        Money s;
        auto rs = c.query("SELECT Radnik, Status, COALESCE(Porez, 0), COALESCE(PorezPre, 0), "
                          "COALESCE(UplacenPorez, 0) FROM Obracun WHERE Broj = ?",
                          {broj});
        for (; !rs->eof(); rs->moveNext()) {
            const QString radnik = rs->value(0).toString();
            const bool novi = rs->value(1).toInt() == 2;
            const Money uplacenoPre = novi && broj == konacna ? linija(avans, radnik, "UplacenPorez") : Money();
            s += test::prirezIsplate(rs->value(2).toMoney(), rs->value(3).toMoney(), stopaPrireza) -
                 test::prirezIsplate(rs->value(4).toMoney(), uplacenoPre, stopaPrireza);
        }
        return s;
    };
    // The non-resident's and the newly employed's tax is paid by the orders.
    Money placaNerezident, placaNovi;
    for (int broj : {avans, konacna}) {
        placaNerezident += linija(broj, kNerezident, "Porez") - linija(broj, kNerezident, "UplacenPorez");
        placaNovi += linija(broj, kNovi, "Porez") - linija(broj, kNovi, "UplacenPorez");
    }
    QVERIFY(placaNerezident > Money());
    QVERIFY(placaNovi > Money());

    const Money prosjek = core::opcije().cProsecanBrutoPrGod;
    QVERIFY(prosjek > Money());
    const int saBrutom =
        int(c.scalar("SELECT COUNT(DISTINCT Radnik) FROM Obracun WHERE Broj IN (?, ?) AND Bruto <> 0", {avans, konacna})
                .toInt());
    QCOMPARE(saBrutom, kRadnika);
    struct Isplata { int broj; QString godina, mesec; };
    for (const Isplata &i : {Isplata{avans, kGodina, kMesec}, Isplata{konacna, kGodina, QStringLiteral("12")}}) {
        const QString run = i.broj == avans ? QStringLiteral("advance: ") : QStringLiteral("final payout: ");
        const auto virmani = payorders::RegenerisiVirmane(c, i.broj);
        QVERIFY2(virmani.greske.isEmpty() && virmani.rekapitulacija.isEmpty(), qPrintable(virmani.upozorenje()));
        // The fund once a month, on the return's scale: the advance pays the
        // month's, the final (the same workers) nothing more.
        const Money fond = i.broj == avans ? fond506(saBrutom, prosjek) : Money();
        r.uporedi(run + QStringLiteral("fund 506 orders"), test::naloziZaSifru(c, QStringLiteral("506")), fond);
        r.uporedi(run + QStringLiteral("OPD1 fund 506"),
                  iznos(c, "SELECT FondInvalidi FROM OPD1 WHERE Godina = ? AND Mesec = ?", {i.godina, i.mesec}), fond);
        // The surtax: the orders and the payment month's surtax return.
        const Money prirez = prirezLinije(i.broj);
        r.uporedi(run + QStringLiteral("surtax orders"), test::naloziZaSifru(c, QStringLiteral("507")), prirez);
        const auto povrat = returns::izracunajPrirez(c, i.godina, i.mesec, izIoppda, returns::VrstaPrireza::CetiriLinije);
        QVERIFY2(povrat, qPrintable(run));
        Money prijavljeno, porez;
        for (size_t k = 0; k < 4; ++k) {
            prijavljeno += povrat->prirez[k];
            porez += povrat->porez[k];
        }
        r.uporedi(run + QStringLiteral("surtax return"), prijavljeno, prirez);
        r.uporedi(run + QStringLiteral("surtax return's tax"), porez,
                  iznos(c, "SELECT SUM(Porez - COALESCE(UplacenPorez, 0)) FROM Obracun WHERE Broj = ?", {i.broj}));
    }
    r.uporedi(QStringLiteral("return header's fund"),
              iznos(c, "SELECT Iznos FROM IOPDobr WHERE Godina = ? AND Mjesec = ?", {kGodina, kMesec}),
              fond506(saBrutom, prosjek));

    // The e-banking file of the final payout's orders through the orders'
    // window, on a skeleton with a node after the order's pattern. The
    // surtax accounts as the municipality gives them (the new database's
    // are of a form no bank takes), typed into the code table.
    {
        c.execute("UPDATE Doprinosi SET ziro_rac = '510-0000000012345-59' WHERE Doprinos = '507'");
        QVERIFY(payorders::RegenerisiVirmane(c, konacna).greske.isEmpty());
        QFile t(payorders::putanjaSablona());
        QVERIFY2(t.open(QIODevice::WriteOnly), qPrintable(t.fileName()));
        t.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pmtorderrq>\n  <pmtorder>\n"
                "    <companyinfo><name/><city/></companyinfo>\n    <accountinfo><acctid/></accountinfo>\n"
                "    <payeecompanyinfo><name/><city/></payeecompanyinfo>\n"
                "    <payeeaccountinfo><acctid/></payeeaccountinfo>\n"
                "    <dtdue/><trnamt/><trntype/><purpose/><purposecode/><curdef/>\n  </pmtorder>\n"
                "  <zaglavlje>klijent</zaglavlje>\n</pmtorderrq>\n");
        t.close();
        QStringList imena;
        QList<Money> iznosi;
        for (auto rs = c.query("SELECT Naz1, Naz2, Iznos FROM Virman WHERE ok <> 0 ORDER BY ID"); !rs->eof();
             rs->moveNext()) {
            imena << (rs->value(0).toString() + QLatin1Char(' ') + rs->value(1).toString()).simplified();
            iznosi << rs->value(2).toMoney();
        }
        QVERIFY(!imena.isEmpty());
        // The unemployment contributions' orders are named over both lines.
        const QString nezaposleni =
            c.scalar("SELECT Naziv FROM DoprinosiSifre WHERE Doprinos = '203'").toString().simplified();
        QVERIFY2(nezaposleni.size() > 35 && imena.contains(nezaposleni), qPrintable(nezaposleni));

        const QString put = QDir(core::folderZaSnimanje()).filePath(QStringLiteral("Nalozi filings"));
        QFile::remove(put + QStringLiteral(".xml"));
        payorders::FrmVirman prozor;
        DialogScript::start();
        DialogScript::text(put);
        DialogScript::answer(core::Odgovor::Cancel);   // the bank's client is not started
        prozor.IzvozNaloga();
        QStringList rekao;
        for (const auto &z : DialogScript::records())
            rekao << z.prompt;
        DialogScript::stop();
        QFile f(put + QStringLiteral(".xml"));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName() + QLatin1Char('\n') + rekao.join(QLatin1Char('\n'))));
        QXmlStreamReader x(f.readAll());
        QStringList koren, put2, primaoci, rokovi;
        QList<Money> izvezeno;
        QString tekst;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                put2 << x.name().toString();
                if (put2.size() == 2)
                    koren << put2.last();
                tekst.clear();
            } else if (x.isCharacters()) {
                tekst += x.text();
            } else if (x.isEndElement()) {
                const QString p = put2.mid(1).join(QLatin1Char('/'));
                if (p == QLatin1String("pmtorder/payeecompanyinfo/name"))
                    primaoci << tekst;
                else if (p == QLatin1String("pmtorder/dtdue"))
                    rokovi << tekst;
                else if (p == QLatin1String("pmtorder/trnamt"))
                    izvezeno << Money::parse(tekst, QLocale::c()).value_or(Money::fromUnits(-1));
                put2.removeLast();
                tekst.clear();
            }
        }
        QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
        QStringList ocekivanKoren(imena.size(), QStringLiteral("pmtorder"));
        ocekivanKoren << QStringLiteral("zaglavlje");
        QCOMPARE(koren, ocekivanKoren);
        QCOMPARE(primaoci, imena);
        QCOMPARE(izvezeno, iznosi);
        // Every order is due on the day the pay goes out.
        QCOMPARE(rokovi, QStringList(imena.size(), kIsplataKonacne.toString(QStringLiteral("yyyy-MM-dd")) +
                                                      QStringLiteral("T00:00:00")));
    }

    for (const QString &p : m_poruke)
        qInfo().noquote() << "message:" << p;
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstMonthFilings)
#include "tst_month_filings.moc"
