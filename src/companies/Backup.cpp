#include "Backup.h"

#include "schema/CompaniesTables.h"
#include "SystemDatabase.h"
#include "schema/SystemDatabase.h"

#include "core/BazaKorisnika.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/ErrorReport.h"
#include "core/Dialogs.h"
#include "core/IskljucivaBaza.h"
#include "core/KljucInstalacije.h"
#include "core/KomentarArhive.h"
#include "core/OznakaBaze.h"
#include "core/PravoNaBazu.h"
#include "core/Startup.h"
#include "core/OutsidePrograms.h"
#include "core/Settings.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/EmbeddedFile.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/security/UserStore.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <memory>
#include <cstdio>
#include <quazip.h>
#include <quazipfile.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovra::companies {

using kovra::core::IniPodesavanje;
using kovra::core::state;

namespace {

QString tekstKonekcije(const QString &fajl)
{
    return kovra::core::PrefiksJet + kovra::db::connectionValue(fajl);
}

QString privremeniPored(const QString &cilj)
{
    const QFileInfo fi(cilj);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QLatin1Char('.')
           + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

// A temporary file of this process, made empty and held (flock) for as long
// as the object lives: the clean-up at the next start removes only
// temporaries nobody holds, i.e. those of a backup or restore that was
// killed, never one another instance is still writing.
class DrzaniPrivremeni {
public:
    explicit DrzaniPrivremeni(const QString &put) : m_put(put)
    {
        m_fd = ::open(QFile::encodeName(put).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw kovra::Error(kovra::ErrNo::PermissionDenied, QStringLiteral("Fajl %1 nije moguće napraviti.").arg(put));
        ::flock(m_fd, LOCK_EX | LOCK_NB);
    }
    ~DrzaniPrivremeni()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DrzaniPrivremeni(const DrzaniPrivremeni &) = delete;
    DrzaniPrivremeni &operator=(const DrzaniPrivremeni &) = delete;
    const QString &put() const { return m_put; }

private:
    QString m_put;
    int m_fd = -1;
};

// The visible copy a replaced database is kept as, beside it: the chooser
// lists it and it opens like any database of the folder.
QString vidljivaKopija(const QString &baza)
{
    const QFileInfo fi(baza);
    const QString osnova = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral("_pre_vracanja_")
                           + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString ime = osnova + QStringLiteral(".mdb");
    for (int i = 2; QFileInfo::exists(ime) || QFileInfo::exists(ime + QStringLiteral("-wal")); ++i)
        ime = osnova + QLatin1Char('-') + QString::number(i) + QStringLiteral(".mdb");
    return ime;
}

// The working folder of one backup's copies, inside the archive folder:
// hidden, held while the backup runs, removed with everything in it at the
// end (the clean-up at the next start removes one a killed backup left).
class RadniFolder {
public:
    explicit RadniFolder(const QString &arhFolder)
        : m_put(QDir(arhFolder).filePath(QStringLiteral(".sve-") + QUuid::createUuid().toString(QUuid::Id128).left(8)))
    {
        if (!QDir().mkpath(m_put))
            throw kovra::Error(kovra::ErrNo::PathNotFound, QStringLiteral("Folder %1 nije moguće napraviti.").arg(m_put));
        kovra::paths::makePrivate(m_put);
        m_drzac = std::make_unique<DrzaniPrivremeni>(QDir(m_put).filePath(QStringLiteral(".drzi")));
    }
    ~RadniFolder()
    {
        m_drzac.reset();
        QDir(m_put).removeRecursively();
    }
    const QString &put() const { return m_put; }

private:
    QString m_put;
    std::unique_ptr<DrzaniPrivremeni> m_drzac;
};

// The file of the user store's database (users, rights, the register),
// when it is an embedded one: the store's own connection says which, else
// the one of the data folder.
QString sistemskaBaza()
{
    if (const auto *u = kovra::core::sigurnost().SigurnostKorisnici.get()) {
        const auto store = u->store();
        const kovra::db::Connection *c = store ? store->connection() : nullptr;
        if (c && c->isOpen() && c->kind() == kovra::db::Kind::Embedded && QFileInfo(c->info().database).isFile())
            return QFileInfo(c->info().database).absoluteFilePath();
    }
    const QString podaci = state().PutanjaPodataka.trimmed();
    if (podaci.isEmpty())
        return {};
    const QString f = QDir(kovra::paths::mapPath(podaci)).filePath(systemDatabaseFileName());
    return QFileInfo(f).isFile() ? f : QString();
}

bool prijavljen()
{
    const auto *u = kovra::core::sigurnost().SigurnostKorisnici.get();
    return u && u->IdKorisnika() != 0;
}

bool administratorPrijavljen()
{
    return prijavljen() && kovra::core::sigurnost().SigurnostKorisnici->isAdministrator();
}

// Puts a finished file in place of `cilj` in one step (rename over it).
void zameniFajl(const QString &privremeni, const QString &cilj)
{
    if (std::rename(QFile::encodeName(privremeni).constData(), QFile::encodeName(cilj).constData()) != 0) {
        QFile::remove(privremeni);
        throw kovra::Error(kovra::ErrNo::PermissionDenied, QStringLiteral("Fajl %1 nije moguće upisati.").arg(cilj));
    }
    kovra::paths::makePrivate(cilj);
}

// True when both names reach the same file (device and inode).
bool istiFajl(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString datumArhive(const QDate &d) { return d.toString(QStringLiteral("dd-MM")); }

bool pripremiFolder(const QString &folder)
{
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

// A copy the program keeps of a database it replaced or repaired: backed
// up by the backup of its own database, never as a company's database.
bool kopijaKojuProgramCuva(const QString &ime)
{
    return ime.contains(QLatin1String("_pre_vracanja_"), Qt::CaseInsensitive)
           || ime.contains(QLatin1String(".ostecena-"), Qt::CaseInsensitive)
           || ime.contains(QLatin1String(".popravka-"), Qt::CaseInsensitive);
}

// Every embedded database "Sve baze podataka" looks at: those of the
// database's own folder and of the data folder, and every year's database
// of every company the register names (each in its own folder).
QStringList sveBazeZaSnimanje(const QString &baza)
{
    QStringList folderi{QFileInfo(baza).absolutePath()};
    if (const QString podaci = state().PutanjaPodataka.trimmed(); !podaci.isEmpty())
        folderi << kovra::paths::mapPath(podaci);
    QStringList baze;
    for (const QString &f : std::as_const(folderi)) {
        QDir dir(f);
        dir.setNameFilters({QStringLiteral("*.mdb"), QStringLiteral("*.MDB")});
        for (const QFileInfo &fi : dir.entryInfoList(QDir::Files))
            baze << fi.absoluteFilePath();
    }
    try {
        kovra::core::OtvoriSistemskuKonekciju();
        if (auto &sys = state().sysConn; sys && sys->isOpen()) {
            auto rs = sys->query(QStringLiteral("SELECT Baza FROM Godine"));
            for (; !rs->eof(); rs->moveNext()) {
                const QString b = rs->value(0).toString().trimmed();
                if (b.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive) && QFileInfo(kovra::paths::mapPath(b)).isFile())
                    baze << QFileInfo(kovra::paths::mapPath(b)).absoluteFilePath();
            }
        }
    } catch (const kovra::Error &) {
        // Without the register: the folders' databases.
    }
    return baze;
}

// Who made an archive, kept in its comment: another user's archive, or one
// that holds a database the new one does not, is never replaced.
QString oznakaArhive()
{
    return QStringLiteral("Kovra; korisnik: ") + state().ImeKorisnika;
}

// The comment a new archive carries: its maker on the first line, then the
// mark of each copy of the user store in it (the installation's key over the
// copy's exact bytes), by which the login's restore knows this
// installation's own store; an archive without the user store marks nothing.
QString komentarNoveArhive(const QList<QPair<QString, QString>> &oznake)
{
    QString k = oznakaArhive();
    for (const auto &[ime, oznaka] : oznake)
        k += QLatin1Char('\n') + kovra::core::redOznakeArhive(ime, oznaka);
    return k;
}

// True when the archive `arhiva` was made by this user and holds no
// database outside `imena`: the new backup may take its place.
bool svojaIManja(const QString &arhiva, const QStringList &imena)
{
    QuaZip stara(arhiva);
    if (!stara.open(QuaZip::mdUnzip))
        return false;
    const QString komentar = stara.getComment();
    QSet<QString> nove;
    for (const QString &i : imena)
        nove.insert(i.toLower());
    bool sveIma = true;
    for (const QString &i : stara.getFileNameList())
        sveIma = sveIma && nove.contains(i.toLower());
    stara.close();
    return komentar.section(QLatin1Char('\n'), 0, 0) == oznakaArhive() && sveIma;
}

// The name the new archive takes: the wanted one when free or when its
// archive may be replaced, else this user's own earlier archive of that
// name and time that may be, else a new one with the time.
QString slobodnoImeArhive(const QString &zeljeno, const QStringList &imena)
{
    if (!QFileInfo::exists(zeljeno) || svojaIManja(zeljeno, imena))
        return zeljeno;
    const QFileInfo fi(zeljeno);
    const QRegularExpression saVremenom(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(fi.completeBaseName()) + QStringLiteral("-[0-9]{6}(-[0-9]+)?\\.zip")));
    for (const QFileInfo &d : QDir(fi.absolutePath()).entryInfoList({fi.completeBaseName() + QStringLiteral("-*.zip")}, QDir::Files))
        if (saVremenom.match(d.fileName()).hasMatch() && svojaIManja(d.absoluteFilePath(), imena))
            return d.absoluteFilePath();
    const QString osnova = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('-')
                           + QDateTime::currentDateTime().toString(QStringLiteral("hhmmss"));
    QString ime = osnova + QStringLiteral(".zip");
    for (int i = 2; QFileInfo::exists(ime); ++i)
        ime = osnova + QLatin1Char('-') + QString::number(i) + QStringLiteral(".zip");
    return ime;
}

} // namespace

QString zabranaArhiviranja(const QString &fajl)
{
    // The user store's database (user names, password hashes, rights) is
    // the administrator's alone.
    const QString ime = QFileInfo(fajl).fileName();
    const QString sistemska = sistemskaBaza();
    const bool jeSistemska = ime.compare(systemDatabaseFileName(), Qt::CaseInsensitive) == 0
                             || (!sistemska.isEmpty() && istiFajl(fajl, sistemska));
    if (jeSistemska)
        return prijavljen() && !administratorPrijavljen()
                   ? QStringLiteral("sistemsku bazu snima i vraća samo administrator")
                   : QString();
    return kovra::core::zastoBazaNijeDozvoljena(fajl);
}

QString folderArhive()
{
    QString f = IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Opsti"), QStringLiteral("FolderArhive")).trimmed();
    if (f.isEmpty())
        f = QStringLiteral("C:\\Arhiva");
    return kovra::paths::mapPath(f);
}

QString osnovnoImeArhive(const QString &baza)
{
    return QFileInfo(kovra::paths::mapPath(baza)).completeBaseName().remove(QLatin1Char(' '));
}

bool ispravnaBaza(const QString &fajl, QString *greska, bool potpuna)
{
    try {
        if (!QFileInfo(fajl).isFile())
            throw kovra::Error(kovra::ErrNo::FileNotFound, QStringLiteral("Fajl %1 ne postoji.").arg(fajl));
        kovra::db::Connection c;
        c.open(tekstKonekcije(fajl));
        const QString r = c.scalar(potpuna ? QStringLiteral("PRAGMA integrity_check") : QStringLiteral("PRAGMA quick_check"))
                              .toString();
        c.close();
        if (r != QLatin1String("ok"))
            throw kovra::Error(kovra::ErrNo::DatabaseError, QStringLiteral("Baza %1 nije ispravna: %2").arg(fajl, r));
        return true;
    } catch (const kovra::Error &e) {
        if (greska)
            *greska = e.description();
        return false;
    }
}

void kopirajBazu(const QString &izvor, const QString &cilj)
{
    if (!QFileInfo(izvor).isFile())
        throw kovra::Error(kovra::ErrNo::FileNotFound, QStringLiteral("Baza %1 ne postoji.").arg(izvor));
    DrzaniPrivremeni privremeni(privremeniPored(cilj));
    try {
        kovra::db::Connection c;
        c.open(tekstKonekcije(izvor));
        // The copy carries a damaged index into it as it is, so the whole
        // file is checked first (the quick check at opening does not read
        // the indexes against their tables), and the copy after it.
        const QString nalaz = c.scalar(QStringLiteral("PRAGMA integrity_check")).toString().trimmed();
        if (nalaz.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
            throw kovra::Error(kovra::ErrNo::DatabaseError, porukaOstecenaZaKopiju(izvor, nalaz));
        // A reader's snapshot of the committed data; other connections
        // (the program's own included) go on working meanwhile.
        c.execute(QStringLiteral("VACUUM INTO ?"), {kovra::Value(privremeni.put())});
        c.close();
    } catch (...) {
        QFile::remove(privremeni.put());
        throw;
    }
    QString greska;
    if (!ispravnaBaza(privremeni.put(), &greska, true)) {
        QFile::remove(privremeni.put());
        throw kovra::Error(kovra::ErrNo::DatabaseError, greska);
    }
    zameniFajl(privremeni.put(), cilj);
}

QString porukaOstecenaZaKopiju(const QString &baza, const QString &nalaz)
{
    return QStringLiteral("Baza %1 je oštećena (%2). Rezervna kopija nije napravljena, ranije arhive su ostale "
                          "kakve su bile. Popravite bazu (\"Kompresija i popravka baze podataka\") ili je vratite "
                          "iz arhive, pa ponovite snimanje.")
        .arg(QDir::toNativeSeparators(baza), nalaz.left(200));
}

bool arhivaSadrzi(const QString &arhiva, const QStringList &fajlovi, QString *greska)
{
    QuaZip zip(arhiva);
    if (!zip.open(QuaZip::mdUnzip)) {
        if (greska)
            *greska = QStringLiteral("Arhiva %1 se ne može otvoriti.").arg(arhiva);
        return false;
    }
    QHash<QString, qint64> velicine;
    for (const QuaZipFileInfo64 &i : zip.getFileInfoList64())
        velicine.insert(i.name, qint64(i.uncompressedSize));
    zip.close();
    for (const QString &f : fajlovi) {
        const QFileInfo fi(f);
        const auto it = velicine.constFind(fi.fileName());
        if (it == velicine.constEnd() || it.value() != fi.size()) {
            if (greska)
                *greska = QStringLiteral("Arhiva %1 ne sadrži ispravan fajl %2.").arg(arhiva, fi.fileName());
            return false;
        }
    }
    return true;
}

IshodBackupa SnimiPodatke(const ZahtevBackupa &z)
{
    IshodBackupa ishod;
    const QString baza = kovra::paths::mapPath(z.baza.trimmed());
    const QString arhFolder = folderArhive();
    const QString osnova = osnovnoImeArhive(baza);
    const QString datum = datumArhive(z.datum);

    // 1. The copies, made in a working folder of their own inside the
    // archive folder (so that an archive holds these copies and nothing
    // else the folder keeps), then put in the archive folder.
    QStringList kopije;
    // The copies of the user store, by their names in the archive, with the
    // marks of their bytes.
    QList<QPair<QString, QString>> oznake;
    QSet<QString> oznaceneKopije;
    std::unique_ptr<RadniFolder> radni;
    try {
        if (baza.isEmpty())
            throw kovra::Error(kovra::ErrNo::FileNotFound, QStringLiteral("Baza podataka nije zadata."));
        if (!pripremiFolder(arhFolder))
            throw kovra::Error(kovra::ErrNo::PathNotFound, QStringLiteral("Folder %1 nije moguće napraviti.").arg(arhFolder));
        radni = std::make_unique<RadniFolder>(arhFolder);
        // Each database with the name it has in the archive; only those the
        // user has a right to (the rights are checked here, where the files
        // are chosen, whatever the window listed or the operator typed).
        QList<QPair<QString, QString>> izvori;
        auto dodaj = [&](const QString &izvor, const QString &ime) {
            for (const auto &i : std::as_const(izvori))
                if (istiFajl(i.first, izvor))
                    return;
            izvori << qMakePair(izvor, ime);
        };
        if (z.sveBaze) {
            // Each under its file name; a second database of the same name
            // (another company's year folder) with its folder's name before it.
            QSet<QString> imena;
            for (const QString &put : sveBazeZaSnimanje(baza)) {
                const QFileInfo fi(put);
                if (kopijaKojuProgramCuva(fi.fileName()))
                    continue;
                if (const QString zasto = zabranaArhiviranja(put); !zasto.isEmpty()) {
                    if (!ishod.preskoceni.contains(fi.fileName()))
                        ishod.preskoceni << fi.fileName();
                    continue;
                }
                if (std::any_of(izvori.cbegin(), izvori.cend(), [&](const auto &i) { return istiFajl(i.first, put); }))
                    continue;
                QString ime = fi.fileName();
                if (imena.contains(ime.toLower()))
                    ime = fi.absoluteDir().dirName() + QLatin1Char('_') + ime;
                for (int k = 2; imena.contains(ime.toLower()); ++k)
                    ime = fi.completeBaseName() + QLatin1Char('_') + QString::number(k) + QStringLiteral(".mdb");
                imena.insert(ime.toLower());
                dodaj(put, ime);
            }
            if (izvori.isEmpty())
                throw kovra::Error(kovra::ErrNo::FileNotFound, ishod.preskoceni.isEmpty()
                                                                   ? QStringLiteral("U folderu nema baza podataka.")
                                                                   : QStringLiteral("U folderu nema baza podataka koje "
                                                                                    "smete da snimite."));
        } else {
            if (const QString zasto = zabranaArhiviranja(baza); !zasto.isEmpty())
                throw kovra::Error(kovra::ErrNo::PermissionDenied, zasto);
            dodaj(baza, QFileInfo(baza).completeBaseName() + QStringLiteral("_Kopija.mdb"));
        }
        // The administrator's backup always holds the user store's database:
        // without it a lost store cannot be brought back.
        const QString sistemska = sistemskaBaza();
        if (!sistemska.isEmpty() && administratorPrijavljen())
            dodaj(sistemska, QFileInfo(sistemska).fileName());
        for (const auto &[izvor, ime] : std::as_const(izvori)) {
            const QString cilj = QDir(radni->put()).filePath(ime);
            try {
                kopirajBazu(izvor, cilj);
            } catch (const kovra::Error &e) {
                // Which database it was, whatever the engine said.
                const QString put = QDir::toNativeSeparators(izvor);
                if (e.description().contains(put) || e.description().contains(izvor))
                    throw;
                throw kovra::Error(e.number(), QStringLiteral("Baza %1: %2").arg(put, e.description()));
            }
            kopije << cilj;
            if (!sistemska.isEmpty() && istiFajl(izvor, sistemska)) {
                // No mark without a key: such a copy is restored by hand only.
                if (const QString o = kovra::core::oznakaSadrzaja(cilj); !o.isEmpty()) {
                    oznake << qMakePair(ime, o);
                    oznaceneKopije.insert(cilj);
                }
            }
        }
    } catch (const kovra::Error &e) {
        ishod.poruka = QStringLiteral("Kopiranje podataka nije ispravno") + QLatin1Char('\n') + e.description();
        return ishod;
    }
    auto uArhivskiFolder = [&] {
        // The copies take their places in the archive folder.
        QStringList konacne;
        for (const QString &k : std::as_const(kopije)) {
            const QString cilj = QDir(arhFolder).filePath(QFileInfo(k).fileName());
            // A mark left from an earlier copy never stays beside this one.
            QFile::remove(kovra::core::fajlOznakeKopije(cilj));
            zameniFajl(k, cilj);
            if (oznaceneKopije.contains(k) && !kovra::core::upisiOznakuKopije(cilj))
                kovra::core::UpisiGresku(QStringLiteral("Oznaka kopije baze korisnika nije upisana: ") + cilj);
            konacne << cilj;
        }
        kopije = konacne;
    };

    // 2. The destination folder of the last step.
    QString odrediste;
    switch (z.odrediste) {
    case OdredisteBackupa::DrugiFolder:
        odrediste = kovra::paths::mapPath(z.folder.trimmed());
        break;
    case OdredisteBackupa::LokalniDisk:
        odrediste = kovra::paths::mapPath(QStringLiteral("C:\\"));
        break;
    case OdredisteBackupa::PrenosniDisk:
        odrediste = kovra::paths::mapPath(z.folder.trimmed().left(2) + QLatin1Char('\\'));
        break;
    }
    const bool trebaOdrediste = !(z.odrediste == OdredisteBackupa::LokalniDisk && z.sveBaze);
    if (trebaOdrediste && (z.folder.trimmed().isEmpty() && z.odrediste != OdredisteBackupa::LokalniDisk)) {
        ishod.poruka = QStringLiteral("Nije izabrano gde se podaci snimaju.");
        return ishod;
    }

    auto greska = [&](const QString &tekst) {
        ishod.poruka = tekst;
        return ishod;
    };

    if (z.pakuj) {
        // 3. The day archive, made anew, then the destination's archive.
        // Each is written under a temporary name and takes its own name only
        // when whole: the earlier archive of the name stays until then.
        const QString obrazac = QDir(radni->put()).filePath(QStringLiteral("*.mdb"));
        QStringList imena;
        qint64 ulaz = 0;
        for (const QString &k : std::as_const(kopije)) {
            imena << QFileInfo(k).fileName();
            ulaz += QFileInfo(k).size();
        }
        // An archive of the name is replaced only when this user made it and
        // it holds no database the new one lacks; else the new one gets a
        // name of its own. Returns the archive written, or why not.
        auto zapakuj = [&](const QString &zeljena, QString *napravljena) -> QString {
            const QString privremena = privremeniPored(zeljena);
            QString zasto;
            if (!kovra::core::Zipuj(privremena, obrazac)) {
                QFile::remove(privremena);
                return kovra::core::razlogNeuspelogPakovanja(zeljena, ulaz);
            }
            {
                QuaZip oznaka(privremena);
                const bool ok = oznaka.open(QuaZip::mdAdd) && (oznaka.setComment(komentarNoveArhive(oznake)), true);
                oznaka.close();
                if (!ok || oznaka.getZipError() != ZIP_OK) {
                    QFile::remove(privremena);
                    return kovra::core::razlogNeuspelogPakovanja(zeljena, ulaz);
                }
            }
            if (!arhivaSadrzi(privremena, kopije, &zasto)) {
                QFile::remove(privremena);
                return zasto;
            }
            const QString arhiva = slobodnoImeArhive(zeljena, imena);
            try {
                zameniFajl(privremena, arhiva);
            } catch (const kovra::Error &e) {
                return e.description();
            }
            *napravljena = arhiva;
            return {};
        };
        QStringList arhive;
        QString napravljena;
        const QString dnevna = QDir(arhFolder).filePath(QStringLiteral("arhiv") + datum + QStringLiteral(".zip"));
        if (const QString zasto = zapakuj(dnevna, &napravljena); !zasto.isEmpty())
            return greska(QStringLiteral("Pakovanje podataka nije uspelo.") + QLatin1Char('\n') + zasto);
        arhive << napravljena;
        if (trebaOdrediste) {
            if (!pripremiFolder(odrediste))
                return greska(QStringLiteral("Folder %1 nije dostupan.").arg(odrediste));
            const QString ime = QStringLiteral("Arh_") + (z.sveBaze ? datum : osnova) + QStringLiteral(".zip");
            const QString arhiva = QDir(odrediste).filePath(ime);
            if (const QString zasto = zapakuj(arhiva, &napravljena); !zasto.isEmpty())
                return greska(QStringLiteral("Snimanje arhive %1 nije uspelo.").arg(arhiva) + QLatin1Char('\n') + zasto);
            arhive << napravljena;
        }
        try {
            uArhivskiFolder();
        } catch (const kovra::Error &e) {
            return greska(e.description());
        }
        ishod.fajlovi = kopije + arhive;
    } else {
        try {
            uArhivskiFolder();
        } catch (const kovra::Error &e) {
            return greska(e.description());
        }
        ishod.fajlovi = kopije;
    }
    if (!z.pakuj && z.odrediste != OdredisteBackupa::LokalniDisk && !z.sveBaze) {
        // 4. An unpacked copy at the destination.
        if (!pripremiFolder(odrediste))
            return greska(QStringLiteral("Folder %1 nije dostupan.").arg(odrediste));
        const QString cilj = QDir(odrediste).filePath(QStringLiteral("Arh_") + osnova + QStringLiteral(".mdb"));
        try {
            kopirajBazu(kopije.first(), cilj);
        } catch (const kovra::Error &e) {
            return greska(QStringLiteral("Kopiranje podataka nije ispravno") + QLatin1Char('\n') + e.description());
        }
        ishod.fajlovi << cilj;
    }
    ishod.ok = true;
    ishod.poruka = QStringLiteral("Podaci su snimljeni:") + QLatin1Char('\n') + ishod.fajlovi.join(QLatin1Char('\n'));
    if (!ishod.preskoceni.isEmpty())
        ishod.poruka += QStringLiteral("\n\nNisu snimljene (nemate pravo na te baze):\n") + ishod.preskoceni.join(QLatin1Char('\n'));
    return ishod;
}

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The largest embedded database of a folder (0 when it holds none).
qint64 najvecaBaza(const QString &folder)
{
    qint64 n = 0;
    if (folder.isEmpty())
        return n;
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.mdb"), QStringLiteral("*.MDB")});
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files))
        n = std::max(n, fi.size());
    return n;
}

// True when the file is a database of this program: it carries the mark the
// program writes into each of its databases (a file that merely holds a few
// tables of the right names is not one), and the tables of a payroll
// database (the blank template and a company's year database are payroll
// databases too) or of the system database.
bool tabelePrograma(const QString &fajl, QString *greska)
{
    try {
        QSet<QString> ima;
        bool oznacena = false;
        {
            kovra::db::Connection c;
            c.open(tekstKonekcije(fajl));
            oznacena = kovra::core::imaOznakuPrograma(c);
            auto rs = c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
            for (; !rs->eof(); rs->moveNext())
                ima.insert(rs->value(0).toString().toLower());
            rs.reset();
            c.close();
        }
        auto sadrzi = [&](const QStringList &tabele) {
            return std::all_of(tabele.begin(), tabele.end(), [&](const QString &t) { return ima.contains(t.toLower()); });
        };
        QStringList sistemske;
        kovra::db::SchemaRegistry reg;
        registerSystemTables(reg);
        for (const auto *t : reg.tables())
            sistemske << t->name;
        const QStringList platne = {QStringLiteral("Radnik"), QStringLiteral("Obracun0"), QStringLiteral("Obracun")};
        if (oznacena && (sadrzi(platne) || sadrzi(sistemske)))
            return true;
        if (greska)
            *greska = QStringLiteral("Fajl nije baza podataka ovog programa.");
    } catch (const kovra::Error &e) {
        if (greska)
            *greska = e.description();
    }
    return false;
}

// The restored database in the place of a file the engine cannot read as a
// database: the old file is kept first under the visible copy's name (a
// second name of the same file), then the new one is renamed over it in one
// step, so that the name always holds a whole file.
QString zameniNecitljivu(const QString &privremeni, const QString &konacni)
{
    const QString kopija = vidljivaKopija(konacni);
    if (::link(QFile::encodeName(konacni).constData(), QFile::encodeName(kopija).constData()) != 0)
        throw kovra::Error(kovra::ErrNo::PermissionDenied, QStringLiteral("Kopiju %1 nije moguće napraviti.").arg(kopija));
    // The old file's companions go with its copy: never played onto the new one.
    const QStringList stari = kovra::db::embeddedCompanions(konacni), kopijini = kovra::db::embeddedCompanions(kopija);
    for (int i = 0; i < stari.size(); ++i)
        if (QFileInfo::exists(stari.at(i)))
            QFile::rename(stari.at(i), kopijini.at(i));
    if (std::rename(QFile::encodeName(privremeni).constData(), QFile::encodeName(konacni).constData()) != 0) {
        QFile::remove(kopija);
        throw kovra::Error(kovra::ErrNo::PermissionDenied, QStringLiteral("Fajl %1 nije moguće upisati.").arg(konacni));
    }
    QString zasto;
    if (!ispravnaBaza(konacni, &zasto, true)) {
        std::rename(QFile::encodeName(kopija).constData(), QFile::encodeName(konacni).constData());
        throw kovra::Error(kovra::ErrNo::DatabaseError,
                           QStringLiteral("vraćena baza nije prošla proveru ispravnosti, stara je ostala: ") + zasto);
    }
    kovra::paths::makePrivate(konacni);
    kovra::paths::makePrivate(kopija);
    return kopija;
}

// Puts the restored database in the place of `konacni` and returns the
// visible copy the replaced one is kept as (empty when the name was free).
// A database of the name is replaced only while this process holds it alone
// (no workstation has it open: else kovra::Error BazaUUpotrebiBroj), its
// content kept first as the copy, then replaced in the file itself in one
// transaction of the engine: a newcomer waits on the lock and then reads the
// restored data, and a restore killed half-way leaves the old content. The
// new content must pass the full integrity check there, else the old comes back.
QString postaviVraceni(const QString &privremeni, const QString &konacni)
{
    for (const QString &f : kovra::db::embeddedCompanions(privremeni))
        QFile::remove(f);
    QString zasto;
    if (!QFileInfo::exists(konacni)) {
        // A free name: linked into place, never over a file made meanwhile.
        if (::link(QFile::encodeName(privremeni).constData(), QFile::encodeName(konacni).constData()) != 0)
            throw kovra::Error(kovra::ErrNo::PermissionDenied, QStringLiteral("Fajl %1 nije moguće upisati.").arg(konacni));
        QFile::remove(privremeni);
        kovra::paths::makePrivate(konacni);
        return {};
    }
    std::unique_ptr<kovra::core::IskljucivaBaza> drzana;
    try {
        drzana = std::make_unique<kovra::core::IskljucivaBaza>(konacni);
    } catch (const kovra::Error &e) {
        if (e.number() == kovra::core::BazaUUpotrebiBroj)
            throw;
        // Not a database the engine can read (nobody can be working on it):
        // the file itself is replaced.
        return zameniNecitljivu(privremeni, konacni);
    }
    kovra::core::IskljucivaBaza &baza = *drzana;
    // The copy is made under a hidden name and shows under its own only
    // when whole.
    const QString kopija = vidljivaKopija(konacni);
    {
        DrzaniPrivremeni nastaje(privremeniPored(kopija));
        try {
            baza.sacuvajKopiju(nastaje.put());
        } catch (...) {
            for (const QString &f : QStringList{nastaje.put()} + kovra::db::embeddedCompanions(nastaje.put()))
                QFile::remove(f);
            throw;
        }
        kovra::paths::makePrivate(nastaje.put());
        if (::link(QFile::encodeName(nastaje.put()).constData(), QFile::encodeName(kopija).constData()) != 0) {
            QFile::remove(nastaje.put());
            throw kovra::Error(kovra::ErrNo::PermissionDenied,
                               QStringLiteral("Kopiju %1 nije moguće napraviti.").arg(QDir::toNativeSeparators(kopija)));
        }
        QFile::remove(nastaje.put());
    }
    auto ukloniKopiju = [&] {
        QFile::remove(kopija);
        QFile::remove(kopija + QStringLiteral("-wal"));
    };
    try {
        baza.zameniSadrzaj(privremeni);
    } catch (...) {
        ukloniKopiju();   // the old content is still in place
        throw;
    }
    const QString nalaz = baza.provera();
    if (nalaz != QLatin1String("ok")) {
        baza.zameniSadrzaj(kopija);
        ukloniKopiju();
        throw kovra::Error(kovra::ErrNo::DatabaseError,
                           QStringLiteral("vraćena baza nije prošla proveru ispravnosti, stara je ostala: ") + nalaz.left(200));
    }
    // A shared-memory index left by the old file's last writer: nobody has
    // it open while the lock is held.
    QFile::remove(konacni + QStringLiteral("-shm"));
    QFile::remove(privremeni);
    kovra::paths::makePrivate(konacni);
    return kopija;
}

} // namespace

QStringList ocistiPrekinutaVracanja(const QStringList &folderi)
{
    // ".<name>.<8 hex>" is a temporary of a copy, an archive or a restored
    // database; ".<name>.<8 hex>.stara<k>" the old database (k = 0) and its
    // companions (-wal, -shm, -journal) an interrupted restore had put aside.
    static const QRegularExpression ime(QStringLiteral("^\\.(.+\\.(?:mdb|zip))\\.[0-9a-f]{8}(?:\\.stara([0-9]))?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList uradjeno;
    QSet<QString> vidjeni;
    for (const QString &f : folderi) {
        if (f.isEmpty())
            continue;
        const QDir dir(kovra::paths::mapPath(f));
        const QString kljuc = dir.canonicalPath();
        if (kljuc.isEmpty() || vidjeni.contains(kljuc))
            continue;
        vidjeni.insert(kljuc);
        // The working folders of killed backups.
        static const QRegularExpression radniIme(QStringLiteral("^\\.sve-[0-9a-f]{8}$"));
        for (const QFileInfo &fi : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (!radniIme.match(fi.fileName()).hasMatch() || fi.isSymLink())
                continue;
            const int fd = ::open(QFile::encodeName(QDir(fi.absoluteFilePath()).filePath(QStringLiteral(".drzi"))).constData(),
                                  O_RDONLY | O_CLOEXEC);
            const bool slobodan = fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0)
                ::close(fd);
            if (slobodan && QDir(fi.absoluteFilePath()).removeRecursively())
                uradjeno << QStringLiteral("uklonjen privremeni folder %1").arg(QDir::toNativeSeparators(fi.absoluteFilePath()));
        }
        // The packer's own temporary of an archive's temporary:
        // "..<name>.zip.<8 hex>.<8 hex>".
        static const QRegularExpression pakovanje(QStringLiteral("^\\.\\..+\\.zip\\.[0-9a-f]{8}\\.[0-9a-f]{8}$"),
                                                  QRegularExpression::CaseInsensitiveOption);
        for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            auto m = ime.match(fi.fileName());
            if (!m.hasMatch())
                m = pakovanje.match(fi.fileName());
            if (!m.hasMatch() || m.captured(2).toInt() > 0)
                continue;   // companions go with their main file
            const QString put = fi.absoluteFilePath();
            // Nobody holds it: its backup or restore is over.
            const int fd = ::open(QFile::encodeName(put).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            const bool slobodan = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
            if (!slobodan || kovra::db::fileOpenInProcess(put))
                continue;
            if (m.captured(2).isEmpty()) {
                QFile::remove(put);
                for (const QString &p : kovra::db::embeddedCompanions(put))
                    QFile::remove(p);
                uradjeno << QStringLiteral("uklonjen privremeni fajl %1").arg(QDir::toNativeSeparators(put));
                continue;
            }
            // The old database: back under its name when that is free, else
            // kept as a visible copy; its log goes with it.
            const QString baza = dir.filePath(m.captured(1));
            const QString cilj = QFileInfo::exists(baza) ? vidljivaKopija(baza) : baza;
            const QString osnova = put.left(put.size() - 1);
            const QStringList pratioci = kovra::db::embeddedCompanions(cilj);
            if (::link(QFile::encodeName(put).constData(), QFile::encodeName(cilj).constData()) != 0)
                continue;
            if (QFileInfo::exists(osnova + QLatin1Char('1')))
                QFile::rename(osnova + QLatin1Char('1'), pratioci.at(0));
            QFile::remove(put);
            for (int k = 2; k <= 3; ++k)
                QFile::remove(osnova + QString::number(k));
            uradjeno << QStringLiteral("baza prekinutog vraćanja iz arhive sačuvana kao %1").arg(QDir::toNativeSeparators(cilj));
        }
    }
    return uradjeno;
}

QString zameniOtvorenuBazu(const QString &vracena, const QString &baza)
{
    const QString b = QDir::toNativeSeparators(baza), v = QDir::toNativeSeparators(vracena);
    auto nije = [&](const QString &zasto) {
        return QStringLiteral("Baza %1 nije zamenjena: %2\nVraćeni podaci su u %3; otvorite ih preko \"Otvori bazu "
                              "podataka\" (F12), ili ponovite vraćanje kada bazu niko ne bude koristio.")
            .arg(b, zasto, v);
    };
    if (kovra::db::fileOpenInProcess(baza))
        return nije(QStringLiteral("još je otvorena u programu."));
    if (kovra::db::fileOpenInProcess(vracena))
        return nije(QStringLiteral("vraćeni podaci su otvoreni u programu."));
    QString zasto;
    if (!ispravnaBaza(vracena, &zasto, true) || !tabelePrograma(vracena, &zasto))
        return nije(zasto);
    try {
        const QString kopija = postaviVraceni(vracena, baza);
        QString r = QStringLiteral("Baza %1 je vraćena iz arhive i ponovo otvorena.").arg(b);
        if (!kopija.isEmpty())
            r += QStringLiteral("\nStara baza je sačuvana kao %1 (obrišite je kada proverite vraćene podatke).")
                     .arg(QDir::toNativeSeparators(kopija));
        return r;
    } catch (const kovra::Error &e) {
        return nije(e.description());
    }
}

qint64 granicaRaspakivanja(const QString &arhiva, const QStringList &folderi)
{
    qint64 najveca = 0;
    for (const QString &f : folderi)
        najveca = std::max(najveca, najvecaBaza(f));
    return std::max({64 * MiB, 4 * najveca, 50 * QFileInfo(arhiva).size()});
}

IshodBackupa VratiIzArhive(const QString &arhiva, const QString &folder, const QString &otvorena,
                           const std::function<bool(const QString &fajl)> &zameni, const QStringList &samo)
{
    auto trazena = [&](const QString &ime) { return samo.isEmpty() || samo.contains(ime, Qt::CaseInsensitive); };
    IshodBackupa ishod;
    const QString izvor = kovra::paths::mapPath(arhiva);
    const QString cilj = kovra::paths::mapPath(folder);
    const QString otvorenaPut = otvorena.isEmpty() ? QString() : kovra::paths::mapPath(otvorena);
    auto greska = [&](const QString &tekst) {
        ishod.ok = false;
        ishod.poruka = tekst;
        return ishod;
    };
    if (!pripremiFolder(cilj))
        return greska(QStringLiteral("Folder %1 nije dostupan.").arg(cilj));

    // The databases of the backup, each first written beside its place.
    struct Stavka {
        QString ime;
        QString privremeni;
        std::shared_ptr<DrzaniPrivremeni> drzac;
    };
    auto novaStavka = [&](const QString &ime) {
        auto d = std::make_shared<DrzaniPrivremeni>(privremeniPored(QDir(cilj).filePath(ime)));
        return Stavka{ime, d->put(), d};
    };
    QList<Stavka> stavke;
    auto pocisti = [&] {
        for (const Stavka &s : stavke) {
            QFile::remove(s.privremeni);
            for (const QString &f : kovra::db::embeddedCompanions(s.privremeni))
                QFile::remove(f);
        }
    };
    if (izvor.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        // What the archive may expand to, all entries together: read from
        // its directory before anything is written, and counted again while
        // writing (a directory can lie).
        const QString podaci = state().PutanjaPodataka.isEmpty() ? QString() : kovra::paths::mapPath(state().PutanjaPodataka);
        const qint64 granica = granicaRaspakivanja(izvor, {cilj, podaci});
        const QString preko = QStringLiteral("Arhiva %1 bi se raspakovala u više od dozvoljenih %2 MB "
                                             "(četiri puta najveća baza podataka u folderu, pedeset puta veličina "
                                             "arhive, a najmanje 64 MB).")
                                  .arg(izvor)
                                  .arg(granica / MiB);
        QuaZip zip(izvor);
        if (!zip.open(QuaZip::mdUnzip))
            return greska(QStringLiteral("Arhiva %1 se ne može otvoriti.").arg(izvor));
        auto jeBaza = [&](const QString &ime) {
            // Only plain database names: an entry never chooses its own folder.
            return ime.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive) && kovra::core::jeCistoImeFajla(ime)
                   && trazena(ime);
        };
        qint64 najavljeno = 0;
        for (const QuaZipFileInfo64 &i : zip.getFileInfoList64())
            if (jeBaza(i.name))
                najavljeno += qint64(std::min<quint64>(i.uncompressedSize, quint64(granica) + 1));
        if (najavljeno > granica)
            return greska(preko);
        qint64 upisano = 0;
        for (bool ima = zip.goToFirstFile(); ima; ima = zip.goToNextFile()) {
            const QString ime = zip.getCurrentFileName();
            if (!jeBaza(ime))
                continue;
            Stavka s;
            try {
                s = novaStavka(ime);
            } catch (const kovra::Error &e) {
                pocisti();
                return greska(e.description());
            }
            QuaZipFile in(&zip);
            QFile out(s.privremeni);
            bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
            bool previse = false;
            while (ok && !in.atEnd()) {
                const QByteArray b = in.read(1 << 20);
                upisano += b.size();
                if (upisano > granica) {
                    previse = true;
                    ok = false;
                    break;
                }
                ok = out.write(b) == b.size();
            }
            in.close();
            out.close();
            stavke << s;
            if (previse) {
                pocisti();
                return greska(preko);
            }
            if (!ok || in.getZipError() != UNZ_OK) {
                pocisti();
                return greska(QStringLiteral("Raspakivanje fajla %1 nije uspelo.").arg(ime));
            }
        }
        zip.close();
    } else if (trazena(QFileInfo(izvor).fileName())) {
        const QString ime = QFileInfo(izvor).fileName();
        Stavka s;
        try {
            s = novaStavka(ime);
        } catch (const kovra::Error &e) {
            return greska(e.description());
        }
        stavke << s;
        QFile in(izvor), out(s.privremeni);
        bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
        while (ok && !in.atEnd()) {
            const QByteArray b = in.read(1 << 20);
            ok = out.write(b) == b.size();
        }
        ok = ok && in.error() == QFileDevice::NoError && out.flush();
        out.close();
        if (!ok) {
            pocisti();
            return greska(QStringLiteral("Kopiranje fajla %1 nije uspelo.").arg(izvor));
        }
    }
    if (stavke.isEmpty())
        return greska(samo.isEmpty() ? QStringLiteral("U arhivi %1 nema baza podataka.").arg(izvor)
                                     : QStringLiteral("U arhivi %1 nema baze %2.").arg(izvor, samo.join(QStringLiteral(", "))));

    // Every database must be whole, and one of this program, before any
    // takes its place.
    for (const Stavka &s : stavke) {
        QString zasto;
        if (!ispravnaBaza(s.privremeni, &zasto, true) || !tabelePrograma(s.privremeni, &zasto)) {
            pocisti();
            return greska(QStringLiteral("Baza %1 iz arhive nije ispravna.").arg(s.ime) + QLatin1Char('\n') + zasto);
        }
    }
    QStringList preskoceni;
    for (const Stavka &s : stavke) {
        const QString konacni = QDir(cilj).filePath(s.ime);
        // A file is the same file whatever name reaches it: the check is by
        // identity, and covers every database this process holds open (the
        // payroll database, the system database of the user store, ...).
        const bool otvorenaBaza = kovra::db::fileOpenInProcess(konacni)
                                  || (!otvorenaPut.isEmpty() && QFileInfo::exists(konacni)
                                      && istiFajl(konacni, otvorenaPut));
        if (otvorenaBaza) {
            QFile::remove(s.privremeni);
            preskoceni << s.ime + QStringLiteral(" (otvorena baza se ne zamenjuje)");
            continue;
        }
        if (const QString zasto = zabranaArhiviranja(konacni); !zasto.isEmpty()) {
            QFile::remove(s.privremeni);
            preskoceni << s.ime + QStringLiteral(" (") + zasto + QLatin1Char(')');
            continue;
        }
        if (QFileInfo::exists(konacni) && !(zameni && zameni(konacni))) {
            QFile::remove(s.privremeni);
            preskoceni << s.ime;
            continue;
        }
        try {
            const QString kopija = postaviVraceni(s.privremeni, konacni);
            ishod.fajlovi << konacni;
            if (!kopija.isEmpty())
                ishod.kopije << kopija;
        } catch (const kovra::Error &e) {
            QFile::remove(s.privremeni);
            preskoceni << s.ime + QStringLiteral(" (") + e.description() + QLatin1Char(')');
        }
    }
    ishod.preskoceni = preskoceni;
    ishod.ok = !ishod.fajlovi.isEmpty();
    QStringList delovi;
    if (!ishod.fajlovi.isEmpty())
        delovi << QStringLiteral("Vraćene baze podataka:") + QLatin1Char('\n') + ishod.fajlovi.join(QLatin1Char('\n'));
    if (!ishod.kopije.isEmpty())
        delovi << QStringLiteral("Zamenjene baze su sačuvane kao kopije (otvaraju se kao svaka baza podataka; "
                                 "obrišite ih kada proverite vraćene podatke):")
                      + QLatin1Char('\n') + ishod.kopije.join(QLatin1Char('\n'));
    if (!preskoceni.isEmpty())
        delovi << QStringLiteral("Nisu vraćene:") + QLatin1Char('\n') + preskoceni.join(QLatin1Char('\n'));
    ishod.poruka = delovi.join(QStringLiteral("\n\n"));
    return ishod;
}

namespace {

// The folders the login's restore takes a store from: this installation's
// archive folder and the drives its backups go to (the system drive's root,
// the removable volumes).
bool naMestuArhiva(const QString &arhiva)
{
    const QString folder = QFileInfo(arhiva).absoluteDir().canonicalPath();
    QStringList mesta{folderArhive(), kovra::paths::mapPath(QStringLiteral("C:\\"))};
    for (const kovra::paths::Drive &d : kovra::paths::drives())
        if (d.kind == kovra::paths::DriveKind::Removable)
            mesta << d.mountPoint;
    return !folder.isEmpty()
           && std::any_of(mesta.begin(), mesta.end(), [&](const QString &m) { return QDir(m).canonicalPath() == folder; });
}

// Why the file is not a user store (empty: it is one): it must hold users.
QString zastoNijeBazaKorisnika(const QString &fajl)
{
    try {
        kovra::db::Connection c;
        c.open(tekstKonekcije(fajl));
        kovra::security::UserStore s(&c);
        QString zasto;
        if (s.userCount() == 0)
            zasto = QStringLiteral("u njoj nema korisnika");
        c.close();
        return zasto;
    } catch (const kovra::Error &) {
        return QStringLiteral("nije baza korisnika programa");
    }
}

} // namespace

bool vratiBazuKorisnika(const QString &tekst, QString *poruka)
{
    poruka->clear();
    const QString fajl = fajlSistemskeBaze(tekst);
    if (fajl.isEmpty()) {
        *poruka = QStringLiteral("Baza korisnika nije fajl ovog računara: vraća je administrator servera.");
        return false;
    }
    const QString ime = QFileInfo(fajl).fileName();
    const QString izbor = kovra::core::openFileName(
        QStringLiteral("Vrati bazu korisnika (%1) iz arhive").arg(ime), folderArhive(),
        QStringLiteral("Arhiva (*.zip);;Baza podataka (*.mdb)"));
    if (izbor.isEmpty())
        return false;
    // Nobody has logged in: the store must be this installation's own, from
    // its own archives, or the administrator brings it back by hand.
    const QString arhiva = QFileInfo(kovra::paths::mapPath(izbor)).absoluteFilePath();
    const QString uvod = QStringLiteral("Arhiva: %1\n").arg(QDir::toNativeSeparators(arhiva));
    auto odbij = [&](const QString &zasto) {
        *poruka = uvod + zasto + QStringLiteral("\n\n") + kovra::core::rucnoVracanjeBazeKorisnika(tekst);
        return false;
    };
    if (!QFileInfo(arhiva).isFile())
        return odbij(QStringLiteral("Fajl ne postoji."));
    if (!naMestuArhiva(arhiva))
        return odbij(QStringLiteral("Pri prijavi se baza korisnika vraća samo iz arhive ovog računara: iz foldera "
                                    "arhive (%1) ili sa diska na koji se snimalo.")
                         .arg(QDir::toNativeSeparators(folderArhive())));
    const bool zip = arhiva.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
    QDateTime datum = QFileInfo(arhiva).lastModified();
    // The mark the archive's comment, or the file beside a bare copy, gives
    // the store: it holds only for the exact bytes it was made of.
    QString oznaka;
    if (!zip) {
        oznaka = kovra::core::oznakaKopije(arhiva);
        if (oznaka.isEmpty())
            return odbij(QStringLiteral("Uz kopiju nema oznake ovog računara (%1): nosi je samo kopija koju je na "
                                        "ovom računaru snimio administrator.")
                             .arg(QFileInfo(kovra::core::fajlOznakeKopije(arhiva)).fileName()));
    }
    if (zip) {
        QuaZip z(arhiva);
        if (!z.open(QuaZip::mdUnzip))
            return odbij(QStringLiteral("Arhiva se ne može otvoriti."));
        oznaka = kovra::core::oznakaIzKomentara(z.getComment(), ime);
        bool ima = false;
        QStringList drugaSlova;
        for (const QuaZipFileInfo64 &i : z.getFileInfoList64()) {
            if (i.name == ime) {
                ima = true;
                datum = i.dateTime;
            } else if (i.name.compare(ime, Qt::CaseInsensitive) == 0) {
                drugaSlova << i.name;
            }
        }
        z.close();
        if (!ima)
            return odbij(drugaSlova.isEmpty()
                             ? QStringLiteral("U arhivi nema baze %1.").arg(ime)
                             : QStringLiteral("U arhivi nema baze %1 (ima %2: to ime nije ime baze korisnika).")
                                   .arg(ime, drugaSlova.join(QStringLiteral(", "))));
        if (oznaka.isEmpty())
            return odbij(QStringLiteral("Arhiva ne nosi oznaku ovog računara za bazu %1: nosi je samo arhiva koju je "
                                        "na ovom računaru snimio administrator (ne i arhive ranijih verzija programa).")
                             .arg(ime));
    }
    // The store is taken out beside its place first, and looked at there.
    const QString folder = QFileInfo(fajl).absolutePath();
    std::unique_ptr<RadniFolder> radni;
    try {
        radni = std::make_unique<RadniFolder>(folder);
    } catch (const kovra::Error &e) {
        return odbij(e.description());
    }
    const QString izvadjena = QDir(radni->put()).filePath(ime);
    if (zip) {
        const IshodBackupa izvadi = VratiIzArhive(arhiva, radni->put(), QString(), [](const QString &) { return false; }, {ime});
        if (!QFileInfo(izvadjena).isFile())
            return odbij(izvadi.poruka);
    } else if (!QFile::copy(arhiva, izvadjena)) {
        return odbij(QStringLiteral("Kopiranje fajla nije uspelo."));
    }
    // Checked on the bytes taken out, before anything reads them as a
    // database, and again on those that take the store's place.
    const QString drugaBaza = QStringLiteral("Baza %1 iz arhive nije baza korisnika ovog računara: oznaka ne odgovara "
                                             "njenom sadržaju (napravljena je ili menjana van ovog programa ili na "
                                             "drugom računaru).")
                                  .arg(ime);
    if (!kovra::core::sadrzajNosiOznaku(izvadjena, oznaka))
        return odbij(drugaBaza);
    QString zasto;
    if (!ispravnaBaza(izvadjena, &zasto, true))
        return odbij(QStringLiteral("Baza %1 iz arhive nije ispravna: %2").arg(ime, zasto));
    if (const QString nije = zastoNijeBazaKorisnika(izvadjena); !nije.isEmpty())
        return odbij(QStringLiteral("Baza %1 iz arhive %2.").arg(ime, nije));
    if (!kovra::core::sadrzajNosiOznaku(izvadjena, oznaka))
        return odbij(drugaBaza);
    // The clerk asked for this very database: the one in its place (gone,
    // empty or damaged) is kept as a visible copy.
    const IshodBackupa ishod = VratiIzArhive(izvadjena, folder, QString(), [](const QString &) { return true; }, {ime});
    radni.reset();
    const bool vracena = ishod.ok && ishod.fajlovi.contains(QDir(folder).filePath(ime));
    *poruka = uvod + QStringLiteral("Baza korisnika od: %1\n").arg(datum.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
              + (vracena ? ishod.poruka : QStringLiteral("Baza %1 nije vraćena.\n").arg(ime) + ishod.poruka);
    return vracena;
}

} // namespace kovra::companies
