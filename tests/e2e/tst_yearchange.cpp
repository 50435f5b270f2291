// The year change of a company made the way a new user makes it, on both
// engines: an empty home, the start-up main runs (the first administrator
// and the login in their dialogs, the chooser's "&Novi" — on PostgreSQL the
// server list's "&Novi" on an empty server database —, the employer's
// window), a worker typed through "F3 Radnici" > "&Novi", a creditor through
// "&Kreditori", December's run made in the main window and two loans typed in
// "&7. Krediti" and charged for it (one paid off by that instalment, one with
// debt left); then "Sistem" > "Izbor firme i godine" must list the open
// company in its year, "Izbor" of the next year is refused and "Otvori
// &Godinu" makes that year's database (on SQLite a file under the name
// proposed, on the server a database named for the company and the year),
// which must hold the worker, the code tables, December's run and the loan
// with debt left, not the one paid off; the new year chosen there,
// January's run is made for the worker carried forward.
//
// Nothing of the program is wired here: the windows are driven as shown
// (tests/support/ModalDriver.h), message boxes and the input box answered by
// DialogScript; the keyring is a store in memory (no keyring service here).

#include "Amounts.h"
#include "GridDriver.h"
#include "LoanWindowDriver.h"
#include "ModalDriver.h"
#include "ProgramStart.h"
#include "RunWindowDriver.h"
#include "WorkerWindowDriver.h"
#include "app/Program.h"

#include "companies/Books.h"
#include "companies/FrmKnj.h"
#include "companies/NewYear.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/Startup.h"
#include "loans/FrmKrediti.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/paths/Paths.h"
#include "registry/FrmRadnici.h"
#include "registry/FrmSifarnik.h"
#include "registry/RegistryState.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using core::DialogScript;

namespace {

using test::fondSati;

const QString kFirma = QStringLiteral("Primorka Đurašević d.o.o.");

// A month's run made in the main window as the clerk makes it: "Novi
// obračun", the header typed (year, month and period, fund and hours, base,
// the payment date in the month itself), "Novi obračun" again. The run's
// number, or 0 when a box refused its text.
int napraviObracun(mainwin::FrmMain &w, int godina, int mesec)
{
    const QString gg = QString::number(godina), mm = QStringLiteral("%1").arg(mesec, 2, 10, QLatin1Char('0'));
    const QString fond = QString::number(fondSati(godina, mesec));
    DialogScript::start();
    w.dugme(QStringLiteral("cmdNovi"))->click();
    if (!test::upisiMesecIPeriod(w, gg, mm) || !test::upisiUZaglavlje(w, 8, fond) || !test::upisiUZaglavlje(w, 9, fond)
        || !test::upisiUZaglavlje(w, 4, QStringLiteral("250")) || !test::upisiMesecIsplate(w, gg, mm))
        return 0;
    w.dugme(QStringLiteral("cmdNovi"))->click();
    return w.broj;
}

// The next year's database the test made on the test server, dropped when
// the test ends (after the program that has it open is taken apart).
struct GodinaNaServeru {
    QString ime;
    ~GodinaNaServeru()
    {
        if (ime.isEmpty())
            return;
        try {
            db::Connection admin;
            admin.open(test::pgAdminConnectionText());
            admin.execute(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(ime));
        } catch (const Error &) {
        }
    }
};

} // namespace

class TstYearChange : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        DialogScript::stop();
        registry::resetState();
    }

    void firstStartCompanyIntoNextYear_data() { test::addEngineRows(); }
    void firstStartCompanyIntoNextYear();
};

void TstYearChange::firstStartCompanyIntoNextYear()
{
    QFETCH(test::Engine, engine);
    const bool server = engine == test::Engine::Postgres;
    GodinaNaServeru novaNaServeru;
    test::PokretanjePrograma program;
    const bool pokrenut = program.pokreni(engine, kFirma, QStringLiteral("Podgorica"), QStringLiteral("02765432"),
                                          QStringLiteral("Njegoševa 3"), QStringLiteral("Primorka"));
    if (!pokrenut && program.greska().isEmpty())
        return;   // PostgreSQL not available: skipped
    QVERIFY2(pokrenut, qPrintable(program.greska()));
    test::ModalDriver v;
    mainwin::FrmMain &w = *app::glavnaForma();
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    const QString knjiga = server ? core::state().TekucaBaza : QFileInfo(paths::mapPath(core::state().TekucaBaza)).absoluteFilePath();
    QVERIFY2(server || QFileInfo(knjiga).isFile(), qPrintable(knjiga));
    QCOMPARE(core::plateConn()->kind(), server ? db::Kind::Server : db::Kind::Embedded);
    db::Connection &c = *core::plateConn();
    const QString staraBaza = c.info().database;

    // A worker, typed through "F3 Radnici" > "&Novi".
    QStringList unos;
    {
        test::UnosRadnika u;
        auto &p = u.polja;
        p[QStringLiteral("Radnik")] = QStringLiteral("0001");
        p[QStringLiteral("Prezime")] = QStringLiteral("Vukić");
        p[QStringLiteral("Ime")] = QStringLiteral("Milena");
        p[QStringLiteral("JMBG")] = QStringLiteral("0101985210013");
        p[QStringLiteral("DatumRodjenja")] = QStringLiteral("01.01.1985");
        p[QStringLiteral("Plata")] = QStringLiteral("900,00");
        p[QStringLiteral("DatumZaposlenja")] = QStringLiteral("01.02.2020");
        p[QStringLiteral("Opstina")] = QStringLiteral("018");
        p[QStringLiteral("NacinIsplate")] = QStringLiteral("1");
        p[QStringLiteral("Banka")] = QStringLiteral("510");
        p[QStringLiteral("Partija")] = QStringLiteral("510-0000000000001-00");
        u.status = 1;
        u.aktivan = true;
        DialogScript::start();
        v.kad(QStringLiteral("FrmRadnici"), [](QWidget *d) {
            auto *l = qobject_cast<registry::FrmRadnici *>(d);
            l->dugme(QStringLiteral("cmdNovi"))->click();
            l->dugme(QStringLiteral("cmdIzlaz"))->click();
        });
        v.kad(QStringLiteral("FrmRadnik1"), [&](QWidget *d) {
            const QString g = test::upisiURadnika(d, u);
            if (!g.isEmpty())
                unos << g;
        });
        w.dugme(QStringLiteral("cmdRadnik"))->click();
        QVERIFY2(unos.isEmpty() && v.preostalo() == 0, qPrintable(unos.join(QLatin1Char('\n'))));
    }
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Radnik").toInt(), 1LL);
    // The creditor, typed into "&Kreditori".
    {
        QStringList odbijeno;
        v.kad(QStringLiteral("FrmSifarnik"), [&](QWidget *p) {
            auto *f = qobject_cast<registry::FrmSifarnik *>(p);
            const QString g = test::upisiURed(f->grid(), -1,
                                              {{QStringLiteral("Kreditor"), QStringLiteral("K1")},
                                               {QStringLiteral("Naziv"), QStringLiteral("Štedionica Lovćen")},
                                               {QStringLiteral("Mesto"), QStringLiteral("Podgorica")},
                                               {QStringLiteral("ZiroRacun"), QStringLiteral("520-441-13")},
                                               {QStringLiteral("Stopa"), QStringLiteral("0")}});
            if (!g.isEmpty())
                odbijeno << g;
            f->grid()->setCurrentRow(0);
            f->reject();
        });
        w.meni(QStringLiteral("&Kreditori"))->trigger();
        QVERIFY2(odbijeno.isEmpty() && v.preostalo() == 0, qPrintable(odbijeno.join(QLatin1Char('\n'))));
    }
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Kreditor WHERE Kreditor = 'K1'").toInt(), 1LL);
    // December's run of this year, the last one the next year starts from.
    const int ova = QDate::currentDate().year();
    const int decembar = napraviObracun(w, ova, 12);
    QVERIFY(decembar > 0);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND Radnik = '0001'", {decembar}).toInt(), 1LL);
    // Two loans of the worker typed in "&7. Krediti" > "&Novi" and charged
    // for December by "Obračunaj rate": one of a single instalment, paid off
    // by it, and one of twelve, with eleven left.
    const QString datumKredita = QDate(ova, 11, 20).toString(QStringLiteral("dd.MM.yyyy"));
    const QStringList krediti[] = {
        {QStringLiteral("0001"), QStringLiteral("100,00"), QStringLiteral("1"), QStringLiteral("100,00"), datumKredita,
         QStringLiteral("K1"), QStringLiteral("11-22")},
        {QStringLiteral("0001"), QStringLiteral("1200,00"), QStringLiteral("12"), QStringLiteral("100,00"), datumKredita,
         QStringLiteral("K1"), QStringLiteral("33-44")}};
    {
        QStringList odbijeno;
        DialogScript::start();
        DialogScript::answer(core::Odgovor::OK, 4);
        v.kad(QStringLiteral("FrmKrediti"), [&](QWidget *p) {
            auto *f = qobject_cast<loans::FrmKrediti *>(p);
            for (const QStringList &k : test::upisiKredite(f, {std::begin(krediti), std::end(krediti)}))
                odbijeno << QStringLiteral("loan %1 refused").arg(k[6]);
            // A new loan is charged once "A" is typed in its "Tip" cell.
            for (int r = 0; r < f->rsKredit()->recordCount(); ++r)
                if (const QString g = test::upisiURed(f->grdKrediti(), r, {{QStringLiteral("Tip"), QStringLiteral("A")}});
                    !g.isEmpty())
                    odbijeno << g;
            f->grdKrediti()->setCurrentRow(0);
            f->dugme(QStringLiteral("cmdObracunaj"))->click();
            f->dugme(QStringLiteral("cmdIzlaz"))->click();
        });
        w.meni(QStringLiteral("&7. Krediti"))->trigger();
        QVERIFY2(odbijeno.isEmpty() && v.preostalo() == 0 && v.neocekivani().isEmpty(),
                 qPrintable(odbijeno.join(QLatin1Char('\n')) + v.neocekivani().join(QLatin1String(", "))));
    }
    const qint64 otplacen = c.scalar("SELECT Kredit FROM Kredit WHERE Partija = '11-22'").toInt();
    const qint64 otvoren = c.scalar("SELECT Kredit FROM Kredit WHERE Partija = '33-44'").toInt();
    QVERIFY(otplacen > 0 && otvoren > 0);
    // December charged one instalment of each: the first loan is paid off,
    // the second owes its amount less one instalment.
    QCOMPARE(test::iznos(c, "SELECT SUM(Iznos) FROM Rate WHERE Kredit = ?", {otplacen}), Money::fromUnits(100));
    QCOMPARE(test::iznos(c, "SELECT SUM(Iznos) FROM Rate WHERE Kredit = ?", {otvoren}), Money::fromUnits(100));
    const Money ostatak = Money::fromUnits(1200) - Money::fromUnits(100);
    const qint64 opstine = c.scalar("SELECT COUNT(*) FROM Opstine").toInt();
    const qint64 doprinosi = c.scalar("SELECT COUNT(*) FROM Doprinosi").toInt();
    QVERIFY(opstine > 0 && doprinosi > 0);

    // "Izbor firme i godine": the open company in its year; the next year
    // refused by "Izbor", then opened by "Otvori &Godinu" under the name
    // proposed for it.
    const QString sledeca = QString::number(ova + 1);
    const QFileInfo staraKnjiga(knjiga);
    // On SQLite the file proposed; on the server, the database named for the
    // company's code and the year (known once the chooser shows the code).
    QString nova = server ? QString() : staraKnjiga.absolutePath() + QLatin1Char('/') + sledeca + QLatin1Char('/') + staraKnjiga.fileName();
    QStringList vidjeno;
    DialogScript::start();
    v.kad(QStringLiteral("FrmKnj"), [&](QWidget *d) {
        auto *f = qobject_cast<companies::FrmKnj *>(d);
        const auto l = f->lista();
        if (!l || l->isEmptySet() || f->sifraReda().isEmpty()) {
            vidjeno << QStringLiteral("the register lists no company");
            f->cmdCancel()->click();
            return;
        }
        if (l->value(QStringLiteral("Firma")).toString() != kFirma)
            vidjeno << QStringLiteral("company listed: ") + l->value(QStringLiteral("Firma")).toString();
        if (f->godine() != QStringList{QString::number(ova)})
            vidjeno << QStringLiteral("its years: ") + f->godine().join(QLatin1Char(' '));
        f->txtGodina()->setText(sledeca);
        DialogScript::answer(core::Odgovor::OK);    // "Godina nije otvorena, pritisnite dugme Otvori Godinu …"
        f->cmdOk()->click();
        if (!f->cmdGodina()->isEnabled())
            vidjeno << QStringLiteral("\"Otvori Godinu\" is not offered");
        DialogScript::answer(core::Odgovor::Yes);   // "Otvaranje knjigovodstva za novu … poslovnu godinu …"
        if (server) {
            // No name is asked: it is the company's code and the year, in
            // small letters.
            nova = f->sifraReda().toLower().replace(QLatin1Char('-'), QLatin1Char('_')) + QLatin1Char('_') + sledeca;
            novaNaServeru.ime = nova;
        } else {
            DialogScript::text(nova);               // the name proposed, accepted
        }
        DialogScript::answer(core::Odgovor::OK);    // "Otvorena je nova poslovna godina …"
        f->cmdGodina()->click();
        if (f->godine() != (QStringList{sledeca, QString::number(ova)}) && f->godine() != (QStringList{QString::number(ova), sledeca}))
            vidjeno << QStringLiteral("years after: ") + f->godine().join(QLatin1Char(' '));
        // The working database stays the open one: the chooser is left, and
        // the main window, back on it, says there is no run yet.
        DialogScript::answer(core::Odgovor::OK);    // "Nemate ni jedan obracun uradjen za ovu firmu …"
        f->cmdCancel()->click();
    });
    w.meni(QStringLiteral("Izbor firme i &godine"))->trigger();
    for (const auto &r : DialogScript::records()) {
        vidjeno << r.title + QStringLiteral(": ") + r.prompt;
        if (r.kind == core::DialogRecord::Kind::InputBox && r.defaultText != nova)
            vidjeno << QStringLiteral("proposed: ") + r.defaultText;
    }
    QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(vidjeno.join(QLatin1String(" / "))));
    QVERIFY2(!vidjeno.join(QLatin1Char('\n')).contains(QLatin1String("the register lists no company")),
             qPrintable(vidjeno.join(QLatin1String(" / "))));
    QVERIFY2(!nova.isEmpty(), qPrintable(vidjeno.join(QLatin1String(" / "))));
    // The new year's database: a file, or a database on the same server
    // reached with the same login.
    QString novaKonekcija;
    if (server) {
        db::ConnectionInfo i = core::plateConn()->info();
        QVERIFY(i.database != nova);
        i.database = nova;
        novaKonekcija = i.toText();
    } else {
        QVERIFY2(QFileInfo(nova).isFile(), qPrintable(nova + QLatin1String(" / ") + vidjeno.join(QLatin1String(" / "))));
        novaKonekcija = companies::jetKonekcija(nova);
    }

    // The new year's database is in the audit trail (its log file).
    {
        QVERIFY(core::sigurnost().SigurnostDnevnik);
        QFile f(core::sigurnost().SigurnostDnevnik->FileName);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QString trag = QString::fromUtf8(f.readAll());
        QVERIFY2(trag.contains(QLatin1String("Nova poslovna godina")) && trag.contains(nova)
                     && (!server || trag.contains(QLatin1String("Nova baza na serveru"))),
                 qPrintable(trag));
    }

    // The new year's database is the company's book carried forward.
    db::Connection n;
    n.open(novaKonekcija);
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Radnik").toInt(), 1LL);
    QCOMPARE(n.scalar("SELECT Prezime FROM Radnik WHERE Radnik = '0001'").toString(), QStringLiteral("Vukić"));
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Opstine").toInt(), opstine);
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Doprinosi").toInt(), doprinosi);
    QCOMPARE(n.scalar("SELECT Firma FROM Firma").toString(), kFirma);
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Obracun0 WHERE Godina = ? AND Mesec = '12'", {QString::number(ova)}).toInt(), 1LL);
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Obracun WHERE Radnik = '0001'").toInt(), 1LL);
    // The loan with debt left goes on, with its instalment, owing what it
    // owed; the loan paid off stays in last year's book.
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Kredit WHERE Kredit = ?", {otvoren}).toInt(), 1LL);
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Kredit WHERE Kredit = ?", {otplacen}).toInt(), 0LL);
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Rate WHERE Kredit = ?", {otplacen}).toInt(), 0LL);
    QCOMPARE(test::iznos(n, "SELECT Iznos FROM Kredit WHERE Kredit = ?", {otvoren})
                 - test::iznos(n, "SELECT SUM(Iznos) FROM Rate WHERE Kredit = ?", {otvoren}),
             ostatak);
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Kreditor WHERE Kreditor = 'K1'").toInt(), 1LL);
    n.close();
    // The open book is untouched and still the working database.
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    QCOMPARE(core::plateConn()->scalar("SELECT COUNT(*) FROM Radnik").toInt(), 1LL);
    QCOMPARE(core::plateConn()->scalar("SELECT COUNT(*) FROM Kredit").toInt(), 2LL);
    QCOMPARE(core::poslodavac().FirmaNaziv, kFirma);

    // January: the new year chosen through "Izbor firme i godine", its first
    // run made in the main window, for the worker carried forward.
    vidjeno.clear();
    DialogScript::start();
    v.kad(QStringLiteral("FrmKnj"), [&](QWidget *d) {
        auto *f = qobject_cast<companies::FrmKnj *>(d);
        f->txtGodina()->setText(sledeca);
        f->cmdOk()->click();
        if (!f->OK)
            vidjeno << QStringLiteral("the new year is not chosen");
    });
    w.meni(QStringLiteral("Izbor firme i &godine"))->trigger();
    for (const auto &r : DialogScript::records())
        vidjeno << r.title + QStringLiteral(": ") + r.prompt;
    QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(vidjeno.join(QLatin1String(" / "))));
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    if (server)
        QCOMPARE(core::plateConn()->info().database, nova);
    else
        QCOMPARE(QFileInfo(paths::mapPath(core::state().TekucaBaza)).absoluteFilePath(), nova);
    db::Connection &j = *core::plateConn();
    const int januar = napraviObracun(w, ova + 1, 1);
    QVERIFY(januar > 0);
    QCOMPARE(j.scalar("SELECT Godina FROM Obracun0 WHERE Broj = ?", {januar}).toString().trimmed(), sledeca);
    QCOMPARE(j.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND Radnik = '0001'", {januar}).toInt(), 1LL);
    // Last year's book has no run of the new year.
    db::Connection s;
    if (server) {
        db::ConnectionInfo i = j.info();
        i.database = staraBaza;
        s.open(i.toText());
    } else {
        s.open(companies::jetKonekcija(knjiga));
    }
    QCOMPARE(s.scalar("SELECT COUNT(*) FROM Obracun0 WHERE Godina = ?", {sledeca}).toInt(), 0LL);
}

QTEST_MAIN(TstYearChange)
#include "tst_yearchange.moc"
