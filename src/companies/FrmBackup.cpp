/*
 * Turns the choices in the archive window into a backup or a restore and records the outcome. For
 * a backup, zahtev() gathers the controls into a ZahtevBackupa, SnimiPodatke carries it out, and
 * the returned IshodBackupa goes first to the log and then to the operator. A restore asks for the
 * archive and the folder, passes VratiIzArhive a callback that asks before a database is replaced,
 * and reports in the same way. If a copy of the open database came back, the exchange is queued on
 * the application, because the window has to be closed first.
 */
#include "FrmBackup.h"


#include "core/Compaction.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/Drives.h"
#include "core/Startup.h"

#include "platform/paths/Paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kovra::companies {

using namespace kovra::core;

namespace {

// A folder dialog with the program's captions; a test script answers it as
// it answers a file dialog.
QString izaberiFolder(const QString &naslov, const QString &folder)
{
    // With a script active no QFileDialog is built, so nothing blocks in exec() waiting for an
    // operator.
    if (DialogScript::active())
        return openFileName(naslov, folder);
    QFileDialog d(roditeljDijaloga(), naslov, folder);
    pripremiFajlDijalog(d, false);
    d.setFileMode(QFileDialog::Directory);
    // ShowDirsOnly has an effect only in Directory mode, so it goes together with the file mode
    // set above.
    d.setOption(QFileDialog::ShowDirsOnly, true);
    d.setLabelText(QFileDialog::Accept, QStringLiteral("Izaberi"));
    // Cancel and an empty selection both give an empty string, which the callers take as "do
    // nothing".
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return d.selectedFiles().constFirst();
}

} // namespace

// The signals are connected before the initial values are set, so the first setChecked already
// runs opcijaPromenjena. The opened database is only the starting value of the path box; the
// operator can type another.
FrmBackup::FrmBackup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBackup"));
    setWindowTitle(QStringLiteral("Arhiviranje podataka"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *lay = new QVBoxLayout(this);

    auto *grupa = new QGroupBox(QStringLiteral("Gde se podaci snimaju"), this);
    auto *g = new QGridLayout(grupa);
    // The array counts from 0 while opcija() counts from 1 like the captions, so opcija(3) is
    // m_opcije[2]. The three buttons share one parent, which makes them exclusive: checking one
    // unchecks the others.
    m_opcije[0] = new QRadioButton(QStringLiteral("&1. U drugi folder"), grupa);
    m_opcije[0]->setToolTip(QStringLiteral("Podaci se snimaju u folder koji izaberete"));
    m_folder = new QLineEdit(grupa);
    m_folder->setToolTip(QStringLiteral("Folder u koji se podaci snimaju"));
    m_trazi = new QPushButton(QStringLiteral("..."), grupa);
    m_trazi->setToolTip(QStringLiteral("Izaberite folder"));
    m_trazi->setAutoDefault(false);
    m_trazi->setMaximumWidth(m_trazi->fontMetrics().horizontalAdvance(QStringLiteral("....")) * 3);
    m_opcije[1] = new QRadioButton(QStringLiteral("&2. Na lokalni hard disk radne stanice"), grupa);
    m_opcije[1]->setToolTip(QStringLiteral("Podaci se snimaju na lokalni disk, u folder %1")
                                .arg(QDir::toNativeSeparators(folderArhive())));
    m_opcije[2] = new QRadioButton(QStringLiteral("&3. Na ZIP ili FLASH disk"), grupa);
    m_opcije[2]->setToolTip(QStringLiteral("Podaci se snimaju na disk koji izaberete iz liste diskova"));
    m_diskovi = new QComboBox(grupa);
    m_diskovi->setToolTip(QStringLiteral("Selektujte disk na koji ce se podaci snimiti"));
    m_diskovi->setMinimumContentsLength(24);
    g->addWidget(m_opcije[0], 0, 0);
    g->addWidget(m_folder, 0, 1);
    g->addWidget(m_trazi, 0, 2);
    g->addWidget(m_opcije[1], 1, 0, 1, 3);
    g->addWidget(m_opcije[2], 2, 0);
    g->addWidget(m_diskovi, 2, 1, 1, 2);
    g->setColumnStretch(1, 1);
    lay->addWidget(grupa);

    m_pakuj = new QCheckBox(QStringLiteral("Pakuj sa DIDAre"), this);
    m_pakuj->setToolTip(QStringLiteral(
        "Ako je potvrdjeno podaci ce biti snimljeni na izabranu destinaciju u obliku ZIP arhive"));
    m_pakuj->setChecked(true);
    lay->addWidget(m_pakuj);
    auto *red = new QHBoxLayout;
    auto *lbl = new QLabel(QStringLiteral("Baza podataka:"), this);
    m_baza = new QLineEdit(this);
    m_baza->setToolTip(QStringLiteral("Putanja i puno ime baze podataka koja se snima"));
    m_baza->setMinimumWidth(fontMetrics().averageCharWidth() * 50);
    lbl->setBuddy(m_baza);
    red->addWidget(lbl);
    red->addWidget(m_baza, 1);
    lay->addLayout(red);
    m_sve = new QCheckBox(QStringLiteral("Sve baze podataka (za sve korisnike)"), this);
    m_sve->setToolTip(QStringLiteral(
        "Ako se selektuje onda se pakuju sve baze podataka iz foldera sa podacima tj. snimaju se podaci za sva "
        "otvorena knjigovodstva"));
    lay->addWidget(m_sve);
    auto *upozorenje = new QLabel(QStringLiteral(
        "Snimanje možete raditi i dok drugi rade: snimaju se podaci upisani do početka snimanja. Baza se "
        "vraća iz arhive tek kada je niko drugi nema otvorenu."), this);
    upozorenje->setWordWrap(true);
    upozorenje->setAlignment(Qt::AlignCenter);
    upozorenje->setStyleSheet(QStringLiteral("color: rgb(192,0,0); font-weight: bold;"));
    lay->addWidget(upozorenje);

    auto *dugmad = new QHBoxLayout;
    m_vrati = new QPushButton(QStringLiteral("&Vrati iz arhive"), this);
    m_vrati->setToolTip(QStringLiteral("Vraćanje baze podataka iz ranije snimljene arhive"));
    m_snimi = new QPushButton(QStringLiteral("&Snimi"), this);
    m_odustani = new QPushButton(QStringLiteral("Odustani"), this);
    // Push buttons in a QDialog are auto-default, so Enter in a text box would press one of them.
    // Switched off here and on the browse button, Enter starts neither a backup nor a restore.
    for (QPushButton *b : {m_vrati, m_snimi, m_odustani})
        b->setAutoDefault(false);
    dugmad->addWidget(m_vrati);
    dugmad->addStretch();
    dugmad->addWidget(m_snimi);
    dugmad->addWidget(m_odustani);
    lay->addLayout(dugmad);

    // The button going off emits toggled as well as the one going on, so the slot runs twice for a
    // switch. It only reads the current checks, so the last run leaves the right state.
    for (QRadioButton *o : m_opcije)
        connect(o, &QRadioButton::toggled, this, &FrmBackup::opcijaPromenjena);
    connect(m_trazi, &QPushButton::clicked, this, [this] {
        const QString f = izaberiFolder(QStringLiteral("Folder za arhivu"), m_folder->text());
        if (!f.isEmpty()) {
            m_folder->setText(QDir::toNativeSeparators(f));
            m_opcije[0]->setChecked(true);
        }
    });
    connect(m_snimi, &QPushButton::clicked, this, &FrmBackup::snimi);
    connect(m_vrati, &QPushButton::clicked, this, &FrmBackup::vrati);
    connect(m_odustani, &QPushButton::clicked, this, &QDialog::reject);

    // The local disk is the fallback and must be chosen before puniDiskove(), which moves the
    // choice to the third option when it finds the removable drive. In the opposite order the
    // fallback would always win.
    m_opcije[1]->setChecked(true);
    puniDiskove();
    m_baza->setText(QDir::toNativeSeparators(kovra::paths::mapPath(state().TekucaBaza)));
    opcijaPromenjena();
}

// Each entry shows the letter with its mount point and carries only the letter and colon, such as
// "E:", as its data. That data is what zahtev() later passes on as the folder.
void FrmBackup::puniDiskove()
{
    m_diskovi->clear();
    // A and B are left out even when reported as removable, being the letters traditionally kept
    // for floppy drives.
    for (const kovra::paths::Drive &d : kovra::paths::drives())
        if (d.kind == kovra::paths::DriveKind::Removable && d.letter != QLatin1Char('A') && d.letter != QLatin1Char('B'))
            m_diskovi->addItem(QString(d.letter) + QStringLiteral(":  ") + d.mountPoint, QString(d.letter) + QLatin1Char(':'));
    // A removable drive, when there is one, is where the backup goes.
    const QString prenosni = PrenosniDisk().left(2).toUpper();
    // The path is cut and upper-cased to the form of the item data: "e:\arhiva" becomes "E:". An
    // empty path matches no item, findData gives -1, and the chosen option stays as it was.
    const int i = m_diskovi->findData(prenosni);
    if (i >= 0) {
        m_diskovi->setCurrentIndex(i);
        m_opcije[2]->setChecked(true);
    }
}

// Only the inputs of the chosen destination are enabled. Text left in a disabled box does no harm,
// since zahtev() reads the field of the checked option alone.
void FrmBackup::opcijaPromenjena()
{
    m_diskovi->setEnabled(m_opcije[2]->isChecked());
    m_folder->setEnabled(m_opcije[0]->isChecked());
    m_trazi->setEnabled(m_opcije[0]->isChecked());
}

// With the second option checked neither branch runs, so destination and folder keep the defaults
// of ZahtevBackupa. When no drive is listed, currentData() is invalid and the folder comes out
// empty.
ZahtevBackupa FrmBackup::zahtev() const
{
    ZahtevBackupa z;
    z.baza = m_baza->text().trimmed();
    z.sveBaze = m_sve->isChecked();
    z.pakuj = m_pakuj->isChecked();
    if (m_opcije[0]->isChecked()) {
        z.odrediste = OdredisteBackupa::DrugiFolder;
        z.folder = m_folder->text().trimmed();
    } else if (m_opcije[2]->isChecked()) {
        z.odrediste = OdredisteBackupa::PrenosniDisk;
        z.folder = m_diskovi->currentData().toString();
    }
    return z;
}

void FrmBackup::snimi()
{
    // The controls are read once, so the backup and its log entries speak of the same request.
    const ZahtevBackupa z = zahtev();
    IshodBackupa ishod;
    {
        // Override cursors form a stack, so each set needs one restore. It is taken off before the
        // message box, which would otherwise show the wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ishod = SnimiPodatke(z);
        QApplication::restoreOverrideCursor();
    }
    // Every backup leaves its entry: the files it wrote, the databases it
    // left out, or why it failed.
    QString opis = QDir::toNativeSeparators(kovra::paths::mapPath(z.baza)) + QStringLiteral(" -> ")
                   + (ishod.ok ? ishod.fajlovi.join(QStringLiteral(", "))
                               : QString(ishod.poruka).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // Left-out databases are added whether the backup succeeded or not, since a successful one may
    // still have skipped some.
    if (!ishod.preskoceni.isEmpty())
        opis += QStringLiteral("; nisu snimljene (bez prava): ") + ishod.preskoceni.join(QStringLiteral(", "));
    core::zapisiUDnevnik(QStringLiteral("Snimanje podataka"), opis);
    // Besides the summary, each written file gets a short entry with its bare name.
    for (const QString &f : ishod.fajlovi)
        core::zapisiUDnevnik(QStringLiteral("Snimanje podataka"), QFileInfo(f).fileName() + QStringLiteral(" snimljen"));
    if (!ishod.ok)
        core::zapisiUDnevnik(QStringLiteral("Snimanje podataka"), QStringLiteral("neuspelo: ") + QFileInfo(z.baza).fileName());
    if (!ishod.ok) {
        // The window stays, so that another destination can be chosen.
        msgBox(ishod.poruka, Stil::OKOnly | Stil::Exclamation, windowTitle());
        return;
    }
    msgBox(ishod.poruka, Stil::OKOnly | Stil::Information, windowTitle());
    accept();
}

// Both questions come before any work, so cancelling either one ends the restore with nothing
// changed and nothing logged.
void FrmBackup::vrati()
{
    const QString arhiva = openFileName(QStringLiteral("Arhiva koja se vraća"), folderArhive(),
                                        QStringLiteral("Arhiva (*.zip *.mdb);;Svi fajlovi (*.*)"));
    if (arhiva.isEmpty())
        return;
    // Without a data folder set, the choice starts from paths::root().
    QString pocetni = putanjaPodataka().isEmpty() ? kovra::paths::root() : kovra::paths::mapPath(putanjaPodataka());
    const QString folder = izaberiFolder(QStringLiteral("Folder u koji se vraćaju baze podataka"), pocetni);
    if (folder.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The path of the open database is passed only when VrstaBaze is 1, the same condition that
    // ponudiZamenuOtvorene() checks; otherwise the argument is empty.
    const IshodBackupa ishod = VratiIzArhive(arhiva, folder, state().VrstaBaze == 1 ? state().TekucaBaza : QString(),
                                             [](const QString &fajl) {
                                                 // The question comes up in the middle of the
                                                 // restore, so the wait cursor is lifted for it and
                                                 // set again afterwards. This keeps the stack even
                                                 // for the final restore after the call.
                                                 QApplication::restoreOverrideCursor();
                                                 const int o = msgBox(
                                                     QStringLiteral("Baza podataka %1 već postoji. Da li želite da je "
                                                                    "zamenite bazom iz arhive?").arg(fajl),
                                                     Stil::YesNo | Stil::Question | Stil::DefaultButton2,
                                                     QStringLiteral("Vraćanje iz arhive"));
                                                 QApplication::setOverrideCursor(Qt::WaitCursor);
                                                 // Any answer but Yes keeps the existing database,
                                                 // and the second button is the default, so a hasty
                                                 // Enter does not replace it.
                                                 return o == Odgovor::Yes;
                                             });
    QApplication::restoreOverrideCursor();
    // Every restore leaves its entry: what was replaced (and kept as which
    // copy), and what was refused and why (an open database, one held at
    // another workstation, one without rights, a damaged or foreign file, ...).
    QString opis = QDir::toNativeSeparators(kovra::paths::mapPath(arhiva)) + QStringLiteral(" -> ")
                   + ishod.fajlovi.join(QStringLiteral(", "));
    if (!ishod.kopije.isEmpty())
        opis += QStringLiteral("; zamenjene sačuvane kao: ") + ishod.kopije.join(QStringLiteral(", "));
    // The reasons for refused databases take precedence; the general message is logged only when
    // the restore failed without naming any.
    if (!ishod.preskoceni.isEmpty())
        opis += QStringLiteral("; nisu vraćene: ") + ishod.preskoceni.join(QStringLiteral(", "));
    else if (!ishod.ok)
        opis += QStringLiteral("; ") + QString(ishod.poruka).replace(QLatin1Char('\n'), QLatin1Char(' '));
    core::zapisiUDnevnik(QStringLiteral("Vraćanje iz arhive"), opis);
    // The trail keeps short texts: each database gets an entry of its own.
    for (const QString &f : ishod.fajlovi)
        core::zapisiUDnevnik(QStringLiteral("Vraćanje iz arhive"), QFileInfo(f).fileName() + QStringLiteral(" vraćena"));
    for (const QString &p : ishod.preskoceni)
        core::zapisiUDnevnik(QStringLiteral("Vraćanje iz arhive"), p);
    msgBox(ishod.poruka, Stil::OKOnly | (ishod.ok ? Stil::Information : Stil::Exclamation),
           QStringLiteral("Vraćanje iz arhive"));
    // Called even when the outcome is not ok, because some databases may have come back all the
    // same. It returns by itself when none of them belongs to the open one.
    ponudiZamenuOtvorene(ishod);
}

void FrmBackup::ponudiZamenuOtvorene(const IshodBackupa &ishod)
{
    // The backup of the company one works on comes back beside its
    // database as "<name>_Kopija.mdb": offered to take the open database's
    // place, with the program off it for that moment.
    if (state().VrstaBaze != 1 || state().TekucaBaza.trimmed().isEmpty())
        return;
    // Whatever folder it came back into (another year's, the data folder):
    // the open database's backup is offered for it, the one beside it first.
    const QString otvorena = kovra::paths::mapPath(state().TekucaBaza.trimmed());
    const QFileInfo fo(otvorena);
    // completeBaseName() drops just the last suffix: "Firma.2014.mdb" is looked for as
    // "Firma.2014_Kopija.mdb".
    const QString njena = fo.completeBaseName() + QStringLiteral("_Kopija.mdb");
    QString vracena;
    for (const QString &f : ishod.fajlovi) {
        const QFileInfo fi(f);
        if (fi.fileName().compare(njena, Qt::CaseInsensitive) != 0)
            continue;
        // The first match is kept until one in the open database's own folder replaces it. With
        // "D:\X\F_Kopija.mdb" followed by "C:\P\F_Kopija.mdb" and "C:\P\F.mdb" open, the second is
        // offered.
        if (vracena.isEmpty() || fi.absolutePath() == fo.absolutePath())
            vracena = fi.absoluteFilePath();
    }
    if (vracena.isEmpty())
        return;
    // Both paths go into one arg() call, which fills the places in a single pass, so a "%2" inside
    // a path is not taken for a place.
    const int o = msgBox(QStringLiteral("Podaci iz arhive za bazu %1, sa kojom radite, vraćeni su u %2.\nDa zatvorim "
                                        "bazu %1, zamenim je vraćenim podacima i ponovo je otvorim?")
                             .arg(QDir::toNativeSeparators(otvorena), QDir::toNativeSeparators(vracena)),
                         Stil::YesNo | Stil::Question, QStringLiteral("Vraćanje iz arhive"));
    if (o != Odgovor::Yes) {
        msgBox(QStringLiteral("Baza %1 sa kojom radite nije promenjena. Vraćeni podaci su u %2; otvorite ih preko "
                              "\"Otvori bazu podataka\" (F12) ili ponovite vraćanje kada želite.")
                   .arg(QDir::toNativeSeparators(otvorena), QDir::toNativeSeparators(vracena)),
               Stil::Information, QStringLiteral("Vraćanje iz arhive"));
        return;
    }
    // The window is closed and the exchange queued, so it does not run in the middle of vrati().
    // The receiver is qApp and the paths are captured by value because this dialog lives on the
    // stack of Prikaz() and may be gone by then.
    accept();
    QMetaObject::invokeMethod(
        qApp,
        [vracena, otvorena] {
            // The inner function refers to the captures of the outer one, so it must be run before
            // RadSaZatvorenomBazom returns and not be stored.
            RadSaZatvorenomBazom([&] {
                const QString poruka = zameniOtvorenuBazu(vracena, otvorena);
                core::zapisiUDnevnik(QStringLiteral("Vraćanje iz arhive"), QString(poruka).replace(QLatin1Char('\n'), QLatin1Char(' ')));
                return poruka;
            });
        },
        Qt::QueuedConnection);
}

// The hook is shared by all windows and stays set until a test clears it.
std::function<void(FrmBackup &)> &FrmBackup::testSkripta()
{
    static std::function<void(FrmBackup &)> s;
    return s;
}

// Without an owner the window takes roditeljDijaloga() as its parent. A script gets the built
// window, which is never shown here, and the window is destroyed on return either way.
void FrmBackup::Prikaz(QWidget *owner)
{
    FrmBackup w(owner ? owner : roditeljDijaloga());
    if (testSkripta()) {
        testSkripta()(w);
        return;
    }
    w.exec();
}

} // namespace kovra::companies
