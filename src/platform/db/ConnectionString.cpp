#include "ConnectionString.h"

#include "platform/paths/Paths.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace kovra::db {

namespace {

// Splits "k=v;k2=v2" into lower-case keys and values. A value may be quoted
// with " or ' (then it may hold ';'). The first occurrence of a key wins, as
// the OLE DB providers read them. Parts without '=' are kept under their own
// text with an empty value ("ODBC").
QList<QPair<QString, QString>> splitPairs(const QString &text)
{
    QList<QPair<QString, QString>> out;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        // key
        int eq = -1;
        int j = i;
        while (j < n && text.at(j) != QLatin1Char(';') && text.at(j) != QLatin1Char('=')) ++j;
        const QString key = text.mid(i, j - i).trimmed();
        if (j < n && text.at(j) == QLatin1Char('='))
            eq = j;
        if (eq < 0) {
            if (!key.isEmpty())
                out.append({key.toLower(), QString()});
            i = j + 1;
            continue;
        }
        // value
        int k = eq + 1;
        while (k < n && text.at(k) == QLatin1Char(' ')) ++k;
        QString value;
        if (k < n && (text.at(k) == QLatin1Char('"') || text.at(k) == QLatin1Char('\''))) {
            const QChar q = text.at(k);
            int end = int(text.indexOf(q, k + 1));
            if (end < 0) end = n;
            value = text.mid(k + 1, end - k - 1);
            k = end + 1;
            while (k < n && text.at(k) != QLatin1Char(';')) ++k;
        } else {
            int end = int(text.indexOf(QLatin1Char(';'), k));
            if (end < 0) end = n;
            value = text.mid(k, end - k).trimmed();
            k = end;
        }
        out.append({key.toLower(), value});
        i = k + 1;
    }
    return out;
}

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
void parseServer(const QString &dataSource, ConnectionInfo &ci)
{
    QString host = dataSource.trimmed();
    if (host.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        host = host.mid(4);
    int port = 0;
    int sep = int(host.lastIndexOf(QLatin1Char(',')));
    if (sep < 0 && host.count(QLatin1Char(':')) == 1)   // not an IPv6 address
        sep = int(host.indexOf(QLatin1Char(':')));
    if (sep >= 0) {
        bool ok = false;
        const int p = host.mid(sep + 1).trimmed().toInt(&ok);
        if (ok && p > 0 && p < 65536)
            port = p;
        host = host.left(sep).trimmed();
    }
    // A named instance has no meaning for our server; the host is what counts.
    const int bs = int(host.indexOf(QLatin1Char('\\')));
    if (bs >= 0)
        host = host.left(bs);
    if (host == QLatin1String(".") || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0
        || host.compare(QLatin1String("(localdb)"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("localhost");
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
    const auto pairs = splitPairs(t);
    if (pairs.isEmpty())
        return ci;

    bool hasProvider = false;
    const QString provider = lookup(pairs, {"provider"}, &hasProvider).toLower();
    const QString dataSource = lookup(pairs, {"data source", "server", "address", "addr", "network address", "dbq"});
    ci.user = lookup(pairs, {"user id", "uid", "user"});
    ci.password = lookup(pairs, {"password", "pwd"});
    ci.integratedSecurity = isTrue(lookup(pairs, {"integrated security", "trusted_connection"}));
    const QString dsn = lookup(pairs, {"dsn"});
    const bool odbcPrefix = pairs.first().first == QLatin1String("odbc") && pairs.first().second.isEmpty();

    if (odbcPrefix || provider.startsWith(QLatin1String("msdasql")) || (!hasProvider && !dsn.isEmpty())) {
        if (dsn.isEmpty())
            return ci;
        ci.kind = Kind::Odbc;
        ci.dsn = dsn;
        ci.database = lookup(pairs, {"database", "initial catalog"});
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
        ci.database = lookup(pairs, {"initial catalog", "database"});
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
        return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + database;
    case Kind::Odbc: {
        QString s = QStringLiteral("ODBC;DSN=") + dsn;
        if (!database.isEmpty())
            s += QStringLiteral(";Database=") + database;
        if (!user.isEmpty())
            s += QStringLiteral(";UID=") + user;
        return s;
    }
    case Kind::Server: {
        QString s = QStringLiteral("Provider=SQLOLEDB.1;");
        if (integratedSecurity)
            s += QStringLiteral("Integrated Security=SSPI;");
        s += QStringLiteral("Persist Security Info=False;Data Source=") + host;
        if (port > 0)
            s += QLatin1Char(',') + QString::number(port);
        if (!database.isEmpty())
            s += QStringLiteral(";Initial Catalog=") + database;
        if (!user.isEmpty())
            s += QStringLiteral(";User ID=") + user;
        return s;
    }
    }
    return {};
}

QString scrubSecrets(const QString &text)
{
    // key = "quoted value" | 'quoted value' | up to ';' or end of text
    static const QRegularExpression re(
        QStringLiteral(R"((\b(?:password|pwd)\s*=\s*)("[^"]*"?|'[^']*'?|[^;\r\n]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(re, QStringLiteral("\\1***"));
    return out;
}

} // namespace kovra::db
