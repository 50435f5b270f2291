#include "IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

namespace kovra::ini {

namespace {

struct Text {
    QStringList lines;
    QString eol = QStringLiteral("\n");
    bool exists = false;
};

QString decode(const QByteArray &raw)
{
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    QStringDecoder cp1250("windows-1250");
    if (cp1250.isValid()) {
        s = cp1250.decode(bytes);
        if (!cp1250.hasError())
            return s;
    }
    return QString::fromLatin1(bytes);
}

Text load(const QString &file)
{
    Text t;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return t;
    t.exists = true;
    const QString s = decode(f.readAll());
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
    f.write(s.toUtf8());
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
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty())
        return false;
    Text t = load(file);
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
    Text t = load(file);
    if (!t.exists)
        return true;
    const Location loc = locate(t, section, key);
    if (loc.keyLine < 0)
        return true;
    t.lines.removeAt(loc.keyLine);
    return save(file, t);
}

} // namespace kovra::ini
