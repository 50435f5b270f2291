#include "ConnectionString.h"
#include "ConnectionText.h"

#include "platform/paths/Paths.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace kovra::db {

namespace {

struct Part {
    QString key;     // lower case
    QString value;
    int start = 0;   // the part's text in the connection text, without its ';'
    int end = 0;
};

// One reading of connection texts for every caller (see connectionPairs).
QList<Part> scan(const QString &text)
{
    QList<Part> out;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        // key
        int j = i;
        while (j < n && text.at(j) != QLatin1Char(';') && text.at(j) != QLatin1Char('=')) ++j;
        const QString key = text.mid(i, j - i).trimmed();
        if (j >= n || text.at(j) != QLatin1Char('=')) {
            if (!key.isEmpty())
                out.append({key.toLower(), QString(), i, j});
            i = j + 1;
            continue;
        }
        // value
        int k = j + 1;
        while (k < n && text.at(k) == QLatin1Char(' ')) ++k;
        QString value;
        if (k < n && (text.at(k) == QLatin1Char('"') || text.at(k) == QLatin1Char('\''))) {
            const QChar q = text.at(k);
            ++k;
            while (k < n) {
                if (text.at(k) == q) {
                    if (k + 1 < n && text.at(k + 1) == q) {
                        value += q;
                        k += 2;
                        continue;
                    }
                    break;
                }
                value += text.at(k++);
            }
            ++k;   // past the closing quote (or the end of an unclosed value)
            while (k < n && text.at(k) != QLatin1Char(';')) ++k;
        } else {
            int end = int(text.indexOf(QLatin1Char(';'), k));
            if (end < 0) end = n;
            value = text.mid(k, end - k).trimmed();
            k = end;
        }
        out.append({key.toLower(), value, i, std::min(k, n)});
        i = k + 1;
    }
    return out;
}

bool isPasswordKey(const QString &key) { return key == QLatin1String("password") || key == QLatin1String("pwd"); }

} // namespace

QList<QPair<QString, QString>> connectionPairs(const QString &text)
{
    QList<QPair<QString, QString>> out;
    for (const Part &p : scan(text))
        out.append({p.key, p.value});
    return out;
}

QString withoutPassword(const QString &text, QString *password)
{
    QStringList kept;
    bool found = false;
    for (const Part &p : scan(text)) {
        if (isPasswordKey(p.key)) {
            if (!found && password)
                *password = p.value;
            found = true;
            continue;
        }
        kept.append(text.mid(p.start, p.end - p.start).trimmed());
    }
    return found ? kept.join(QLatin1Char(';')) : text;
}

QString connectionValue(const QString &value)
{
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('='))
                       && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\''))
                       && value.trimmed() == value;
    if (plain)
        return value;
    QString q = value;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

bool holdsControlCharacter(const QString &value)
{
    return std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString controlCharacterRefusal(const QString &what)
{
    return QStringLiteral("Tekst veze s bazom podataka nije ispravan: \"%1\" ne sme da sadrži kontrolne znakove "
                          "ni prelom reda.")
        .arg(what);
}

namespace {

QString lookup(const QList<QPair<QString, QString>> &pairs, std::initializer_list<const char *> keys, bool *found = nullptr)
{
    for (const auto &p : pairs) {
        for (const char *k : keys) {
            if (p.first == QLatin1String(k)) {
                if (found) *found = true;
                return p.second;
            }
        }
    }
    if (found) *found = false;
    return {};
}

bool isTrue(const QString &v)
{
    const QString l = v.trimmed().toLower();
    return l == QLatin1String("sspi") || l == QLatin1String("true") || l == QLatin1String("yes");
}

// "host", "host,5432", "host:5432", "(local)", "." and "host\instance"
QString serverHost(const QString &dataSource, int *port)
{
    QString host = dataSource.trimmed();
    if (host.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        host = host.mid(4);
    *port = 0;
    int sep = int(host.lastIndexOf(QLatin1Char(',')));
    if (sep < 0 && host.count(QLatin1Char(':')) == 1)   // not an IPv6 address
        sep = int(host.indexOf(QLatin1Char(':')));
    if (sep >= 0) {
        // Only a real port is split off: anything else stays part of the
        // name, so the text form reads back as the same server.
        bool ok = false;
        const int p = host.mid(sep + 1).trimmed().toInt(&ok);
        if (ok && p > 0 && p < 65536) {
            *port = p;
            host = host.left(sep).trimmed();
        }
    }
    // A named instance has no meaning for our server; the host is what counts.
    const int bs = int(host.indexOf(QLatin1Char('\\')));
    if (bs >= 0)
        host = host.left(bs).trimmed();
    if (host == QLatin1String(".") || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0
        || host.compare(QLatin1String("(localdb)"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("localhost");
    return host;
}

void parseServer(const QString &dataSource, ConnectionInfo &ci)
{
    int port = 0;
    const QString host = serverHost(dataSource, &port);
    // The text form writes the host alone (its port after a ','). A host
    // left over once an instance is dropped may read as another server then
    // (":1" of ":1\x" is port 1 of no host, "a,5" of "a,5\x" host a at port
    // 5): such a data source names no server we could keep.
    int again = 0;
    if (serverHost(host, &again) != host || again != 0)
        return;
    ci.host = host;
    ci.port = port;
}

} // namespace

ConnectionInfo ConnectionInfo::parse(const QString &text)
{
    ConnectionInfo ci;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return ci;
    const auto pairs = connectionPairs(t);
    if (pairs.isEmpty())
        return ci;

    bool hasProvider = false;
    const QString provider = lookup(pairs, {"provider"}, &hasProvider).toLower();
    const QString dataSource = lookup(pairs, {"data source", "server", "address", "addr", "network address", "dbq"});
    ci.user = lookup(pairs, {"user id", "uid", "user"});
    ci.password = lookup(pairs, {"password", "pwd"});
    ci.integratedSecurity = isTrue(lookup(pairs, {"integrated security", "trusted_connection"}));
    const QString dsn = lookup(pairs, {"dsn"});
    const QString catalog = lookup(pairs, {"initial catalog", "database"});
    // Every value handed on to an engine: none may hold a control character.
    const std::pair<const char *, const QString *> handedOn[] = {{"Data Source", &dataSource}, {"Initial Catalog", &catalog},
                                                                 {"User ID", &ci.user},         {"Password", &ci.password},
                                                                 {"DSN", &dsn}};
    for (const auto &[name, value] : handedOn) {
        if (holdsControlCharacter(*value)) {
            ConnectionInfo refused;
            refused.refusal = controlCharacterRefusal(QLatin1String(name));
            return refused;
        }
    }
    const bool odbcPrefix = pairs.first().first == QLatin1String("odbc") && pairs.first().second.isEmpty();

    if (odbcPrefix || provider.startsWith(QLatin1String("msdasql")) || (!hasProvider && !dsn.isEmpty())) {
        if (dsn.isEmpty())
            return ci;
        ci.kind = Kind::Odbc;
        ci.dsn = dsn;
        ci.database = catalog;
        ci.valid = true;
        return ci;
    }
    if (provider.startsWith(QLatin1String("microsoft.jet.oledb")) || provider.startsWith(QLatin1String("microsoft.ace.oledb"))) {
        if (dataSource.isEmpty())
            return ci;
        ci.kind = Kind::Embedded;
        ci.database = kovra::paths::mapPath(dataSource);
        ci.valid = true;
        return ci;
    }
    if (provider.startsWith(QLatin1String("sqloledb")) || provider.startsWith(QLatin1String("sqlncli"))
        || provider.startsWith(QLatin1String("msoledbsql"))) {
        if (dataSource.isEmpty())
            return ci;
        ci.kind = Kind::Server;
        parseServer(dataSource, ci);
        ci.database = catalog;
        if (ci.host.isEmpty())
            return ci;
        ci.valid = true;
        return ci;
    }
    return ci;   // unknown provider or no provider at all
}

QString ConnectionInfo::toText() const
{
    if (!valid)
        return {};
    switch (kind) {
    case Kind::Embedded:
        return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + connectionValue(database);
    case Kind::Odbc: {
        QString s = QStringLiteral("ODBC;DSN=") + connectionValue(dsn);
        if (!database.isEmpty())
            s += QStringLiteral(";Database=") + connectionValue(database);
        if (!user.isEmpty())
            s += QStringLiteral(";UID=") + connectionValue(user);
        return s;
    }
    case Kind::Server: {
        QString s = QStringLiteral("Provider=SQLOLEDB.1;");
        if (integratedSecurity)
            s += QStringLiteral("Integrated Security=SSPI;");
        s += QStringLiteral("Persist Security Info=False;Data Source=")
             + connectionValue(port > 0 ? host + QLatin1Char(',') + QString::number(port) : host);
        if (!database.isEmpty())
            s += QStringLiteral(";Initial Catalog=") + connectionValue(database);
        if (!user.isEmpty())
            s += QStringLiteral(";User ID=") + connectionValue(user);
        return s;
    }
    }
    return {};
}

QString scrubSecrets(const QString &text)
{
    // key = "quoted value" | 'quoted value' (a doubled quote inside) | up to
    // ';' or the end of the text, line breaks included: a value read to the
    // end of a line would leave the rest of a password on the next.
    static const QRegularExpression re(
        QStringLiteral(R"((\b(?:password|pwd)\s*=\s*)("(?:[^"]|"")*"?|'(?:[^']|'')*'?|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(re, QStringLiteral("\\1***"));
    return out;
}

} // namespace kovra::db
