/*
 * Turns windows and reports into files a test can check or a person can look at. A report goes
 * from izvestajUPdf through stampaUPdf, which scripts the print dialog and the file name, and the
 * finished PDF is also copied by sacuvajZaPregled. Pictures and copies are made only when
 * KOVRA_SHOTS names a folder, which is created on demand.
 */
#include "Pregled.h"

#include "core/Dialogs.h"
#include "reports/FrmIzvestaji.h"
#include "reports/FrmPrint.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QWidget>

namespace kovra::test {

namespace {
QString folderZaPregled()
{
    const QString folder = qEnvironmentVariable("KOVRA_SHOTS");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}
} // namespace

QString pdfText(const QString &path)
{
    QProcess p;
    // The final "-" sends the text to standard output; a missing tool, a timeout of 30 seconds or
    // a non-zero exit code gives an empty string.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

void sacuvajZaPregled(const QString &path)
{
    const QString folder = folderZaPregled();
    if (folder.isEmpty() || !QFileInfo::exists(path))
        return;
    const QString dest = QDir(folder).filePath(QFileInfo(path).fileName());
    // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
    QFile::remove(dest);
    QFile::copy(path, dest);
}

void snimak(QWidget &w, const QString &ime)
{
    const QString folder = folderZaPregled();
    if (folder.isEmpty())
        return;
    if (!w.isVisible()) {
        // As the window first shows: at its preferred size, unless it was given one.
        if (w.testAttribute(Qt::WA_Resized))
            w.resize(w.size().expandedTo(w.minimumSizeHint()));
        else
            w.adjustSize();
        w.show();
    }
    QApplication::processEvents();
    w.grab().save(QDir(folder).filePath(ime + QStringLiteral(".png")));
}

QString stampaUPdf(const QString &path, const std::function<void()> &stampaj)
{
    // An older PDF is removed so that a file found at this path afterwards comes from this call.
    QFile::remove(path);
    core::DialogScript::start();
    core::DialogScript::text(path);
    // The driver and the queued path must both be in place before stampaj() runs, because the
    // dialog is answered from inside that call.
    reports::FrmPrint::setDriver([](reports::FrmPrint &d) {
        d.cmdOpt()->click();
        d.dugme(3)->click();
    });
    stampaj();
    reports::FrmPrint::setDriver({});
    core::DialogScript::stop();
    // Objects released with deleteLater() are destroyed here, without waiting for an event loop to
    // do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sacuvajZaPregled(path);
    return path;
}

QString izvestajUPdf(const QString &folder, const QString &izvestaj,
                     const std::function<void(reports::FrmIzvestaji &)> &pripremi, kovra::db::RecordsetPtr rs,
                     const QString &filter, const QString &xml)
{
    return stampaUPdf(QDir(folder).filePath(izvestaj + QStringLiteral(".pdf")), [&] {
        QPointer<reports::FrmIzvestaji> w = new reports::FrmIzvestaji;
        if (pripremi)
            pripremi(*w);
        // rs is moved out of the enclosing call's parameter, which works because stampaUPdf runs
        // this function once.
        w->Prikaz(izvestaj, std::move(rs), filter, xml);
    });
}

} // namespace kovra::test
