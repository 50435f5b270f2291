/*
 * Collects a server, database and login in a modal dialog, turns them into a connection text and
 * tries it by opening a connection. Input starts in popuni, which the constructor's defaults
 * precede, and konektuj does the rest: it checks the fields, fills one of the two patterns, opens
 * m_con and accepts the dialog only when that is open. The results stay in public members, where
 * sUsername and sPasswd also follow the typing. The connection belongs to the dialog, so a caller
 * that uses it must keep the dialog alive; cancelling releases it.
 */
#include "FrmSQLServersLogin.h"

#include "core/Dialogs.h"
#include "platform/db/Connection.h"
#include "platform/types/Error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>

namespace kovra::companies {

using kovra::core::msgBox;
namespace Stil = kovra::core::Stil;

// Holds no login placeholder, so popuniObrazac drops the user value it is given for this pattern.
const QString FrmSQLServersLogin::WindowsPattern = QStringLiteral(
    "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
    "Data Source=%sserver%;Initial Catalog=%sbaza%");
const QString FrmSQLServersLogin::SqlPattern = QStringLiteral(
    "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=%suser%;"
    "Data Source=%sserver%;Initial Catalog=%sbaza%");
const QString FrmSQLServersLogin::PodrazumevaniServer = QStringLiteral("localhost");

namespace {
const QString Naslov = QStringLiteral("Prijava na SQL Server");
constexpr int VremeKonekcije = 60;   // seconds

// Characters that end or quote a value of the connection text, or that no
// name of a server, database or login holds.
bool imaNedozvoljenZnak(const QString &s)
{
    // One such character anywhere is enough; an empty text passes. For example "srv;User ID=x" is
    // caught at its semicolon, before it could add a setting of its own.
    for (const QChar c : s) {
        if (c == QLatin1Char(';') || c == QLatin1Char('=') || c == QLatin1Char('"') || c == QLatin1Char('\'')
            || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}
// Puts the values in place of their placeholders in one pass, so that a
// value that happens to hold a placeholder's text ("%sbaza%") stays as typed.
QString popuniObrazac(const QString &obrazac, const QString &user, const QString &server, const QString &baza)
{
    // The names between the percent signs must match the placeholders of WindowsPattern and
    // SqlPattern; a placeholder the expression doesn't list would stay in the connection text as
    // it is.
    static const QRegularExpression mesto(QStringLiteral("%(suser|sserver|sbaza)%"));
    QString out;
    qsizetype od = 0;
    // Copies the text before each placeholder, then its value, and moves od past it. With server
    // "localhost" and database "Test", "Data Source=%sserver%;Initial Catalog=%sbaza%" becomes
    // "Data Source=localhost;Initial Catalog=Test". Matches are sought in the pattern alone, never
    // in the inserted values.
    for (auto it = mesto.globalMatch(obrazac); it.hasNext();) {
        const auto m = it.next();
        out += obrazac.mid(od, m.capturedStart() - od);
        const QString ime = m.captured(1);
        out += ime == QLatin1String("suser") ? user : ime == QLatin1String("sserver") ? server : baza;
        od = m.capturedEnd();
    }
    // The text after the last placeholder, or the whole pattern when it holds none.
    out += obrazac.mid(od);
    return out;
}
} // namespace

FrmSQLServersLogin::FrmSQLServersLogin(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmSQLServersLogin"));
    setWindowTitle(Naslov);

    auto *lay = new QVBoxLayout(this);
    lay->setSizeConstraint(QLayout::SetFixedSize);   // fixed border

    auto *gornja = new QFormLayout;
    m_server = new QComboBox(this);
    m_server->setObjectName(QStringLiteral("txtServer"));
    m_server->setEditable(true);
    // The field accepts any typed name, but typing one doesn't add it to the drop-down list.
    m_server->setInsertPolicy(QComboBox::NoInsert);
    m_server->setMinimumContentsLength(24);
    m_server->setEditText(PodrazumevaniServer);
    gornja->addRow(QStringLiteral("SQL Server:"), m_server);
    lay->addLayout(gornja);

    m_auth = new QCheckBox(QStringLiteral("Windows Authentication"), this);
    m_auth->setObjectName(QStringLiteral("chkAuthentication"));
    lay->addWidget(m_auth);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    auto *okvir = new QFormLayout(m_frame);
    m_user = new QLineEdit(m_frame);
    m_user->setObjectName(QStringLiteral("txtUsername"));
    m_pass = new QLineEdit(m_frame);
    m_pass->setObjectName(QStringLiteral("txtPasswd"));
    m_pass->setEchoMode(QLineEdit::Password);
    m_lblUser = new QLabel(QStringLiteral("Username:"), m_frame);
    m_lblPass = new QLabel(QStringLiteral("Password:"), m_frame);
    m_lblUser->setBuddy(m_user);
    m_lblPass->setBuddy(m_pass);
    okvir->addRow(m_lblUser, m_user);
    okvir->addRow(m_lblPass, m_pass);
    lay->addWidget(m_frame);

    auto *donja = new QFormLayout;
    m_baza = new QComboBox(this);
    m_baza->setObjectName(QStringLiteral("txtBaza"));
    m_baza->setEditable(true);
    m_baza->setInsertPolicy(QComboBox::NoInsert);
    donja->addRow(QStringLiteral("Baza:"), m_baza);
    lay->addLayout(donja);

    auto *dugmad = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("Konektuj"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    // Enter connects. The other two buttons give up autoDefault, since otherwise a focused one
    // would take Enter over.
    m_ok->setDefault(true);
    m_disconnect = new QPushButton(QStringLiteral("Diskonekt"), this);
    m_disconnect->setObjectName(QStringLiteral("cmdDisconnect"));
    m_disconnect->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setAutoDefault(false);
    dugmad->addStretch();
    dugmad->addWidget(m_ok);
    dugmad->addWidget(m_disconnect);
    dugmad->addWidget(m_cancel);
    lay->addLayout(dugmad);

    connect(m_ok, &QPushButton::clicked, this, &FrmSQLServersLogin::konektuj);
    connect(m_disconnect, &QPushButton::clicked, this, &FrmSQLServersLogin::diskonektuj);
    connect(m_cancel, &QPushButton::clicked, this, &FrmSQLServersLogin::reject);
    connect(m_auth, &QCheckBox::toggled, this, &FrmSQLServersLogin::primeniProveru);
    // The two results follow the fields while the user types; konektuj sets them once more,
    // because Windows login replaces both.
    connect(m_user, &QLineEdit::textChanged, this, [this](const QString &t) { sUsername = t; });
    connect(m_pass, &QLineEdit::textChanged, this, [this](const QString &t) { sPasswd = t; });

    m_auth->setChecked(true);
    // Sets the frame's state directly, so that it doesn't depend on the toggled signal, which is
    // sent only when the check mark changes.
    primeniProveru(true);

    // The first server found becomes the field's text; with none the default stays.
    for (const QString &s : serveriIzPodesavanja()) {
        m_server->addItem(s);
        m_server->setCurrentIndex(0);
    }
}

// Defined here, where Connection is a complete type: the header only declares it, and unique_ptr
// can't delete an incomplete type.
FrmSQLServersLogin::~FrmSQLServersLogin() = default;

QString FrmSQLServersLogin::imePrograma()
{
    // Only the last suffix is dropped, so "app.v2.exe" gives "app.v2". Renaming the executable
    // therefore changes where serveriIzPodesavanja looks for its servers.
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return exe.isEmpty() ? QCoreApplication::applicationName() : exe;
}

QStringList FrmSQLServersLogin::serveriIzPodesavanja()
{
    // Only read here: nothing in the program writes these values.
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(), imePrograma());
    s.beginGroup(QStringLiteral("Serveri"));
    QStringList out;
    // Gaps are skipped, not kept: with only "0" and "2" filled, the list has two entries and the
    // caller can't tell their keys.
    for (int i = 0; i < 4; ++i) {
        const QVariant v = s.value(QString::number(i));
        // A value that is not a plain text counts as missing.
        const QString t = v.typeId() == QMetaType::QString ? v.toString() : QString();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

void FrmSQLServersLogin::primeniProveru(bool windows)
{
    // The frame disables its labels and text boxes with it; their contents stay.
    m_frame->setEnabled(!windows);
}

void FrmSQLServersLogin::popuni(const QString &server, const QString &baza, const QString &korisnik,
                               const QString &lozinka)
{
    // An empty server keeps the text already in the field, so the default or the first configured
    // server survives. The other fields are overwritten even by empty values.
    if (!server.isEmpty())
        m_server->setEditText(server);
    m_user->setText(korisnik);
    m_pass->setText(lozinka);
    m_baza->setEditText(baza);
    // The kind of login follows from the name: an empty one means Windows authentication, any
    // other the server's own. primeniProveru is called as well, since an unchanged check mark
    // sends no signal.
    m_auth->setChecked(korisnik.isEmpty());
    primeniProveru(m_auth->isChecked());
}

void FrmSQLServersLogin::Prikaz(QString &server, QString &baza, QString &korisnik, QString &lozinka)
{
    popuni(server, baza, korisnik, lozinka);
    // How the dialog was closed isn't looked at, so the edited fields are written back after a
    // cancel too. The login comes from its text box, never as the "SSPI" that konektuj puts into
    // sUsername.
    exec();
    server = m_server->currentText();
    baza = m_baza->currentText();
    korisnik = m_user->text();
    lozinka = m_pass->text();
}

bool FrmSQLServersLogin::proveriVrednost(const QString &vrednost, const QString &polje, QWidget *w)
{
    if (!imaNedozvoljenZnak(vrednost))
        return true;
    msgBox(QStringLiteral("Polje \"%1\" ne sme da sadrži znakove ; = \" ' ni kontrolne znakove.").arg(polje),
           Stil::OKOnly | Stil::Exclamation, Naslov);
    // Done after the message is closed, so that the user can correct the refused field at once.
    w->setFocus();
    return false;
}

void FrmSQLServersLogin::konektuj()
{
    // Read once, so that the check, the choice of pattern and the credentials all rest on the same
    // kind of login. The user name is checked only for a server login, as the Windows pattern
    // doesn't use it.
    const bool windows = m_auth->isChecked();
    // Names are put into the connection text as they are; one that would
    // end or quote a value there is refused instead.
    if (!proveriVrednost(m_server->currentText(), QStringLiteral("SQL Server"), m_server)
        || !proveriVrednost(m_baza->currentText(), QStringLiteral("Baza"), m_baza)
        || (!windows && !proveriVrednost(m_user->text(), QStringLiteral("Username"), m_user))) {
        bOk = false;
        return;
    }

    // Each attempt starts with a new connection object; assigning it destroys the one from an
    // earlier attempt, and pointers got from conSQLa() end with it.
    m_con = std::make_unique<kovra::db::Connection>();
    m_con->setConnectionTimeout(VremeKonekcije);

    sImeSQLServera1 = m_server->currentText();
    sImeBaze1 = m_baza->currentText();
    sPasswd = m_pass->text();
    sUsername = m_user->text();

    // Must come after the fields are copied, or they would overwrite it again. The text boxes
    // themselves aren't touched, so unticking Windows authentication brings the typed login back
    // into use.
    if (windows) {
        sUsername = QStringLiteral("SSPI");
        sPasswd.clear();
    }
    strConString = popuniObrazac(windows ? WindowsPattern : SqlPattern, sUsername, sImeSQLServera1, sImeBaze1);

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The error is only noted here and shown after the wait cursor is gone, so the message box
    // appears with the normal cursor.
    QString greska;
    try {
        m_con->open(strConString, {}, sPasswd);
    } catch (const kovra::Error &e) {
        greska = QStringLiteral("Greška: ") + QString::number(e.number()) + QLatin1Char(' ') + e.description();
    }
    QGuiApplication::restoreOverrideCursor();

    // The connection's own state decides, not the absence of an error: an open that returns
    // quietly without opening counts as a failure and gets a message made up for it. The dialog
    // then stays up for another try.
    bOk = m_con->isOpen();
    if (!bOk) {
        if (greska.isEmpty())
            greska = QStringLiteral("Greška: ") + QString::number(kovra::ErrNo::ObjectClosed)
                     + QStringLiteral(" Veza nije otvorena.");
        msgBox(greska, Stil::OKOnly, QStringLiteral("Greška konekcije"));
        return;
    }
    // Hiding ends the modal display; the caller reads the results.
    accept();
}

void FrmSQLServersLogin::diskonektuj()
{
    // May be called at any time and repeatedly; without a connection it does nothing. Afterwards
    // conSQLa() returns nullptr.
    if (!m_con)
        return;
    if (m_con->isOpen())
        m_con->close();
    m_con.reset();
}

void FrmSQLServersLogin::reject()
{
    // Released before the dialog closes, so a cancelled dialog leaves no connection open. Closing
    // by the window's button comes here too, because QDialog handles it through reject.
    diskonektuj();
    QDialog::reject();
}

} // namespace kovra::companies
