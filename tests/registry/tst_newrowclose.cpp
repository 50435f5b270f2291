// A row the clerk typed into a code table's new-row line that the table
// refused (its code left empty) is never dropped without a word when the
// window closes: not by "Izlaz", Esc or the window's own close, nor by the
// program's end over a window left open. The clerk is asked, naming the
// table; "Ne" keeps the window (and the program) open with what was typed,
// "Da" closes without the row, which never reaches the table. The program
// starts as a new user starts it; the keys go into the grid as the clerk
// types them.

#include "GridDriver.h"
#include "ModalDriver.h"
#include "ProgramStart.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "mainwin/MainWindow.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/SplitView.h"
#include "platform/db/Connection.h"
#include "registry/FrmSati.h"
#include "registry/FrmSifarnik.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using core::DialogScript;

namespace {

QStringList pitanjaOd(int od)
{
    QStringList out;
    for (int i = od; i < DialogScript::records().size(); ++i)
        out << DialogScript::records().at(i).prompt;
    return out;
}

// The keys go to whatever has the keyboard: the grid, then the cell's
// editor the first key opened.
void tipkaj(const QString &tekst)
{
    for (const QChar ch : tekst)
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1() ? ch.toLatin1() : 'x');
}

// The new-row line's name typed and Enter pressed, as the clerk does: what
// the grid then said (the table's refusal), and the name the line shows.
QString upisiNaziv(const datagrid::DataGrid *g, const QString &naziv)
{
    const int od = DialogScript::records().size();
    tipkaj(naziv);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    if (!QTest::qWaitFor([od] { return DialogScript::records().size() > od; }))
        return QStringLiteral("(nothing said)");
    return pitanjaOd(od).join(QLatin1Char('|')) + QLatin1Char('|')
        + g->cellText(g->rowCount() - 1, test::kolonaPolja(g, QStringLiteral("Naziv")));
}

} // namespace

class TstNewRowClose : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codeTablesAskBeforeDroppingARefusedRow_data() { test::addEngineRows(); }
    void codeTablesAskBeforeDroppingARefusedRow();
};

void TstNewRowClose::codeTablesAskBeforeDroppingARefusedRow()
{
    QFETCH(test::Engine, engine);
    test::PokretanjePrograma program;
    if (!program.pokreniUPodgorici(engine))
        return;
    mainwin::FrmMain &w = *program.glavna();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The boxes answered from here, none left waiting on the screen.
    DialogScript::start();
    db::Connection &c = *core::plateConn();
    const int banaka = c.scalar("SELECT COUNT(*) FROM Banke").toInt();
    const int vrsta = c.scalar("SELECT COUNT(*) FROM VrsteSati").toInt();

    // The banks (a modal window): "+ Novi", the name typed, the code left empty.
    {
        const QString pitanje =
            QStringLiteral("Stavka iz novog reda tabele \"Sifarnik banaka\" još nije upisana. Zatvoriti prozor bez nje?");
        test::ModalDriver v;
        bool zatvoren = false;
        v.kad(QStringLiteral("FrmSifarnik"), [&](QWidget *p) {
            auto *f = qobject_cast<registry::FrmSifarnik *>(p);
            QVERIFY(QTest::qWaitForWindowActive(f));
            auto *g = f->grid();
            QPushButton *novi = nullptr;
            for (auto *b : f->findChildren<QPushButton *>())
                if (b->text() == QLatin1String("+ Novi"))
                    novi = b;
            QVERIFY(novi);
            novi->click();
            QTRY_VERIFY(g->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);   // from the code to the name
            QCOMPARE(g->currentColumn(), test::kolonaPolja(g, QStringLiteral("Naziv")));
            const QString odbijen = upisiNaziv(g, QStringLiteral("Prva banka"));
            QVERIFY2(odbijen.contains(QStringLiteral("Kolona \"Banka\" mora biti popunjena"))
                         && odbijen.endsWith(QStringLiteral("|Prva banka")),
                     qPrintable(odbijen));
            const int red = g->rowCount() - 1;
            int od = 0;

            // "Izlaz", then Esc: asked each time, "Ne" keeps the window and the row.
            for (int k = 0; k < 2; ++k) {
                od = DialogScript::records().size();
                DialogScript::answer(core::Odgovor::No);
                if (k == 0)
                    f->findChild<QPushButton *>(QStringLiteral("cmdIzlaz"))->click();
                else
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                QCOMPARE(pitanjaOd(od), QStringList{pitanje});
                QVERIFY(f->isVisible());
                QCOMPARE(g->cellText(red, test::kolonaPolja(g, QStringLiteral("Naziv"))), QStringLiteral("Prva banka"));
            }
            // "Da": the window closes without the row.
            od = DialogScript::records().size();
            DialogScript::answer(core::Odgovor::Yes);
            f->findChild<QPushButton *>(QStringLiteral("cmdIzlaz"))->click();
            QCOMPARE(pitanjaOd(od), QStringList{pitanje});
            QTRY_VERIFY(!f->isVisible());
            zatvoren = true;
        });
        w.meni(QStringLiteral("&Banke"))->trigger();
        QVERIFY(zatvoren);
        QCOMPARE(v.preostalo(), 0);
        QVERIFY2(v.neocekivani().isEmpty(), qPrintable(v.neocekivani().join(QLatin1Char('|'))));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Banke").toInt(), banaka);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Banke WHERE Naziv = 'Prva banka'").toInt(), 0);
    }
    if (QTest::currentTestFailed())
        return;

    // The kinds of hours (a window beside the main one): a name typed into
    // the new-row line, the code left empty.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&w));   // back from the banks
    w.meni(QStringLiteral("Šifarnik sati"))->trigger();
    QPointer<registry::FrmSati> f;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *s = qobject_cast<registry::FrmSati *>(t); s && s->isVisible())
            f = s;
    QVERIFY(f);
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(f.data()));
    const QString pitanje =
        QStringLiteral("Stavka iz novog reda tabele \"Vrste sati\" još nije upisana. Zatvoriti prozor bez nje?");
    auto *g = f->grid();
    // The clerk clicks the new-row line's name.
    auto *pogled = g->findChild<datagrid::SplitView *>();
    QVERIFY(pogled);
    const QModelIndex celija = pogled->model()->index(g->rowCount(), test::kolonaPolja(g, QStringLiteral("Naziv")));
    pogled->scrollTo(celija);
    QTest::mouseClick(pogled->viewport(), Qt::LeftButton, {}, pogled->visualRect(celija).center());
    QTRY_VERIFY(g->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(g->currentRow(), g->rowCount());
    QCOMPARE(g->currentColumn(), test::kolonaPolja(g, QStringLiteral("Naziv")));
    const QString odbijen = upisiNaziv(g, QStringLiteral("Rad na terenu"));
    QVERIFY2(odbijen.contains(QStringLiteral("Kolona \"Sifra\" mora biti popunjena"))
                 && odbijen.endsWith(QStringLiteral("|Rad na terenu")),
             qPrintable(odbijen));
    const int red = g->rowCount() - 1;
    int od = 0;

    // The window's own close: asked, "Ne" keeps it.
    od = DialogScript::records().size();
    DialogScript::answer(core::Odgovor::No);
    f->close();
    QCOMPARE(pitanjaOd(od), QStringList{pitanje});
    QVERIFY(f && f->isVisible());

    // The program's end: the same question; "Ne" keeps the window, the row
    // and the program. The program's own end (leaving the application's
    // event loop) is replaced only to see whether it came.
    int kraj = 0;
    const auto krajPrograma = mainwin::FrmMain::krajPrograma();
    mainwin::FrmMain::krajPrograma() = [&] { ++kraj; };
    od = DialogScript::records().size();
    DialogScript::answer(core::Odgovor::No);
    w.meni(QStringLiteral("&Izlaz iz programa"))->trigger();
    QCOMPARE(pitanjaOd(od), QStringList{pitanje});
    QVERIFY(f && f->isVisible());
    QVERIFY(w.isVisible());
    QCOMPARE(kraj, 0);
    QCOMPARE(g->cellText(red, test::kolonaPolja(g, QStringLiteral("Naziv"))), QStringLiteral("Rad na terenu"));
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM VrsteSati").toInt(), vrsta);

    // "Da": the window goes without the row, then the program ends.
    od = DialogScript::records().size();
    DialogScript::answer(core::Odgovor::Yes);
    w.meni(QStringLiteral("&Izlaz iz programa"))->trigger();
    QCOMPARE(pitanjaOd(od), QStringList{pitanje});
    QTRY_VERIFY(!f || !f->isVisible());
    QVERIFY(!w.isVisible());
    QCOMPARE(kraj, 1);
    mainwin::FrmMain::krajPrograma() = krajPrograma;
    DialogScript::stop();
}

QTEST_MAIN(TstNewRowClose)
#include "tst_newrowclose.moc"
