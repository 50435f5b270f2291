// The windows as the clerk sees them once the program is put together: the
// main window's title names the company and the database whole (shortened
// at the start, a server's connection by server and database only); a
// window opens holding its content and within the screen, a maximised one
// fills the screen without a window manager, and a window opens at the size
// the clerk last gave it.

#include "app/Installation.h"
#include "app/Program.h"

#include "core/CoreState.h"
#include "core/Options.h"
#include "core/Startup.h"

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

using namespace kovra;

class TstProzori : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        app::sastaviProgram();
        // The data folder as the first start leaves it (the machine's own
        // settings file lives there).
        app::pripremiFolderPodataka(core::podrazumevaniFolderPodataka());
    }

    void naslov_data()
    {
        QTest::addColumn<QString>("baza");
        QTest::addColumn<QString>("uNaslovu");
        QTest::newRow("short file") << QStringLiteral("/home/a/plate.db") << QStringLiteral("/home/a/plate.db");
        QTest::newRow("long file")
            << QStringLiteral("/home/racunovodja/dokumenti/klijenti/vudiri/Primorka.mdb")
            << QStringLiteral("…/dokumenti/klijenti/vudiri/Primorka.mdb");
        QTest::newRow("long name alone")
            << QStringLiteral("/a/Primorka_doo_obracun_zarada_za_godinu_2026_konacno.mdb")
            << QStringLiteral("…/Primorka_doo_obracun_zarada_za_godinu_2026_konacno.mdb");
        QTest::newRow("windows path")
            << QStringLiteral("C:\\VudIri\\Podaci\\Klijenti\\Drugi folder\\Primorka.mdb")
            << QStringLiteral("…\\Klijenti\\Drugi folder\\Primorka.mdb");
        QTest::newRow("server") << QStringLiteral("Provider=SQLOLEDB;Data Source=db.firma.me;Initial Catalog=plate;"
                                                  "User ID=racunovodja;Password=tajna")
                                << QStringLiteral("db.firma.me/plate");
    }

    void naslov()
    {
        QFETCH(QString, baza);
        QFETCH(QString, uNaslovu);
        core::poslodavac().FirmaNaziv = QStringLiteral("Primorka d.o.o.");
        core::state().TekucaBaza = baza;
        const QString n = core::naslovGlavnogProzora();
        QCOMPARE(n, QStringLiteral("Kovra - Primorka d.o.o. (%1)").arg(uNaslovu));
        QVERIFY(!n.contains(QLatin1String("tajna")));
        QVERIFY(!n.contains(QLatin1String("User ID")));
    }

    void contentAndScreen()
    {
        const QRect ekran = QGuiApplication::primaryScreen()->availableGeometry();
        // A window laid out around a long caption, shown smaller than that.
        QDialog d;
        auto *l = new QVBoxLayout(&d);
        auto *natpis = new QLabel(QStringLiteral("Doprinos za osiguranje od nezaposlenosti - na teret poslodavca"), &d);
        l->addWidget(natpis);
        d.resize(60, 20);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.width() >= natpis->sizeHint().width());
        QVERIFY(ekran.contains(d.frameGeometry()));
        d.hide();
        // Placed beyond the screen's edge: brought back onto it.
        QDialog van;
        van.resize(300, 200);
        van.move(ekran.right() - 50, ekran.bottom() - 50);
        van.show();
        QVERIFY(QTest::qWaitForWindowExposed(&van));
        QVERIFY(ekran.contains(van.frameGeometry()));
        // Larger than the screen: the screen's size.
        QDialog velik;
        velik.resize(ekran.width() + 400, ekran.height() + 300);
        velik.show();
        QVERIFY(QTest::qWaitForWindowExposed(&velik));
        QVERIFY(velik.width() <= ekran.width() && velik.height() <= ekran.height());
    }

    void maximisedFillsTheScreen()
    {
        QDialog d;
        new QVBoxLayout(&d);
        d.setWindowState(d.windowState() | Qt::WindowMaximized);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The screen, less what a frame takes.
        const QRect ekran = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(ekran.contains(d.geometry()));
        QVERIFY2(d.width() >= ekran.width() - 16 && d.height() >= ekran.height() - 40,
                 qPrintable(QStringLiteral("%1x%2").arg(d.width()).arg(d.height())));
    }

    void maximisedThenSizedFillsTheScreen()
    {
        // The report preview is told to open maximised and then given the
        // size it has when the clerk restores it: the window is shown at
        // that size, and only then does the screen report it maximised,
        // without a window manager to give it the screen (as X does).
        QMainWindow w;
        w.setCentralWidget(new QLabel(QStringLiteral("Rekapitulacija")));
        w.resize(300, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), QSize(300, 200));
        w.overrideWindowState(w.windowState() | Qt::WindowMaximized);   // what the screen reports
        const QRect ekran = QGuiApplication::primaryScreen()->availableGeometry();
        QTRY_VERIFY2(w.width() >= ekran.width() - 16 && w.height() >= ekran.height() - 40,
                     qPrintable(QStringLiteral("%1x%2").arg(w.width()).arg(w.height())));
        QVERIFY(w.isMaximized());
    }

    void sizeGivenIsKept()
    {
        const QSize dato(431, 287);
        {
            QDialog d;
            d.setObjectName(QStringLiteral("probaVelicine"));
            new QVBoxLayout(&d);
            d.resize(300, 200);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            d.resize(dato);   // the clerk drags its corner
            d.hide();
        }
        QDialog isti;
        isti.setObjectName(QStringLiteral("probaVelicine"));
        new QVBoxLayout(&isti);
        isti.resize(300, 200);
        isti.show();
        QVERIFY(QTest::qWaitForWindowExposed(&isti));
        QCOMPARE(isti.size(), dato);
        // Another window keeps its own size.
        QDialog drugi;
        drugi.setObjectName(QStringLiteral("drugiProzor"));
        new QVBoxLayout(&drugi);
        drugi.resize(300, 200);
        drugi.show();
        QVERIFY(QTest::qWaitForWindowExposed(&drugi));
        QCOMPARE(drugi.size(), QSize(300, 200));
    }
};

QTEST_MAIN(TstProzori)
#include "tst_prozori.moc"
