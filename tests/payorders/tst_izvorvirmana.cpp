// The orders' window, opened by the menu item right after the orders were
// made, says that the run changed since whenever its lines or its return
// changed after them: here, at another workstation, or nowhere (then it
// says nothing of a change). What the orders' making proved of the run's
// rows stands only while nothing wrote them. Both engines, the program
// started as a new user starts it, a run of four workers made through the
// main window and its return filled; the other workstation is a second
// process of this test (started with --drugo-mjesto). The orders made right
// after the return's fill keep the mark of the run as it then stands.

#include "Amounts.h"
#include "CitanjeTabela.h"
#include "DrugoRadnoMjesto.h"
#include "PayrollFixture.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "ZakljucenjeMjeseca.h"

#include "app/Program.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/OtisakObracuna.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunCycle.h"
#include "payorders/FrmVirman.h"
#include "payorders/MeniVirmani.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/types/Money.h"
#include "recap/Rekapitulacija.h"
#include "returns/IoppdFill.h"

#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <optional>
#include <cstdio>
#include <QtTest>

using namespace kovra;
using kovra::Money;

namespace {

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kRadnik = QStringLiteral("0001");

enum class Izmjena {
    Nista,             // nothing
    StavkaOvdje,       // a line's union dues, here
    StavkaDrugdje,     // a line's union dues, at another workstation
    PovratOvdje,       // the tax of a worker's month in the return, here
    PovratDrugdje,     // the same, at another workstation
    IstaVrijednost,    // a line written again as it was, here
};

const char *kStavka = "UPDATE Obracun SET Sindikat = COALESCE(Sindikat, 0) + 7 WHERE Broj = ? AND Radnik = ?";
const char *kPovrat = "UPDATE IOPPD SET Porez = Porez + 10 WHERE Broj = ? AND Radnik = ? AND OsnovID = 97";

// The other workstation changes a line ("stavka"; "otvori-stavka" of a
// closed run, reopened first) or the return's item ("povrat") of worker
// 0001 and commits.
int drugoMjesto(const QString &sta, const QString &veza, const QString &broj)
{
    auto c = std::make_unique<db::Connection>();
    c->open(veza);
    // A closed run takes no line: reopened first, as its header is then.
    if (sta == QLatin1String("otvori-stavka"))
        c->execute(QStringLiteral("UPDATE Obracun0 SET Zakljucen = 0 WHERE Broj = ?"), {broj.toInt()});
    c->execute(QString::fromLatin1(sta == QLatin1String("povrat") ? kPovrat : kStavka), {broj.toInt(), kRadnik});
    return test::javiGotovo();
}

QList<test::RadnikZaUpis> registar()
{
    return {{"0001", 1, Money::fromUnits(1200)}, {"0002", 1, Money::fromUnits(3000)},
            {"0003", 3, Money::fromUnits(1500)}, {"0004", 1, Money::fromUnits(900)}};
}

// The program started on a new database of the register's workers, the
// recapitulation taken from the return (the window then also says when the
// return is older than the lines), and the month's run made: its number,
// 0 when the engine is not at hand (the test skipped), -1 when the run
// could not be made.
int zapocniMjesec(test::PokretanjePrograma &program, test::Engine engine)
{
    if (!program.pokreniMjesec(engine, registar()))
        return 0;
    core::opcije().bRekapitulacijaIzIOPPDa = true;
    const int fond = test::fondSati(kGodina.toInt(), kMesec.toInt());
    const int broj = test::noviObracun(*program.glavna(), kGodina, kMesec, fond, fond, QStringLiteral("250"),
                                       kGodina, kMesec);
    return broj > 0 ? broj : -1;
}

// The menu item: the orders made again ("Da") or the kept ones shown
// ("Ne"); the window's words of the run they are of.
QString prozor(qint32 broj, bool napravi)
{
    core::DialogScript::start();
    core::DialogScript::answer(napravi ? core::Odgovor::Yes : core::Odgovor::No);
    core::DialogScript::enter(3);   // the warning, when there is one
    QPointer<payorders::FrmVirman> w = payorders::VirmaniIzMenija(nullptr, broj);
    core::DialogScript::stop();
    if (!w)
        return QStringLiteral("(no window)");
    const QString t = w->lblIzvor()->isVisibleTo(w) ? w->lblIzvor()->text() : QStringLiteral("(no source shown)");
    delete w;
    return t;
}

// On the server: the rows this session read of the run's lines and of the
// return's items.
const char *const kProcitaniRedovi =
    "SELECT COALESCE(SUM(COALESCE(seq_tup_read, 0) + COALESCE(idx_tup_fetch, 0)), 0) FROM pg_stat_user_tables "
    "WHERE relname IN ('obracun', 'ioppd')";

// What making the orders read of the run's lines and return: on SQLite how
// many times each statement naming their tables ran, on the server how many
// of their rows it read.
struct CitanjeVirmana {
    QHash<QByteArray, qint64> upiti;
    qint64 redova = 0;
};

// What making the orders read of the run's lines and return, on the
// connection `c`, and the window's words (`prozor`).
CitanjeVirmana praviVirmane(db::Connection &c, qint32 broj, QString *tekst)
{
    std::optional<test::CitanjeTabela> citanje(std::in_place, c, QStringList{QStringLiteral("Obracun")},
                                               QString::fromLatin1(kProcitaniRedovi));
    *tekst = prozor(broj, true);
    CitanjeVirmana p;
    if (c.kind() == db::Kind::Embedded) {
        const QRegularExpression tabele(QStringLiteral("\\b(Obracun|IOPPD)\\b"), QRegularExpression::CaseInsensitiveOption);
        const QHash<QByteArray, qint64> puta = citanje->puta();
        for (auto it = puta.cbegin(); it != puta.cend(); ++it)
            if (QString::fromUtf8(it.key()).contains(tabele))
                p.upiti.insert(it.key(), it.value());
    } else {
        p.redova = citanje->procitanoOdPocetka();
    }
    return p;
}

// The other workstation, or the program started again, that closes the
// month whose return this test filled: the program put together as it
// starts, its main window loaded on the database; the run closed and its
// recapitulation taken; it says "zakljuceno" and waits for a line on its
// input (meanwhile the test may have a line saved elsewhere); with "isto"
// it saves a line itself; then it makes the orders and says what that read
// ("upit <statement, base64> <times>" on an embedded file, "redova <rows>"
// on a server) and what the window said ("prozor <text, base64>"). Exit
// code 0; 4 when a step failed.
int zatvaraUNovomProcesu(const QString &veza, const QString &brojTekst, const QString &izmjena)
{
    try {
        app::sastaviProgram();
        const test::Engine motor = db::ConnectionInfo::parse(veza).kind == db::Kind::Server ? test::Engine::Postgres
                                                                                            : test::Engine::Sqlite;
        test::postaviPlateKonekciju(veza, motor);
        // The settings as the program loads them at its start (the home the
        // test made is this process's too); the recapitulation from the
        // return, as in the process that filled.
        if (!core::UcitajPodesavanja()) {
            std::fprintf(stderr, "podesavanja nisu ucitana\n");
            return 4;
        }
        core::opcije().bRekapitulacijaIzIOPPDa = true;
        QStringList poruke;
        test::posmatrajZakljucenje(poruke);
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::No, 5);   // the statutory rate changes, when offered
        mainwin::FrmMain w;
        w.ucitaj();
        const qint32 broj = brojTekst.toInt();
        db::Connection &c = *core::plateConn();
        core::DialogScript::enter(5);
        if (mainwin::ZakljuciObracun(c, broj) != mainwin::StanjeZakljucka::Zakljucen) {
            std::fprintf(stderr, "obracun nije zakljucen\n");
            return 4;
        }
        core::DialogScript::stop();
        if (!recap::PopuniRekapitulaciju(c, {broj, kGodina, kMesec}).uspeh()) {
            std::fprintf(stderr, "rekapitulacija nije uradjena\n");
            return 4;
        }
        std::printf("zakljuceno\n");
        std::fflush(stdout);
        char red[16];
        if (!std::fgets(red, sizeof red, stdin))
            return 4;
        if (izmjena == QLatin1String("isto")) {
            // The closed run reopened and a line saved, here.
            if (mainwin::OtvoriZakljuceni(c, broj) != mainwin::StanjeZakljucka::Otvoren) {
                std::fprintf(stderr, "obracun nije otvoren\n");
                return 4;
            }
            c.execute(QString::fromLatin1(kStavka), {broj, kRadnik});
        }
        QString t;
        const CitanjeVirmana p = praviVirmane(c, broj, &t);
        for (auto it = p.upiti.cbegin(); it != p.upiti.cend(); ++it)
            std::printf("upit %s %lld\n", it.key().toBase64().constData(), static_cast<long long>(it.value()));
        std::printf("redova %lld\n", static_cast<long long>(p.redova));
        std::printf("prozor %s\n", t.toUtf8().toBase64().constData());
        std::fflush(stdout);
        test::zavrsiZakljucenje();
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 4;
    }
}

} // namespace

class TstIzvorVirmana : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changeSeenByTheWindow_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("izmjena");
        QTest::addColumn<bool>("odmah");   // the orders made again at once, the window not shown before
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing changed", e) << int(Izmjena::Nista) << false;
            test::newEngineRow("a line changed here", e) << int(Izmjena::StavkaOvdje) << false;
            test::newEngineRow("a line changed at another workstation", e) << int(Izmjena::StavkaDrugdje) << false;
            test::newEngineRow("a return's item changed here", e) << int(Izmjena::PovratOvdje) << false;
            test::newEngineRow("a return's item changed at another workstation", e) << int(Izmjena::PovratDrugdje) << false;
            test::newEngineRow("a line written again as it was", e) << int(Izmjena::IstaVrijednost) << false;
            test::newEngineRow("nothing changed, made again", e) << int(Izmjena::Nista) << true;
            test::newEngineRow("a line changed at another workstation, made again", e)
                << int(Izmjena::StavkaDrugdje) << true;
            test::newEngineRow("a return's item changed here, made again", e) << int(Izmjena::PovratOvdje) << true;
        }
    }
    void changeSeenByTheWindow()
    {
        QFETCH(test::Engine, engine);
        QFETCH(int, izmjena);
        QFETCH(bool, odmah);
        const Izmjena sta = Izmjena(izmjena);
        test::PokretanjePrograma program;
        const int broj = zapocniMjesec(program, engine);
        if (broj == 0)
            return;
        QVERIFY(broj > 0);
        db::Connection &c = *core::plateConn();
        QVERIFY(returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).zaglavlje > 0);
        QVERIFY(c.scalar(QString::fromLatin1("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND Radnik = ? AND OsnovID = 97"),
                         {broj, kRadnik}).toInt() == 1);

        const QString izmijenjen = QStringLiteral("Obračun je izmijenjen poslije pravljenja virmana");
        const QString stariji = core::porukaStarijegIoppda(broj);
        // Made: the window names the run and says nothing of a change.
        QString t = prozor(broj, true);
        QVERIFY2(t.startsWith(QStringLiteral("Virmani obračuna %1 (").arg(broj)), qPrintable(t));
        QVERIFY2(!t.contains(izmijenjen) && !t.contains(stariji), qPrintable(t));
        const QString zapamcen = c.scalar("SELECT Otisak FROM VirmanIzvor").toString();
        QVERIFY(!zapamcen.isEmpty());

        QProcess drugo;
        switch (sta) {
        case Izmjena::Nista:
            break;
        case Izmjena::StavkaOvdje:
            c.execute(QString::fromLatin1(kStavka), {broj, kRadnik});
            break;
        case Izmjena::PovratOvdje:
            c.execute(QString::fromLatin1(kPovrat), {broj, kRadnik});
            break;
        case Izmjena::StavkaDrugdje:
        case Izmjena::PovratDrugdje:
            QVERIFY(test::pokreniDrugoMjesto(drugo,
                                             {sta == Izmjena::StavkaDrugdje ? QStringLiteral("stavka") : QStringLiteral("povrat"),
                                              c.info().toText(), QString::number(broj)},
                                             "gotovo"));
            test::zavrsiDrugoMjesto(drugo);
            break;
        case Izmjena::IstaVrijednost:
            c.execute("UPDATE Obracun SET Sindikat = Sindikat WHERE Broj = ? AND Radnik = ?", {broj, kRadnik});
            break;
        }
        const bool linija = sta == Izmjena::StavkaOvdje || sta == Izmjena::StavkaDrugdje;
        const bool promjena = linija || sta == Izmjena::PovratOvdje || sta == Izmjena::PovratDrugdje;
        // Shown again ("Ne"), twice: the second time after the first took
        // the marks again.
        for (int i = 0; i < (odmah ? 0 : 2); ++i) {
            t = prozor(broj, false);
            QVERIFY2(t.startsWith(QStringLiteral("Virmani obračuna %1 (").arg(broj)), qPrintable(t));
            QVERIFY2(t.contains(izmijenjen) == promjena, qPrintable(t));
            // The return was filled from the lines before the change.
            QVERIFY2(t.contains(stariji) == linija, qPrintable(t));
        }
        if (!odmah)
            QCOMPARE(c.scalar("SELECT Otisak FROM VirmanIzvor").toString(), zapamcen);
        // Made again: they match the run as it stands.
        t = prozor(broj, true);
        QVERIFY2(!t.contains(izmijenjen), qPrintable(t));
        QCOMPARE(c.scalar("SELECT Otisak FROM VirmanIzvor").toString() == zapamcen, !promjena);
        QCOMPARE(c.scalar("SELECT Otisak FROM VirmanIzvor").toString(), core::otisakStavki(c, broj, true));
    }

    // The window shown again ("Ne") asks two things of the run as it stands:
    // whether it changed after the orders, and whether the return is older
    // than its lines. Both come from one proof of the run's rows: on a
    // server the places and writers of its lines are read once, not once
    // for each question; on an embedded file no statement reads the lines
    // at all while nothing wrote them. What the window says is checked
    // against the run's changes by changeSeenByTheWindow.
    void windowProvesTheRunOnce_data()
    {
        test::addEngineColumn();
        QTest::addColumn<bool>("linijaDrugdje");   // a line changed at another workstation first
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing changed", e) << false;
            test::newEngineRow("a line changed at another workstation", e) << true;
        }
    }
    void windowProvesTheRunOnce()
    {
        QFETCH(test::Engine, engine);
        QFETCH(bool, linijaDrugdje);
        test::PokretanjePrograma program;
        const int broj = zapocniMjesec(program, engine);
        if (broj == 0)
            return;
        QVERIFY(broj > 0);
        db::Connection &c = *core::plateConn();
        QVERIFY(returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).zaglavlje > 0);
        QString t = prozor(broj, true);
        QVERIFY2(t.startsWith(QStringLiteral("Virmani obračuna %1 (").arg(broj)), qPrintable(t));
        const qint64 linija = c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt();
        QVERIFY(linija > 0);
        if (linijaDrugdje) {
            QProcess drugo;
            QVERIFY(test::pokreniDrugoMjesto(drugo, {QStringLiteral("stavka"), c.info().toText(), QString::number(broj)},
                                             "gotovo"));
            test::zavrsiDrugoMjesto(drugo);
        }
        // Shown twice: the second time after the first took the marks again.
        for (int i = 0; i < 2; ++i) {
            std::optional<test::CitanjeTabela> citanje(
                std::in_place, c, QStringList{QStringLiteral("Obracun")},
                QStringLiteral("SELECT COALESCE(SUM(COALESCE(seq_tup_read, 0) + COALESCE(idx_tup_fetch, 0)), 0) "
                               "FROM pg_stat_user_tables WHERE relname = 'obracun'"));
            t = prozor(broj, false);
            if (c.kind() == db::Kind::Embedded) {
                const QRegularExpression linije(QStringLiteral("\\bObracun\\b"), QRegularExpression::CaseInsensitiveOption);
                const QHash<QByteArray, qint64> puta = citanje->puta();
                // Lines changed elsewhere are read once for both marks (their
                // statement and its first row for the fields), else not at all.
                QStringList procitane;
                for (auto it = puta.cbegin(); it != puta.cend(); ++it)
                    if (QString::fromUtf8(it.key()).contains(linije) && (it.value() > 1 || !linijaDrugdje || i > 0))
                        procitane << QStringLiteral("%1 times: %2").arg(it.value()).arg(QString::fromUtf8(it.key()));
                QVERIFY2(procitane.isEmpty(), qPrintable(procitane.join(QLatin1Char('\n'))));
            } else {
                // Their places and writers once while they stand. Changed
                // elsewhere: the kept proof's places, those taken anew to
                // keep the new marks, and the lines themselves once for both
                // marks (with the first row their fields are taken from).
                QCOMPARE(citanje->procitanoOdPocetka(), (linijaDrugdje && i == 0) ? 3 * linija + 1 : linija);
            }
            citanje.reset();
            QVERIFY2(t.startsWith(QStringLiteral("Virmani obračuna %1 (").arg(broj)), qPrintable(t));
            QVERIFY2(t.contains(QStringLiteral("Obračun je izmijenjen poslije pravljenja virmana")) == linijaDrugdje,
                     qPrintable(t));
            QVERIFY2(t.contains(core::porukaStarijegIoppda(broj)) == linijaDrugdje, qPrintable(t));
        }
    }

    // The orders made right after the return's fill keep the mark of the
    // run's lines and return as they stand when they are made, whatever
    // changed between the two, and the return's check says whether the
    // lines changed after the fill.
    void ordersAfterTheFill_data()
    {
        test::addEngineColumn();
        QTest::addColumn<QString>("izmjena");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing changed", e) << QStringLiteral("nista");
            test::newEngineRow("a line changed here", e) << QStringLiteral("stavka");
            test::newEngineRow("a line changed at another workstation", e) << QStringLiteral("drugdje");
            test::newEngineRow("a line written again as it was", e) << QStringLiteral("ista");
            test::newEngineRow("a return's item changed here", e) << QStringLiteral("povrat");
            test::newEngineRow("a return's item changed at another workstation", e) << QStringLiteral("povratdrugdje");
            test::newEngineRow("a line changed and the return filled again, undone", e) << QStringLiteral("ponisteno");
            test::newEngineRow("a line changed, then the return filled again", e) << QStringLiteral("ponovo");
        }
    }
    void ordersAfterTheFill()
    {
        QFETCH(test::Engine, engine);
        QFETCH(QString, izmjena);
        test::PokretanjePrograma program;
        const int broj = zapocniMjesec(program, engine);
        if (broj == 0)
            return;
        QVERIFY(broj > 0);
        db::Connection &c = *core::plateConn();
        auto popuni = [&] {
            return returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).zaglavlje > 0;
        };
        QVERIFY(popuni());
        const QString prije = core::otisakStavki(c, broj, true);

        bool linija = false;   // the lines differ from those the return was filled from
        if (izmjena == QLatin1String("stavka")) {
            c.execute(QString::fromLatin1(kStavka), {broj, kRadnik});
            linija = true;
        } else if (izmjena == QLatin1String("drugdje") || izmjena == QLatin1String("povratdrugdje")) {
            linija = izmjena == QLatin1String("drugdje");
            QProcess drugo;
            QVERIFY(test::pokreniDrugoMjesto(drugo,
                                             {linija ? QStringLiteral("stavka") : QStringLiteral("povrat"),
                                              c.info().toText(), QString::number(broj)},
                                             "gotovo"));
            test::zavrsiDrugoMjesto(drugo);
        } else if (izmjena == QLatin1String("ista")) {
            c.execute("UPDATE Obracun SET Sindikat = Sindikat WHERE Broj = ? AND Radnik = ?", {broj, kRadnik});
        } else if (izmjena == QLatin1String("povrat")) {
            c.execute(QString::fromLatin1(kPovrat), {broj, kRadnik});
        } else if (izmjena == QLatin1String("ponisteno")) {
            // The fill read the changed lines on the transaction's snapshot;
            // the transaction is then undone.
            c.beginTrans(true);
            c.execute(QString::fromLatin1(kStavka), {broj, kRadnik});
            const bool popunjen = popuni();
            c.rollbackTrans();
            QVERIFY(popunjen);
        } else if (izmjena == QLatin1String("ponovo")) {
            c.execute(QString::fromLatin1(kStavka), {broj, kRadnik});
            QVERIFY(popuni());
        }
        const QString sada = core::otisakStavki(c, broj, true);
        QCOMPARE(sada == prije, izmjena != QLatin1String("stavka") && izmjena != QLatin1String("drugdje") &&
                                    izmjena != QLatin1String("povrat") && izmjena != QLatin1String("povratdrugdje") &&
                                    izmjena != QLatin1String("ponovo"));
        QCOMPARE(core::ioppdStarijiOdStavki(c, broj), linija);

        const QString t = prozor(broj, true);
        QVERIFY2(t.startsWith(QStringLiteral("Virmani obračuna %1 (").arg(broj)), qPrintable(t));
        QVERIFY2(!t.contains(QStringLiteral("Obračun je izmijenjen poslije pravljenja virmana")), qPrintable(t));
        QVERIFY2(t.contains(core::porukaStarijegIoppda(broj)) == linija, qPrintable(t));
        QCOMPARE(c.scalar("SELECT Otisak FROM VirmanIzvor").toString(), sada);
    }

    // A clerk who never opens the return's window: the close fills the
    // return itself, or the recapitulation printed before the close does
    // (from the return, the return has none of the run's items yet); then
    // the recapitulation and the orders. Making the orders then reads of the
    // run's lines and return no more than after the return was filled in
    // its window before the close: the lines the close's or the
    // recapitulation's fill read stand for the orders' mark as the window's
    // fill's do. The same month each way, each in a program of its own; the
    // orders' mark is the run's as it stands either way.
    void ordersAfterTheCloseFilledTheReturn_data()
    {
        test::addEngineColumn();
        QTest::addColumn<bool>("rekapitulacijaPrije");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("the close fills the return", e) << false;
            test::newEngineRow("the recapitulation before the close fills it", e) << true;
        }
    }
    void ordersAfterTheCloseFilledTheReturn()
    {
        QFETCH(test::Engine, engine);
        QFETCH(bool, rekapitulacijaPrije);
        CitanjeVirmana procitano[2];   // [the close or the recapitulation filled it], [the window did]
        for (const bool uProzoru : {true, false}) {
            test::PokretanjePrograma program;
            const int broj = zapocniMjesec(program, engine);
            if (broj == 0)
                return;
            QVERIFY(broj > 0);
            db::Connection &c = *core::plateConn();
            if (uProzoru)
                QVERIFY(returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).zaglavlje > 0);
            QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt() > 0, uProzoru);
            if (rekapitulacijaPrije)
                QVERIFY(recap::PopuniRekapitulaciju(c, {broj, kGodina, kMesec}).uspeh());
            QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt() > 0,
                     uProzoru || rekapitulacijaPrije);
            core::DialogScript::start();
            core::DialogScript::enter(5);
            QCOMPARE(mainwin::ZakljuciObracun(c, broj), mainwin::StanjeZakljucka::Zakljucen);
            core::DialogScript::stop();
            QVERIFY(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt() > 0);
            QVERIFY(recap::PopuniRekapitulaciju(c, {broj, kGodina, kMesec}).uspeh());

            std::optional<test::CitanjeTabela> citanje(std::in_place, c, QStringList{QStringLiteral("Obracun")},
                                                       QString::fromLatin1(kProcitaniRedovi));
            const QString t = prozor(broj, true);
            CitanjeVirmana &p = procitano[uProzoru ? 1 : 0];
            if (c.kind() == db::Kind::Embedded) {
                const QRegularExpression tabele(QStringLiteral("\\b(Obracun|IOPPD)\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
                const QHash<QByteArray, qint64> puta = citanje->puta();
                for (auto it = puta.cbegin(); it != puta.cend(); ++it)
                    if (QString::fromUtf8(it.key()).contains(tabele))
                        p.upiti.insert(it.key(), it.value());
            } else {
                p.redova = citanje->procitanoOdPocetka();
            }
            citanje.reset();
            QVERIFY2(t.startsWith(QStringLiteral("Virmani obračuna %1 (").arg(broj)), qPrintable(t));
            QVERIFY2(!t.contains(QStringLiteral("Obračun je izmijenjen poslije pravljenja virmana")), qPrintable(t));
            QCOMPARE(c.scalar("SELECT Otisak FROM VirmanIzvor").toString(), core::otisakStavki(c, broj, true));
        }
        QStringList visak;
        for (auto it = procitano[0].upiti.cbegin(); it != procitano[0].upiti.cend(); ++it)
            if (it.value() > procitano[1].upiti.value(it.key()))
                visak << QStringLiteral("%1 times (%2 after the window's fill): %3")
                             .arg(it.value())
                             .arg(procitano[1].upiti.value(it.key()))
                             .arg(QString::fromUtf8(it.key()));
        QVERIFY2(visak.isEmpty(), qPrintable(visak.join(QLatin1Char('\n'))));
        QCOMPARE(procitano[0].redova, procitano[1].redova);
    }
    // The return filled, then the month closed in a new process (the
    // program started again, or another workstation), which makes the
    // orders after the recapitulation. The close's check of the return,
    // which finds it as the fill left it, reads the run's lines and items
    // once for its own mark and the orders': making the orders then reads
    // of them no more than after a close in the process that filled (on a
    // server, where the check reads places and writers, the orders read the
    // lines by value once, which the fill did in the process that filled:
    // that reading moved, none repeated).
    // A line saved between the close and the orders (the run reopened by a
    // third process, or by the closing one) has the orders' mark taken
    // anew; so does one saved before the close, which then fills the
    // return again. The
    // orders' mark is the run's as it stands, as a process that kept
    // nothing of it takes it.
    void ordersAfterTheCloseInANewProcess_data()
    {
        test::addEngineColumn();
        QTest::addColumn<QString>("izmjena");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing saved between", e) << QStringLiteral("nista");
            test::newEngineRow("reopened and a line saved by a third process after the close", e)
                << QStringLiteral("trece");
            test::newEngineRow("reopened and a line saved by the closing process after the close", e)
                << QStringLiteral("isto");
            test::newEngineRow("a line saved by a third process before the close", e) << QStringLiteral("prije");
        }
    }
    void ordersAfterTheCloseInANewProcess()
    {
        QFETCH(test::Engine, engine);
        QFETCH(QString, izmjena);
        // The same month closed in the process that filled, for what its
        // orders read.
        CitanjeVirmana uIstom;
        if (izmjena == QLatin1String("nista")) {
            test::PokretanjePrograma program;
            const int broj = zapocniMjesec(program, engine);
            if (broj == 0)
                return;
            QVERIFY(broj > 0);
            db::Connection &c = *core::plateConn();
            QVERIFY(returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).zaglavlje > 0);
            core::DialogScript::start();
            core::DialogScript::enter(5);
            QCOMPARE(mainwin::ZakljuciObracun(c, broj), mainwin::StanjeZakljucka::Zakljucen);
            core::DialogScript::stop();
            QVERIFY(recap::PopuniRekapitulaciju(c, {broj, kGodina, kMesec}).uspeh());
            QString t;
            uIstom = praviVirmane(c, broj, &t);
            QVERIFY2(!t.contains(QStringLiteral("Obračun je izmijenjen poslije pravljenja virmana")), qPrintable(t));
            QCOMPARE(c.scalar("SELECT Otisak FROM VirmanIzvor").toString(), core::otisakStavki(c, broj, true));
        }

        test::PokretanjePrograma program;
        const int broj = zapocniMjesec(program, engine);
        if (broj == 0)
            return;
        QVERIFY(broj > 0);
        db::Connection &c = *core::plateConn();
        QVERIFY(returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).zaglavlje > 0);
        const auto treci = [&](const QString &sta) {
            QProcess p;
            const bool ok = test::pokreniDrugoMjesto(p, {sta, c.info().toText(), QString::number(broj)}, "gotovo");
            test::zavrsiDrugoMjesto(p);
            return ok && p.exitCode() == 0;
        };
        if (izmjena == QLatin1String("prije"))
            QVERIFY(treci(QStringLiteral("stavka")));

        QProcess drugi;
        QVERIFY(test::pokreniDrugoMjesto(drugi, {QStringLiteral("zakljuci"), c.info().toText(), QString::number(broj), izmjena},
                                         "zakljuceno"));
        // The run as the close left it.
        const QString poslijeZakljucenja = core::otisakStavki(c, broj, true);
        if (izmjena == QLatin1String("trece"))
            QVERIFY(treci(QStringLiteral("otvori-stavka")));
        drugi.write("dalje\n");
        drugi.closeWriteChannel();
        QVERIFY(drugi.waitForFinished(120000));
        QVERIFY2(drugi.exitCode() == 0, drugi.readAllStandardError().constData());
        CitanjeVirmana uNovom;
        QString t;
        for (const QByteArray &red : drugi.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = red.trimmed().split(' ');
            if (f.value(0) == "upit" && f.size() == 3)
                uNovom.upiti.insert(QByteArray::fromBase64(f.at(1)), f.at(2).toLongLong());
            else if (f.value(0) == "redova" && f.size() == 2)
                uNovom.redova = f.at(1).toLongLong();
            else if (f.value(0) == "prozor" && f.size() == 2)
                t = QString::fromUtf8(QByteArray::fromBase64(f.at(1)));
        }
        QVERIFY2(t.startsWith(QStringLiteral("Virmani obračuna %1 (").arg(broj)), qPrintable(t));
        QVERIFY2(!t.contains(QStringLiteral("Obračun je izmijenjen poslije pravljenja virmana")), qPrintable(t));
        // Reopened where a line was saved after the close.
        const bool poslije = izmjena == QLatin1String("trece") || izmjena == QLatin1String("isto");
        QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toBool(), !poslije);

        // The orders' mark: the run's as it stands, taken here, where nothing
        // of it is kept since the fill (another process wrote since).
        const QString sada = core::otisakStavki(c, broj, true);
        QCOMPARE(c.scalar("SELECT Otisak FROM VirmanIzvor").toString(), sada);
        QCOMPARE(sada == poslijeZakljucenja, !poslije);

        if (izmjena != QLatin1String("nista"))
            return;
        const qint64 linija = c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt();
        QVERIFY(linija > 0);
        if (c.kind() == db::Kind::Embedded) {
            QStringList visak;
            for (auto it = uNovom.upiti.cbegin(); it != uNovom.upiti.cend(); ++it)
                if (it.value() > uIstom.upiti.value(it.key()))
                    visak << QStringLiteral("%1 times (%2 after a close in the process that filled): %3")
                                 .arg(it.value())
                                 .arg(uIstom.upiti.value(it.key()))
                                 .arg(QString::fromUtf8(it.key()));
            QVERIFY2(visak.isEmpty(), qPrintable(visak.join(QLatin1Char('\n'))));
        } else {
            // The lines once by value, with the first row their fields are
            // taken from: the reading the fill did in the process that filled.
            QVERIFY2(uNovom.redova <= uIstom.redova + linija + 1,
                     qPrintable(QStringLiteral("%1 rows read, %2 after a close in the process that filled, %3 lines")
                                    .arg(uNovom.redova)
                                    .arg(uIstom.redova)
                                    .arg(linija)));
        }
    }
};

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--drugo-mjesto") == 0 && qstrcmp(argv[2], "zakljuci") == 0) {
        QApplication app(argc, argv);
        return zatvaraUNovomProcesu(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                                    QString::fromLocal8Bit(argv[5]));
    }
    if (argc >= 5 && qstrcmp(argv[1], "--drugo-mjesto") == 0) {
        QCoreApplication app(argc, argv);
        return drugoMjesto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    }
    QApplication app(argc, argv);
    TstIzvorVirmana t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_izvorvirmana.moc"
