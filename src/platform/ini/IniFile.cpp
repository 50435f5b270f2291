#include "IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

namespace kovra::ini {

namespace {

enum class Encoding { Utf8, Utf16LE, Utf16BE };

struct Text {
    QStringList lines;
    QString eol = QStringLiteral("\n");
    bool exists = false;
    bool unreadable = false;   // there, but could not be read: never written over
    Encoding encoding = Encoding::Utf8;
};

// Windows-1250 bytes 0x80..0xFF. The five bytes the code page leaves
// undefined keep their own value (U+0081 ...), as Windows reads them, so no
// byte of a file is ever lost.
constexpr char16_t Cp1250High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

QString fromCp1250(const QByteArray &bytes)
{
    QString s(bytes.size(), Qt::Uninitialized);
    QChar *out = s.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *out++ = QChar(b < 0x80 ? char16_t(b) : Cp1250High[b - 0x80]);
    }
    return s;
}

QString decode(const QByteArray &raw, Encoding *enc)
{
    *enc = Encoding::Utf8;
    // Files saved as Unicode by Windows tools are UTF-16 with a byte-order mark.
    if (raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF")) {
        *enc = raw.startsWith("\xFF\xFE") ? Encoding::Utf16LE : Encoding::Utf16BE;
        QStringDecoder utf16(*enc == Encoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        return utf16.decode(raw.mid(2));
    }
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    return fromCp1250(bytes);
}

Text load(const QString &file)
{
    Text t;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        // A file that is there but cannot be read (no permission, a folder by
        // that name) must not be replaced by one holding just the new key.
        t.unreadable = f.exists();
        return t;
    }
    t.exists = true;
    const QByteArray raw = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        t.unreadable = true;
        return t;
    }
    const QString s = decode(raw, &t.encoding);
    if (s.contains(QLatin1String("\r\n")))
        t.eol = QStringLiteral("\r\n");
    QString norm = s;
    norm.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    norm.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (norm.isEmpty())
        return t;
    if (norm.endsWith(QLatin1Char('\n')))
        norm.chop(1);
    t.lines = norm.split(QLatin1Char('\n'));
    return t;
}

bool save(const QString &file, const Text &t)
{
    QSaveFile f(file);
    // A shared settings file in a network folder may not allow the rename of
    // a fresh copy; write in place then, as the original did.
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QString s = t.lines.join(t.eol);
    if (!t.lines.isEmpty())
        s += t.eol;
    QByteArray bytes;
    if (t.encoding == Encoding::Utf8) {
        bytes = s.toUtf8();
    } else {
        // A Unicode file stays one, mark included, for the tools that wrote it.
        QStringEncoder enc(t.encoding == Encoding::Utf16LE ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
        bytes = (t.encoding == Encoding::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) + QByteArray(enc.encode(s));
    }
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// "[name]" -> name; otherwise a null string.
QString sectionName(const QString &line)
{
    const QString l = line.trimmed();
    if (!l.startsWith(QLatin1Char('[')))
        return {};
    const int close = l.indexOf(QLatin1Char(']'));
    const QString name = close < 0 ? l.mid(1) : l.mid(1, close - 1);
    return name.trimmed().isNull() ? QString(QLatin1String("")) : name.trimmed();
}

bool isComment(const QString &line)
{
    return line.trimmed().startsWith(QLatin1Char(';'));
}

// Key of a "key=value" line, or a null string.
QString keyOf(const QString &line, QString *value = nullptr)
{
    if (isComment(line))
        return {};
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    if (value)
        *value = line.mid(eq + 1);
    return line.left(eq).trimmed();
}

struct Location {
    int sectionLine = -1;    // index of the [section] line
    int sectionEnd = -1;     // index after the section's last line
    int keyLine = -1;
};

Location locate(const Text &t, const QString &section, const QString &key)
{
    Location loc;
    for (int i = 0; i < t.lines.size(); ++i) {
        const QString name = sectionName(t.lines.at(i));
        if (name.isNull())
            continue;
        if (name.compare(section.trimmed(), Qt::CaseInsensitive) == 0) {
            loc.sectionLine = i;
            break;
        }
    }
    if (loc.sectionLine < 0)
        return loc;
    int i = loc.sectionLine + 1;
    for (; i < t.lines.size(); ++i) {
        const QString &line = t.lines.at(i);
        if (!sectionName(line).isNull())
            break;
        if (loc.keyLine < 0) {
            const QString k = keyOf(line);
            if (!k.isNull() && k.compare(key.trimmed(), Qt::CaseInsensitive) == 0)
                loc.keyLine = i;
        }
    }
    loc.sectionEnd = i;
    return loc;
}

QString unquote(const QString &v)
{
    if (v.size() >= 2) {
        const QChar first = v.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && v.back() == first)
            return v.mid(1, v.size() - 2);
    }
    return v;
}

// A section or key name that reads back as itself: nothing that would end
// the name early, start a comment or section, or begin another line.
bool isName(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || n.startsWith(QLatin1Char(';')) || n.startsWith(QLatin1Char('[')))
        return false;
    for (const QChar c : n)
        if (c == QLatin1Char(']') || c == QLatin1Char('=') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
            || c == QChar(0x2028) || c == QChar(0x2029) || c.unicode() == 0)
            return false;
    return true;
}

QString capped(const QString &s, int size)
{
    if (size <= 0)
        return {};
    return s.left(size - 1);
}

} // namespace

QString getString(const QString &file, const QString &section, const QString &key,
                  const QString &defaultValue, int size)
{
    // The default loses its trailing blanks, as the system's reader does.
    QString def = defaultValue;
    while (!def.isEmpty() && def.back().isSpace())
        def.chop(1);
    const Text t = load(file);
    if (!t.exists)
        return capped(def, size);
    const Location loc = locate(t, section, key);
    if (loc.keyLine < 0)
        return capped(def, size);
    QString value;
    keyOf(t.lines.at(loc.keyLine), &value);
    return capped(unquote(value.trimmed()), size);
}

bool writeString(const QString &file, const QString &section, const QString &key, const QString &value)
{
    if (!isName(section) || !isName(key))
        return false;
    Text t = load(file);
    if (t.unreadable)
        return false;
    // A value with a line break would break the file apart: keep it on one line.
    QString v = value;
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const Location loc = locate(t, section, key);
    if (loc.keyLine >= 0) {
        const QString &old = t.lines.at(loc.keyLine);
        const QString oldKey = old.left(old.indexOf(QLatin1Char('='))).trimmed();
        t.lines[loc.keyLine] = oldKey + QLatin1Char('=') + v;
    } else if (loc.sectionLine >= 0) {
        // After the section's last non-blank line, so blank separators stay between sections.
        int at = loc.sectionEnd;
        while (at - 1 > loc.sectionLine && t.lines.at(at - 1).trimmed().isEmpty())
            --at;
        t.lines.insert(at, key.trimmed() + QLatin1Char('=') + v);
    } else {
        if (!t.lines.isEmpty() && !t.lines.back().trimmed().isEmpty())
            t.lines.append(QString());
        t.lines.append(QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
        t.lines.append(key.trimmed() + QLatin1Char('=') + v);
    }
    return save(file, t);
}

bool removeKey(const QString &file, const QString &section, const QString &key)
{
    if (!isName(section) || !isName(key))
        return false;
    Text t = load(file);
    if (t.unreadable)
        return false;
    if (!t.exists)
        return true;
    const Location loc = locate(t, section, key);
    if (loc.keyLine < 0)
        return true;
    t.lines.removeAt(loc.keyLine);
    return save(file, t);
}

} // namespace kovra::ini
