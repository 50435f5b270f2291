/*
 * Keeps the reports' shared state and decides where exports and prints to file go. A database's
 * identity is reduced to a folder name, which is used in both directions: to build the export
 * folder, and to find which known databases could own the folder a saved file lies in. Both
 * directions must go through the same naming function, or saved reports would no longer be matched
 * to their database. The printer check asks a replaceable hook in the shared state before the
 * system.
 */
#include "ReportsState.h"

#include "core/CoreState.h"
#include "core/PravoNaBazu.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"
#include "platform/paths/Paths.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <QDir>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace kovra::reports {

ReportsState &state()
{
    // Built at the first call; later calls return the same object, so a change made through the
    // reference is seen by all callers.
    static ReportsState s;
    return s;
}

// Assigns over the same object, so references already taken stay valid, while the hooks become
// unset again.
void resetState() { state() = ReportsState(); }

bool imaStampaca()
{
    if (state().imaStampaca)
        return state().imaStampaca();
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

QString imeFolderaBaze(const QString &baza)
{
    const QString bez = kovra::core::imeBazeBezLozinke(baza);
    if (bez.isEmpty())
        return {};
    QString ime;
    if (bez.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive)) {
        ime = QFileInfo(bez).completeBaseName();
    } else {
        // A server's database: its server and name ("host,5432;Initial Catalog=plate2024;…").
        static const QRegularExpression katalog(QStringLiteral("Initial Catalog=([^;]*)"),
                                                QRegularExpression::CaseInsensitiveOption);
        // For "host,5432;Initial Catalog=plate2024" this gives "host,5432_plate2024", and the
        // replacement below makes it "host_5432_plate2024". Without a catalog the whole text is
        // used.
        const auto m = katalog.match(bez);
        ime = m.hasMatch() ? bez.section(QLatin1Char(';'), 0, 0) + QLatin1Char('_') + m.captured(1) : bez;
    }
    static const QRegularExpression los(QStringLiteral("[^\\p{L}\\p{N}_.-]"));
    ime.replace(los, QStringLiteral("_"));
    // Leading dots go, so the name can be neither ".." nor a hidden folder.
    while (ime.startsWith(QLatin1Char('.')))
        ime.remove(0, 1);
    return ime.left(80);
}

namespace {

QString korenIzvoza()
{
    return kovra::paths::mapPath(QStringLiteral("c:\\vudiri\\zebizv"));
}

} // namespace

QStringList bazeFolderaIzvestaja(const QString &fajl)
{
    // Both resolved, so that no second spelling or link of a folder passes
    // for another's.
    const QString folder = QFileInfo(QFileInfo(fajl).absolutePath()).canonicalFilePath();
    const QString koren = QFileInfo(korenIzvoza()).canonicalFilePath();
    // The file must lie directly in a child of the export root: root/plate2024/a passes, while
    // root/a and root/plate2024/x/a give an empty list. A path that does not exist resolves to
    // empty and ends here too.
    if (folder.isEmpty() || koren.isEmpty() || QFileInfo(folder).absolutePath() != koren)
        return {};
    const QString ime = QFileInfo(folder).fileName();
    auto sveBaze = [] {
        QStringList baze{kovra::core::state().TekucaBaza};
        // A reference, so that a connection set by the opening call below is seen here.
        auto &sys = kovra::core::state().sysConn;
        const bool bilaOtvorena = sys && sys->isOpen();
        try {
            kovra::core::OtvoriSistemskuKonekciju();
            if (sys && sys->isOpen()) {
                for (const char *upit : {"SELECT Baza FROM Godine", "SELECT Baza FROM Firma", "SELECT BazaPlate FROM Firma"})
                    sys->tolerant([&] {
                        for (auto rs = sys->query(QLatin1String(upit)); !rs->eof(); rs->moveNext())
                            baze << rs->value(0).toString();
                    });
                // Opened only for this reading: let go again.
                if (!bilaOtvorena)
                    sys->close();
            }
        } catch (const kovra::Error &) {
            // No register: only the database open now is known.
        }
        return baze;
    };
    QStringList nadjene;
    // The folder name cannot be turned back into a database, so each known database is named
    // afresh and compared. Every match is kept, since several databases can give one name; repeats
    // of the same text are dropped.
    for (const QString &baza : sveBaze())
        if (!baza.trimmed().isEmpty() && imeFolderaBaze(baza) == ime && !nadjene.contains(baza))
            nadjene << baza;
    return nadjene;
}

QString izvozniFolder()
{
    QString folder = korenIzvoza();
    const QString svoj = imeFolderaBaze(kovra::core::state().TekucaBaza);
    if (!svoj.isEmpty())
        folder = QDir(folder).filePath(svoj);
    QDir().mkpath(folder);
    return folder;
}

QString porukaNemaStampaca()
{
    return QStringLiteral("Ni jedan štampač nije instaliran. Da bi štampali prvo morate instalirati barem jedan štampač");
}

QString porukaStampeUPdf()
{
    return QStringLiteral("Ni jedan štampač nije instaliran. Izveštaj se može odštampati u PDF fajl. Da li da ga "
                          "snimim kao PDF fajl?");
}

QString fajlStampe(const QString &ime)
{
    // Characters that file names cannot hold, path separators included: "Plata 01/2024" becomes
    // "Plata 01_2024" and stays in the folder.
    static const QRegularExpression nedozvoljeno(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    QString osnova = ime.trimmed();
    osnova.replace(nedozvoljeno, QStringLiteral("_"));
    if (osnova.isEmpty() || osnova.startsWith(QLatin1Char('.')))
        osnova = QStringLiteral("Stampa");
    // The name is cut before the extension is added, so a long one still ends in ".pdf".
    return QDir(kovra::core::folderZaSnimanje()).filePath(osnova.left(100) + QStringLiteral(".pdf"));
}

void predloziFajlStampe(QPrintDialog &dlg)
{
    // The dialog fills its box from the current or the home folder; the
    // printer keeps printing to a printer until the clerk picks the file.
    if (auto *box = dlg.findChild<QLineEdit *>(QStringLiteral("filename"));
        box && dlg.printer() && dlg.printer()->outputFileName().isEmpty())
        box->setText(QDir::toNativeSeparators(fajlStampe(dlg.printer()->docName())));
}

} // namespace kovra::reports
