/*
 * Lets the user pick, make or keep a payroll database and opens the payroll connection on it.
 * IzaberiBazu loops over the OtvoriPl window, turns the choice into TekucaBaza, has
 * napraviKonekciju derive VrstaBaze and PlateConnString from it, and then has otvoriPlateConn open
 * the connection; a failed opening shows the window again. These steps pass their results through
 * the shared CoreState, so they must run in that order. Server entries are handled as text without
 * a password; the password goes to the secret store under a key made from that text.
 */
#include "DatabaseChooser.h"
#include "LozinkaUnosa.h"
#include "PravoNaBazu.h"
#include "Edition.h"

#include "CoreState.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "Options.h"
#include "Settings.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/Errors.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/ReadOnlyAccess.h"
#include "platform/paths/Paths.h"
#include "platform/security/SecretStore.h"
#include "platform/types/Error.h"
#include "platform/types/Value.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHash>
#include <QSpinBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kovra::core {

using kovra::Value;

namespace {

const QString GET = QStringLiteral("GET");
const QString WRITE = QStringLiteral("WRITE");
// Section of the local settings that holds the data folder, the connection prefixes and the name
// of the last database opened.
const QString PlateBaza = QStringLiteral("PlateBaza");

// Trimmed, so that a setting of blanks counts as absent when napraviKonekciju looks for a prefix.
QString lokalno(const QString &k) { return LokalniIni(GET, PlateBaza, k).trimmed(); }
void lokalnoUpisi(const QString &k, const QString &v) { LokalniIni(WRITE, PlateBaza, k, Value(v)); }

// The last four characters decide, in either case: plate.mdb and PLATE.MDB are embedded files,
// while a text with another ending, the empty one included, is treated as a server entry.
bool jeAccess(const QString &ime) { return ime.right(4).compare(QLatin1String(".MDB"), Qt::CaseInsensitive) == 0; }

// The key holds the whole entry text, so another server, database or user gives another key. Pass
// the text in the form tekst() writes, or the kept password is not found.
QString kljucLozinke(const QString &unosBezLozinke) { return QStringLiteral("baza:") + unosBezLozinke; }

// A password just typed for a new server database that is not to be kept:
// used once, for the opening that follows, then forgotten.
QHash<QString, QString> &lozinkeZaJednoOtvaranje()
{
    // Keyed by the text of tekst(), like the secret store, but held in memory only: what is not
    // used is gone when the program ends.
    static QHash<QString, QString> h;
    return h;
}

const QString SekcijaServera = QStringLiteral("PlateBazeSql");
// A server entry's own text, kept with its list item (which shows its name).
constexpr int UlogaUnosa = Qt::UserRole + 1;

// The text a list item stands for: a server entry's own text, a file's name.
QString unosStavke(const QListWidgetItem *item)
{
    if (!item)
        return {};
    // File items carry nothing under this role, so an invalid variant marks them. A server item
    // must not fall back to its caption, which is the readable name and cannot be opened.
    const QVariant unos = item->data(UlogaUnosa);
    return unos.isValid() ? unos.toString() : item->text();
}

// The first part is the server and port joined by a comma, the rest are keyword pairs; parse reads
// exactly this form.
const QString UzorakUnosa = QStringLiteral("localhost,5432;Initial Catalog=plate;User ID=korisnik");

// A Windows-style path that the chooser joins ("folder\file") as a path of this system.
QString spojiPutanju(const QString &folder, const QString &fajl)
{
    // Without a folder the name is used as it stands, which keeps a full path whole. filePath also
    // leaves an absolute file name unchanged.
    if (folder.isEmpty())
        return fajl;
    return QDir(kovra::paths::mapPath(folder)).filePath(fajl);
}

// Stands in when izborServisi().pitajLozinku is unset. An empty optional does not stop the
// opening: konekcijaSaLozinkom then goes on with an empty password.
std::optional<QString> pitajLozinkuPodrazumevano(const QString &unos)
{
    return passwordBox(QStringLiteral("Lozinka za ") + unos + QLatin1Char(':'),
                       QStringLiteral("Prijava na server baze podataka"));
}

} // namespace

// Expects a bare file name and compares it whole, without regard to case: platablanko.MDB is
// refused, PlataBlanko1.mdb is accepted, and a name with a folder before it would match neither.
bool jeRadnaBaza(const QString &imeFajla)
{
    for (const char *n : {"PlataBlanko.mdb", "ZEBSys.mdb"})
        if (imeFajla.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

// The name is later joined to a folder, so whatever could lead out of that folder is refused along
// with characters that file systems reject: "Firma 2" passes, "../x", ".x", "a..b" and "a:b" do
// not.
bool jeCistoImeFajla(const QString &ime)
{
    if (ime.isEmpty() || ime.startsWith(QLatin1Char('.')) || ime.contains(QLatin1String("..")))
        return false;
    for (const QChar c : ime) {
        // Format characters are invisible (a zero-width joiner, for one) and would let two
        // different names look the same in the list.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
        if (QStringLiteral("/\\:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- entries

ServerskiUnos ServerskiUnos::parse(const QString &unos)
{
    // "localhost,5432;Initial Catalog=plate;User ID=korisnik" gives the server "localhost,5432",
    // the database "plate" and the user "korisnik". A pair assigns its field outright, so a server
    // keyword replaces a bare first part.
    ServerskiUnos u;
    // A first part without '=' is the server; the rest are keyword pairs
    // read as every connection text is (quoted values may hold ';').
    QString ostalo = unos;
    const QString prvi = unos.section(QLatin1Char(';'), 0, 0);
    if (!prvi.contains(QLatin1Char('='))) {
        u.server = prvi.trimmed();
        ostalo = unos.section(QLatin1Char(';'), 1);
    }
    QString port;
    // The keywords below are spelled in lower case and compared exactly, which relies on
    // connectionPairs giving its keys in that form.
    for (const auto &[k, vrednost] : kovra::db::connectionPairs(ostalo)) {
        const QString v = vrednost.trimmed();
        if (k == QLatin1String("data source") || k == QLatin1String("server"))
            u.server = v;
        else if (k == QLatin1String("initial catalog"))
            u.baza = v;
        else if (k == QLatin1String("user id"))
            u.korisnik = v;
        else if (k == QLatin1String("integrated security"))
            u.integrisano = v.compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0
                            || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        else if (k == QLatin1String("port"))
            port = v;
        else if (k == QLatin1String("password") || k == QLatin1String("pwd")) {
            // The flag is set even for an empty value: it tells a password given as empty from
            // none given, and skloniLozinku and klikIzmeni decide by it.
            u.lozinka = v;
            u.imaLozinku = true;
        }
        // Any other keyword is dropped: only what we know reaches the connection.
    }
    // The port is added after the loop because the server keyword may follow it.
    // "server=srv;port=5433" gives "srv,5433"; with "srv,5432;port=5433" the 5432 already there
    // stays. Zero, 65536 and text that is no number are ignored.
    bool ok = false;
    const int p = port.toInt(&ok);
    if (ok && p > 0 && p < 65536 && !u.server.contains(QLatin1Char(',')))
        u.server += QLatin1Char(',') + QString::number(p);
    return u;
}

QString ServerskiUnos::tekst() const
{
    using kovra::db::connectionValue;
    // Fields are written in a fixed order and empty ones left out, so entries that parse to the
    // same fields give the same text. The password keys and the comparison of entries rest on
    // this. The password is not written even when parse found one.
    QString t = connectionValue(server);
    if (!baza.isEmpty())
        t += QStringLiteral(";Initial Catalog=") + connectionValue(baza);
    if (integrisano)
        t += QStringLiteral(";Integrated Security=SSPI");
    if (!korisnik.isEmpty())
        t += QStringLiteral(";User ID=") + connectionValue(korisnik);
    return t;
}

// Caption for the list: "localhost,5432" with the database "plate" and the user "obracun" shows as
// "plate – server localhost:5432, korisnik obracun". Without a database name the whole entry text
// is shown, and the system login is named before a user.
QString ServerskiUnos::naziv() const
{
    if (baza.trimmed().isEmpty())
        return tekst();
    QString srv = server.trimmed();
    srv.replace(QLatin1Char(','), QLatin1Char(':'));
    QString out = baza.trimmed();
    if (!srv.isEmpty())
        out += QStringLiteral(" – server ") + srv;
    if (integrisano)
        out += QStringLiteral(", prijava sistema");
    else if (!korisnik.trimmed().isEmpty())
        out += QStringLiteral(", korisnik ") + korisnik.trimmed();
    return out;
}

// Brings an entry into the form of tekst(), so the result can differ from the input even when it
// held no password: unknown keywords go and the order is fixed. A password found is stored only if
// the store is available; otherwise it has to be asked for at the opening. File paths come back
// untouched.
QString skloniLozinku(const QString &unos)
{
    if (jeAccess(unos))
        return unos;
    const ServerskiUnos u = ServerskiUnos::parse(unos);
    const QString bez = u.tekst();
    if (u.imaLozinku) {
        auto &store = kovra::security::secretStore();
        if (store.available())
            store.write(kljucLozinke(bez), u.lozinka);
    }
    return bez;
}

// Returns the connection text without the password, which leaves separately through `lozinka`
// (must not be null). The search goes from the one-time password to the secret store to asking the
// user, and runs only for entries that name a user. An empty password found on the way counts as
// found, so the user is not asked.
QString konekcijaSaLozinkom(const QString &prefiks, const QString &unos,
                            const std::function<std::optional<QString>(const QString &)> &pitaj, QString *lozinka)
{
    lozinka->clear();
    if (jeAccess(unos))
        return prefiks + unos;
    const ServerskiUnos u = ServerskiUnos::parse(unos);
    if (!u.korisnik.isEmpty()) {
        std::optional<QString> nadjena;
        auto &store = kovra::security::secretStore();
        // contains() comes first because take() on a missing key returns an empty string, which
        // would count as a found password and end the search. take() also removes the entry, which
        // limits it to one opening.
        if (lozinkeZaJednoOtvaranje().contains(u.tekst()))
            nadjena = lozinkeZaJednoOtvaranje().take(u.tekst());
        if (!nadjena && store.available())
            nadjena = store.read(kljucLozinke(u.tekst()));
        if (!nadjena && pitaj)
            nadjena = pitaj(u.tekst());
        if (nadjena)
            *lozinka = *nadjena;
    }
    return prefiks + u.tekst();
}

// Runs the search of konekcijaSaLozinkom with an empty prefix and keeps only the password. The
// side effects come with it: a one-time password is used up here, and the user may be asked.
QString lozinkaUnosa(const QString &unos)
{
    auto pitaj = izborServisi().pitajLozinku ? izborServisi().pitajLozinku
                                             : std::function<std::optional<QString>(const QString &)>(pitajLozinkuPodrazumevano);
    QString lozinka;
    konekcijaSaLozinkom(QString(), unos, pitaj, &lozinka);
    return lozinka;
}

// Copies the stored password to a second entry and leaves the first its own. Both texts pass
// through parse and tekst() so that the keys equal those used at the opening. Files, an
// unavailable store and a missing or empty password leave everything as it is.
void prenesiLozinkuUnosa(const QString &izvor, const QString &novi)
{
    auto &store = kovra::security::secretStore();
    if (jeAccess(izvor) || jeAccess(novi) || !store.available())
        return;
    const QString odakle = ServerskiUnos::parse(izvor).tekst(), kuda = ServerskiUnos::parse(novi).tekst();
    if (const auto lozinka = store.read(kljucLozinke(odakle)); lozinka && !lozinka->isEmpty())
        store.write(kljucLozinke(kuda), *lozinka);
}

// One shared set of callbacks. Calling an empty std::function throws std::bad_function_call, which
// is not a kovra::Error and would pass the handlers here, so test each callback before calling it.
IzborServisi &izborServisi()
{
    static IzborServisi s;
    return s;
}

// ---------------------------------------------------------------- connection

QString napraviKonekciju(bool)
{
    // Works from TekucaBaza and the local settings and opens nothing. TekucaBaza must be final
    // before the call, because the kind of database, the prefix and the connection text all follow
    // from it.
    CoreState &st = state();
    const bool access = jeAccess(st.TekucaBaza);
    const QString kljucVrste = access ? QStringLiteral("KonekcijaPlateJET") : QStringLiteral("KonekcijaPlateSQL");
    QString prefiks = lokalno(kljucVrste);
    if (!prefiks.isEmpty()) {
        if (st.TekucaBaza.contains(QLatin1String("User ID=")))
            lokalnoUpisi(QStringLiteral("KonekcijaPlate"), st.TekucaBaza);
        else
            lokalnoUpisi(QStringLiteral("KonekcijaPlate"), prefiks);
    } else {
        // No prefix is set for this kind yet: the default is used and also written back, so the
        // next call finds it in the settings.
        prefiks = access ? PrefiksJet : PrefiksSqlSspi;
        lokalnoUpisi(kljucVrste, prefiks);
        lokalnoUpisi(QStringLiteral("KonekcijaPlate"), prefiks);
    }
    // An entry with a login of its own overrides the configured prefix. The comparison is
    // case-sensitive and fits the spelling that tekst() writes.
    if (st.TekucaBaza.contains(QLatin1String("User ID=")))
        prefiks = PrefiksSqlLogin;
    // Only 1 and 3 are set here: a chosen database is either a file or a server entry, so ODBC (2)
    // does not come out of the chooser.
    st.VrstaBaze = access ? 1 : 3;
    // The entry stands last in the text; otvoriPlateConn counts on that when it cuts the prefix
    // off again.
    st.PlateConnString = prefiks + st.TekucaBaza;
    return st.PlateConnString;
}

void otvoriPlateConn()
{
    CoreState &st = state();
    // The one place the payroll connection is opened: the user's right to
    // the database is checked here, whoever asks (start-up, the chooser,
    // the compaction's reopening).
    proveriPravoNaBazu(st.TekucaBaza);
    // An exception from the check above leaves the old connection as it was. From here on the old
    // one is gone, and if open() throws, the new unopened object stays in plateConn for the caller
    // to release.
    if (st.plateConn) {
        st.plateConn->close();
        st.plateConn.reset();
    }
    st.plateConn = std::make_unique<kovra::db::Connection>();
    // The prefix is whatever stands before the entry in PlateConnString.
    const QString prefiks = st.PlateConnString.left(st.PlateConnString.size() - st.TekucaBaza.size());
    auto pitaj = izborServisi().pitajLozinku ? izborServisi().pitajLozinku
                                             : std::function<std::optional<QString>(const QString &)>(pitajLozinkuPodrazumevano);
    QString lozinka;
    const QString tekst = konekcijaSaLozinkom(prefiks, st.TekucaBaza, pitaj, &lozinka);
    st.plateConn->open(tekst, QString(), lozinka);
    // Read-only access is told to the user but is no failure: the connection stays open and the
    // caller goes on.
    if (kovra::db::isReadOnly(*st.plateConn))
        msgBox(QStringLiteral("Baza podataka je otvorena samo za čitanje: fajl ili folder u kome se nalazi nije "
                              "dozvoljeno menjati. Podaci se mogu pregledati i štampati, ali ne i menjati."),
               Stil::Information);
}

// ---------------------------------------------------------------- chooser window

OtvoriPl::OtvoriPl(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOtvoriPl"));
    setWindowTitle(QStringLiteral("Izbor radne baze podataka"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *lay = new QHBoxLayout(this);
    auto *levo = new QVBoxLayout;
    m_list = new QListWidget(this);
    QFont f = m_list->font();
    f.setBold(true);
    m_list->setFont(f);
    m_list->setMinimumSize(320, 220);
    levo->addWidget(m_list);
    auto *lbl = new QLabel(QStringLiteral("Putanja baze podataka"), this);
    levo->addWidget(lbl);
    m_path = new QLineEdit(this);
    levo->addWidget(m_path);
    lay->addLayout(levo);
    auto *desno = new QVBoxLayout;
    // The position of a caption is the number klikDugmeta leaves in iIzbor: 0 opens, 1 gives up, 2
    // leads to the file dialog. IzaberiBazu tests these numbers, so the order cannot be changed
    // here alone.
    const char *natpisi[] = {"Otvori", "Odustani", "&Explorer"};
    const char *saveti[] = {"Otvori bazu podataka za korisnika izabranog na levoj listi",
                            "Prekini otvaranje baze podataka i vrati se na prethodno otvorenu bazu",
                            "Izbor baze podataka preko dialoga windows explorera"};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new QPushButton(QString::fromUtf8(natpisi[i]), this);
        m_buttons[i]->setToolTip(QString::fromUtf8(saveti[i]));
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { klikDugmeta(i); });
        desno->addWidget(m_buttons[i]);
    }
    m_buttons[0]->setDefault(true);
    // Unlike the three above, the buttons from here on do not hand a number to klikDugmeta
    // directly. They work while the chooser stays open; "Novi" closes it once a database has been
    // made.
    m_novi = new QPushButton(QStringLiteral("&Novi"), this);
    connect(m_novi, &QPushButton::clicked, this, &OtvoriPl::klikNovi);
    desno->addWidget(m_novi);
    // Server entries are kept in the settings: they are edited and removed here.
    m_izmeni = new QPushButton(QStringLiteral("&Izmeni"), this);
    m_izmeni->setToolTip(QStringLiteral("Izmeni izabrani unos servera i baze podataka"));
    connect(m_izmeni, &QPushButton::clicked, this, &OtvoriPl::klikIzmeni);
    desno->addWidget(m_izmeni);
    m_obrisi = new QPushButton(QStringLiteral("&Obriši"), this);
    m_obrisi->setToolTip(QStringLiteral("Ukloni izabrani unos sa liste (baza na serveru ostaje netaknuta)"));
    connect(m_obrisi, &QPushButton::clicked, this, &OtvoriPl::klikObrisi);
    desno->addWidget(m_obrisi);
    // An office on a server keeps its users and its company register there too.
    m_sistemska = new QPushButton(QStringLiteral("&Sistemska baza"), this);
    m_sistemska->setToolTip(QStringLiteral("Sistemska baza (korisnici, prava i registar firmi) na serveru izabrane baze, "
                                           "zajednička za sve radne stanice"));
    connect(m_sistemska, &QPushButton::clicked, this, &OtvoriPl::klikSistemska);
    desno->addWidget(m_sistemska);
    m_chkAccess = new QCheckBox(QStringLiteral("Fajl baze (SQLite)"), this);
    // clicked is not emitted by setChecked(), so filling the window does not arrive here. The
    // focus tells klikAccess that the change came from the user.
    connect(m_chkAccess, &QCheckBox::clicked, this, [this] { klikAccess(m_chkAccess->hasFocus()); });
    desno->addWidget(m_chkAccess);
    desno->addStretch();
    lay->addLayout(desno);
    // Lets eventFilter see the path field lose the focus, the moment at which a typed folder is
    // taken over.
    m_path->installEventFilter(this);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { klikDugmeta(0); });
}

// When set, Prikaz calls this with the filled window in place of exec(), so a test can press its
// buttons without a modal loop.
std::function<void(OtvoriPl &)> &OtvoriPl::testSkripta()
{
    static std::function<void(OtvoriPl &)> s;
    return s;
}

void OtvoriPl::Prikaz()
{
    CoreState &st = state();
    // Raised while the controls are set from the state, so that klikAccess does not take the
    // change for the user's and refill the list.
    m_puni = true;
    m_chkAccess->setChecked(st.VrstaBaze == 1);
    // The client edition works with server databases, so the kind is forced before PuniListuBaza
    // chooses what to list.
    if (KlijentskoIzdanje()) {
        m_chkAccess->setChecked(false);
        st.VrstaBaze = 3;
    }
    m_path->setText(st.PutanjaPodataka);
    m_puni = false;
    PuniListuBaza();
    if (testSkripta()) {
        testSkripta()(*this);
        return;
    }
    exec();
}

// Refills the list from the data folder for kind 1 and from the server slots otherwise, so
// VrstaBaze and PutanjaPodataka must be set first. It does more than display: slots may be
// rewritten, passwords moved to the store, and the user asked for a first server entry.
void OtvoriPl::PuniListuBaza()
{
    CoreState &st = state();
    m_list->clear();
    m_izmeni->setVisible(st.VrstaBaze != 1);
    m_obrisi->setVisible(st.VrstaBaze != 1);
    m_sistemska->setVisible(st.VrstaBaze != 1 && izborServisi().sistemskaNaServeru);
    if (st.VrstaBaze == 1) {
        QDir dir(kovra::paths::mapPath(st.PutanjaPodataka));
        // QDir matches name filters without regard to case unless told otherwise, so files ending
        // in .MDB are listed too.
        QStringList fajlovi = dir.entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        // The blank template is what "Novi" copies and the system database
        // holds the users: neither is a payroll database to work in.
        fajlovi.removeIf([](const QString &f) { return !jeRadnaBaza(f); });
        // Only the databases the user may open are offered.
        fajlovi.removeIf([&dir](const QString &f) { return !zastoBazaNijeDozvoljena(dir.filePath(f)).isEmpty(); });
        m_list->addItems(fajlovi);
        int izbor = -1;
        // TekucaBaza may hold a full path, so the file name is looked for inside it. Without a
        // match the first file is selected, which gives "Otvori" something to open unless the list
        // is empty.
        for (int i = 0; i < fajlovi.size(); ++i)
            if (st.TekucaBaza.contains(fajlovi.at(i)))
                izbor = i;
        if (izbor < 0 && !fajlovi.isEmpty())
            izbor = 0;
        if (izbor >= 0)
            m_list->setCurrentRow(izbor);
        sirinaListe();
        return;
    }
    const QString sekcija = SekcijaServera;
    // Six slots, Baza0 to Baza5. Free slots are skipped in the list, so rows and slots differ:
    // with only Baza0 and Baza3 filled, row 1 is slot 3. Each item therefore carries its slot
    // number.
    for (int i = 0; i <= 5; ++i) {
        const QString kljuc = QStringLiteral("Baza") + QString::number(i);
        const QString v = IniPodesavanje(GET, sekcija, kljuc).trimmed();
        if (!v.isEmpty() && v != QLatin1String("-1")) {
            // An entry that still holds a password: the password moves to the
            // protected store and the entry is written back without it.
            const QString bez = skloniLozinku(v);
            // Also true without a password, when tekst() merely spells the entry differently; the
            // slot then takes the new spelling, and keys made from it match.
            if (bez != v)
                IniPodesavanje(WRITE, sekcija, kljuc, Value(bez));
            auto *item = new QListWidgetItem(ServerskiUnos::parse(bez).naziv(), m_list);
            item->setData(Qt::UserRole, i);
            item->setData(UlogaUnosa, bez);
            item->setToolTip(bez);
        } else {
            // "-1" marks a free slot; noviNaServeru reads it and an empty value alike.
            IniPodesavanje(WRITE, sekcija, kljuc, Value(QStringLiteral("-1")));
        }
    }
    if (m_list->count() == 0) {
        // The text field starts with a sample of the expected form.
        const QString odgovor = inputBox(QStringLiteral("Unesite ime servera i ime SQL baze podataka za plate"),
                                         QStringLiteral("Sql baza podataka za plate"), UzorakUnosa);
        const QString bez = odgovor.trimmed().isEmpty() ? QString() : skloniLozinku(odgovor.trimmed());
        // A blank answer still adds an item, with an empty text. "Otvori" on it yields an empty
        // sImeFajla, and IzaberiBazu then keeps the TekucaBaza it had.
        IniPodesavanje(WRITE, sekcija, QStringLiteral("Baza0"), Value(bez));
        auto *item = new QListWidgetItem(ServerskiUnos::parse(bez).naziv(), m_list);
        item->setData(Qt::UserRole, 0);
        item->setData(UlogaUnosa, bez);
        item->setToolTip(bez);
    }
    // As with files: the entry in use is current, else the first, so that
    // "Otvori" opens an entry even when the user has not clicked one.
    int izbor = m_list->count() > 0 ? 0 : -1;
    // Both sides are in the form of tekst(), so keywords in another order in TekucaBaza do not
    // prevent the match.
    for (int i = 0; i < m_list->count(); ++i)
        if (!st.TekucaBaza.isEmpty() && unosStavke(m_list->item(i)) == skloniLozinku(st.TekucaBaza))
            izbor = i;
    if (izbor >= 0)
        m_list->setCurrentRow(izbor);
    sirinaListe();
}

// Widens the list to its longest caption plus frame, scroll bar and spacing, with 320 as the lower
// limit: a caption of 400 with 24 around it gives 424, one of 200 stays at 320.
void OtvoriPl::sirinaListe()
{
    int sadrzaj = 0;
    for (int i = 0; i < m_list->count(); ++i)
        sadrzaj = qMax(sadrzaj, m_list->sizeHintForIndex(m_list->model()->index(i, 0)).width());
    const int okvir = m_list->frameWidth() * 2 + m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list)
        + m_list->spacing() * 2 + 4;
    m_list->setMinimumWidth(qMax(320, sadrzaj + okvir));
}

// Turns a list row into its settings slot, or -1 for no such row, a list of files, or an item
// without a slot from 0 to 5. Callers use -1 as the sign that there is no server entry to work on.
int OtvoriPl::slotUnosa(int red) const
{
    const QListWidgetItem *item = m_list->item(red);
    if (!item || state().VrstaBaze == 1)
        return -1;
    bool ok = false;
    const int slot = item->data(Qt::UserRole).toInt(&ok);
    return ok && slot >= 0 && slot <= 5 ? slot : -1;
}

// Rewrites the chosen entry in its own slot and carries the stored password over to the new key. A
// blank or unchanged answer leaves everything as it was.
void OtvoriPl::klikIzmeni()
{
    const int red = m_list->currentRow();
    const int slot = slotUnosa(red);
    if (slot < 0)
        return;
    const QString stari = unosStavke(m_list->item(red));
    const QString odgovor = inputBox(QStringLiteral("Izmenite ime servera i ime SQL baze podataka za plate"),
                                     QStringLiteral("Sql baza podataka za plate"), stari)
                                .trimmed();
    if (odgovor.isEmpty() || odgovor == stari)
        return;
    // Comes before the password is carried over: a password typed into the answer is now stored
    // under the new key, and the imaLozinku test below keeps the old one from replacing it.
    const QString novi = skloniLozinku(odgovor);
    auto &store = kovra::security::secretStore();
    if (store.available() && novi != stari) {
        // The kept password follows the entry while the user stays the same.
        const auto lozinka = store.read(kljucLozinke(stari));
        if (lozinka && !ServerskiUnos::parse(odgovor).imaLozinku
            && ServerskiUnos::parse(novi).korisnik == ServerskiUnos::parse(stari).korisnik)
            store.write(kljucLozinke(novi), *lozinka);
        // The old key goes even when nothing was copied. After a change of user the earlier
        // password is thus forgotten and not offered to the new login.
        store.remove(kljucLozinke(stari));
    }
    IniPodesavanje(WRITE, SekcijaServera, QStringLiteral("Baza") + QString::number(slot), Value(novi));
    PuniListuBaza();
    // The refill selects the database in use, so the edited entry is found again by its slot and
    // made current.
    for (int i = 0; i < m_list->count(); ++i)
        if (slotUnosa(i) == slot)
            m_list->setCurrentRow(i);
}

// Passes the chosen entry to the callback, or an empty text when no server entry is selected.
void OtvoriPl::klikSistemska()
{
    const int red = m_list->currentRow();
    if (!izborServisi().sistemskaNaServeru)
        return;
    // The server and login proposed are those of the entry chosen in the list.
    izborServisi().sistemskaNaServeru(slotUnosa(red) >= 0 ? unosStavke(m_list->item(red)) : QString());
}

// Frees the slot and forgets the stored password; no connection to the server is made. The list is
// changed only after the user has confirmed.
void OtvoriPl::klikObrisi()
{
    const int red = m_list->currentRow();
    const int slot = slotUnosa(red);
    if (slot < 0)
        return;
    // Read while the item is still in the list: this text, not the caption, is the key of the
    // stored password.
    const QString unos = unosStavke(m_list->item(red));
    if (Poruka(QStringLiteral("Da li želite da uklonite \"%1\" sa liste? Baza podataka na serveru ostaje "
                              "netaknuta.").arg(m_list->item(red)->text()),
               Stil::YesNo | Stil::Question, QStringLiteral("Izbor radne baze podataka"))
        != Odgovor::Yes)
        return;
    IniPodesavanje(WRITE, SekcijaServera, QStringLiteral("Baza") + QString::number(slot), Value(QStringLiteral("-1")));
    auto &store = kovra::security::secretStore();
    if (store.available())
        store.remove(kljucLozinke(unos));
    // Refilled without asking for a first entry: an emptied list stays empty.
    m_list->takeItem(red);
}

// Takes over the typed folder, saves it and refills the list. For embedded databases a folder
// without any .mdb file gives false and changes nothing; for the other kinds the folder is not
// checked. An empty field stands for the program folder.
bool OtvoriPl::potvrdiPutanju()
{
    CoreState &st = state();
    const QString t = m_path->text().trimmed();
    if (!t.isEmpty()) {
        if (st.VrstaBaze == 1) {
            QDir dir(kovra::paths::mapPath(t));
            if (dir.entryList({QStringLiteral("*.mdb")}, QDir::Files).isEmpty())
                return false;
        }
        st.PutanjaPodataka = t;
    } else {
        st.PutanjaPodataka = kovra::paths::programFolder();
    }
    lokalnoUpisi(QStringLiteral("PutBazePlate"), st.PutanjaPodataka);
    PuniListuBaza();
    return true;
}

// Common ending of the window: the result is left in iIzbor and sImeFajla, which IzaberiBazu reads
// once Prikaz has returned. Without a selected item the name is empty.
void OtvoriPl::klikDugmeta(int i)
{
    iIzbor = i;
    sImeFajla = m_list->currentItem() ? unosStavke(m_list->currentItem()).trimmed() : QString();
    hide();
    // done() records Accepted for each button, "Odustani" included, so callers must go by iIzbor
    // and not by the dialog result.
    if (isModal() || result() == 0)
        done(QDialog::Accepted);
}

// Switches between files and server entries and refills the list. Changes made without the focus
// or during filling are ignored. Switching to servers with an empty list brings up the question
// for a first entry.
void OtvoriPl::klikAccess(bool odKorisnika)
{
    if (!odKorisnika || m_puni)
        return;
    state().VrstaBaze = m_chkAccess->isChecked() ? 1 : 3;
    PuniListuBaza();
}

void OtvoriPl::klikNovi()
{
    if (state().VrstaBaze == 3) {
        noviNaServeru();
        return;
    }
    // The new database is made and chosen at once: the chooser closes on it
    // as if "Otvori" had been pressed (no second chooser over this one).
    const QString putanja = NapraviNovuBazu();
    PuniListuBaza();
    if (putanja.isEmpty())
        return;
    const QString ime = QFileInfo(putanja).fileName();
    // The list shows bare file names, so the new database is looked up by name; if it is there, it
    // is opened just like a chosen one.
    const auto nadjeni = m_list->findItems(ime, Qt::MatchExactly);
    if (nadjeni.isEmpty()) {
        // Made outside the listed folder: open it by its full path.
        state().TekucaBaza = putanja;
        state().VrstaBaze = 1;
        iIzbor = 0;
        // With an empty name IzaberiBazu keeps the TekucaBaza set above, where otherwise it would
        // join the data folder and the listed name.
        sImeFajla.clear();
        hide();
        done(QDialog::Accepted);
        return;
    }
    m_list->setCurrentItem(nadjeni.first());
    klikDugmeta(0);
}

// Asks for the server data, tries the login, looks at what the database holds and makes the
// payroll tables if it is empty. Only then are the password and the list entry kept, so a failure
// in the earlier steps leaves settings and list as they were.
void OtvoriPl::noviNaServeru()
{
    const auto n = pitajNoviServer();
    if (!n)
        return;
    const QString unos = n->unos();
    const QString naslov = QStringLiteral("Nova baza na serveru");
    {
        // This trial connection lives only inside the block and is destroyed before klikDugmeta
        // lets IzaberiBazu open the payroll connection.
        kovra::db::Connection c;
        try {
            c.open(PrefiksSqlLogin + unos, n->korisnik, n->lozinka);
        } catch (const kovra::Error &e) {
            UpisiGresku(QStringLiteral("Nova baza na serveru: ") + e.description());
            msgBox(porukaNeotvorenogServera(e), Stil::Exclamation, naslov);
            return;
        }
        const SadrzajBaze sadrzaj = sadrzajServerskeBaze(c);
        if (sadrzaj == SadrzajBaze::Tudja) {
            msgBox(QStringLiteral("Baza podataka \"%1\" na serveru već sadrži tabele koje nisu tabele obračuna plata. "
                                  "Program u njoj ništa ne menja: napravite na serveru novu, praznu bazu "
                                  "(CREATE DATABASE) i unesite njeno ime.").arg(n->baza),
                   Stil::Exclamation, naslov);
            return;
        }
        // A database that already holds the payroll tables passes both tests: nothing is made in
        // it, it only goes into the list.
        if (sadrzaj == SadrzajBaze::Prazna) {
            try {
                napraviPlateNaServeru(c);
            } catch (const kovra::Error &e) {
                UpisiGresku(QStringLiteral("Nova baza na serveru: ") + e.description());
                msgBox(QStringLiteral("Bazu za obračun plata nije moguće napraviti u \"%1\": %2\nU bazi nije ostalo "
                                      "ništa od započetog.").arg(n->baza, kovra::db::scrubSecrets(e.description())),
                       Stil::Exclamation, naslov);
                return;
            }
        }
    }
    // The password: in the protected store, or only for the opening that follows.
    auto &store = kovra::security::secretStore();
    // Both branches use the text of unos() as the key. It is built by tekst(), so
    // konekcijaSaLozinkom finds the password under the same text.
    if (!n->lozinka.isEmpty()) {
        if (n->zapamtiLozinku && store.available())
            store.write(kljucLozinke(unos), n->lozinka);
        else
            lozinkeZaJednoOtvaranje().insert(unos, n->lozinka);
    }
    // Into the first free slot of the list (an entry already there is reused).
    int slot = -1;
    // All six slots are searched for the same entry before a free one is accepted. With Baza0 free
    // and the entry in Baza2 the result is 2; a single loop would take 0 and list the entry twice.
    for (int i = 0; i <= 5 && slot < 0; ++i) {
        const QString v = IniPodesavanje(GET, SekcijaServera, QStringLiteral("Baza") + QString::number(i)).trimmed();
        if (v == unos)
            slot = i;
    }
    for (int i = 0; i <= 5 && slot < 0; ++i) {
        const QString v = IniPodesavanje(GET, SekcijaServera, QStringLiteral("Baza") + QString::number(i)).trimmed();
        if (v.isEmpty() || v == QLatin1String("-1"))
            slot = i;
    }
    // The chooser stays open, and the tables and password made so far remain; only the list entry
    // is still to be added.
    if (slot < 0) {
        msgBox(QStringLiteral("Baza je napravljena, ali na listi nema mesta (najviše šest unosa): obrišite jedan unos "
                              "i dodajte \"%1\".").arg(unos),
               Stil::Information, naslov);
        return;
    }
    IniPodesavanje(WRITE, SekcijaServera, QStringLiteral("Baza") + QString::number(slot), Value(unos));
    PuniListuBaza();
    // klikDugmeta reads the current item, so the row of the new entry has to be selected first.
    for (int i = 0; i < m_list->count(); ++i)
        if (slotUnosa(i) == slot)
            m_list->setCurrentRow(i);
    klikDugmeta(0);
}

// Closing from the title bar does not pass through klikDugmeta, so the name is taken here while
// iIzbor keeps its value.
void OtvoriPl::closeEvent(QCloseEvent *e)
{
    sImeFajla = m_list->currentItem() ? unosStavke(m_list->currentItem()) : QString();
    QDialog::closeEvent(e);
}

void OtvoriPl::keyPressEvent(QKeyEvent *e)
{
    // Handled before QDialog sees the key, since it would press the default button and open the
    // database.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter moves to the next control, as everywhere in the program.
        focusNextChild();
        return;
    }
    // Sent through button 1 because QDialog's own handling only rejects the dialog and would leave
    // iIzbor unset for IzaberiBazu.
    if (e->key() == Qt::Key_Escape) {
        klikDugmeta(1);
        return;
    }
    QDialog::keyPressEvent(e);
}

bool OtvoriPl::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_path && e->type() == QEvent::FocusOut) {
        // The focus is still on its way to the next control when this event arrives. The queued
        // call brings it back after that move has ended, so a refused folder keeps the user in the
        // field.
        if (!potvrdiPutanju())
            QMetaObject::invokeMethod(m_path, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    }
    return QDialog::eventFilter(o, e);
}

// ---------------------------------------------------------------- server databases

QString NoviServer::unos() const
{
    // For plain values "srv", 5432, "plate" and "obracun" the entry is "srv,5432;Initial
    // Catalog=plate;User ID=obracun". A port of 0 or less is left out. The password has no part in
    // it and travels separately.
    ServerskiUnos u;
    u.server = server.trimmed();
    if (port > 0)
        u.server += QLatin1Char(',') + QString::number(port);
    u.baza = baza.trimmed();
    u.korisnik = korisnik.trimmed();
    return u.tekst();
}

// When set, its answer replaces the dialog; an empty optional stands for a cancelled one.
std::function<std::optional<NoviServer>()> &noviServerTestSkripta()
{
    static std::function<std::optional<NoviServer>()> f;
    return f;
}

// Only collects the values and returns nothing when cancelled; connecting and checking are left to
// noviNaServeru.
std::optional<NoviServer> pitajNoviServer()
{
    if (noviServerTestSkripta())
        return noviServerTestSkripta()();
    QDialog d(roditeljDijaloga());
    d.setObjectName(QStringLiteral("frmNoviServer"));
    d.setWindowTitle(QStringLiteral("Nova baza na serveru"));
    auto *lay = new QVBoxLayout(&d);
    auto *uvod = new QLabel(QStringLiteral("Baza za obračun plata pravi se u postojećoj, praznoj bazi podataka na "
                                           "serveru PostgreSQL (napravite je na serveru sa CREATE DATABASE)."),
                            &d);
    uvod->setWordWrap(true);
    lay->addWidget(uvod);
    auto *form = new QFormLayout;
    auto *server = new QLineEdit(QStringLiteral("localhost"), &d);
    auto *port = new QSpinBox(&d);
    port->setRange(1, 65535);
    port->setValue(5432);
    auto *baza = new QLineEdit(&d);
    baza->setPlaceholderText(QStringLiteral("plate"));
    auto *korisnik = new QLineEdit(&d);
    korisnik->setPlaceholderText(QStringLiteral("prazno: prijava preko sistema"));
    auto *lozinka = new QLineEdit(&d);
    lozinka->setEchoMode(QLineEdit::Password);
    auto *zapamti = new QCheckBox(QStringLiteral("&Zapamti lozinku (u zaštićenom skladištu korisnika)"), &d);
    const bool imaSkladiste = kovra::security::secretStore().available();
    // Without a store the box is both cleared and disabled, so zapamtiLozinku comes back false and
    // the password serves one opening.
    zapamti->setChecked(imaSkladiste);
    zapamti->setEnabled(imaSkladiste);
    if (!imaSkladiste)
        zapamti->setToolTip(QStringLiteral("Zaštićeno skladište nije dostupno: lozinka se traži pri svakom otvaranju."));
    form->addRow(QStringLiteral("&Server:"), server);
    form->addRow(QStringLiteral("&Port:"), port);
    form->addRow(QStringLiteral("&Baza podataka:"), baza);
    form->addRow(QStringLiteral("&Korisnik:"), korisnik);
    form->addRow(QStringLiteral("&Lozinka:"), lozinka);
    lay->addLayout(form);
    lay->addWidget(zapamti);
    auto *dugmad = new QDialogButtonBox(&d);
    QPushButton *ok = dugmad->addButton(natpisOdgovora(Odgovor::OK), QDialogButtonBox::AcceptRole);
    dugmad->addButton(natpisOdgovora(Odgovor::Cancel), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // OK runs this check in place of accept(), so a missing server or database name keeps the
    // dialog and the typed values. The reference captures hold because exec() returns before these
    // locals end.
    QObject::connect(dugmad, &QDialogButtonBox::accepted, &d, [&] {
        if (server->text().trimmed().isEmpty() || baza->text().trimmed().isEmpty()) {
            msgBox(QStringLiteral("Unesite ime servera i ime baze podataka."), Stil::Information, d.windowTitle());
            return;
        }
        d.accept();
    });
    QObject::connect(dugmad, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    lay->addWidget(dugmad);
    d.setMinimumWidth(460);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    NoviServer n;
    n.server = server->text().trimmed();
    n.port = port->value();
    n.baza = baza->text().trimmed();
    n.korisnik = korisnik->text().trimmed();
    // Taken untrimmed, unlike the other fields: blanks may belong to a password.
    n.lozinka = lozinka->text();
    n.zapamtiLozinku = zapamti->isChecked();
    return n;
}

// Judges by table names alone: no tables is Prazna, both Firma and Obracun0 is Plate, anything
// else is Tudja, so Firma without Obracun0 still counts as foreign. Case is ignored because
// PostgreSQL folds unquoted names to lower case.
SadrzajBaze sadrzajServerskeBaze(kovra::db::Connection &conn)
{
    const kovra::db::Catalog cat(conn);
    const QStringList tabele = cat.tables();
    if (tabele.isEmpty())
        return SadrzajBaze::Prazna;
    if (tabele.contains(QStringLiteral("Firma"), Qt::CaseInsensitive)
        && tabele.contains(QStringLiteral("Obracun0"), Qt::CaseInsensitive))
        return SadrzajBaze::Plate;
    return SadrzajBaze::Tudja;
}

// Repeats the test for an empty database although callers have made it, so the rule holds whoever
// calls. A refusal or a missing callback is thrown as kovra::Error, which the callers log and
// show.
void napraviPlateNaServeru(kovra::db::Connection &conn)
{
    // Only into an empty database: nothing of anyone else's is ever touched.
    if (sadrzajServerskeBaze(conn) != SadrzajBaze::Prazna)
        throw kovra::Error(ErrNo::InvalidUse, QStringLiteral("Baza podataka nije prazna."));
    if (!izborServisi().napraviPraznuBazu)
        throw kovra::Error(ErrNo::InvalidUse, QStringLiteral("Šema baze za obračun plata nije dostupna."));
    // The callers tell the user that a failure left nothing in the database, so the callback has
    // to make everything or nothing.
    izborServisi().napraviPraznuBazu(conn);
}

// Gives the clerk a text by the native code of the error. An error that is no DbException keeps
// code 0 and gets the general text with its number.
QString porukaNeotvorenogServera(const kovra::Error &e)
{
    long kod = 0;
    const auto *d = dynamic_cast<const kovra::db::DbException *>(&e);
    if (d)
        kod = d->dbError().nativeError;
    switch (kod) {
    case 17:
        return QStringLiteral("Server baze podataka nije dostupan. Proverite ime servera i port (server,port), "
                              "da li server radi i da li ga mreža propušta.");
    case 4060:
        return QStringLiteral("Na serveru ne postoji baza podataka sa tim imenom. Proverite ime baze "
                              "(Initial Catalog=...).");
    case 18456:
        return QStringLiteral("Server je odbio prijavu: pogrešno korisničko ime ili lozinka (User ID=...).");
    case 916: {   // the login may not connect to that database (the data layer's code)
        // The database named by the server's own refusal.
        static const QRegularExpression ime(QStringLiteral("database \"([^\"]+)\""));
        // The engine's own words are searched when there are any, else the description: from
        // database "plate" the message takes "plate". Without a match it speaks of this company's
        // database.
        const auto m = ime.match(d ? d->dbError().engineText.isEmpty() ? e.description() : d->dbError().engineText
                                   : e.description());
        const QString baza = m.hasMatch() ? QStringLiteral("\"%1\"").arg(m.captured(1)) : QStringLiteral("ove firme");
        return QStringLiteral("Server ne dozvoljava prijavi ove radne stanice da otvori bazu podataka %1: ta baza nije "
                              "među bazama koje su na serveru dodeljene ovoj radnoj stanici. Ništa nije otvoreno. "
                              "Bazu otvorite na radnoj stanici kojoj je dodeljena, ili neka administrator servera "
                              "dodeli pravo (GRANT CONNECT).").arg(baza);
    }
    default:
        return QStringLiteral("Greska kod otvaranja baze podataka za obracun (%1). Detalji su upisani u dnevnik "
                              "grešaka.").arg(e.number());
    }
}

// Reports a failed opening in one of three ways: a refused right as a plain message, a failed
// embedded or ODBC database as a full error report, a failed server as a log line and a readable
// message. Call it before releasing plateConn, since the report is given that connection.
void prijaviNeotvorenuBazu(const QString &procedura, const kovra::Error &e)
{
    CoreState &st = state();
    if (e.number() == kovra::ErrNo::PermissionDenied) {
        // A refused right is no fault of the program: the reason, plainly.
        msgBox(e.description(), Stil::Exclamation, QStringLiteral("Otvaranje baze podataka"));
        return;
    }
    if (st.VrstaBaze != 3) {
        PrijaviGresku(procedura, e.number(), e.description(), true, true, st.plateConn.get());
        return;
    }
    // The driver's own text (English, with host names) is for the log.
    UpisiGresku(procedura + QStringLiteral(": ") + kovra::db::scrubSecrets(e.description()));
    msgBox(porukaNeotvorenogServera(e) + QStringLiteral("\n\n") + st.TekucaBaza, Stil::Exclamation,
           QStringLiteral("Otvaranje baze podataka"));
}

// ---------------------------------------------------------------- IzaberiBazu

bool IzaberiBazu()
{
    // Returns true with the payroll connection open, and false when the user gave up. After false
    // the earlier connection may be closed and the state changed, so a caller that wants the old
    // database back must save the fields beforehand.
    CoreState &st = state();
    bool prethodnaNeuspela = false;
    for (;;) {
        int izbor = 0;
        // The chooser is shown also when no database is known yet, so that a
        // first start can make its first payroll database with "Novi".
        {
            // The database open now stays open while the chooser is shown
            // (its settings, the server list among them, may live in it);
            // "Odustani" leaves it and its settings exactly as they were.
            const QString baza = st.TekucaBaza, tekst = st.PlateConnString, folder = st.PutanjaPodataka;
            const int vrsta = st.VrstaBaze;
            const bool otvorena = st.plateConn && st.plateConn->isOpen();
            // On a first start the kind is still 0; it is set to embedded so that the chooser
            // opens with the list of files.
            if (st.TekucaBaza.isEmpty() && st.VrstaBaze == 0)
                st.VrstaBaze = 1;
            // Noted before the window is shown, because klikNovi may fill TekucaBaza while it is
            // open.
            const bool bezBaze = st.TekucaBaza.isEmpty();
            OtvoriPl w(roditeljDijaloga());
            w.Prikaz();
            izbor = w.iIzbor;
            if (izbor == 1 && otvorena && !prethodnaNeuspela && st.plateConn && st.plateConn->isOpen()) {
                st.TekucaBaza = baza;
                st.PlateConnString = tekst;
                st.VrstaBaze = vrsta;
                // potvrdiPutanju has already saved a folder typed in the window, so the local
                // setting has to be put back together with the state.
                if (st.PutanjaPodataka != folder) {
                    st.PutanjaPodataka = folder;
                    lokalnoUpisi(QStringLiteral("PutBazePlate"), folder);
                }
                return true;
            }
            if (izbor == 0 && !w.sImeFajla.isEmpty())
                st.TekucaBaza = st.VrstaBaze == 1 ? spojiPutanju(st.PutanjaPodataka, w.sImeFajla)
                                                  : skloniLozinku(w.sImeFajla);
            // After a failed open, "Odustani" gives up instead of reopening
            // the database that just failed.
            if (izbor == 1 && (prethodnaNeuspela || bezBaze))
                return false;
        }
        // The old connection is closed only once a choice has been made. From here "Odustani" can
        // no longer return to it, in this round or in a later one.
        if (st.plateConn) {
            st.plateConn->close();
            st.plateConn.reset();
        }
        // Reached with "Explorer", or when there is still no name to open. Cancelling the file
        // dialog returns false with no connection open.
        if (st.TekucaBaza.isEmpty() || izbor == 2) {
            QString folder = st.PutanjaPodataka.isEmpty() ? kovra::paths::programFolder()
                                                          : kovra::paths::mapPath(st.PutanjaPodataka);
            const QString fajl = openFileName(QStringLiteral("Selektuj bazu podataka za obracun plata"), folder,
                                              QStringLiteral("Baza podataka Kovra (*.mdb);;Svi fajlovi (*.*)"),
                                              QStringLiteral("*.mdb"));
            if (fajl.isEmpty())
                return false;
            st.TekucaBaza = QFileInfo(fajl).absoluteFilePath();
            // TekucaBaza now holds the full path, so the folder no longer matters; otvoriPrethodnu
            // takes the empty value as its sign to restore the old folder.
            st.PutanjaPodataka.clear();
        }
        // Must follow the last change of TekucaBaza. It also corrects the kind: an .mdb file
        // picked in the file dialog while servers were listed becomes kind 1, and the server check
        // below is skipped.
        napraviKonekciju(false);
        // Ends a failed round. The connection object exists even when open() threw, so it is
        // released here before the chooser is shown again.
        auto odbaci = [&] {
            prethodnaNeuspela = true;
            if (st.plateConn) {
                st.plateConn->close();
                st.plateConn.reset();
            }
        };
        try {
            otvoriPlateConn();
        } catch (const kovra::Error &e) {
            prijaviNeotvorenuBazu(QStringLiteral("IzaberiBazu"), e);
            odbaci();
            continue;
        }
        if (st.VrstaBaze == 3) {
            // A server database must be a payroll database; an empty one can become one.
            const SadrzajBaze sadrzaj = sadrzajServerskeBaze(*st.plateConn);
            if (sadrzaj == SadrzajBaze::Tudja) {
                msgBox(QStringLiteral("Baza podataka \"%1\" sadrži tabele koje nisu tabele obračuna plata; program "
                                      "je ne otvara i ništa u njoj ne menja.").arg(st.TekucaBaza),
                       Stil::Exclamation, QStringLiteral("Otvaranje baze podataka"));
                odbaci();
                continue;
            }
            if (sadrzaj == SadrzajBaze::Prazna) {
                const int odgovor = Poruka(
                    QStringLiteral("Baza podataka \"%1\" na serveru je prazna. Da li želite da u njoj napravite novu "
                                   "bazu za obračun plata (tabele i početne podatke)?").arg(st.TekucaBaza),
                    Stil::YesNo | Stil::Question, QStringLiteral("Otvaranje baze podataka"));
                // A refusal changes nothing on the server; the connection is dropped and the user
                // chooses again.
                if (odgovor != Odgovor::Yes) {
                    odbaci();
                    continue;
                }
                try {
                    napraviPlateNaServeru(*st.plateConn);
                } catch (const kovra::Error &e) {
                    UpisiGresku(QStringLiteral("IzaberiBazu: ") + e.description());
                    msgBox(QStringLiteral("Bazu za obračun plata nije moguće napraviti: %1\nU bazi nije ostalo ništa od "
                                          "započetog.").arg(kovra::db::scrubSecrets(e.description())),
                           Stil::Exclamation, QStringLiteral("Otvaranje baze podataka"));
                    odbaci();
                    continue;
                }
            }
        }
        // Written only after the opening and the checks have succeeded, so the setting names a
        // database that did open. The settings are loaded afterwards, through the new connection
        // where they live in it.
        LokalniIni(WRITE, PlateBaza, QStringLiteral("ImeBazePlata"), Value(st.TekucaBaza));
        UcitajPodesavanja();
        return true;
    }
}

namespace {

// The database open before comes back whole, or there is none (never the
// old header over a closed connection).
bool otvoriPrethodnu(const QString &baza, int vrsta, const QString &tekst, const QString &folder)
{
    // The first three fields go back as one set, because otvoriPlateConn finds the prefix by the
    // length of TekucaBaza within PlateConnString.
    CoreState &st = state();
    if (baza.isEmpty())
        return false;
    st.TekucaBaza = baza;
    st.VrstaBaze = vrsta;
    st.PlateConnString = tekst;
    // Only a folder cleared by the file dialog is put back; one the user typed in the chooser
    // stays.
    if (st.PutanjaPodataka.isEmpty())
        st.PutanjaPodataka = folder;
    try {
        otvoriPlateConn();
    } catch (const kovra::Error &e) {
        prijaviNeotvorenuBazu(QStringLiteral("IzaberiBazu"), e);
        if (st.plateConn) {
            st.plateConn->close();
            st.plateConn.reset();
        }
        return false;
    }
    LokalniIni(WRITE, PlateBaza, QStringLiteral("ImeBazePlata"), Value(st.TekucaBaza));
    UcitajPodesavanja();
    return true;
}

// The new employer's database on the server of the payroll open now.
QString napraviNovuBazuNaServeru(const QString &unosPlata)
{
    // Returns the entry of the new database, or an empty text when the name was blank or the
    // making failed. The failure has then been logged and shown, and the caller has only to stop.
    const QString naslov = QStringLiteral("Otvaranje novog korisnika");
    const QString ime = inputBox(QStringLiteral("Unesite naziv baze podataka za novog korisnika (pravi se na serveru, "
                                                "gde je i baza koja je sada otvorena)"),
                                 naslov).trimmed();
    if (ime.isEmpty())
        return {};
    try {
        // A missing callback is thrown as an error too, so it takes the same way through log and
        // message.
        if (!izborServisi().noviKorisnikNaServeru)
            throw kovra::Error(ErrNo::InvalidUse, QStringLiteral("Pravljenje baze na serveru nije dostupno."));
        return izborServisi().noviKorisnikNaServeru(unosPlata, ime);
    } catch (const kovra::Error &e) {
        UpisiGresku(QStringLiteral("NoviKorisnik: ") + kovra::db::scrubSecrets(e.description()));
        msgBox(QStringLiteral("Baza novog korisnika nije napravljena na serveru: %1")
                   .arg(kovra::db::scrubSecrets(e.description())),
               Stil::Exclamation, naslov);
        return {};
    }
}

} // namespace

bool IzaberiBazuIliZadrzi()
{
    // The fields are saved before the chooser can change them. If nothing new opens, the old
    // database is opened again from them, so false means that there was none before or that it did
    // not open either.
    CoreState &st = state();
    const QString baza = st.TekucaBaza;
    const int vrsta = st.VrstaBaze;
    const QString tekst = st.PlateConnString;
    const QString folder = st.PutanjaPodataka;
    if (IzaberiBazu() && st.plateConn && st.plateConn->isOpen())
        return true;
    // Nothing new opened.
    return otvoriPrethodnu(baza, vrsta, tekst, folder);
}

void OtvoriNovogKorisnika()
{
    // Goes one of two ways: with the payroll on a server the new database is made there and opened
    // at once, otherwise a file is made and the chooser is shown for it.
    CoreState &st = state();
    const QString baza = st.TekucaBaza;
    const int vrsta = st.VrstaBaze;
    const QString tekst = st.PlateConnString;
    const QString folder = st.PutanjaPodataka;
    if (st.plateConn && st.plateConn->isOpen() && st.plateConn->kind() == kovra::db::Kind::Server
        && baza.contains(QLatin1String("Initial Catalog"), Qt::CaseInsensitive)) {
        // An office whose payroll is on a server keeps a new employer there
        // too: a file of this workstation the others could not see, under a
        // title that named it while the grid still wrote to the server, is
        // never made.
        const QString unos = napraviNovuBazuNaServeru(ServerskiUnos::parse(baza).tekst());
        if (unos.isEmpty())
            return;
        msgBox(porukaNovogKorisnika(unos), Stil::Information, QStringLiteral("Kovra"));
        // Set only after the database exists. If it cannot be opened, the four values saved at the
        // top lead back to the payroll open before.
        st.TekucaBaza = unos;
        napraviKonekciju(false);
        try {
            otvoriPlateConn();
        } catch (const kovra::Error &e) {
            prijaviNeotvorenuBazu(QStringLiteral("NoviKorisnik"), e);
            if (st.plateConn) {
                st.plateConn->close();
                st.plateConn.reset();
            }
            otvoriPrethodnu(baza, vrsta, tekst, folder);
            return;
        }
        LokalniIni(WRITE, PlateBaza, QStringLiteral("ImeBazePlata"), Value(st.TekucaBaza));
        UcitajPodesavanja();
        return;
    }
    const QString putanja = NapraviNovuBazu();
    if (putanja.isEmpty())
        return;
    // Set before the chooser is shown, so that PuniListuBaza finds the new file's name in it and
    // selects that row.
    st.TekucaBaza = putanja;
    IzaberiBazu();
    // "Odustani" in the chooser keeps the connection open before; its name
    // comes back with it, so that the title and the settings name what the
    // windows write to.
    if (st.plateConn && st.plateConn->isOpen() && !tekst.isEmpty() && st.PlateConnString == tekst) {
        // IzaberiBazu saved its own copy when TekucaBaza already named the new file, so its
        // "Odustani" brings that name back. The true earlier values are the ones saved in this
        // function.
        st.TekucaBaza = baza;
        st.VrstaBaze = vrsta;
        st.PutanjaPodataka = folder;
    }
}

// Makes the file but does not open it. An empty result means that nothing was made, for a blank or
// refused name or after an error already shown, so callers need no message of their own.
QString NapraviNovuBazu()
{
    const QString ime = inputBox(QStringLiteral("Unesite naziv baze podataka za novog korisnika"),
                                 QStringLiteral("Otvaranje novog korisnika")).trimmed();
    if (ime.isEmpty())
        return {};
    if (!jeCistoImeFajla(ime)) {
        msgBox(QStringLiteral("Naziv \"%1\" nije ispravan naziv baze: unesite samo ime, bez foldera, "
                              "tačaka na početku i posebnih znakova.").arg(ime),
               Stil::Information, QStringLiteral("Otvaranje novog korisnika"));
        return {};
    }
    CoreState &st = state();
    QString putanja;
    try {
        if (!izborServisi().noviKorisnik)
            throw kovra::Error(ErrNo::InvalidUse, QStringLiteral("Šablon baze nije dostupan."));
        // Without a data folder the new file goes to the program folder; either path is mapped to
        // this system before the callback gets it.
        const QString folder = st.PutanjaPodataka.isEmpty() ? kovra::paths::programFolder() : st.PutanjaPodataka;
        putanja = izborServisi().noviKorisnik(kovra::paths::mapPath(folder), ime);
    } catch (const kovra::Error &e) {
        msgBox(QStringLiteral("Greska kod otvaranja novog korisnika ") + QString::number(e.number())
                   + QLatin1Char('\n') + e.description(),
               Stil::Information);
        return {};
    }
    msgBox(porukaNovogKorisnika(putanja), Stil::Information, QStringLiteral("Kovra"));
    return putanja;
}

// Serves files and server entries alike: toNativeSeparators changes slashes only on Windows and
// returns the text unchanged elsewhere.
QString porukaNovogKorisnika(const QString &baza)
{
    return QStringLiteral("Novi korisnik otvoren")
           + QStringLiteral("\n\nNapravljena je baza podataka novog poslodavca: %1.\nKorisnike programa (ko se "
                            "prijavljuje i šta sme da otvori) dodaje administrator u meniju \"Sistem\" > \"Korisnici "
                            "programa\".")
                 .arg(QDir::toNativeSeparators(baza));
}

} // namespace kovra::core
