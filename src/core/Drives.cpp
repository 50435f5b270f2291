/*
 * Answers whether files, folders and drives exist for paths written the Windows way, on a system
 * where kovra::paths maps drive letters to real places. Paths are passed through mapPath() before
 * the disk is looked at, and a wildcard in the last part turns the question into "does anything
 * match". The drive list from SviDiskovi and the kinds from TipDiska feed both PostojiPutanja and
 * the search for a removable drive.
 */
#include "Drives.h"

#include "platform/paths/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace kovra::core {

namespace {

bool hasWildcard(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

bool windowsStyle(const QString &p)
{
    // "C:", "D:\x" and "\\server\x" qualify; "/home/x" and "a/b" do not.
    return p.startsWith(QLatin1Char('\\')) || (p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter());
}

// Lists the folder's entries matching a file-name pattern (case-insensitive).
QStringList matching(const QString &folder, const QString &pattern, QDir::Filters what)
{
    QDir d(folder);
    // Without NoDotAndDotDot, the pattern * could match even in an empty folder.
    return d.entryList({pattern}, what | QDir::NoDotAndDotDot);
}

} // namespace

bool PostojiFajl(const QString &putanja)
{
    // An exception while looking counts as "not there", so callers get a plain yes or no.
    try {
        const QString p = putanja.trimmed();
        if (p.isEmpty())
            return false;
        if (windowsStyle(p)) {
            const QChar letter = kovra::paths::driveLetterOf(p);
            if (!letter.isNull() && kovra::paths::drive(letter).kind == kovra::paths::DriveKind::NoRoot
                && letter != QLatin1Char('C'))
                return false;   // a drive this machine has not got
        }
        const QString mapped = kovra::paths::mapPath(p);
        const QFileInfo fi(mapped);
        if (hasWildcard(fi.fileName()))
            return !matching(fi.path(), fi.fileName(), QDir::Files).isEmpty();
        // Names starting with a dot are refused, in line with the wildcard branch, whose listing
        // leaves hidden files out.
        return fi.isFile() && !fi.fileName().startsWith(QLatin1Char('.'));
    } catch (...) {
        return false;
    }
}

int TipDiska(QString &disk)
{
    if (disk.trimmed().isEmpty())
        return TipDiskaKod::Nepoznat;
    // The caller's string is rewritten: "d:\x" comes back as "D:". A blank one is left as it was.
    disk = disk.left(1).toUpper() + QLatin1Char(':');
    const QChar letter = disk.at(0);
    if (!letter.isLetter() || letter.unicode() > 127)
        return TipDiskaKod::NemaKorena;
    // The number of the DriveKind is returned as the code, so that enum and TipDiskaKod must keep
    // matching values.
    return int(kovra::paths::drive(letter).kind);
}

QString SviDiskovi()
{
    QString out;
    // Each drive adds four characters, such as "C:\" and a null, and one more null ends the list:
    // C and D give 9. A list over 104 characters is returned empty.
    for (const kovra::paths::Drive &d : kovra::paths::drives())
        out += QString(d.letter) + QStringLiteral(":\\") + QChar(0);
    out += QChar(0);
    if (out.size() > 104)
        return {};
    return out;
}

bool PostojiPutanja(const QString &putanja)
{
    QString p = putanja.trimmed();
    // "D:\" becomes "D:", which the bare drive test below relies on; a lone "\" becomes empty and
    // is answered false.
    if (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    if (p.isEmpty())
        return false;
    // A path of this system (/home/x, relative a/b): just look.
    if (!windowsStyle(p)) {
        const QFileInfo fi(kovra::paths::mapPath(p));
        if (hasWildcard(fi.fileName()))
            return !matching(fi.path(), fi.fileName(), QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty();
        return fi.exists();
    }
    // Stays 7 for "\\server" paths, which have no letter to check and go straight to the lookup.
    int kind = 7;   // network path
    if (!p.startsWith(QLatin1String("\\\\"))) {
        QChar first = p.at(0).toLower();
        if (first == QLatin1Char('\\'))
            first = QLatin1Char('c');   // the root of the current drive
        if (!SviDiskovi().toLower().contains(first))
            return false;
        // TipDiska changes its argument, so it gets a string of its own.
        QString d = QString(first);
        kind = TipDiska(d);
    }
    if (kind == TipDiskaKod::Nepoznat)
        return false;
    // A bare drive letter of a known kind counts as existing without touching the disk.
    if (p.size() == 2 && p.at(1) == QLatin1Char(':') && kind >= 1 && kind <= 6)
        return true;
    const QFileInfo fi(kovra::paths::mapPath(p));
    if (hasWildcard(fi.fileName()))
        return !matching(fi.path(), fi.fileName(), QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty();
    return fi.exists();
}

QString PrenosniDisk()
{
    QString list = SviDiskovi().toLower();
    list.replace(QChar(0), QLatin1Char(';'));
    while (list.contains(QLatin1String(";;")))
        list.replace(QLatin1String(";;"), QLatin1String(";"));
    QString answer;
    for (QString entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (entry.startsWith(QLatin1String("a:")) || entry.startsWith(QLatin1String("b:")))
            continue;
        // TipDiska also turns the entry "e:\" into "E:", the form returned. With several removable
        // drives the last one wins; with none the answer is empty.
        if (TipDiska(entry) == TipDiskaKod::Prenosni)
            answer = entry;
    }
    return answer;
}

} // namespace kovra::core
