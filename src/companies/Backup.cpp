#include "Backup.h"

#include "schema/CompaniesTables.h"

#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/OutsidePrograms.h"
#include "core/Settings.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/EmbeddedFile.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <quazip.h>
#include <quazipfile.h>
#include <sys/stat.h>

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

} // namespace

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
    const QString privremeni = privremeniPored(cilj);
    try {
        kovra::db::Connection c;
        c.open(tekstKonekcije(izvor));
        // A reader's snapshot of the committed data; other connections
        // (the program's own included) go on working meanwhile.
        c.execute(QStringLiteral("VACUUM INTO ?"), {kovra::Value(privremeni)});
        c.close();
    } catch (...) {
        QFile::remove(privremeni);
        throw;
    }
    QString greska;
    if (!ispravnaBaza(privremeni, &greska)) {
        QFile::remove(privremeni);
        throw kovra::Error(kovra::ErrNo::DatabaseError, greska);
    }
    zameniFajl(privremeni, cilj);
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

    // 1. The copies in the archive folder.
    QStringList kopije;
    try {
        if (baza.isEmpty())
            throw kovra::Error(kovra::ErrNo::FileNotFound, QStringLiteral("Baza podataka nije zadata."));
        if (!pripremiFolder(arhFolder))
            throw kovra::Error(kovra::ErrNo::PathNotFound, QStringLiteral("Folder %1 nije moguće napraviti.").arg(arhFolder));
        if (z.sveBaze) {
            QDir dir(QFileInfo(baza).absolutePath());
            dir.setNameFilters({QStringLiteral("*.mdb"), QStringLiteral("*.MDB")});
            dir.setFilter(QDir::Files);
            for (const QFileInfo &fi : dir.entryInfoList()) {
                const QString cilj = QDir(arhFolder).filePath(fi.fileName());
                kopirajBazu(fi.absoluteFilePath(), cilj);
                kopije << cilj;
            }
            if (kopije.isEmpty())
                throw kovra::Error(kovra::ErrNo::FileNotFound, QStringLiteral("U folderu nema baza podataka."));
        } else {
            const QString cilj = QDir(arhFolder).filePath(QFileInfo(baza).completeBaseName() + QStringLiteral("_Kopija.mdb"));
            kopirajBazu(baza, cilj);
            kopije << cilj;
        }
    } catch (const kovra::Error &e) {
        ishod.poruka = QStringLiteral("Kopiranje podataka nije ispravno") + QLatin1Char('\n') + e.description();
        return ishod;
    }
    ishod.fajlovi = kopije;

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
        const QString dnevna = QDir(arhFolder).filePath(QStringLiteral("arhiv") + datum + QStringLiteral(".zip"));
        if (QFileInfo::exists(dnevna) && !QFile::remove(dnevna))
            return greska(QStringLiteral("Arhiva %1 se ne može zameniti.").arg(dnevna));
        QString zasto;
        if (!kovra::core::Zipuj(dnevna, z.sveBaze ? QDir(arhFolder).filePath(QStringLiteral("*.mdb")) : kopije.first())
            || !arhivaSadrzi(dnevna, kopije, &zasto))
            return greska(QStringLiteral("Pakovanje podataka nije uspelo.") + QLatin1Char('\n') + zasto);
        kovra::paths::makePrivate(dnevna);
        ishod.fajlovi << dnevna;
        if (trebaOdrediste) {
            if (!pripremiFolder(odrediste))
                return greska(QStringLiteral("Folder %1 nije dostupan.").arg(odrediste));
            const QString ime = QStringLiteral("Arh_") + (z.sveBaze ? datum : osnova) + QStringLiteral(".zip");
            const QString arhiva = QDir(odrediste).filePath(ime);
            if (!kovra::core::Zipuj(arhiva, z.sveBaze ? QDir(arhFolder).filePath(QStringLiteral("*.mdb")) : kopije.first())
                || !arhivaSadrzi(arhiva, kopije, &zasto))
                return greska(QStringLiteral("Snimanje arhive %1 nije uspelo.").arg(arhiva) + QLatin1Char('\n') + zasto);
            kovra::paths::makePrivate(arhiva);
            ishod.fajlovi << arhiva;
        }
    } else if (z.odrediste != OdredisteBackupa::LokalniDisk && !z.sveBaze) {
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

// True when the file holds the tables of this program: a payroll database
// (the blank template and a company's year database are payroll databases
// too) or the system database.
bool tabelePrograma(const QString &fajl, QString *greska)
{
    try {
        kovra::db::Connection c;
        c.open(tekstKonekcije(fajl));
        QSet<QString> ima;
        auto rs = c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        for (; !rs->eof(); rs->moveNext())
            ima.insert(rs->value(0).toString().toLower());
        rs.reset();
        c.close();
        auto sadrzi = [&](const QStringList &tabele) {
            return std::all_of(tabele.begin(), tabele.end(), [&](const QString &t) { return ima.contains(t.toLower()); });
        };
        QStringList sistemske;
        kovra::db::SchemaRegistry reg;
        registerSystemTables(reg);
        for (const auto *t : reg.tables())
            sistemske << t->name;
        if (sadrzi({QStringLiteral("Radnik"), QStringLiteral("Obracun0"), QStringLiteral("Obracun")}) || sadrzi(sistemske))
            return true;
        if (greska)
            *greska = QStringLiteral("Fajl nije baza podataka ovog programa.");
    } catch (const kovra::Error &e) {
        if (greska)
            *greska = e.description();
    }
    return false;
}

// Puts the restored file in the place of `konacni`. The old file and its
// companions step aside first (a log left beside it belongs to the old file
// and would be played onto the new one); the new file takes the name and
// must pass the full integrity check there, else the old ones come back.
void postaviVraceni(const QString &privremeni, const QString &konacni)
{
    const QString stara = privremeniPored(konacni) + QStringLiteral(".stara");
    QStringList izvorni = {konacni};
    izvorni << kovra::db::embeddedCompanions(konacni);
    QList<QPair<QString, QString>> sklonjeni;
    auto vratiStare = [&] {
        for (const auto &[odakle, gde] : sklonjeni)
            std::rename(QFile::encodeName(gde).constData(), QFile::encodeName(odakle).constData());
    };
    for (int i = 0; i < izvorni.size(); ++i) {
        if (!QFileInfo::exists(izvorni[i]))
            continue;
        const QString gde = stara + QString::number(i);
        if (std::rename(QFile::encodeName(izvorni[i]).constData(), QFile::encodeName(gde).constData()) != 0) {
            vratiStare();
            QFile::remove(privremeni);
            throw kovra::Error(kovra::ErrNo::PermissionDenied, QStringLiteral("Fajl %1 nije moguće zameniti.").arg(izvorni[i]));
        }
        sklonjeni << qMakePair(izvorni[i], gde);
    }
    for (const QString &f : kovra::db::embeddedCompanions(privremeni))
        QFile::remove(f);
    if (std::rename(QFile::encodeName(privremeni).constData(), QFile::encodeName(konacni).constData()) != 0) {
        QFile::remove(privremeni);
        vratiStare();
        throw kovra::Error(kovra::ErrNo::PermissionDenied, QStringLiteral("Fajl %1 nije moguće upisati.").arg(konacni));
    }
    QString zasto;
    if (!ispravnaBaza(konacni, &zasto, true)) {
        QFile::remove(konacni);
        for (const QString &f : kovra::db::embeddedCompanions(konacni))
            QFile::remove(f);
        vratiStare();
        throw kovra::Error(kovra::ErrNo::DatabaseError,
                           QStringLiteral("vraćena baza nije prošla proveru ispravnosti, stara je ostala: ") + zasto);
    }
    for (const auto &p : sklonjeni)
        QFile::remove(p.second);
    kovra::paths::makePrivate(konacni);
}

} // namespace

qint64 granicaRaspakivanja(const QString &arhiva, const QStringList &folderi)
{
    qint64 najveca = 0;
    for (const QString &f : folderi)
        najveca = std::max(najveca, najvecaBaza(f));
    return std::max({64 * MiB, 4 * najveca, 50 * QFileInfo(arhiva).size()});
}

IshodBackupa VratiIzArhive(const QString &arhiva, const QString &folder, const QString &otvorena,
                           const std::function<bool(const QString &fajl)> &zameni)
{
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
        auto jeBaza = [](const QString &ime) {
            // Only plain database names: an entry never chooses its own folder.
            return ime.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive) && kovra::core::jeCistoImeFajla(ime);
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
            Stavka s{ime, privremeniPored(QDir(cilj).filePath(ime))};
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
    } else {
        const QString ime = QFileInfo(izvor).fileName();
        Stavka s{ime, privremeniPored(QDir(cilj).filePath(ime))};
        stavke << s;
        if (!QFile::copy(izvor, s.privremeni)) {
            pocisti();
            return greska(QStringLiteral("Kopiranje fajla %1 nije uspelo.").arg(izvor));
        }
    }
    if (stavke.isEmpty())
        return greska(QStringLiteral("U arhivi %1 nema baza podataka.").arg(izvor));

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
        if (QFileInfo::exists(konacni) && !(zameni && zameni(konacni))) {
            QFile::remove(s.privremeni);
            preskoceni << s.ime;
            continue;
        }
        try {
            postaviVraceni(s.privremeni, konacni);
            ishod.fajlovi << konacni;
        } catch (const kovra::Error &e) {
            preskoceni << s.ime + QStringLiteral(" (") + e.description() + QLatin1Char(')');
        }
    }
    ishod.preskoceni = preskoceni;
    ishod.ok = !ishod.fajlovi.isEmpty();
    QStringList delovi;
    if (!ishod.fajlovi.isEmpty())
        delovi << QStringLiteral("Vraćene baze podataka:") + QLatin1Char('\n') + ishod.fajlovi.join(QLatin1Char('\n'));
    if (!preskoceni.isEmpty())
        delovi << QStringLiteral("Nisu vraćene:") + QLatin1Char('\n') + preskoceni.join(QLatin1Char('\n'));
    ishod.poruka = delovi.join(QStringLiteral("\n\n"));
    return ishod;
}

} // namespace kovra::companies
