/*
 * Hands files, web addresses and documents to programs outside this one, and packs files into a
 * zip archive. A companion's path comes from the settings through putanjaPrograma, is tested by
 * jeIzvrsniFajl and is started by PokreniFajl, which relies on pokreni to turn the outcome into a
 * shell-style number and on porukaPokretanja to put that number into words. Web addresses and
 * documents go through one replaceable function held in otvarac(). Packing runs from Zipuj to
 * ZipujFajl, which uses either a configured zip program or zipujUProcesu.
 */
#include "OutsidePrograms.h"

#include "CoreState.h"
#include "DbUtil.h"
#include "Dialogs.h"
#include "Drives.h"
#include "Settings.h"
#include "platform/paths/Paths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kovra::core {

namespace {

const QString Opsti = QStringLiteral("Opsti");
const QString Get = QStringLiteral("GET");
const QString Write = QStringLiteral("WRITE");
const QString NaslovGreske = QStringLiteral("Poruka o grešci");
const QString PorukaParametri =
    QStringLiteral("Program za pakovanje DIDARE je pozvan sa pogrešnim parametrima pa ga nije moguće pokrenuti.");

OtvaracAdresa &otvarac()
{
    // Built at first use, so it does not depend on the order in which static objects are set up.
    // Callers get a reference, which is how setOtvaracAdresa replaces the function in place.
    static OtvaracAdresa f;
    return f;
}

bool otvoriAdresu(const QUrl &u)
{
    if (otvarac())
        return otvarac()(u);
    return QDesktopServices::openUrl(u);
}

// Shell result codes.
constexpr int Uspeh = 33, NijePronadjen = 2, PogresnaPutanja = 3, Zasticen = 5, NeispravanProgram = 11,
              NemaAplikacije = 31;

int pokreni(const QString &fajl, const QString &direktorijum, const QStringList &parametri)
{
    const QUrl url(fajl);
    if (!url.scheme().isEmpty() && url.scheme().size() > 1 && !fajl.contains(QLatin1Char('\\')))
        return otvoriAdresu(url) ? Uspeh : NemaAplikacije;   // a web address
    QString dir;
    if (!direktorijum.isEmpty()) {
        dir = kovra::paths::mapPath(direktorijum);
        if (!QFileInfo(dir).isDir())
            return PogresnaPutanja;
    }
    QString put = kovra::paths::mapPath(fajl);
    // A relative name is looked up in the given folder, not in this process's current one; without
    // a folder it stays as it is.
    if (QFileInfo(put).isRelative() && !dir.isEmpty())
        put = QDir(dir).filePath(put);
    const QFileInfo fi(put);
    // For /a/b/c.pdf the result is 2 when /a/b exists and 3 when it does not.
    if (!fi.exists()) {
        // A folder that is missing on the way says the path is wrong.
        return QFileInfo(fi.path()).isDir() ? NijePronadjen : PogresnaPutanja;
    }
    // Folders usually carry the execute bit too, so isFile() keeps them out of this branch; they
    // are opened by the desktop below.
    if (fi.isFile() && fi.isExecutable()) {
        QProcess p;
        p.setProgram(fi.absoluteFilePath());
        p.setArguments(parametri);
        // Without a given folder the program runs in its own, so files it looks for beside itself
        // are found.
        p.setWorkingDirectory(dir.isEmpty() ? fi.absolutePath() : dir);
        if (p.startDetached())
            return Uspeh;
        // The start failed although the execute bit is set: a readable file is reported as a bad
        // program (11), an unreadable one as protected (5).
        return fi.isReadable() ? NeispravanProgram : Zasticen;
    }
    // Tested before the desktop is asked, so that a lack of rights gives 5 and not 31, "no
    // associated application".
    if (!fi.isReadable())
        return Zasticen;
    return otvoriAdresu(QUrl::fromLocalFile(fi.absoluteFilePath())) ? Uspeh : NemaAplikacije;
}

// A settings value from the shared file (the key is written back there).
QString deljeno(const QString &kljuc) { return IniPodesavanje(Get, Opsti, kljuc); }

QString roditelj(const QString &putanja) { return QFileInfo(kovra::paths::mapPath(putanja)).absolutePath(); }

// The files a pattern such as "E:\arhiva\*.mdb" names, sorted by name.
QStringList fajloviObrasca(const QString &obrazac)
{
    const QString put = kovra::paths::mapPath(obrazac);
    const QFileInfo fi(put);
    QDir dir(fi.path());
    const QString ime = fi.fileName();
    // Without a wildcard the name must be one existing file; otherwise the list is empty, which
    // ZipujFajl reports as wrong parameters. Wildcards count in the name only, not in the folder
    // part.
    if (!ime.contains(QLatin1Char('*')) && !ime.contains(QLatin1Char('?')))
        return fi.isFile() ? QStringList{fi.absoluteFilePath()} : QStringList{};
    // QDir matches name filters without regard to case here, so "*.mdb" also finds PLATE.MDB.
    // Hidden files are left out, and with them the dot-named temporaries of zipujUProcesu.
    dir.setNameFilters({ime});
    dir.setFilter(QDir::Files | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    QStringList out;
    for (const QFileInfo &f : dir.entryInfoList())
        out << f.absoluteFilePath();
    return out;
}

// Copies the entry on which `iz` currently stands into `u`, keeping its name and time. The entry
// is unpacked into memory whole and packed again, so a large one needs that much memory.
bool kopirajUlaz(QuaZip &iz, QuaZip &u)
{
    QuaZipFile in(&iz);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    const bool okIn = in.getZipError() == UNZ_OK;
    in.close();
    QuaZipFileInfo64 info;
    iz.getCurrentFileInfo(&info);
    QuaZipNewInfo ni(info.name);
    ni.dateTime = info.dateTime;
    QuaZipFile out(&u);
    if (!okIn || !out.open(QIODevice::WriteOnly, ni))
        return false;
    const bool ok = out.write(data) == data.size();
    out.close();
    return ok && out.getZipError() == ZIP_OK;
}

// Writes the archive beside its place and moves it in, so that a failure
// never leaves a half-written archive (an older one stays whole). The
// temporary is held (flock) while it is written: the clean-up at start
// removes only those nobody holds. Empty when done, else why not.
QString zipujUProcesu(const QString &arhiva, const QStringList &fajlovi)
{
    const QFileInfo cilj(arhiva);
    if (!QFileInfo(cilj.path()).isDir())
        return PorukaParametri;
    // The dot hides the file and the random part keeps two runs apart: /d/plate.zip is written as
    // something like /d/.plate.zip.1a2b3c4d. Being in the same folder, it can be renamed into
    // place without copying.
    const QString privremeni = cilj.path() + QStringLiteral("/.") + cilj.fileName() + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // O_EXCL makes the call fail if the name is already taken, so another file is never
    // overwritten; 0600 leaves the archive to its owner.
    const int drzi = ::open(QFile::encodeName(privremeni).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (drzi < 0)
        return porukaArhivaNijeNapravljena(arhiva);
    ::flock(drzi, LOCK_EX | LOCK_NB);
    // Closes the descriptor on every way out, which also gives up the lock. It is declared before
    // `zip`, so it is destroyed after it.
    struct Pusti {
        int fd;
        ~Pusti() { ::close(fd); }
    } pusti{drzi};
    QuaZip zip(privremeni);
    if (!zip.open(QuaZip::mdCreate)) {
        QFile::remove(privremeni);
        return porukaArhivaNijeNapravljena(arhiva);
    }
    bool ok = true;
    qint64 ulaz = 0;
    QSet<QString> imena;
    for (const QString &f : fajlovi) {
        QFile in(f);
        const QFileInfo fi(f);
        if (!in.open(QIODevice::ReadOnly)) {
            ok = false;
            break;
        }
        // Counts the files reached so far, before compression; it is used only to explain a
        // failure.
        ulaz += fi.size();
        QuaZipFile out(&zip);
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(fi.fileName(), f))) {
            ok = false;
            break;
        }
        // Copies in pieces of 1 MiB (1 << 20), so file size does not decide memory use. An empty
        // file skips the loop and becomes an empty entry.
        while (ok && !in.atEnd()) {
            const QByteArray b = in.read(1 << 20);
            ok = out.write(b) == b.size();
        }
        out.close();
        ok = ok && out.getZipError() == ZIP_OK;
        if (!ok)
            break;
        // Lower case makes the later comparison ignore case: a new plate.mdb replaces an older
        // PLATE.MDB instead of standing beside it.
        imena.insert(fi.fileName().toLower());
    }
    // What an older archive holds besides these files is kept.
    if (ok && cilj.exists()) {
        QuaZip staro(arhiva);
        // An existing file that does not open as a zip fails the packing and is left untouched.
        if (!staro.open(QuaZip::mdUnzip)) {
            ok = false;
        } else {
            for (bool more = staro.goToFirstFile(); ok && more; more = staro.goToNextFile())
                if (!imena.contains(staro.getCurrentFileName().toLower()))
                    ok = kopirajUlaz(staro, zip);
            staro.close();
        }
    }
    // Closing writes the archive's central directory, so it has to come before the error check and
    // the fsync.
    zip.close();
    ok = ok && zip.getZipError() == ZIP_OK;
    // The data reach the disk before the archive takes its name: a full
    // disk shows here at the latest.
    ok = ok && ::fsync(drzi) == 0;
    if (ok) {
        QFile::remove(arhiva);
        ok = QFile::rename(privremeni, arhiva);
    }
    if (ok)
        return {};
    // The name goes, but `drzi` still holds the file open, so its space still counts as used while
    // the reason is worked out.
    QFile::remove(privremeni);
    return razlogNeuspelogPakovanja(arhiva, ulaz);
}

} // namespace

void setOtvaracAdresa(OtvaracAdresa f) { otvarac() = std::move(f); }

QString porukaPokretanja(int kod)
{
    switch (kod) {
    case 0: return QStringLiteral("Program nemože da se startuje zbog toga što nema dovoljno sistemske memorije ili je programski fajl oštećen");
    case 2: return QStringLiteral("Fajl nije pronadjen");
    case 3: return QStringLiteral("Pogresna putanja");
    case 5: return QStringLiteral("Greška u deljenju programa ili je program zaštićen");
    case 6: return QStringLiteral("Posebni segmenti podataka su potrebni za svaki task");
    case 8: return QStringLiteral("Nedovoljno memorije za pokretanje programa");
    case 10: return QStringLiteral("Neispravna verzija Windowsa");
    case 11: return QStringLiteral("Neispravan programski fajl");
    case 12: return QStringLiteral("Program zahteva drugačiji operativni sistem");
    case 13: return QStringLiteral("Program zahteva MS-DOS 4.0");
    case 14: return QStringLiteral("Nepoznat tip programskog fajla");
    case 15: return QStringLiteral("Windows ne podržava zaštićeni memorijski mod");
    case 16: return QStringLiteral("Pogrešna upotreba segmenta podataka pri učitavanju druge instance programa");
    case 19: return QStringLiteral("Pokušaj pokretanja kompresovanog programskog fajla");
    case 20: return QStringLiteral("Neispravna DLL biblioteka");
    case 21: return QStringLiteral("Program zahteva Windows 32-bit ekstenzije");
    case 31: return QStringLiteral("Nema pridružene aplikacije za ovaj fajl");
    // Also covers 33, a successful start. The failure codes pokreni returns (2, 3, 5, 11 and 31)
    // all have a text above.
    default: return {};
    }
}

int PokreniFajl(const QString &fajl, const QString &direktorijum, int prikaz, const QStringList &parametri)
{
    Q_UNUSED(prikaz);
    const int kod = pokreni(fajl, direktorijum, parametri);
    if (kod < 32)
        msgBox(porukaPokretanja(kod), Stil::OKOnly | Stil::Critical, NaslovGreske);
    return kod;
}

QString putanjaPrograma(const QString &kljuc)
{
    // A value of blanks counts as missing, because it is trimmed before the test. A "0" counts as
    // a value, so a local "0" hides the shared path.
    const QString lokalno = LokalniIni(Get, Opsti, kljuc).trimmed();
    if (!lokalno.isEmpty())
        return lokalno;
    return deljeno(kljuc).trimmed();
}

bool jeIzvrsniFajl(const QString &putanja)
{
    if (putanja.isEmpty())
        return false;
    const QFileInfo fi(kovra::paths::mapPath(putanja));
    return fi.isFile() && fi.isExecutable();
}

void Kalkulator()
{
    try {
        QString program = putanjaPrograma(QStringLiteral("Kalkulator"));
        // A configured program that cannot be run ends the call; the list below is tried only when
        // nothing is configured.
        if (!program.isEmpty() && !jeIzvrsniFajl(program))
            return;
        if (program.isEmpty()) {
            for (const char *ime : {"gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "xcalc"}) {
                program = QStandardPaths::findExecutable(QString::fromLatin1(ime));
                if (!program.isEmpty())
                    break;
            }
        }
        if (program.isEmpty())
            return;
        QProcess::startDetached(kovra::paths::mapPath(program), {});
    } catch (...) {
    }
}

bool PosaljiPdfMailom(const QString &fajl)
{
    const bool fiskalizacija = PostojiTabela(QStringLiteral("Fiskalizacija"));
    const QString kljucMail = QStringLiteral("VudIri.Net");
    const QString kljucFisk = QStringLiteral("ZebFisk");
    const QString mail = putanjaPrograma(kljucMail);
    QString put = mail;
    if (fiskalizacija) {
        put = putanjaPrograma(kljucFisk);
        // The fiscal key takes over the mail companion's path once and is stored, so later calls
        // find it directly. A stored "0" is not empty and stops this.
        if (put.isEmpty() && !mail.isEmpty()) {
            IniPodesavanje(Write, Opsti, kljucFisk, mail);
            put = mail;
        }
    }
    // Leaves the key in the settings with "0", which the test below treats as no companion.
    if (put.isEmpty())
        IniPodesavanje(Write, Opsti, fiskalizacija ? kljucFisk : kljucMail, QStringLiteral("0"));
    if (!put.isEmpty() && put != QLatin1String("0") && PostojiPutanja(put)) {
        if (jeIzvrsniFajl(put)) {
            try {
                PokreniFajl(put, roditelj(put), 1, {QStringLiteral("/FAJLNAMAIL"), QLatin1Char('/') + fajl});
            } catch (...) {
            }
        }
        return true;
    }
    msgBox(fiskalizacija ? QStringLiteral("Ne postoji instalirana komponenta za Fiskalizaciju")
                         : QStringLiteral("Ne postoji instalirana komponenta za izvoz u PDF fajl"),
           Stil::Information);
    return false;
}

void PosaljiIOPPD(const QString &dodatniArgumenti)
{
    const QString kljuc = QStringLiteral("VudIri.Net");
    const QString put = putanjaPrograma(kljuc);
    if (put.isEmpty()) {
        // The companion's usual place, on the drive of the data folder.
        const QChar d = kovra::paths::driveLetterOf(state().PutanjaPodataka);
        // With the data on D: the stored path is D:\VudIri\Reports\Zeb.exe; without a drive letter
        // C: is used.
        const QString disk = (d.isNull() ? QStringLiteral("C") : QString(d)) + QLatin1Char(':');
        IniPodesavanje(Write, Opsti, kljuc, disk + QStringLiteral("\\VudIri\\Reports\\Zeb.exe"));
    }
    const QString poruka = QStringLiteral("Ne postoji instalirana komponenta za Slanje IOPPD obrasca");
    // `put` still holds the value read at the start, so a path stored just above is used only from
    // the next call on.
    if (put.isEmpty() || put == QLatin1String("0")) {
        msgBox(poruka, Stil::Information);
        return;
    }
    if (!PostojiPutanja(put)) {
        msgBox(poruka + QLatin1Char(' ') + put, Stil::Information);
        return;
    }
    if (!jeIzvrsniFajl(put))
        return;
    QStringList argumenti{QStringLiteral("/IOPPD")};
    // Splits like a command line, with quotes respected: "a b" c gives the two arguments a b and
    // c, after /IOPPD.
    if (!dodatniArgumenti.isEmpty())
        argumenti << QProcess::splitCommand(dodatniArgumenti);
    try {
        PokreniFajl(put, roditelj(put), 1, argumenti);
    } catch (...) {
    }
}

void AzurirajProgram()
{
    const QString greska = QStringLiteral(
        "Greška kod otvaranja web browser-a (proverite da li je na računaru postavljen web browser i da li imate "
        "konekciju na internet)?");
    try {
        const int odgovor = msgBox(
            QStringLiteral("Ako ste povezani na internet, sistem će otvoriti stranicu za ažuriranje u web browser-u. "
                           "Program za osvežavanje snimite i pokrenite kako piše na toj stranici; kako se Kovra postavlja "
                           "ponovo piše u README (Set-up). Za sve što Vam nije jasno pozovite na")
                + state().TelefonPodrske,
            Stil::YesNo | Stil::Information, QStringLiteral("Ažuriranje programa"));
        if (odgovor != Odgovor::Yes)
            return;
        // Only a secure address from the settings is opened, in the browser.
        const QUrl adresa(putanjaPrograma(QStringLiteral("AzuriranjeAdresa")));
        // The tests run left to right, so the browser is reached only by a valid https address
        // with a host. An empty setting is not a valid QUrl and gives the same message.
        if (!adresa.isValid() || adresa.scheme() != QLatin1String("https") || adresa.host().isEmpty()
            || !otvoriAdresu(adresa))
            msgBox(greska, Stil::OKOnly | Stil::Exclamation, QStringLiteral("Otvaranje URL-a"));
    } catch (...) {
        msgBox(greska, Stil::OKOnly | Stil::Exclamation, QStringLiteral("Otvaranje URL-a"));
    }
}

bool ZipujFajl(const QString &arhiva, const QString &obrazac)
{
    QApplication::processEvents();
    try {
        const QString cilj = kovra::paths::mapPath(arhiva);
        const QStringList fajlovi = fajloviObrasca(obrazac);
        if (fajlovi.isEmpty()) {
            msgBox(PorukaParametri);
            return false;
        }
        const QString program = putanjaPrograma(QStringLiteral("ZipProgram"));
        if (!program.isEmpty()) {
            if (!jeIzvrsniFajl(program)) {
                msgBox(PorukaParametri);
                return false;
            }
            QProcess p;
            p.setProgram(kovra::paths::mapPath(program));
            // The order is the configured arguments, the archive, then each file as its own
            // argument, so blanks in a path need no quoting.
            p.setArguments(QProcess::splitCommand(putanjaPrograma(QStringLiteral("ZipParametri"))) << cilj << fajlovi);
            p.start();
            // -1 means no time limit: the call blocks until the program ends. Only a normal exit
            // with code 0 counts as success.
            const bool ok = p.waitForStarted(-1) && p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit
                && p.exitCode() == 0;
            if (!ok)
                msgBox(PorukaParametri);
            return ok;
        }
        const QString zasto = zipujUProcesu(cilj, fajlovi);
        if (!zasto.isEmpty())
            msgBox(zasto);
        return zasto.isEmpty();
    } catch (...) {
        msgBox(PorukaParametri);
        return false;
    }
}

QString porukaDiskJePun(const QString &arhiva, const QString &disk)
{
    // Both values are filled in by one arg() call, so a "%2" inside a path is not taken for a
    // placeholder.
    return QStringLiteral("Na disku %1 nema dovoljno mesta: arhiva %2 nije napravljena. Oslobodite prostor na disku "
                          "(ili izaberite drugi), pa ponovite snimanje.")
        .arg(QDir::toNativeSeparators(disk), QDir::toNativeSeparators(arhiva));
}

QString razlogNeuspelogPakovanja(const QString &arhiva, qint64 ulaz)
{
    // A disk without room for what was to be packed: said as such.
    QStorageInfo disk(QFileInfo(arhiva).absolutePath());
    disk.refresh();
    // The margin is 64 KiB: for 1000000 bytes of input, less than 1065536 bytes free is reported
    // as a full disk. An input of 0 counts as 1.
    if (disk.isValid() && disk.bytesAvailable() < std::max<qint64>(ulaz, 1) + 64 * 1024)
        return porukaDiskJePun(arhiva, disk.rootPath());
    return porukaArhivaNijeNapravljena(arhiva);
}

QString porukaArhivaNijeNapravljena(const QString &arhiva)
{
    return QStringLiteral("Arhiva %1 nije napravljena: fajlove nije bilo moguće upisati u nju.")
        .arg(QDir::toNativeSeparators(arhiva));
}

bool Zipuj(const QString &arhiva, const QString &obrazac)
{
    QApplication::processEvents();
    try {
        return ZipujFajl(arhiva, obrazac);
    } catch (...) {
        msgBox(PorukaParametri);
        return false;
    }
}

int pauzaMs(float sekunde)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(sekunde > 0))
        return 0;
    if (sekunde > 30)
        sekunde = 30;
    // Rounds to the nearest millisecond: 0.25 gives 250, and 45, cut to 30 above, gives 30000.
    return int(std::lround(double(sekunde) * 1000.0));
}

void Pauza(float sekunde)
{
    // Events run only before the wait; msleep then blocks the calling thread, so nothing is
    // handled there until it ends.
    QApplication::processEvents();
    const int ms = pauzaMs(sekunde);
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

} // namespace kovra::core
