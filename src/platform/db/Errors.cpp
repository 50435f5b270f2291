#include "Errors.h"

#include <QSqlError>

namespace kovra::db {

namespace {

DbError make(long number, const char *state, long native, const QString &description, const QString &source)
{
    DbError e;
    e.number = number;
    e.sqlState = QString::fromLatin1(state);
    e.nativeError = native;
    e.description = scrubSecrets(description);
    e.source = source;
    return e;
}

QString describe(const QSqlError &err)
{
    QString t = err.databaseText().trimmed();
    if (t.isEmpty())
        t = err.driverText().trimmed();
    else if (!err.driverText().isEmpty() && !t.contains(err.driverText()))
        t = err.driverText().trimmed() + QStringLiteral(": ") + t;
    return t;
}

DbError fromSqlite(const QSqlError &err)
{
    const QString text = describe(err);
    const QString low = text.toLower();
    bool ok = false;
    const long code = err.nativeErrorCode().toLong(&ok);
    const long native = ok ? code : 0;
    const QString src = QStringLiteral("SQLite");
    if (low.contains(QLatin1String("no such table")) || low.contains(QLatin1String("no such view")))
        return make(AdoErr::NoSuchTable, SqlState::TableMissingEmbedded, native, text, src);
    if (low.contains(QLatin1String("already exists")))
        return make(AdoErr::ProviderError, SqlState::TableExists, native, text, src);
    if (native == 26 || native == 11 || low.contains(QLatin1String("file is not a database"))
        || low.contains(QLatin1String("malformed")))
        return make(AdoErr::Fail, SqlState::Corrupt, native, text, src);
    if (native == 5 || native == 6 || low.contains(QLatin1String("database is locked")))
        return make(AdoErr::Fail, SqlState::Locked, native, text, src);
    if (native == 14 || low.contains(QLatin1String("unable to open database")))
        return make(AdoErr::Fail, SqlState::FileNotFound, native, text, src);
    if (native == 19 || low.contains(QLatin1String("constraint failed")))
        return make(AdoErr::ProviderError, "23000", native, text, src);
    return make(AdoErr::ProviderError, SqlState::General, native, text, src);
}

// The server's own words for the failures of a connection attempt, for
// when the driver passes no SQL state.
DbError fromServerOpenText(const QString &text, const QString &src)
{
    const QString low = text.toLower();
    if (low.contains(QLatin1String("authentication failed")) || low.contains(QLatin1String("no password supplied"))
        || (low.contains(QLatin1String("role")) && low.contains(QLatin1String("does not exist")))
        || low.contains(QLatin1String("pg_hba.conf")) || low.contains(QLatin1String("password is required")))
        return make(AdoErr::AuthFailed, SqlState::LoginFailed, 18456, text, src);
    if (low.contains(QLatin1String("database")) && low.contains(QLatin1String("does not exist")))
        return make(AdoErr::Fail, SqlState::LoginFailed, 4060, text, src);
    return make(AdoErr::Fail, SqlState::ServerUnreachable, 17, text, src);
}

DbError fromPostgres(const QSqlError &err, bool opening)
{
    const QString text = describe(err);
    const QString code = err.nativeErrorCode().trimmed().toUpper();
    const QString src = QStringLiteral("PostgreSQL");
    if (code.isEmpty()) {
        if (opening || err.type() == QSqlError::ConnectionError)
            return fromServerOpenText(text, src);
        return make(AdoErr::ProviderError, SqlState::General, 0, text, src);
    }
    if (code == QLatin1String("42P01"))
        return make(AdoErr::NoSuchTable, SqlState::TableMissingServer, 208, text, src);
    if (code == QLatin1String("42P07") || code == QLatin1String("42710"))
        return make(AdoErr::ProviderError, SqlState::TableExists, 2714, text, src);
    if (code == QLatin1String("28P01") || code == QLatin1String("28000"))
        return make(AdoErr::AuthFailed, SqlState::LoginFailed, 18456, text, src);
    if (code == QLatin1String("3D000"))
        return make(AdoErr::Fail, SqlState::LoginFailed, 4060, text, src);
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P03"))
        return make(AdoErr::Fail, SqlState::ServerUnreachable, 17, text, src);
    if (code == QLatin1String("42703"))
        return make(AdoErr::ProviderError, "42S22", 207, text, src);
    if (code.startsWith(QLatin1String("23")))
        return make(AdoErr::ProviderError, "23000", 0, text, src);
    DbError e = make(AdoErr::ProviderError, "", 0, text, src);
    e.sqlState = code;
    return e;
}

DbError fromOdbc(const QSqlError &err, bool opening)
{
    const QString text = describe(err);
    const QString src = QStringLiteral("ODBC");
    // QODBC passes the native codes (and sometimes SQL states) separated by ';'.
    const QStringList parts = err.nativeErrorCode().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    DbError e = make(opening ? AdoErr::Fail : AdoErr::ProviderError, SqlState::General, 0, text, src);
    for (const QString &p : parts) {
        const QString t = p.trimmed();
        bool ok = false;
        const long n = t.toLong(&ok);
        if (ok) {
            if (!e.nativeError) e.nativeError = n;
        } else if (t.size() == 5) {
            e.sqlState = t.toUpper();
        }
    }
    if (e.sqlState == QLatin1String("42S02"))
        e.number = AdoErr::NoSuchTable;
    if (opening && e.sqlState == QLatin1String(SqlState::General))
        e.sqlState = QString::fromLatin1(SqlState::ServerUnreachable);
    return e;
}

} // namespace

DbError fromQtError(const QSqlError &err, Kind k, bool opening)
{
    switch (k) {
    case Kind::Embedded: return fromSqlite(err);
    case Kind::Server: return fromPostgres(err, opening);
    case Kind::Odbc: return fromOdbc(err, opening);
    }
    return fromSqlite(err);
}

} // namespace kovra::db
