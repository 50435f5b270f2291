// What is printed and posted from one month agrees with the month's run
// lines: the payslips (every layout), the OPD2 of a worker above the
// progressive limit, the labour fund of each line, and the journal posted
// through "Knjizi obracun u finansijsko" in both editions.
//
// A database as "&Novi" makes it, the employer in Podgorica; five workers in
// two units: an employed worker with sick leave, one with maternity leave, a
// newly employed worker with travel costs and a board fee (an allowance
// besides the meal and the travel costs), a worker above the progressive
// limit (a basis-97 item in the return) and a contract fee added to the
// return. A meal allowance for the month is typed into the run's header.
// The recapitulation reads the return or the run lines in turn.
//
// Every amount is checked against what the test works out from the run
// lines (and, for the contract fee, the return's item).

#include "Amounts.h"
#include "Registar.h"
#include "Ledger.h"
#include "PayrollFixture.h"
#include "PozivUPdf.h"
#include "Pregled.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "app/Program.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "mainwin/MainWindow.h"
#include "mainwin/ReportsMenu.h"
#include "mainwin/RunState.h"
#include "mainwin/schema/EmployerMunicipality.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "recap/FrmKnjizi.h"
#include "registry/ParameterDialogs.h"
#include "registry/RegistryState.h"
#include "reports/FrmIzvestaji.h"
#include "reports/ReportsState.h"
#include "returns/IoppdFill.h"
#include "returns/ItemRecalc.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;
using mainwin::PozivIzvestaja;

namespace {

using test::iznos;
using test::procenat;

constexpr int kGodina = 2025;
constexpr int kMesec = 3;

const auto procitaj = test::procitajIznos;

const QRegularExpression &iznosRe()
{
    static const QRegularExpression re(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*,\\d{2}$"));
    return re;
}

int fondSati() { return test::fondSati(kGodina, kMesec); }

struct Radnik {
    const char *sifra;
    int status;
    const char *plata;
    const char *rj;
    bool aktivan;
};

const Radnik kRegistar[] = {
    {"0001", 1, "1137", "001", true},    // sick leave
    {"0002", 1, "914", "002", true},     // maternity leave
    {"0003", 2, "800", "002", true},     // newly employed, travel costs
    {"0005", 1, "3000", "001", true},    // above the progressive limit
    {"0007", 7, "500", "001", false},    // contract fee, not in the run
};
const QString kBolovanje = QStringLiteral("0001");
const QString kPorodilja = QStringLiteral("0002");
const QString kPrevoz = QStringLiteral("0003");
const QString kVisoka = QStringLiteral("0005");

// The header box of the month's meal allowance.
constexpr int kPoljeTopliObrok = 7;

// The month's register (unit "001", bank 510's account, the workers), the
// employer's data, the second unit and the ledger accounts of each code.
void napuniRegistar(db::Connection &c)
{
    QList<test::RadnikZaUpis> radnici;
    for (const Radnik &r : kRegistar)
        radnici.append({QString::fromLatin1(r.sifra), r.status,
                        Money::parse(QString::fromLatin1(r.plata), QLocale::c()).value(), QString::fromLatin1(r.rj),
                        QStringLiteral("1"), r.aktivan, false, 40, 201198521000LL, 1986});
    db::inTransaction(c, [&] {
        test::upisiRegistarMjeseca(c, radnici);
        c.execute("UPDATE Firma SET Firma = ?, PIB = ?, Mesto = ?, Opstina = ?, ZiroRacun = ?, Adresa = ?",
                  {QStringLiteral("Lovćen Ivanović d.o.o."), QStringLiteral("02811224"), QStringLiteral("Podgorica"),
                   QStringLiteral("Podgorica"), QStringLiteral("510-0000000000001-37"), QStringLiteral("Njegoševa 5")});
        c.execute("INSERT INTO Rj (Rj, Naziv) VALUES ('002', 'Proizvodnja')");
        test::postaviKontaDoprinosa(c);
    });
}

using test::Razlike;

// One payslip of a PDF's text: the worker, the items listed above
// "BRUTO ZARADA" (the last amount of each line) and the gross printed.
struct Listic {
    QString radnik;
    QStringList stavke;
    Money zbirStavki, bruto;
};

QList<Listic> listici(const QString &tekst)
{
    QList<Listic> l;
    Listic *tekuci = nullptr;
    bool uStavkama = false;
    static const QRegularExpression zaposleni(QStringLiteral("Zaposleni:\\s+(\\d{4}) - "));
    for (const QString &red : tekst.split(QLatin1Char('\n'))) {
        const QString r = red.simplified();
        const auto m = zaposleni.match(r);
        if (m.hasMatch()) {
            l.append({m.captured(1), {}, {}, {}});
            tekuci = &l.last();
            uStavkama = false;
            continue;
        }
        if (!tekuci)
            continue;
        if (r.startsWith(QLatin1String("Vrsta primanja"))) {
            uStavkama = true;
            continue;
        }
        if (r.startsWith(QLatin1String("BRUTO ZARADA"))) {
            tekuci->bruto = procitaj(r.section(QLatin1Char(' '), -1));
            uStavkama = false;
            tekuci = nullptr;
            continue;
        }
        if (!uStavkama || r.isEmpty())
            continue;
        const QString posl = r.section(QLatin1Char(' '), -1);
        if (!iznosRe().match(posl).hasMatch())
            continue;
        tekuci->stavke << r;
        tekuci->zbirStavki += procitaj(posl);
    }
    return l;
}

} // namespace

class TstMonthOutputs : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_data;
    QList<PozivIzvestaja> m_pozivi;

    QString uPdf(const PozivIzvestaja &p) { return test::pozivUPdf(m_data.path(), p); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::copy(QStringLiteral(KOVRA_REPORTS_XML), m_data.filePath(QStringLiteral("DevavUVA.xml"))));
    }
    void init()
    {
        core::resetState();
        core::resetujOpcije();
        registry::resetState();
        reports::resetState();
        reports::state().imaStampaca = [] { return true; };
        mainwin::resetujTekuciObracun();
        core::state().PutanjaPodataka = m_data.path();
        QFile::remove(core::fajlPodesavanja());
        core::state().ImePrograma = QStringLiteral("Kovra");
        core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
        app::sastaviProgram();
        m_pozivi.clear();
    }
    void cleanup()
    {
        mainwin::snimacIzvestaja() = nullptr;
        DialogScript::stop();
        registry::resetState();
        core::resetState();
        core::resetujOpcije();
    }

    void month_data() { test::addRecapModeRows(); }
    void month();
};

void TstMonthOutputs::month()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, izIoppda);
    auto db = test::PayrollFixture::createBlank(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    napuniRegistar(c);
    {
        const auto o = mainwin::postaviOpstinuPoslodavca(c, QStringLiteral("Podgorica"));
        QVERIFY2(o.poruka.isEmpty(), qPrintable(o.poruka));
    }
    test::postaviPlateKonekciju(*db);
    struct Zatvori {
        ~Zatvori() { core::resetState(); }
    } zatvori;
    core::state().PutanjaPodataka = m_data.path();
    core::state().ImePrograma = QStringLiteral("Kovra");
    core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
    core::poslodavac().FirmaNaziv = QStringLiteral("Lovćen Ivanović d.o.o.");
    core::opcije().bRekapitulacijaIzIOPPDa = izIoppda;

    // The ledger, and the system database's register that points to it.
    auto fin = test::TestDb::create(test::Engine::Sqlite);
    QVERIFY(fin);
    test::napraviGlavnuKnjigu(fin->conn());
    auto sis = test::TestDb::create(test::Engine::Sqlite);
    QVERIFY(sis);
    {
        auto &reg = db::SchemaRegistry::global();
        for (const char *t : {"Firma", "Godine"})
            for (const QString &s : db::SchemaRegistry::createTableSql(*reg.table(t), db::Kind::Embedded))
                sis->conn().execute(s);
        sis->conn().execute("INSERT INTO Firma (Sifra, Firma) VALUES ('01', 'Lovćen - knjigovodstvo')");
        sis->conn().execute("INSERT INTO Godine (Sifra, Godina, Baza) VALUES ('01', ?, ?)",
                            {QString::number(kGodina), fin->filePath()});
        core::state().sysConn = std::make_unique<db::Connection>();
        core::state().sysConn->open(sis->connectionText());
    }

    DialogScript::start();
    DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered
    mainwin::FrmMain w;
    w.ucitaj();

    const QString gg = QString::number(kGodina), mm = QStringLiteral("%1").arg(kMesec, 2, 10, QLatin1Char('0'));
    const int fond = fondSati();
    DialogScript::start();
    w.NoviObracun();
    QVERIFY(test::upisiMesecIPeriod(w, gg, mm));
    QVERIFY(test::upisiUZaglavlje(w, 8, QString::number(fond)));
    QVERIFY(test::upisiUZaglavlje(w, 9, QString::number(fond)));
    QVERIFY(test::upisiUZaglavlje(w, 4, QStringLiteral("250")));
    QVERIFY(test::upisiUZaglavlje(w, kPoljeTopliObrok, QStringLiteral("63")));
    // The payment month follows the payment date typed in it (the boxes of the
    // payment year and month are shown read-only).
    QVERIFY(test::upisiMesecIsplate(w, gg, mm));
    w.NoviObracun();
    const int broj = w.broj;
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt(), 4LL);
    QVERIFY(test::upisiUGrid(w, kBolovanje, QStringLiteral("Bolovanjedo60Sati"), 56));
    QVERIFY(test::upisiUGrid(w, kBolovanje, QStringLiteral("RedovanRadSati"), fond - 56));
    QVERIFY(test::upisiUGrid(w, kPorodilja, QStringLiteral("PorodiljeSati"), 72));
    QVERIFY(test::upisiUGrid(w, kPorodilja, QStringLiteral("RedovanRadSati"), fond - 72));
    QVERIFY(test::upisiUGrid(w, kPrevoz, QStringLiteral("BrutoPutniTroskovi"), 40));
    QVERIFY(test::upisiUGrid(w, kPrevoz, QStringLiteral("UpravniOdbor"), 120));
    w.rs0->requery();
    w.rs0->moveLast();
    auto naLiniji = [&](const char *kolona, const QString &radnik) {
        return iznos(c, QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?").arg(QLatin1String(kolona)),
                     {broj, radnik});
    };
    QVERIFY(naLiniji("BolovanjeDo60", kBolovanje) > Money());
    QVERIFY(naLiniji("Porodilje", kPorodilja) > Money());
    QVERIFY(naLiniji("BrutoPutniTroskovi", kPrevoz) > Money());
    QVERIFY(naLiniji("BrutoTopliObrok", kBolovanje) > Money());
    // The travel worker's allowances: the meal, the travel costs and the
    // board fee, all three in `Naknade`.
    const Money drugaNaknada = Money::fromUnits(120);
    QCOMPARE(naLiniji("UpravniOdbor", kPrevoz), drugaNaknada);
    QVERIFY(naLiniji("BrutoTopliObrok", kPrevoz) > Money());
    QCOMPARE(naLiniji("Naknade", kPrevoz),
             naLiniji("BrutoTopliObrok", kPrevoz) + naLiniji("BrutoPutniTroskovi", kPrevoz) + drugaNaknada);

    // The month's return, the contract fee added by "Dodaj".
    const auto popuna = returns::PopuniIOPPD(c, gg, mm, false, broj, returns::pravilaPrograma());
    const qint32 zaglavlje = popuna.zaglavlje;
    QVERIFY(zaglavlje > 0);
    QCOMPARE(returns::DodajOstalePrimaoce(c, zaglavlje, gg, mm, returns::kontekstPrograma(gg, broj)), 1);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND OsnovID = 97 AND Radnik = ?", {broj, kVisoka})
                 .toInt(),
             1LL);

    w.ZakljuciObracun();
    QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), 1LL);

    auto linije = [&](const QString &izraz) {
        return iznos(c, QStringLiteral("SELECT SUM(%1) FROM Obracun WHERE Broj = ?").arg(izraz), {broj});
    };
    const Money honorarNeto =
        izIoppda ? iznos(c, "SELECT SUM(Neto) FROM IOPPD WHERE ZaglavljeID = ? AND OsnovID = 47", {zaglavlje}) : Money();
    if (izIoppda)
        QVERIFY(honorarNeto > Money());
    Razlike r;

    // The labour fund of each line: the rate of code 204 on its gross (of
    // the newly employed on their travel costs and sick pay only), to the
    // cent with halves to even; the lines together what the recapitulation
    // books.
    {
        const Money stopa204 = iznos(c, "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '204' AND Opstina < '100'");
        QVERIFY(stopa204 > Money());
        Money zbir;
        auto rs = c.query("SELECT Radnik, CASE WHEN Status = 2 THEN COALESCE(BrutoPutniTroskovi, 0) + "
                          "COALESCE(BolovanjeDo60, 0) + COALESCE(BolovanjeOd60, 0) + COALESCE(Porodilje, 0) "
                          "ELSE Bruto END, FondRada_izn FROM Obracun WHERE Broj = ?",
                          {broj});
        for (; !rs->eof(); rs->moveNext()) {
            const Money ocek = procenat(rs->value(1).toMoney(), stopa204);
            zbir += ocek;
            r.uporedi(QStringLiteral("labour fund of line ") + rs->value(0).toString(),
                      rs->value(2).isNullOrEmpty() ? Money() : rs->value(2).toMoney(), ocek);
        }
        r.uporedi(QStringLiteral("labour fund of the lines"), linije("FondRada_izn"), zbir);
        r.uporedi(QStringLiteral("labour fund booked"), iznos(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '204'"),
                  zbir);
    }

    // The journal through the posting window, in both editions: balanced,
    // the net the month pays (the contract fee's too, where the
    // recapitulation books its tax) debited and credited once, no line
    // taking back what another posted, and the units' surtax and tax what
    // the company-wide rows credit.
    for (const bool klijent : {false, true}) {
        core::state().ImePrograma = klijent ? QStringLiteral("DavodEda") : QStringLiteral("Kovra");
        const QString izd = klijent ? QStringLiteral("client edition ") : QStringLiteral("journal ");
        const QString nalog = klijent ? QStringLiteral("PLK") : QStringLiteral("PL");
        bool prosao = false;
        QString greska;
        recap::FrmKnjizi::testSkripta() = [&](recap::FrmKnjizi &k) {
            prosao = true;
            k.text1(0)->setText(fin->filePath());
            k.text1(1)->setText(nalog);
            DialogScript::start();
            DialogScript::answer(core::Odgovor::OK, 5);
            if (!k.knjizi())
                greska = k.poslednjeKnjizenje().greska;
            for (const auto &z : DialogScript::records())
                if (!z.prompt.startsWith(QStringLiteral("Obračun proknjižen")))
                    greska += QLatin1Char(' ') + z.prompt;
            DialogScript::start();
        };
        recap::FrmKnjizi::Prikaz({broj, gg, mm}, QDate(kGodina, kMesec, 31), &w);
        recap::FrmKnjizi::testSkripta() = nullptr;
        QVERIFY(prosao);
        if (!greska.trimmed().isEmpty())
            r.l << izd + QStringLiteral("not posted: ") + greska;
        auto zbir = [&](const char *kolona, const QString &uslov, const db::Params &p) {
            return iznos(fin->conn(), QStringLiteral("SELECT SUM(%1) FROM tpromet WHERE Nalog = ?%2")
                                          .arg(QLatin1String(kolona), uslov),
                         db::Params{nalog} + p);
        };
        r.uporedi(izd + QStringLiteral("debit / credit"), zbir("duguje", {}, {}), zbir("potrazuje", {}, {}));
        const QString neto = QStringLiteral(" AND konto IN ('5200', '4500', '520051', '450100')");
        const Money netoMeseca = linije("Neto") + honorarNeto;
        r.uporedi(izd + QStringLiteral("net credited"), zbir("potrazuje", neto, {}), netoMeseca);
        r.uporedi(izd + QStringLiteral("net debited"), zbir("duguje", neto, {}), netoMeseca);
        r.uporedi(izd + QStringLiteral("net taken back"),
                  zbir("duguje", QStringLiteral(" AND duguje < 0"), {}), Money());
        // Each code's debits are its credits.
        for (const char *kod : {"001", "507", "101", "201", "204"}) {
            const QString k = QLatin1String(kod);
            r.uporedi(izd + QStringLiteral("code ") + k, zbir("duguje", QStringLiteral(" AND konto = ?"), {"52" + k}),
                      zbir("potrazuje", QStringLiteral(" AND konto = ?"), {"45" + k}));
        }
    }
    core::state().ImePrograma = QStringLiteral("Kovra");
    // OPD2 of the worker above the limit, as "&7. Obrazac OPD2" prints it:
    // the month's gross and tax of his run line and the surtax on that tax,
    // once.
    {
        mainwin::snimacIzvestaja() = [this](const PozivIzvestaja &p) { m_pozivi << p; };
        QVERIFY(w.grid());
        const int red = test::redRadnika(w, kVisoka);
        QVERIFY(red >= 0);
        w.grid()->setCurrentRow(red);
        registry::state().modalno = [&](QDialog &d) {
            auto *o = qobject_cast<registry::FrmDialogRadnikOdDo *>(&d);
            QVERIFY(o);
            o->txtGodina->setText(gg);
            o->txtSifraRadnika->setText(kVisoka);
            o->txtSifraRadnika2->setText(kVisoka);
            o->ok();
        };
        mainwin::mnuIzv(w, 10);
        registry::state().modalno = nullptr;
        QCOMPARE(m_pozivi.size(), 1);
        const QString t = uPdf(m_pozivi.takeFirst());
        QVERIFY2(!t.isEmpty(), "OPD2 printed");
        // The return declares its surtax at the employer's municipality's
        // rate, as the orders pay it (Podgorica: 15 %).
        const Money stopaPrireza = Money::fromUnits(15);
        const Money porez = naLiniji("Porez", kVisoka);
        QVERIFY(porez > Money());
        bool nadjen = false;
        for (const QString &red2 : t.split(QLatin1Char('\n'))) {
            const QStringList p = red2.simplified().split(QLatin1Char(' '));
            if (p.isEmpty() || p.first() != mm + QLatin1Char('/') + gg)
                continue;
            nadjen = true;
            QCOMPARE(p.size(), 7);
            r.uporedi(QStringLiteral("OPD2 gross"), procitaj(p.at(1)), naLiniji("Bruto", kVisoka));
            r.uporedi(QStringLiteral("OPD2 tax"), procitaj(p.at(3)), porez);
            r.uporedi(QStringLiteral("OPD2 surtax"), procitaj(p.at(4)), procenat(porez, stopaPrireza));
        }
        QVERIFY2(nadjen, qPrintable(t));
    }

    // The payslips of every layout: the items listed add up to the gross
    // printed under them, which is the line's, and the meal allowance and
    // the travel costs are listed once.
    {
        mainwin::snimacIzvestaja() = [this](const PozivIzvestaja &p) { m_pozivi << p; };
        registry::state().modalno = [&](QDialog &d) {
            auto *o = qobject_cast<registry::FrmOdDoRadnik *>(&d);
            QVERIFY(o);
            o->txtOd()->setText(QStringLiteral("0000"));
            o->txtDo()->setText(QStringLiteral("9999"));
            o->uRedu();
        };
        struct Izgled {
            int stavka;
            const char *program;
            bool melivant;
        };
        const Izgled izgledi[] = {{4, "Kovra", false},    {5, "Kovra", false},    {4, "DavodEda", false},
                                  {5, "DavodEda", false}, {12, "DavodEda", false}, {13, "DavodEda", false},
                                  {14, "DavodEda", false}, {15, "DavodEda", false}, {4, "DavodEda", true}};
        QSet<QString> odstampani;
        for (const Izgled &iz : izgledi) {
            core::state().ImePrograma = QLatin1String(iz.program);
            core::opcije().bMelivantProp = iz.melivant;
            m_pozivi.clear();
            mainwin::mnuSpis(w, iz.stavka);
            QCOMPARE(m_pozivi.size(), 1);
            const PozivIzvestaja p = m_pozivi.first();
            odstampani << p.izvestaj;
            const QString t = uPdf(p);
            QVERIFY2(!t.isEmpty(), qPrintable(p.izvestaj));
            const QList<Listic> l = listici(t);
            QVERIFY2(l.size() == 4, qPrintable(p.izvestaj + QLatin1Char('\n') + t));
            for (const Listic &s : l) {
                const QString ko = p.izvestaj + QLatin1Char(' ') + s.radnik;
                r.uporedi(ko + QStringLiteral(" gross printed"), s.bruto, naLiniji("Bruto", s.radnik));
                if (s.zbirStavki != s.bruto)
                    r.l << ko + QStringLiteral(" items add to %1, gross %2:\n  ").arg(s.zbirStavki.format(), s.bruto.format())
                                + s.stavke.join(QStringLiteral("\n  "));
                // The allowances besides the meal and the travel costs are
                // listed on their own, without those two again.
                if (s.radnik == kPrevoz) {
                    const QStringList ostale = s.stavke.filter(QRegularExpression(QStringLiteral("^Naknade i ostala primanja ")));
                    if (ostale.size() != 1 || procitaj(ostale.first().section(QLatin1Char(' '), -1)) != drugaNaknada)
                        r.l << ko + QStringLiteral(" other allowances: ") + ostale.join(QStringLiteral(" / "))
                                    + QStringLiteral(", expected %1").arg(drugaNaknada.format());
                }
            }
        }
        QCOMPARE(odstampani.size(), 9);
        registry::state().modalno = nullptr;
        core::state().ImePrograma = QStringLiteral("Kovra");
        core::opcije().bMelivantProp = false;
    }

    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstMonthOutputs)
#include "tst_month_outputs.moc"
