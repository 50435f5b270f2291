/*
 * Turns a failed opening of the user store into a message that tells the user what to do. The
 * connection text and the error text go through stanjeBazeKorisnika, and the state it gives goes
 * to porukaBazeKorisnika, which adds the restore steps only where restoring is the remedy. The two
 * states for an empty store are never returned by that classification, so a caller has to choose
 * them itself. A separate scan of the data folder finds payroll databases already in use, and the
 * message for an empty store beside such data lists them.
 */
#include "BazaKorisnika.h"

#include "CoreState.h"
#include "DatabaseChooser.h"
#include "OznakaBaze.h"
#include "Settings.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/ReadOnlyAccess.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace kovra::core {

namespace {

// True when at least one of the fragments occurs, in any letter case: "Database is LOCKED" matches
// "locked". The fragments are read as Latin-1, so a word with a letter such as "ć" cannot go in
// these lists.
bool sadrziNesto(const QString &tekst, std::initializer_list<const char *> reci)
{
    for (const char *r : reci)
        if (tekst.contains(QLatin1String(r), Qt::CaseInsensitive))
            return true;
    return false;
}

// Gives the store's place for display: a native path for a file, or "ZEBSys na serveru srv1" for a
// server. Blank text gives an empty string, which the caller uses to drop the parentheses.
QString gdeJe(const QString &tekst)
{
    if (tekst.trimmed().isEmpty())
        return {};
    const kovra::db::ConnectionInfo ci = kovra::db::ConnectionInfo::parse(tekst);
    if (ci.kind == kovra::db::Kind::Embedded)
        return QDir::toNativeSeparators(kovra::paths::mapPath(ci.database));
    return ci.host.isEmpty() ? ci.database : ci.database + QStringLiteral(" na serveru ") + ci.host;
}

QString folderArhiveZaPoruku()
{
    QString f = IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Opsti"), QStringLiteral("FolderArhive")).trimmed();
    if (f.isEmpty())
        f = QStringLiteral("C:\\Arhiva");
    return QDir::toNativeSeparators(kovra::paths::mapPath(f));
}

// True when the file's header is an embedded database carrying this
// program's mark (read from the file alone, nothing opened).
bool nosiOznakuPrograma(const QString &fajl)
{
    QFile f(fajl);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The mark is the four-byte big-endian number at offset 68, so 72 bytes are just enough to
    // reach its end. The size is checked first, so a shorter file is never read past its end.
    const QByteArray h = f.read(72);
    return h.size() == 72 && h.startsWith(QByteArrayLiteral("SQLite format 3\0"))
           && qFromBigEndian<qint32>(h.constData() + 68) == OznakaBazePrograma;
}

} // namespace

QStringList bazePlataUFolderu(const QString &folder)
{
    QStringList baze;
    // An empty path would make QDir search the program's working directory.
    if (folder.isEmpty())
        return baze;
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.mdb"), QStringLiteral("*.MDB")});
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files, QDir::Name)) {
        // The name and header checks come first, so foreign files and databases without the mark
        // are never opened.
        if (!jeRadnaBaza(fi.fileName()) || !nosiOznakuPrograma(fi.absoluteFilePath()))
            continue;
        bool firma = true;   // a database of ours that cannot be read may well hold one
        // The three counts are added together. A blank database with only "Naziv firme" gives 0 +
        // 0 + 0 and is left out; one worker added gives 0 + 1 + 0 and it is listed. If opening or
        // querying throws kovra::Error, firma keeps its initial true and the file is listed.
        try {
            kovra::db::Connection c;
            c.open(PrefiksJet + fi.absoluteFilePath());
            // The blank's employer, "Naziv firme", is no company yet (as the
            // start-up's employer window takes it); workers or runs are.
            firma = kovra::db::queryReadOnly(c, QStringLiteral("SELECT (SELECT COUNT(*) FROM Firma WHERE TRIM(COALESCE(Firma, "
                                                               "'')) NOT IN ('', ?)) + (SELECT COUNT(*) FROM Radnik) + "
                                                               "(SELECT COUNT(*) FROM Obracun0)"),
                                             {kovra::Value(QStringLiteral("Naziv firme"))})
                        ->value(0)
                        .toInt()
                    > 0;
            c.close();
        } catch (const kovra::Error &) {
        }
        if (firma)
            baze << fi.fileName();
    }
    return baze;
}

// The order of the tests decides the result, and whatever matches none of them ends as Ostecena. A
// new kind of temporary failure therefore needs its wording added to a list, or the user will be
// told to restore the store.
StanjeBazeKorisnika stanjeBazeKorisnika(const QString &tekst, const QString &greska)
{
    // Tested before anything else, because a held lock says nothing about the state of the file
    // and must not lead to restore advice.
    if (sadrziNesto(greska, {"locked", "busy", "zauzet"}))
        return StanjeBazeKorisnika::Zauzeta;
    if (tekst.trimmed().isEmpty()) {
        // Only the data layer's word: a file that is gone, or a folder or
        // server that cannot be reached.
        if (greska.contains(QStringLiteral("Nije moguće pronaći datoteku"), Qt::CaseInsensitive))
            return StanjeBazeKorisnika::Nedostaje;
        if (sadrziNesto(greska, {"nije ispravna putanja", "unable to open", "no such file", "could not connect", "connection refused", "timeout",
                                 "timed out", "unreachable", "disk i/o"}))
            return StanjeBazeKorisnika::Nedostupna;
        return StanjeBazeKorisnika::Ostecena;
    }
    const kovra::db::ConnectionInfo ci = kovra::db::ConnectionInfo::parse(tekst);
    if (ci.kind == kovra::db::Kind::Embedded) {
        const QFileInfo fi(kovra::paths::mapPath(ci.database));
        // The folder is tested before the file. With a network folder offline the file is missing
        // too, and the reverse order would report it as gone and advise a restore.
        if (!fi.absoluteDir().exists())
            return StanjeBazeKorisnika::Nedostupna;
        if (!fi.exists())
            return StanjeBazeKorisnika::Nedostaje;
        // The file is there but cannot be opened or written, so access is blamed before damage.
        if (sadrziNesto(greska, {"unable to open", "disk i/o", "permission denied", "readonly", "read-only"}))
            return StanjeBazeKorisnika::Nedostupna;
        return StanjeBazeKorisnika::Ostecena;
    }
    // There is no file to look at for a server, so the error text alone decides.
    if (sadrziNesto(greska, {"could not connect", "connection refused", "timeout", "timed out", "server closed",
                             "no route", "could not translate host", "network", "unreachable", "connection to server"}))
        return StanjeBazeKorisnika::Nedostupna;
    return StanjeBazeKorisnika::Ostecena;
}

QString rucnoVracanjeBazeKorisnika(const QString &tekst)
{
    const QString put = gdeJe(tekst);
    const kovra::db::ConnectionInfo ci = kovra::db::ConnectionInfo::parse(tekst);
    // Blank text is treated as a file store with the default name and a general phrase for the
    // folder. Every later use of ci tests this flag first, so the result of parsing blank text
    // does not matter.
    const bool bezTeksta = tekst.trimmed().isEmpty();
    const bool fajl = bezTeksta || ci.kind == kovra::db::Kind::Embedded;
    const QString ime = fajl && !bezTeksta ? QFileInfo(put).fileName() : QStringLiteral("ZEBSys.mdb");
    const QString folder = fajl && !bezTeksta
                               ? QDir::toNativeSeparators(QFileInfo(kovra::paths::mapPath(ci.database)).absolutePath())
                               : QStringLiteral("folder podataka");
    // The arguments apply only to the file text, as the server text has no placeholders. They are
    // filled in a single call, so a "%2" inside a folder name is not replaced in turn.
    const QString povratak = !fajl
        ? QStringLiteral("Administrator je vraća iz rezervne kopije na serveru (program za administriranje servera), "
                         "pa ponovo pokrenite program i prijavite se kao administrator.")
        : QStringLiteral("Administrator je vraća iz arhive: zatvorite program, iz poslednje arhive (%1/arhivDD-MM.zip, "
                       "ili Arh_….zip na disku na koji se snimalo) raspakujte %2 u %3 (preko postojeće), pa ponovo "
                       "pokrenite program i prijavite se kao administrator. Bazu korisnika sadrži svako snimanje "
                       "podataka koje uradi administrator.")
            .arg(folderArhiveZaPoruku(), ime, folder);
    return povratak;
}

QString porukaBazeKorisnika(StanjeBazeKorisnika stanje, const QString &tekst)
{
    const QString put = gdeJe(tekst);
    const QString gde = put.isEmpty() ? QString() : QStringLiteral(" (") + put + QLatin1Char(')');
    // Joined on after the placeholders are filled, so percent signs in its paths stay as they are.
    // The busy and unreachable cases leave it out and warn against restoring.
    const QString povratak = rucnoVracanjeBazeKorisnika(tekst);
    switch (stanje) {
    case StanjeBazeKorisnika::Nedostaje:
    case StanjeBazeKorisnika::Prazna:
        return QStringLiteral("Baza korisnika programa nedostaje ili je prazna%1, a na ovom računaru je administrator "
                              "već bio otvoren, pa prijava nije moguća.\n")
                   .arg(gde)
               + povratak;
    case StanjeBazeKorisnika::PraznaUzPodatke: {
        QStringList baze = bazePlataUFolderu(kovra::paths::mapPath(state().PutanjaPodataka));
        // Five databases are shown as the first three names and "…"; exactly three are shown in
        // full.
        if (baze.size() > 3)
            baze = baze.mid(0, 3) << QStringLiteral("…");
        return QStringLiteral("Baza korisnika programa nedostaje ili je prazna%1, a u folderu podataka su baze plata "
                              "firmi (%2): novi prvi administrator se otvara samo gde nema podataka nijedne firme, pa "
                              "prijava nije moguća.\n")
                   .arg(gde, baze.join(QStringLiteral(", ")))
               + povratak;
    }
    case StanjeBazeKorisnika::Zauzeta:
        return QStringLiteral("Baza korisnika programa je trenutno zauzeta na drugom radnom mestu%1, pa prijava nije "
                              "moguća. Baza nije oštećena: ne vraćajte je iz arhive. Sačekajte malo i ponovo pokrenite "
                              "program.")
            .arg(gde);
    case StanjeBazeKorisnika::Nedostupna:
        return QStringLiteral("Baza korisnika programa trenutno nije dostupna%1: server ili mrežni folder se ne "
                              "javlja, pa prijava nije moguća. Baza nije oštećena: ne vraćajte je iz arhive. Proverite "
                              "mrežu i server, pa ponovo pokrenite program.")
            .arg(gde);
    // Leaves the switch for the final return, which also gives a message for a value outside the
    // listed states.
    case StanjeBazeKorisnika::Ostecena:
        break;
    }
    return QStringLiteral("Baza korisnika programa je oštećena%1, pa prijava nije moguća.\n").arg(gde) + povratak;
}

} // namespace kovra::core
