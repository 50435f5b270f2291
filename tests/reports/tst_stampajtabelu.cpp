// Printing a grid as a table through a report window of its own.
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "platform/datagrid/DataGrid.h"
#include "reports/FrmIzvestaji.h"
#include "reports/ReportsState.h"
#include "reports/StampajTabelu.h"

#include <QApplication>
#include <QPointer>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using namespace kovra::reports;

namespace {
// Hidden top-level widgets are listed too, so a window that was closed but not yet deleted still
// counts here. Call settle() first when the question is whether it is gone.
QList<FrmIzvestaji *> windows()
{
    QList<FrmIzvestaji *> l;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<FrmIzvestaji *>(w))
            l << f;
    return l;
}
// deleteLater() only posts an event, and a test function does not return to an event loop by
// itself. Sending the DeferredDelete events by hand carries out the pending deletions at once; the
// null receiver means for all objects.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
} // namespace

class TestStampajTabelu : public QObject {
    Q_OBJECT
    QStandardItemModel m_model{4, 3};
    // Declared after m_model, so it is destroyed first and does not outlive the model it shows.
    datagrid::DataGrid m_grid;

private Q_SLOTS:
    void initTestCase()
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                m_model.setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
        m_grid.setModel(&m_model);
    }
    void init()
    {
        core::resetState();
        core::resetujOpcije();
        resetState();
        core::poslodavac().FirmaNaziv = QStringLiteral("Kovra Test d.o.o.");
        core::DialogScript::start();
    }
    // Runs after a failed check as well, so windows left by an early return are closed and deleted
    // before the next test counts them.
    void cleanup()
    {
        core::DialogScript::stop();
        for (FrmIzvestaji *w : windows())
            w->close();
        settle();
        // The runner set in printedAndReleased() holds a reference to a local counter, so it must
        // not stay installed once that test has ended.
        FrmIzvestaji::setPrintDialogRunner({});
    }

    void previewStaysUntilClosed_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::newRow("portrait") << false;
        QTest::newRow("landscape") << true;
    }
    void previewStaysUntilClosed()
    {
        QFETCH(bool, landscape);
        state().imaStampaca = [] { return false; };   // a preview needs no printer
        StampajTabelu(&m_grid, QStringLiteral("Kartica radnika"), true, landscape, QStringLiteral("opis"));
        // A window that had scheduled its own deletion would vanish here, so the count of 1 below
        // shows that the preview really stays.
        settle();
        QCOMPARE(windows().size(), 1);
        QPointer<FrmIzvestaji> w = windows().first();
        QVERIFY(w->isVisible());
        QCOMPARE(w->dokument().landscape, landscape);
        QVERIFY(w->dokument().pageText(0).contains(QStringLiteral("Kartica radnika")));
        // r3c2 is the last cell of the 4 by 3 model, so the whole grid was walked.
        QVERIFY(w->dokument().pageText(0).contains(QStringLiteral("r3c2")));
        w->close();
        settle();
        // The QPointer turns null on deletion, which a merely hidden window would not cause.
        QVERIFY(!w);
        QCOMPARE(core::DialogScript::records().size(), 0);
    }

    void printedAndReleased()
    {
        state().imaStampaca = [] { return true; };
        int dialogs = 0;
        FrmIzvestaji::setPrintDialogRunner([&](QPrinter &) {
            ++dialogs;
            return false;
        });
        StampajTabelu(&m_grid, QStringLiteral("Tabela"), false, false);
        settle();
        QCOMPARE(dialogs, 1);
        QVERIFY(windows().isEmpty());
    }

    // Without a printer the table's print is offered as a PDF file at once;
    // declined, nothing is written and no window stays.
    void noPrinter()
    {
        state().imaStampaca = [] { return false; };
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("tabela.pdf"));
        // Both replies are queued before the call, in the order in which they are used: first Yes
        // to the PDF offer, then the file name.
        core::DialogScript::answer(core::Odgovor::Yes);
        core::DialogScript::text(pdf);
        StampajTabelu(&m_grid, QStringLiteral("Tabela"), false, false);
        settle();
        QVERIFY(windows().isEmpty());
        QCOMPARE(core::DialogScript::records().first().prompt, porukaStampeUPdf());
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5) == "%PDF-");
        f.close();
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::No);
        // Without this the file from the accepted run would make the check for "nothing written"
        // fail.
        QFile::remove(pdf);
        StampajTabelu(&m_grid, QStringLiteral("Tabela"), false, false);
        settle();
        QVERIFY(windows().isEmpty());
        QVERIFY(!QFileInfo::exists(pdf));
        for (const auto &r : core::DialogScript::records())
            QVERIFY(r.prompt != porukaNemaStampaca());
        // No grid at all: nothing raised to the caller.
        StampajTabelu(nullptr, QStringLiteral("Tabela"), true, false);
    }
};

QTEST_MAIN(TestStampajTabelu)
#include "tst_stampajtabelu.moc"
