/*
 * Writes the document shown in a report window to a PDF file, then on request opens that file or
 * passes it on as mail. Prikaz stores the window and the suggested name, then runs the dialog
 * modally or gives it to the test driver. The Snimi and Email buttons both go through snimi, and a
 * false result from it keeps the dialog open. ImeFajla and NijePoslat outlive the closing, so the
 * caller can read there what happened.
 */
#include "FrmPdf.h"
#include "FrmIzvestaji.h"
#include "ReportsState.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/IzvozUFajl.h"
#include "core/OutsidePrograms.h"
#include "platform/report/Output.h"
#include "platform/report/ReportError.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

namespace kovra::reports {

namespace {
// A function-local static is built on first use, so setDriver works at any moment. An empty
// function tests false and means the modal path.
FrmPdf::Driver &driver()
{
    static FrmPdf::Driver d;
    return d;
}
} // namespace

void FrmPdf::setDriver(Driver d) { driver() = std::move(d); }

FrmPdf::FrmPdf(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export Izveštaja u PDF"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Ime PDF fajla")), 0, 0, 1, 3);
    m_txtFajl = new QLineEdit;
    g->addWidget(m_txtFajl, 1, 0, 1, 3);
    m_optCompress = new QRadioButton(QStringLiteral("Kompresovan Format"));
    m_optCompress->setToolTip(QStringLiteral("Ako je selektovano onda se sve slike i tekst u izveštaju košmpresuju tako da PDF fajl "
                                             "može da bude i do 10 puta manje veličine"));
    m_optCompress->setChecked(true);
    m_optNeKompres = new QRadioButton(QStringLiteral("Bez Kompresije"));
    g->addWidget(m_optCompress, 2, 0);
    g->addWidget(m_optNeKompres, 2, 1);
    m_chkOtvori = new QCheckBox(QStringLiteral("Otvori PDF"));
    m_chkOtvori->setToolTip(QStringLiteral("Otvori PDF fajl posle kreiranja"));
    m_chkOtvori->setChecked(true);
    g->addWidget(m_chkOtvori, 2, 2);
    m_btnCancel = new QPushButton(QStringLiteral("Izlaz"));
    m_btnEmail = new QPushButton(QStringLiteral("Email"));
    m_btnSnimi = new QPushButton(QStringLiteral("Snimi"));
    m_btnSnimi->setDefault(true);
    g->addWidget(m_btnCancel, 3, 0);
    g->addWidget(m_btnEmail, 3, 1);
    g->addWidget(m_btnSnimi, 3, 2);
    // Not resizable, but never smaller than its captions: the twip size is a minimum.
    setMinimumSize(5460 / 15, 2250 / 15);
    // The twip size gives 5460 / 15 = 364 by 2250 / 15 = 150 pixels; in each direction the larger
    // of this and the layout's own hint wins.
    setFixedSize(sizeHint().expandedTo(minimumSize()));
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { hide(); if (isModal()) reject(); });
    // snimi hides the dialog itself; accept is needed only under exec, to end it with an accepted
    // result.
    connect(m_btnSnimi, &QPushButton::clicked, this, [this] {
        if (snimi(false) && isModal())
            accept();
    });
    connect(m_btnEmail, &QPushButton::clicked, this, [this] {
        if (snimi(true) && isModal())
            accept();
    });
}

bool FrmPdf::snimi(bool email)
{
    if (!m_izv)
        return false;
    QString name = m_txtFajl->text();
    // For mail the spaces go before the path is worked out: "Faktura 12" becomes "Faktura12".
    if (email)
        name.remove(QLatin1Char(' '));
    name = kovra::core::putanjaIzvoznogFajla(name);
    const QString path = name + QStringLiteral(".pdf");
    if (!kovra::core::smeDaUpiseIzvoz(path, QStringLiteral("Izvoz u PDF")))
        return false;   // the dialog stays open for another name
    // dokument() returns a const reference, so title and author are set on a local object.
    kovra::report::Document doc = m_izv->dokument();
    doc.title = m_izv->izvestaj().isEmpty() ? doc.title : m_izv->izvestaj();
    doc.author = kovra::core::state().ImeKorisnika;
    try {
        kovra::report::writePdf(doc, path, nivoKompresije() == 2);
    } catch (const kovra::report::ReportError &) {
        return false;   // the dialog stays open: the user corrects the name or leaves
    }
    // Set only after a successful write, so a failed attempt leaves the previous name in place.
    ImeFajla = name;
    QApplication::processEvents();
    if (QFileInfo::exists(path)) {
        if (email) {
            // An installed hook takes precedence over the mail program, and NijePoslat is then
            // left as it was.
            if (state().posaljiMailom)
                state().posaljiMailom(path);
            else
                NijePoslat = !kovra::core::PosaljiPdfMailom(path);
        } else if (m_chkOtvori->isChecked()) {
            if (state().otvoriFajl)
                state().otvoriFajl(path);
            else
                kovra::core::PokreniFajl(path, QString(), 1);
        }
    }
    hide();
    return true;
}

bool FrmPdf::Prikaz(const QString &sImeFajla, FrmIzvestaji *fIzv)
{
    if (!fIzv)
        return false;
    m_izv = fIzv;
    m_txtFajl->setText(sImeFajla);
    // The driver runs without exec, so isModal() stays false and the buttons skip accept and
    // reject.
    if (driver()) {
        driver()(*this);
        return true;
    }
    exec();
    return true;
}

} // namespace kovra::reports
