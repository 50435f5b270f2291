// Settings files: any file content is read without harm; a write either
// fails and leaves the file as it was, or reads back as written without
// adding or changing any other key.

#include "FuzzSupport.h"
#include "platform/ini/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kovra;

namespace {

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value as the reader gives it back after a write.
QString expectedBack(QString v)
{
    // The pair goes first so that a Windows line end becomes one space: a, CR, LF, b gives "a b",
    // where replacing each character alone would give two spaces.
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v = v.trimmed();
    // One pair of matching quotes is dropped, after the trim, so blanks inside the quotes stay.
    // The size test keeps a lone quote from counting as both ends.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray in = kovra::fuzz::bytes(data, size);
    const QString path = dir.filePath(QStringLiteral("f.ini"));
    {
        // The inner block closes the file, so its content is written out before the reader opens
        // it by path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(kovra::fuzz::part(in, 0));
    }
    // The input is file content, section, key and value, parted by NUL bytes; a part that is
    // absent comes out empty.
    const QString section = QString::fromUtf8(kovra::fuzz::part(in, 1));
    const QString key = QString::fromUtf8(kovra::fuzz::part(in, 2));
    const QString value = QString::fromUtf8(kovra::fuzz::part(in, 3)).left(1000);
    const QString probeSection = QStringLiteral("Probe");
    const QString probeKey = QStringLiteral("Kljuc");

    (void)ini::getString(path, section, key, QStringLiteral("x"), 255);
    const QString probeBefore = ini::getString(path, probeSection, probeKey, QStringLiteral("<none>"), 4096);
    const QByteArray before = fileBytes(path);
    const bool ok = ini::writeString(path, section, key, value);
    if (!ok) {
        if (fileBytes(path) != before)
            kovra::fuzz::broken("a refused write changed the file");
        return 0;
    }
    const QString back = ini::getString(path, section, key, QStringLiteral("<none>"), 4096);
    // The value was cut to 1000 characters and expectedBack() never lengthens it, so the read size
    // does not shorten it here.
    if (back != expectedBack(value).left(4095))
        kovra::fuzz::broken("a written value does not read back", back + QStringLiteral(" <> ") + value);
    // Names are compared trimmed and without regard to case, so a write to " probe" and "KLJUC"
    // counts as one to the probe key, which may then change.
    const bool sameKey = section.trimmed().compare(probeSection, Qt::CaseInsensitive) == 0
                         && key.trimmed().compare(probeKey, Qt::CaseInsensitive) == 0;
    if (!sameKey && ini::getString(path, probeSection, probeKey, QStringLiteral("<none>"), 4096) != probeBefore)
        kovra::fuzz::broken("a write changed another key");
    return 0;
}
