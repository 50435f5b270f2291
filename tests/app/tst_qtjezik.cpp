// Qt's own texts as the clerk meets them once the program is put together:
// an entry box's right-click menu, the file dialogs' captions and column
// headers, and the kinds of files they list, in Latin words (no English, no
// Cyrillic).

#include "app/Program.h"

#include "core/Dialogs.h"
#include "core/JezikQt.h"

#include <QAbstractFileIconProvider>
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QHeaderView>
#include <QTreeView>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kovra;

namespace {

// Reduces a menu label to its bare words, so that whole-label comparison works: "Cu&t\tCtrl+X"
// loses the mnemonic mark and everything from the tab on, and comes back as "Cut".
QString bezOznaka(QString t)
{
    t.remove(QLatin1Char('&'));
    return t.section(QLatin1Char('\t'), 0, 0).trimmed();
}

// One Cyrillic letter is enough for true; an empty text gives false, so callers check for
// emptiness themselves.
bool imaCirilice(const QString &t)
{
    for (QChar c : t)
        if (c.script() == QChar::Script_Cyrillic)
            return true;
    return false;
}

} // namespace

class TstQtJezik : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the other slots. The program has to be put together first,
    // since the slots below build their menus and dialogs straight away and read the texts already
    // in them.
    void initTestCase() { app::sastaviProgram(); }

    void editorMenu()
    {
        QLineEdit e;
        e.setText(QStringLiteral("tekst"));
        // The caller owns this menu. Declared after the entry box, it is destroyed first, while
        // the box still exists.
        std::unique_ptr<QMenu> m(e.createStandardContextMenu());
        QStringList natpisi;
        for (QAction *a : m->actions())
            if (!a->isSeparator())
                natpisi << bezOznaka(a->text());
        // Keeps the loop below from passing on an empty or nearly empty menu; the list after it
        // names seven standard entries.
        QVERIFY(natpisi.size() >= 6);
        const QStringList engleski = {QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"),
                                      QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Delete"),
                                      QStringLiteral("Select All")};
        // The match is on the whole label and case-sensitive. A failure prints all the labels, not
        // just the offending one.
        for (const QString &n : natpisi)
            QVERIFY2(!engleski.contains(n), qPrintable(natpisi.join(QLatin1String(" | "))));
    }

    void fileDialogHeaders()
    {
        QTemporaryDir dir;
        QFileDialog d(nullptr, QStringLiteral("Snimi"), dir.path());
        core::pripremiFajlDijalog(d, true);
        // The model is found among the dialog's children, which needs Qt's own widget dialog; a
        // native one would stop the test at the check below.
        auto *model = d.findChild<QFileSystemModel *>();
        QVERIFY(model);
        QStringList naslovi;
        for (int i = 0; i < model->columnCount(); ++i)
            naslovi << model->headerData(i, Qt::Horizontal).toString();
        // Name, size, type and date; fileDialogDates relies on the date being column 3.
        QCOMPARE(naslovi.size(), 4);
        // Qt heads the third column "Kind" on macOS and "Type" elsewhere, so both are refused.
        for (const char *en : {"Name", "Size", "Type", "Kind", "Date Modified"})
            QVERIFY2(!naslovi.contains(QLatin1String(en)), qPrintable(naslovi.join(QLatin1String(" | "))));
        // The dialog's own buttons and views (a tool tip of "Detail View", the list's caption).
        for (QWidget *w : d.findChildren<QWidget *>()) {
            for (const char *en : {"Detail View", "List View", "Back", "Forward", "Parent Directory",
                                   "Create New Folder"})
                QVERIFY2(w->toolTip() != QLatin1String(en), en);
        }
    }

    // An empty `vrsta` means no exact word is required: fileKinds then asks only for a description
    // that is not empty and holds no Cyrillic. A name without a dot stands for a folder.
    void fileKinds_data()
    {
        QTest::addColumn<QString>("ime");
        QTest::addColumn<QString>("vrsta");
        QTest::newRow("zip") << QStringLiteral("plate.zip") << QStringLiteral("Zip arhiva");
        QTest::newRow("pdf") << QStringLiteral("listici.pdf") << QStringLiteral("PDF dokument");
        QTest::newRow("csv") << QStringLiteral("ioppd.csv") << QStringLiteral("CSV dokument");
        QTest::newRow("xlsx") << QStringLiteral("tabela.xlsx") << QString();
        QTest::newRow("xls") << QStringLiteral("obracun.xls") << QString();
        // The program's own word for it, as in its messages.
        QTest::newRow("folder") << QStringLiteral("arhiva") << QStringLiteral("Folder");
    }

    void fileKinds()
    {
        QFETCH(QString, ime);
        QFETCH(QString, vrsta);
        QTemporaryDir dir;
        const QString put = dir.filePath(ime);
        // The entry must really exist on disk, as QFileInfo tells a folder from a file by looking
        // there: "plate.zip" becomes a file, "arhiva" a directory.
        if (ime.contains(QLatin1Char('.'))) {
            QFile f(put);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A single byte is no real archive or PDF, so the expected word has to come from the
            // file's name.
            f.write("x");
        } else {
            QVERIFY(QDir(dir.path()).mkdir(ime));
        }
        QFileDialog d(nullptr, QStringLiteral("Snimi"), dir.path());
        core::pripremiFajlDijalog(d, true);
        QVERIFY(d.iconProvider());
        const QString tip = d.iconProvider()->type(QFileInfo(put));
        QVERIFY2(!tip.isEmpty(), qPrintable(ime));
        QVERIFY2(!imaCirilice(tip), qPrintable(tip));
        if (!vrsta.isEmpty())
            QCOMPARE(tip, vrsta);
    }

    // The dialogs a clerk meets when printing or saving, as the program shows
    // them: none of Qt's Croatian words the clerk says otherwise, its
    // misspelling neither.
    void printAndFileDialogWords()
    {
        // Declared before the two print dialogs, which keep a pointer to it and so must be
        // destroyed before it.
        QPrinter p(QPrinter::HighResolution);
        QPrintDialog pd(&p);
        QPrintPreviewDialog pp(&p);
        QTemporaryDir dir;
        QFileDialog fd(nullptr, QStringLiteral("Snimi"), dir.path());
        core::pripremiFajlDijalog(fd, true);
        // The buttons are chosen for their captions, which the loop below collects; the box is
        // never shown or answered.
        QMessageBox mb(QMessageBox::Question, QStringLiteral("Kovra"), QStringLiteral("Pitanje"),
                       QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
        QStringList tekstovi;
        for (QWidget *w : std::initializer_list<QWidget *>{&pd, &pp, &fd, &mb}) {
            QList<QWidget *> svi = w->findChildren<QWidget *>();
            // findChildren leaves out the widget it is called on, and the window's own title is
            // wanted too.
            svi << w;
            for (QWidget *c : svi) {
                tekstovi << c->windowTitle() << c->toolTip();
                if (auto *l = qobject_cast<QLabel *>(c))
                    tekstovi << l->text();
                if (auto *b = qobject_cast<QAbstractButton *>(c))
                    tekstovi << b->text();
                if (auto *g = qobject_cast<QGroupBox *>(c))
                    tekstovi << g->title();
                if (auto *k = qobject_cast<QComboBox *>(c))
                    for (int i = 0; i < k->count(); ++i)
                        tekstovi << k->itemText(i);
                // Menu entries are actions, not widgets, so findChildren alone would miss their
                // texts.
                for (QAction *a : c->actions())
                    tekstovi << a->text() << a->toolTip();
            }
        }
        // Qt's Croatian is in place, and said our way.
        QVERIFY(tekstovi.join(QLatin1Char(' ')).contains(QStringLiteral("Štamp")));
        // Mostly word stems, to catch inflected forms: "[Dd]atotek" finds both "datoteka" and
        // "Datoteke". "Mapa" counts only as a whole word.
        static const QRegularExpression hrvatski(
            QStringLiteral("Računal|Pisač|pisač|Lakalna|[Dd]atotek|Spremi|[Ii]spis|\\bMapa\\b|Pretpregled"));
        for (const QString &t : std::as_const(tekstovi))
            QVERIFY2(!hrvatski.match(t).hasMatch(), qPrintable(t));
        // These three check the rewording directly, whether or not a dialog above happened to show
        // the phrase. The adjective changes gender with its noun ("Lakalna datoteka" to "Lokalni
        // fajl"), and the "&" mark and the trailing "…" survive.
        QCOMPARE(core::uCrnogorski(QStringLiteral("Lakalna datoteka")), QStringLiteral("Lokalni fajl"));
        QCOMPARE(core::uCrnogorski(QStringLiteral("&Ispiši u datoteku …")), QStringLiteral("&Štampaj u fajl …"));
        QCOMPARE(core::uCrnogorski(QStringLiteral("Postavke pisača")), QStringLiteral("Podešavanje štampača"));
    }

    // A file's date in the file dialog as the program writes dates.
    void fileDialogDates()
    {
        QTemporaryDir dir;
        const QString put = dir.filePath(QStringLiteral("plate.zip"));
        {
            QFile f(put);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            // Closed and reopened so that the byte is already written out when the time is set; a
            // later write would replace it with the current time. ReadWrite keeps the content, and
            // setFileTime needs an open file.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(14, 5)), QFileDevice::FileModificationTime));
        }
        QFileDialog d(nullptr, QStringLiteral("Snimi"), dir.path());
        core::pripremiFajlDijalog(d, true);
        d.show();
        auto *pogled = d.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(pogled);
        // Rows and root index must both come from the view's own model, since an index is valid
        // only in the model that made it.
        QAbstractItemModel *m = pogled->model();
        // The file system model reads the folder in the background, so the row appears only after
        // the event loop has run for a while.
        QTRY_VERIFY(m->rowCount(pogled->rootIndex()) >= 1);
        // Stays empty when no row is named "plate.zip", and the comparison below then fails.
        QString datum;
        for (int r = 0; r < m->rowCount(pogled->rootIndex()); ++r)
            if (m->index(r, 0, pogled->rootIndex()).data().toString() == QLatin1String("plate.zip"))
                datum = m->index(r, 3, pogled->rootIndex()).data().toString();
        QCOMPARE(datum, QStringLiteral("15.12.2026 14:05"));
        // Read whole, not cut to "15.12.2…6 14:05" by Qt's first widths.
        QTRY_VERIFY2(pogled->header()->sectionSize(3) >= pogled->fontMetrics().horizontalAdvance(datum) + 4,
                     qPrintable(QString::number(pogled->header()->sectionSize(3))));
    }
};

QTEST_MAIN(TstQtJezik)
#include "tst_qtjezik.moc"
