// A rate or the tax scale changed in the code tables while a run is open,
// started as a new user starts the program (the employer in Podgorica). The
// clerk is asked whether to compute the open run again. Answered yes, its
// lines are on the new rates and its orders pay what they withhold; answered
// no, the run's return, recapitulation, orders and close are refused: never
// a return or an order on the new rates with the lines on the old.
//
// Expected figures come from the lines' gross and the rates worked out here.
//
// The save of a rate and the marks of the open runs are one: another
// workstation saving a rate (a second process of this test, started with
// --drugo-mjesto) is killed at every round trip of its save, and on the
// server also loses the answer of each; afterwards the new rate stands with
// the open run marked, or the old one with nothing marked. A closed run is
// never marked.

#include "Amounts.h"
#include "Registar.h"
#include "ProgramStart.h"
#include "RunWindowDriver.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "calc/Engine.h"
#include "mainwin/Corrections.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunLines.h"
#include "mainwin/NewRun.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/ClerkText.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"
#include "platform/types/Money.h"
#include "registry/FrmSifarnik.h"
#include "returns/IoppdFill.h"

#include "DrugoRadnoMjesto.h"
#include "PayrollFixture.h"
#include "PrekidVeze.h"
#include "RunWindowDriver.h"
#include "ZakljucenjeMjeseca.h"

#include "app/Program.h"
#include "core/StopeObracuna.h"
#include "platform/db/ConnectionString.h"

#include <QAction>
#include <ctime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QtTest>

#include <signal.h>
#include <sqlite3.h>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::fondSati;
using test::iznos;
using test::procenat;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kPitanje = QStringLiteral("Stope su promijenjene. Preračunati otvoreni obračun?");

// The scale of 2022 on a month's gross, the top rate `r3`: nothing up to
// 700.00, 9 % of what is above it up to 1,000.00, `r3` % of what is above that.
Money porezNaBruto(Money g, Money r3)
{
    const Money l = Money::fromUnits(700), u = Money::fromUnits(1000);
    if (g <= l)
        return Money();
    if (g <= u)
        return procenat(g - l, Money::fromUnits(9));
    return procenat(g - u, r3) + procenat(u - l, Money::fromUnits(9));
}

// The rate typed into the code table's window, not yet saved: the top rate
// of the tax scale, else the employee's pension rate of the employer's
// municipality.
bool zadajStopu(registry::FrmSifarnik &f, bool skala, Money nova)
{
    if (skala) {
        if (!f.otvoriTabelu(QStringLiteral("PorezGodisnji"), QStringLiteral("Skala poreza na godisnjem nivou")))
            return false;
        f.rs0->moveLast();
        f.rs0->setValue(QStringLiteral("Stopa3"), nova);
        return true;
    }
    if (!f.otvoriDoprinose())
        return false;
    const int fStopa = f.rs0->fieldIndex(QStringLiteral("Stopa"));
    const int fDop = f.rs0->fieldIndex(QStringLiteral("Doprinos"));
    const int fGrupa = f.rs0->fieldIndex(QStringLiteral("Opstina"));
    for (int r = 0; r < f.rs0->recordCount(); ++r)
        if (f.rs0->valueAt(r, fDop).toString() == QLatin1String("101")
            && f.rs0->valueAt(r, fGrupa).toString() == QLatin1String("018")) {
            f.rs0->setAbsolutePosition(r + 1);
            f.rs0->setValue(fStopa, nova);
            return true;
        }
    return false;
}

// The other workstation's clerk saving one line of run `broj` (worker
// `radnik`) again and again, a new unit each time, until the file `kraj`
// exists: says "spreman" once the line is read, then "najduze <ms> upisa <n>",
// the longest any one save waited and how many went through.
int sacuvajLinijuDokTraje(const QStringList &d)
{
    const qint32 broj = d.at(1).toInt();
    const QString radnik = d.at(2), kraj = d.at(3);
    auto rs = db::Recordset::create();
    rs->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ? AND Radnik = ?"), core::plateConn(),
             db::LockType::Optimistic, {broj, radnik});
    if (rs->eof())
        return 6;
    std::printf("spreman\n");
    std::fflush(stdout);
    qint64 najduze = 0;
    int upisa = 0;
    bool jos = true;
    while (jos) {
        jos = !QFile::exists(kraj);   // one save more after the end is said
        QElapsedTimer t;
        t.start();
        rs->setValue(QStringLiteral("Rj"), QStringLiteral("R%1").arg(upisa % 7));
        rs->update();
        najduze = std::max(najduze, t.elapsed());
        ++upisa;
        QThread::msleep(15);
    }
    std::printf("najduze %lld upisa %d\n", static_cast<long long>(najduze), upisa);
    std::fflush(stdout);
    return 0;
}

// The other workstation's clerk saving one line of run `broj` once
// ("jednom|<run>|<worker>|<column>|<value>"; the column "-" deletes the
// line): says "gotovo" when the save went through.
int sacuvajLinijuJednom(const QStringList &d)
{
    const qint32 broj = d.at(1).toInt();
    const QString radnik = d.at(2), kolona = d.at(3), vrednost = d.at(4);
    auto rs = db::Recordset::create();
    // "Radnik.<column>": the worker's own row, as the workers' window saves it.
    const QString uRadniku = QStringLiteral("Radnik.");
    if (kolona.startsWith(uRadniku))
        rs->open(QStringLiteral("SELECT * FROM Radnik WHERE Radnik = ?"), core::plateConn(), db::LockType::Optimistic,
                 {radnik});
    else
        rs->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ? AND Radnik = ?"), core::plateConn(),
                 db::LockType::Optimistic, {broj, radnik});
    if (rs->eof())
        return 6;
    if (kolona.startsWith(uRadniku)) {
        rs->setValue(kolona.mid(uRadniku.size()), vrednost);
        rs->update();
    } else if (kolona == QLatin1String("-")) {
        rs->deleteCurrent();
    } else {
        const std::optional<Money> iznos = Money::parse(vrednost, QLocale::c());
        rs->setValue(kolona, iznos ? Value(*iznos) : Value(vrednost));
        rs->update();
    }
    std::printf("gotovo\n");
    std::fflush(stdout);
    return 0;
}

// The other workstation's clerk saving the rate ("<0|1 scale>|<new rate>|<n>"):
// the program started on the database, the rate typed into its window and
// saved. On an embedded file the process kills itself right after its n-th
// statement of the save (0: never); on a server it says "spreman" first and
// saves once its standard input gives a line (the network then cuts it).
// Says "gotovo <statements of the save>" when the save went through.
int drugoMjesto(const QString &veza, const QString &sta)
{
    static int ubijNa = 0, naredbi = 0;
    try {
        const QStringList d = sta.split(QLatin1Char('|'));
        app::sastaviProgram();
        const bool server = db::ConnectionInfo::parse(veza).kind == db::Kind::Server;
        test::postaviPlateKonekciju(veza, server ? test::Engine::Postgres : test::Engine::Sqlite);
        if (d.at(0) == QLatin1String("linija"))
            return sacuvajLinijuDokTraje(d);
        if (d.at(0) == QLatin1String("jednom"))
            return sacuvajLinijuJednom(d);
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No, 5);
        registry::FrmSifarnik f;
        if (!zadajStopu(f, d.at(0) == QLatin1String("1"), *Money::parse(d.at(1), QLocale::c())))
            return 4;
        ubijNa = d.at(2).toInt();
        if (server) {
            std::printf("spreman\n");
            std::fflush(stdout);
            char red[16];
            if (!std::fgets(red, sizeof red, stdin))
                return 5;
        } else {
            const QVariant h = core::plateConn()->database().driver()->handle();
            sqlite3 *baza = *static_cast<sqlite3 *const *>(h.data());
            sqlite3_trace_v2(
                baza, SQLITE_TRACE_PROFILE,
                [](unsigned, void *, void *, void *) {
                    if (++naredbi == ubijNa)
                        ::raise(SIGKILL);
                    return 0;
                },
                nullptr);
        }
        f.rs0->update();
        std::printf("gotovo %d\n", naredbi);
        std::fflush(stdout);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

// Workers 0001 … `radnika`, each with a gross of its own from 600 up, and
// the November run made for them as the clerk makes it; its number.
int obracunRadnika(mainwin::FrmMain &w, db::Connection &c, int radnika)
{
    db::inTransaction(c, [&] {
        for (int i = 1; i <= radnika; ++i)
            test::upisiRadnika(c, {QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), 1,
                                   Money::fromUnits(600) + Money::fromRaw(qint64(i) * 4567 % 250000 * 100)});
    });
    DialogScript::start();
    DialogScript::answer(core::Odgovor::No, 5);
    return test::noviObracun(w, kGodina, kMesec, fondSati(kGodina.toInt(), kMesec.toInt()), QDate(2026, 11, 30));
}

// The employee's pension rate saved as `nova` in the code tables' window,
// the offer to compute the open run again declined.
bool upisiStopuPenzije(Money nova)
{
    DialogScript::start();
    DialogScript::answer(core::Odgovor::No);
    registry::FrmSifarnik f;
    if (!zadajStopu(f, false, nova))
        return false;
    f.rs0->update();
    return true;
}

// Another workstation (a second process) saves `vrednost` into column
// `kolona` of worker `radnik`'s line of run `broj` once ("-": deletes the
// line); what it said.
QByteArray drugiSnimaJednom(qint32 broj, const QString &radnik, const QString &kolona, const QString &vrednost)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments({QStringLiteral("--drugo-mjesto"), core::state().PlateConnString,
                    QStringList{QStringLiteral("jednom"), QString::number(broj), radnik, kolona, vrednost}.join(
                        QLatin1Char('|'))});
    p.start();
    if (!p.waitForFinished(120000))
        p.kill();
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// What the main window shows of the run's lines against what a fresh read
// of them shows: every column of every line, value and kind, each line by
// its worker. Empty when the same.
QStringList razlikeOdSvjezih(const db::Recordset &prikazane, db::Connection &c, qint32 broj)
{
    QStringList r;
    const db::RecordsetPtr svjeze = mainwin::otvoriStavke(c, broj);
    if (prikazane.fieldNames() != svjeze->fieldNames())
        return {QStringLiteral("columns: %1 / %2").arg(prikazane.fieldNames().join(QLatin1Char(',')),
                                                      svjeze->fieldNames().join(QLatin1Char(',')))};
    if (prikazane.recordCount() != svjeze->recordCount())
        return {QStringLiteral("lines: %1 shown, %2 read").arg(prikazane.recordCount()).arg(svjeze->recordCount())};
    const int fRadnik = svjeze->fieldIndex(QStringLiteral("Radnik"));
    QHash<QString, int> red;
    for (int i = 0; i < prikazane.recordCount(); ++i)
        red.insert(prikazane.valueAt(i, fRadnik).toString(), i);
    for (int i = 0; i < svjeze->recordCount() && r.size() < 10; ++i) {
        const QString radnik = svjeze->valueAt(i, fRadnik).toString();
        const int j = red.value(radnik, -1);
        if (j < 0) {
            r << radnik + QStringLiteral(" not shown");
            continue;
        }
        for (int k = 0; k < svjeze->fieldCount(); ++k) {
            const Value a = prikazane.valueAt(j, k), b = svjeze->valueAt(i, k);
            if (a != b || a.kind() != b.kind())
                r << QStringLiteral("%1 %2: shown %3 (%4), read %5 (%6)")
                         .arg(radnik, svjeze->fieldNames().at(k), a.toString())
                         .arg(int(a.kind()))
                         .arg(b.toString())
                         .arg(int(b.kind()));
        }
    }
    return r;
}

} // namespace

class TstRateChange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void change_data()
    {
        test::addEngineColumn();
        QTest::addColumn<bool>("skala");        // the tax scale, else the employee's pension rate
        QTest::addColumn<bool>("preracunaj");   // the clerk's answer
        for (test::Engine e : test::engines())
            for (bool skala : {false, true})
                for (bool da : {true, false})
                    test::newEngineRow(skala ? (da ? "tax scale, computed again" : "tax scale, left")
                                             : (da ? "pension rate, computed again" : "pension rate, left"),
                                       e)
                        << skala << da;
    }
    void change();
    void saveKilledAtEveryPoint_data();
    void saveKilledAtEveryPoint();
    void savesWhileComputedAgain_data()
    {
        test::addEngineColumn();
        for (test::Engine e : test::engines())
            test::newEngineRow("2,000 lines", e);
    }
    void savesWhileComputedAgain();
    void savedBetweenComputeAndWrite_data()
    {
        test::addEngineColumn();
        QTest::addColumn<QString>("kolona");     // what the other clerk saves; "-": the line deleted
        QTest::addColumn<QString>("vrednost");
        QTest::addColumn<bool>("odbijen");       // the recompute refused
        for (test::Engine e : test::engines()) {
            test::newEngineRow("net saved", e) << QStringLiteral("Neto") << QStringLiteral("1234.56") << true;
            test::newEngineRow("pension saved", e) << QStringLiteral("PIOIznos") << QStringLiteral("77.01") << true;
            test::newEngineRow("unit saved", e) << QStringLiteral("Rj") << QStringLiteral("R9") << false;
            test::newEngineRow("line deleted", e) << QStringLiteral("-") << QString() << true;
        }
    }
    void savedBetweenComputeAndWrite();
    void windowAfterRecompute_data()
    {
        test::addEngineColumn();
        QTest::addColumn<QString>("kolona");     // what another workstation saves after the window read the lines; empty: nothing
        QTest::addColumn<QString>("vrednost");
        QTest::addColumn<bool>("uPreracunu");    // saved between the recompute's computation and its write, else before it
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing saved meanwhile", e) << QString() << QString() << false;
            test::newEngineRow("a unit saved before", e) << QStringLiteral("Rj") << QStringLiteral("R9") << false;
            test::newEngineRow("a travel cost saved before", e) << QStringLiteral("NetoPutniTroskovi")
                                                                << QStringLiteral("12.34") << false;
            test::newEngineRow("hours saved before", e) << QStringLiteral("GodisnjiSati") << QStringLiteral("8")
                                                        << false;
            test::newEngineRow("a unit saved during", e) << QStringLiteral("Rj") << QStringLiteral("R9") << true;
            test::newEngineRow("a worker's surname saved before", e) << QStringLiteral("Radnik.Prezime")
                                                                      << QStringLiteral("Novaković") << false;
            // A worker's column the lines do not show: on a server the
            // worker's row has another version, so the line is read again.
            test::newEngineRow("a worker's address saved before", e) << QStringLiteral("Radnik.Adresa")
                                                                      << QStringLiteral("Njegoševa 1") << false;
        }
    }
    void windowAfterRecompute();
};

void TstRateChange::saveKilledAtEveryPoint_data()
{
    test::addEngineColumn();
    QTest::addColumn<bool>("skala");
    for (test::Engine e : test::engines())
        for (bool skala : {false, true})
            test::newEngineRow(skala ? "tax scale" : "pension rate", e) << skala;
}

void TstRateChange::saveKilledAtEveryPoint()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, skala);
    test::PokretanjePrograma program;
    if (!program.pokreniUPodgorici(engine))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    db::inTransaction(c, [&] {
        for (int i = 1; i <= 3; ++i)
            test::upisiRadnika(c, {QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), 1,
                                   Money::fromUnits(700 + 400 * i)});
    });
    QStringList poruke;
    test::posmatrajZakljucenje(poruke);
    DialogScript::answer(core::Odgovor::No, 5);
    // October closed, November open.
    const int zakljucen = test::noviObracun(w, kGodina, QStringLiteral("10"), fondSati(2026, 10), QDate(2026, 10, 30));
    QVERIFY(zakljucen > 0);
    DialogScript::start();
    DialogScript::enter(5);
    w.ZakljuciObracun();
    QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {zakljucen}).toInt(), 1LL);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::No, 5);
    const int otvoren = test::noviObracun(w, kGodina, kMesec, fondSati(2026, 11), QDate(2026, 11, 30));
    QVERIFY(otvoren > zakljucen);
    test::zavrsiZakljucenje();

    const QString stopa = skala ? QStringLiteral("SELECT Stopa3 FROM PorezGodisnji ORDER BY 1 DESC")
                                : QStringLiteral("SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '101'");
    const Money stara = iznos(c, stopa);
    const Money nova = stara + Money::fromUnits(1);
    const QString vrati = skala ? QStringLiteral("UPDATE PorezGodisnji SET Stopa3 = ? WHERE Stopa3 = ?")
                                : QStringLiteral("UPDATE Doprinosi SET Stopa = ? WHERE Opstina = '018' AND Doprinos = '101' "
                                                 "AND Stopa = ?");
    const bool server = engine == test::Engine::Postgres;
    std::unique_ptr<test::PrekidVeze> mreza;
    QString veza = core::state().PlateConnString;
    if (server) {
        mreza = std::make_unique<test::PrekidVeze>(qEnvironmentVariableIntValue("KOVRA_TEST_PG_PORT"));
        QVERIFY(mreza->port() > 0);
        veza.replace(QRegularExpression(QStringLiteral("Data Source=[^;]*")),
                     QStringLiteral("Data Source=127.0.0.1,%1").arg(mreza->port()));
    }
    // One save at the other workstation, cut at point n (0: none). Its
    // statements (embedded file) or messages (server) when it went through.
    const auto sacuvaj = [&](int n, test::PrekidVeze::Rez rez) -> int {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        const QStringList a{veza, QStringLiteral("%1|%2|%3").arg(skala ? 1 : 0).arg(nova.toPlainString()).arg(server ? 0 : n)};
        if (server) {
            if (!test::pokreniDrugoMjesto(p, a, "spreman"))
                return -1;
            mreza->naPoruci(n, rez, rez == test::PrekidVeze::Rez::PrijeServera ? pid_t(p.processId()) : 0);
            p.write("da\n");
            p.closeWriteChannel();
        } else {
            p.setProgram(QCoreApplication::applicationFilePath());
            p.setArguments(QStringList{QStringLiteral("--drugo-mjesto")} + a);
            p.start();
        }
        if (!p.waitForFinished(120000))
            p.kill();
        const QByteArray izlaz = p.readAllStandardOutput();
        const int gotovo = int(izlaz.indexOf("gotovo "));
        if (n == 0 && gotovo < 0)
            qWarning("%s %s", izlaz.constData(), p.readAllStandardError().constData());
        return gotovo < 0 ? 0 : server ? mreza->poruka() : izlaz.mid(gotovo + 7).trimmed().toInt();
    };
    const int tacaka = sacuvaj(0, test::PrekidVeze::Rez::Nista);
    QVERIFY2(tacaka > 2, qPrintable(QString::number(tacaka)));
    const auto oznacen = [&](int broj) {
        return c.scalar("SELECT StopeIzmenjene FROM Obracun0 WHERE Broj = ?", {broj}).toInt() != 0;
    };
    QVERIFY(iznos(c, stopa) == nova && oznacen(otvoren) && !oznacen(zakljucen));
    QList<test::PrekidVeze::Rez> nacini{test::PrekidVeze::Rez::PrijeServera};
    if (server)
        nacini << test::PrekidVeze::Rez::PoslijeOdgovora;
    int novih = 0, starih = 0;
    for (test::PrekidVeze::Rez rez : nacini)
        for (int n = 1; n <= tacaka; ++n) {
            db::inTransaction(c, [&] {
                c.execute(vrati, {stara, nova});
                c.execute("UPDATE Obracun0 SET StopeIzmenjene = 0");
            });
            sacuvaj(n, rez);
            const bool stoji = iznos(c, stopa) == nova;
            QVERIFY2(stoji || iznos(c, stopa) == stara, qPrintable(iznos(c, stopa).toPlainString()));
            QVERIFY2(oznacen(otvoren) == stoji,
                     qPrintable(QStringLiteral("tačka %1 (%2): stopa %3, otvoreni obračun %4")
                                    .arg(n)
                                    .arg(int(rez))
                                    .arg(stoji ? QStringLiteral("nova") : QStringLiteral("stara"))
                                    .arg(oznacen(otvoren) ? QStringLiteral("označen") : QStringLiteral("nije označen"))));
            QVERIFY(!oznacen(zakljucen));
            (stoji ? novih : starih)++;
        }
    // The points reach both sides of the commit.
    QVERIFY(novih > 0 && starih > 0);
}

// A run of a few thousand lines computed again while another workstation
// saves one of its lines over and over: every line is on the new rate, and
// no save of the other clerk waits longer than about a second for it.
void TstRateChange::savesWhileComputedAgain()
{
    QFETCH(test::Engine, engine);
    test::PokretanjePrograma program;
    if (!program.pokreniUPodgorici(engine))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    const int radnika = 2000;
    const int broj = obracunRadnika(w, c, radnika);
    QVERIFY(broj > 0);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt(), qint64(radnika));

    // Each line's gross, tax, pension and net as the fill made them.
    struct Linija { Money bruto, porez, pio, neto, stopa; };
    const auto linije = [&] {
        QHash<QString, Linija> l;
        auto rs = c.query("SELECT Radnik, Bruto, Porez, PIOIznos, Neto, PIO FROM Obracun WHERE Broj = ?", {broj});
        for (; !rs->eof(); rs->moveNext())
            l.insert(rs->value(0).toString(), {rs->value(1).toMoney(), rs->value(2).toMoney(), rs->value(3).toMoney(),
                                               rs->value(4).toMoney(), rs->value(5).toMoney()});
        return l;
    };
    const QHash<QString, Linija> prije = linije();
    const Money stara = iznos(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '101'");
    const Money nova = stara + Money::fromUnits(1);
    QVERIFY(upisiStopuPenzije(nova));   // not computed yet: once the other clerk is saving
    QVERIFY(core::stopeIzmenjene(c, broj));

    // The other clerk saves the first line, the one a recompute line by line
    // would hold longest.
    QTemporaryDir dir;
    const QString kraj = dir.filePath(QStringLiteral("kraj"));
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QVERIFY(test::pokreniDrugoMjesto(p, {core::state().PlateConnString, QStringLiteral("linija|%1|0001|%2").arg(broj).arg(kraj)},
                                     "spreman"));
    QThread::msleep(100);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    QElapsedTimer t;
    t.start();
    const std::clock_t procesor = std::clock();
    const bool uradjeno = w.ponudiPreracun();
    const qint64 trajanje = t.elapsed();
    const double procesorMs = double(std::clock() - procesor) * 1000.0 / CLOCKS_PER_SEC;
    {
        QFile f(kraj);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    if (!p.waitForFinished(120000))
        p.kill();
    const QByteArray izlaz = p.readAllStandardOutput();
    QVERIFY2(uradjeno, qPrintable(DialogScript::last().prompt));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("najduze (\\d+) upisa (\\d+)")).match(QString::fromLatin1(izlaz));
    QVERIFY2(m.hasMatch(), (izlaz + p.readAllStandardError()).constData());
    const int najduze = m.captured(1).toInt(), upisa = m.captured(2).toInt();
    qInfo("recompute %lld ms (this process's processor %.0f ms); the other clerk's %d saves, the longest %d ms", trajanje,
          procesorMs, upisa, najduze);
    QVERIFY(upisa >= 2);
    QVERIFY2(najduze < 1000, qPrintable(QStringLiteral("a save waited %1 ms").arg(najduze)));

    // Every line on the new pension rate, to the cent: its pension the rate
    // of its gross, its net less by what the pension grew, its gross and tax
    // (on the gross) as they were. The other clerk's last save stands; the
    // mark is off.
    const QHash<QString, Linija> poslije = linije();
    QCOMPARE(poslije.size(), prije.size());
    test::Razlike r;
    for (auto it = prije.cbegin(); it != prije.cend(); ++it) {
        const Linija &a = *it, b = poslije.value(it.key());
        QCOMPARE(a.pio, procenat(a.bruto, stara));
        r.uporedi(it.key() + QStringLiteral(" gross"), b.bruto, a.bruto);
        r.uporedi(it.key() + QStringLiteral(" tax"), b.porez, a.porez);
        // The rate the payslip shows beside the pension is the new one too.
        r.uporedi(it.key() + QStringLiteral(" pension rate"), b.stopa, nova);
        r.uporedi(it.key() + QStringLiteral(" pension"), b.pio, procenat(a.bruto, nova));
        r.uporedi(it.key() + QStringLiteral(" net"), b.neto, a.neto - (procenat(a.bruto, nova) - a.pio));
    }
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.mid(0, 10).join(QLatin1Char('\n'))));
    QCOMPARE(c.scalar("SELECT Rj FROM Obracun WHERE Broj = ? AND Radnik = '0001'", {broj}).toString(),
             QStringLiteral("R%1").arg((upisa - 1) % 7));
    QVERIFY(!core::stopeIzmenjene(c, broj));

    // The main window shows every line as it now is: the new pension and
    // net, not the lines it showed before the recompute.
    QVERIFY(w.rsStavke && w.rsStavke->isOpen());
    QCOMPARE(w.rsStavke->recordCount(), int(prije.size()));
    const int fRadnik = w.rsStavke->fieldIndex(QStringLiteral("Radnik"));
    const int fPio = w.rsStavke->fieldIndex(QStringLiteral("PIOIznos"));
    const int fNeto = w.rsStavke->fieldIndex(QStringLiteral("Neto"));
    test::Razlike prikazano;
    for (int red = 0; red < w.rsStavke->recordCount(); ++red) {
        const QString radnik = w.rsStavke->valueAt(red, fRadnik).toString();
        QVERIFY2(prije.contains(radnik), qPrintable(radnik));
        const Linija &a = prije[radnik];
        prikazano.uporedi(radnik + QStringLiteral(" pension shown"), w.rsStavke->valueAt(red, fPio).toMoney(),
                          procenat(a.bruto, nova));
        prikazano.uporedi(radnik + QStringLiteral(" net shown"), w.rsStavke->valueAt(red, fNeto).toMoney(),
                          a.neto - (procenat(a.bruto, nova) - a.pio));
    }
    QVERIFY2(prikazano.l.isEmpty(), qPrintable(prikazano.l.mid(0, 10).join(QLatin1Char('\n'))));
}

// After a recompute the main window shows every line as a fresh read of the
// run shows it, every column: the columns the recompute wrote, the net
// shown (worked out of the net the recompute changed) and what another
// workstation saved after the window read the lines (a second process).
// With nothing saved meanwhile an embedded file's window takes what the
// recompute wrote into the lines it shows, without reading the run again.
void TstRateChange::windowAfterRecompute()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, kolona);
    QFETCH(QString, vrednost);
    QFETCH(bool, uPreracunu);
    test::PokretanjePrograma program;
    if (!program.pokreniUPodgorici(engine))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    const int radnika = 40;
    const int broj = obracunRadnika(w, c, radnika);
    QVERIFY(broj > 0);
    const Money stara = iznos(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '101'");
    QVERIFY(upisiStopuPenzije(stara + Money::fromUnits(1)));
    QVERIFY(core::stopeIzmenjene(c, broj));
    QVERIFY(w.rsStavke && w.rsStavke->isOpen());
    QCOMPARE(w.rsStavke->recordCount(), radnika);
    const int fNetoB = w.rsStavke->fieldIndex(QStringLiteral("NetoB"));
    QVERIFY(fNetoB >= 0);
    QHash<QString, Value> netoBPrije;
    for (int i = 0; i < radnika; ++i)
        netoBPrije.insert(w.rsStavke->valueAt(i, w.rsStavke->fieldIndex(QStringLiteral("Radnik"))).toString(),
                          w.rsStavke->valueAt(i, fNetoB));

    const QString radnik = QStringLiteral("0003");
    const auto drugi = [&] { return drugiSnimaJednom(broj, radnik, kolona, vrednost); };
    QByteArray izlaz;
    if (!kolona.isEmpty() && !uPreracunu)
        izlaz = drugi();
    if (uPreracunu)
        w.posleIzracunaPreracuna = [&] { izlaz = drugi(); };
    const db::RecordsetPtr prikazane = w.rsStavke;
    // The lines of the set shown read again one by one.
    int procitanihPonovo = 0;
    QObject::connect(prikazane.get(), &db::Recordset::recordChangeComplete, [&](db::ChangeReason r) {
        procitanihPonovo += r == db::ChangeReason::Resynch;
    });
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    QVERIFY2(w.ponudiPreracun(), qPrintable(DialogScript::last().prompt));
    w.posleIzracunaPreracuna = {};
    if (!kolona.isEmpty())
        QVERIFY2(izlaz.contains("gotovo"), izlaz.constData());
    QVERIFY(!core::stopeIzmenjene(c, broj));
    QVERIFY(w.rsStavke && w.rsStavke->isOpen());
    const QStringList razlike = razlikeOdSvjezih(*w.rsStavke, c, broj);
    QVERIFY2(razlike.isEmpty(), qPrintable(razlike.join(QLatin1Char('\n'))));
    // The net shown moved with the pension on every line.
    const int fRadnik = w.rsStavke->fieldIndex(QStringLiteral("Radnik"));
    for (int i = 0; i < radnika; ++i)
        QVERIFY(w.rsStavke->valueAt(i, fNetoB) != netoBPrije.value(w.rsStavke->valueAt(i, fRadnik).toString()));
    // The lines shown brought up to date, not the run read again: on an
    // embedded file when nothing was saved meanwhile; on a server always
    // (the line saved by the other, or the line of the worker it saved,
    // read again alone: a fresh read shows what it shows, above).
    const bool naMjestu = prikazane == w.rsStavke && prikazane->isOpen();
    QCOMPARE(naMjestu, engine == test::Engine::Postgres || kolona.isEmpty());
    // On a server the one line saved by the other, or of the worker it
    // saved, alone; none with nothing saved.
    if (naMjestu)
        QCOMPARE(procitanihPonovo, kolona.isEmpty() ? 0 : 1);
    // The grid shows them.
    QCOMPARE(datagrid::boundRecordset(w.grid()), w.rsStavke);
}

// Another workstation's clerk saves a line after the recompute has read and
// computed the lines and before it writes them. A save of a column the
// recompute writes, or the line deleted, refuses the whole recompute: the
// clerk's save stands, every other line keeps its old pension, the run stays
// marked. A save of a column it does not write stands beside a recompute
// that goes through.
void TstRateChange::savedBetweenComputeAndWrite()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, kolona);
    QFETCH(QString, vrednost);
    QFETCH(bool, odbijen);
    test::PokretanjePrograma program;
    if (!program.pokreniUPodgorici(engine))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    const int radnika = 30;
    const int broj = obracunRadnika(w, c, radnika);
    QVERIFY(broj > 0);
    const auto linije = [&] {
        QHash<QString, QPair<Money, Money>> l;   // gross, pension
        auto rs = c.query("SELECT Radnik, Bruto, PIOIznos FROM Obracun WHERE Broj = ?", {broj});
        for (; !rs->eof(); rs->moveNext())
            l.insert(rs->value(0).toString(), {rs->value(1).toMoney(), rs->value(2).toMoney()});
        return l;
    };
    const auto prije = linije();
    QCOMPARE(prije.size(), radnika);
    const Money stara = iznos(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '101'");
    const Money nova = stara + Money::fromUnits(1);
    QVERIFY(upisiStopuPenzije(nova));
    QVERIFY(core::stopeIzmenjene(c, broj));

    const QString radnik = QStringLiteral("0002");
    QByteArray izlaz;
    const auto drugi = [&] { izlaz = drugiSnimaJednom(broj, radnik, kolona, vrednost); };
    const db::RecordsetPtr vrste = mainwin::otvoriVrsteSati(c);
    bool refused = false;
    try {
        QCOMPARE(mainwin::PreracunajSveLinije(c, broj, calc::engine(), vrste.get(), drugi), radnika);
    } catch (const db::DbException &e) {
        refused = true;
        // A column saved over is said as a save over another clerk's change.
        QVERIFY2(kolona == QLatin1String("-") || db::isRowChanged(e), qPrintable(e.description()));
    }
    QVERIFY2(izlaz.contains("gotovo"), izlaz.constData());
    QCOMPARE(refused, odbijen);
    QCOMPARE(core::stopeIzmenjene(c, broj), odbijen);

    const auto poslije = linije();
    QCOMPARE(poslije.size(), kolona == QLatin1String("-") ? radnika - 1 : radnika);
    test::Razlike r;
    for (auto it = prije.cbegin(); it != prije.cend(); ++it) {
        if (it.key() == radnik)
            continue;
        const Money bruto = it->first;
        r.uporedi(it.key() + QStringLiteral(" pension"), poslije.value(it.key()).second,
                  procenat(bruto, odbijen ? stara : nova));
    }
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.mid(0, 10).join(QLatin1Char('\n'))));
    // The other clerk's save stands.
    const QString linija = QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?");
    if (kolona == QLatin1String("Rj"))
        QCOMPARE(c.scalar(linija.arg(kolona), {broj, radnik}).toString(), vrednost);
    else if (kolona != QLatin1String("-"))
        QCOMPARE(iznos(c, linija.arg(kolona), {broj, radnik}), *Money::parse(vrednost, QLocale::c()));
    if (!odbijen)
        QCOMPARE(poslije.value(radnik).second, procenat(prije.value(radnik).first, nova));
}

void TstRateChange::change()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, skala);
    QFETCH(bool, preracunaj);
    test::PokretanjePrograma program;
    if (!program.pokreniUPodgorici(engine))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    db::inTransaction(c, [&] {
        c.execute("UPDATE Banke SET ZiroRacun = '510-1-37' WHERE Banka = '510'");
        for (int i = 1; i <= 4; ++i)
            test::upisiRadnika(c, {QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), 1,
                                   Money::fromUnits(500 + 450 * i)});
    });

    DialogScript::start();
    DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered
    const int fond = fondSati(kGodina.toInt(), kMesec.toInt());
    const int broj = test::noviObracun(w, kGodina, kMesec, fond, QDate(2026, 11, 30));
    QVERIFY(broj > 0);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt(), 4LL);
    const Money porezPre = iznos(c, "SELECT SUM(Porez) FROM Obracun WHERE Broj = ?", {broj});
    const Money pioPre = iznos(c, "SELECT SUM(PIOIznos) FROM Obracun WHERE Broj = ?", {broj});

    // The change, typed into the code table's window.
    const Money stopa3 = iznos(c, "SELECT MAX(Stopa3) FROM PorezGodisnji");
    const Money stopaPio = iznos(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '101'");
    QCOMPARE(stopa3, Money::fromUnits(15));
    const Money stara = skala ? stopa3 : stopaPio;
    const Money nova = stara + Money::fromUnits(1);
    DialogScript::start();
    DialogScript::answer(preracunaj ? core::Odgovor::Yes : core::Odgovor::No);
    {
        registry::FrmSifarnik f;
        if (skala) {
            QVERIFY(f.otvoriTabelu(QStringLiteral("PorezGodisnji"), QStringLiteral("Skala poreza na godisnjem nivou")));
            f.rs0->moveLast();
            f.rs0->setValue(QStringLiteral("Stopa3"), nova);
        } else {
            QVERIFY(f.otvoriDoprinose());
            const int fStopa = f.rs0->fieldIndex(QStringLiteral("Stopa"));
            const int fDop = f.rs0->fieldIndex(QStringLiteral("Doprinos"));
            const int fGrupa = f.rs0->fieldIndex(QStringLiteral("Opstina"));
            int r = 0;
            while (r < f.rs0->recordCount() && !(f.rs0->valueAt(r, fDop).toString() == QLatin1String("101") &&
                                                 f.rs0->valueAt(r, fGrupa).toString() == QLatin1String("018")))
                ++r;
            QVERIFY(r < f.rs0->recordCount());
            f.rs0->setValueAt(r, fStopa, nova);
        }
        if (f.rs0->editMode() != db::EditMode::None)
            f.rs0->update();
    }
    QCOMPARE(DialogScript::records().size(), 1);
    QCOMPARE(DialogScript::last().prompt, kPitanje);

    // What the lines hold: on the new rates when computed again, else as before.
    auto linije = [&](const char *kolona) {
        return iznos(c, QStringLiteral("SELECT SUM(%1) FROM Obracun WHERE Broj = ?").arg(QLatin1String(kolona)), {broj});
    };
    Money porez, pio;
    {
        auto rs = c.query("SELECT Bruto FROM Obracun WHERE Broj = ?", {broj});
        for (; !rs->eof(); rs->moveNext()) {
            const Money g = rs->value(0).toMoney();
            porez += porezNaBruto(g, skala ? nova : stopa3);
            pio += procenat(g, skala ? stopaPio : nova);
        }
    }
    if (!preracunaj) {
        QCOMPARE(linije("Porez"), porezPre);
        QCOMPARE(linije("PIOIznos"), pioPre);
        // Nothing is filed or paid on the new rates: the return, the orders
        // (their recapitulation) and the close are refused, saying why.
        try {
            returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma());
            QFAIL("the return was filled");
        } catch (const Error &e) {
            QVERIFY2(e.description().contains(QStringLiteral("nisu preračunate")), qPrintable(e.description()));
        }
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt(), 0LL);
        QVERIFY_THROWS_EXCEPTION(Error, payorders::RegenerisiVirmane(c, broj));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Virman").toInt(), 0LL);
        // The orders through the menu: asked again, left, and refused in words.
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No);    // the question
        DialogScript::answer(core::Odgovor::Yes);   // "Upis obračuna u virmane"
        QAction *virmani = w.meni(QStringLiteral("&2. Virmani"));
        QVERIFY(virmani);
        virmani->trigger();
        QCOMPARE(DialogScript::records().size(), 3);
        QCOMPARE(DialogScript::records().first().prompt, kPitanje);
        QVERIFY(DialogScript::last().prompt.contains(QStringLiteral("nisu preračunate")));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Virman").toInt(), 0LL);
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No);
        w.ZakljuciObracun();
        QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), 0LL);
        QCOMPARE(DialogScript::records().size(), 2);
        QCOMPARE(DialogScript::records().first().prompt, kPitanje);
        QVERIFY(DialogScript::last().prompt.contains(QStringLiteral("nisu preračunate")));
        // Asked again at the close and answered yes, the run is computed and closed.
        DialogScript::start();
        DialogScript::answer(core::Odgovor::Yes);
        w.ZakljuciObracun();
        QCOMPARE(DialogScript::records().first().prompt, kPitanje);
        QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), 1LL);
    }
    test::Razlike r;
    r.uporedi(QStringLiteral("lines' tax"), linije("Porez"), porez);
    r.uporedi(QStringLiteral("lines' pension"), linije("PIOIznos"), pio);
    QVERIFY(skala ? porez != porezPre : pio != pioPre);
    // The orders pay what the lines withhold, on the new rates.
    const auto v = payorders::RegenerisiVirmane(c, broj);
    QVERIFY2(v.rekapitulacija.isEmpty() && v.greske.isEmpty(), qPrintable(v.upozorenje()));
    const QString nazivPoreza = c.scalar("SELECT Naziv FROM DoprinosiSifre WHERE Doprinos = '001'").toString().simplified();
    const QString nazivPio = c.scalar("SELECT Naziv FROM DoprinosiSifre WHERE Doprinos = '101'").toString().simplified();
    Money naloziPoreza, naloziPio;
    auto rs = c.query("SELECT Naz1, Naz2, Iznos FROM Virman");
    for (; !rs->eof(); rs->moveNext()) {
        const QString n = (rs->value(0).toString() + QLatin1Char(' ') + rs->value(1).toString()).simplified();
        if (n == nazivPoreza)
            naloziPoreza += rs->value(2).toMoney();
        else if (n == nazivPio)
            naloziPio += rs->value(2).toMoney();
    }
    r.uporedi(QStringLiteral("tax orders"), naloziPoreza, porez);
    r.uporedi(QStringLiteral("pension orders"), naloziPio, pio);
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--drugo-mjesto") == 0) {
        QApplication app(argc, argv);
        return drugoMjesto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TstRateChange t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_rate_change.moc"
