#include "ServerReadOnly.h"

#include "Command.h"
#include "Connection.h"
#include "ReadOnlyAccess.h"
#include "Waiting.h"
#include "platform/types/Money.h"

#include <QElapsedTimer>
#include <QLocale>
#include <libpq-fe.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <poll.h>
#include <thread>
#include <vector>

namespace kovra::db {

namespace {

// Type oids of the server's catalog (stable since long ago).
constexpr Oid BoolOid = 16, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, Float4Oid = 700, Float8Oid = 701,
              NumericOid = 1700;

[[noreturn]] void fail(const QString &state, const QString &message)
{
    DbError e;
    e.number = AdoErr::Fail;
    e.sqlState = state;
    e.description = scrubSecrets(message.trimmed());
    e.source = QStringLiteral("PostgreSQL");
    throw DbException(e);
}

struct ConnCloser {
    void operator()(PGconn *c) const { PQfinish(c); }
};
struct ResultCloser {
    void operator()(PGresult *r) const { PQclear(r); }
};
using PgConn = std::unique_ptr<PGconn, ConnCloser>;
using PgResult = std::unique_ptr<PGresult, ResultCloser>;

// The program's own clock over the server: the server's statement timeout
// ends a statement only while the server runs, and a server that hangs (or
// a network that drops every answer) would otherwise hold the caller until
// it resumes. Every wait on the server's socket is a short one, the bound
// counted here, the wait notice shown as a long reading shows it.
class Cekanje {
public:
    Cekanje(int timeoutSeconds, QString waitText)
        : m_limitMs(qint64(qMax(1, timeoutSeconds)) * 1000), m_seconds(qMax(1, timeoutSeconds)), m_text(std::move(waitText))
    {
        m_since.start();
    }

    qint64 elapsed() const { return m_since.elapsed(); }
    qint64 limitMs() const { return m_limitMs; }
    int seconds() const { return m_seconds; }

    // Waits until the socket of `c` can be read (or written), at most
    // 100 ms at a time; throws past the bound or when the clerk stops. The
    // caller's connection is then given up: a statement under way is
    // cancelled aside (a cancel request to a server that hangs waits for it),
    // the connection closed as the caller's PgConn goes.
    void naSoketu(PGconn *c, bool pisanje)
    {
        for (;;) {
            const qint64 proteklo = m_since.elapsed();
            if (proteklo >= m_limitMs)
                odustani(c, timeBoundText(m_seconds));
            if (!m_text.isEmpty() && proteklo >= WaitNoticeAfterMs) {
                if (!m_notice)
                    m_notice = makeWaitNotice(m_text);
                if (m_notice && !m_notice->keepWaiting())
                    odustani(c, QStringLiteral("Upit je prekinut na vaš zahtjev."));
            }
            const int sock = PQsocket(c);
            if (sock < 0)
                fail(QStringLiteral("08006"), QString::fromUtf8(PQerrorMessage(c)));
            pollfd p{sock, short(pisanje ? POLLOUT : POLLIN), 0};
            const int korak = int(qBound(qint64(1), m_limitMs - m_since.elapsed(), qint64(100)));
            const int n = ::poll(&p, 1, korak);
            if (n > 0)
                return;
            if (n < 0 && errno != EINTR)
                fail(QStringLiteral("08006"), QString::fromLocal8Bit(std::strerror(errno)));
        }
    }

    // Reads what the server sent until a whole result is in.
    void doRezultata(PGconn *c)
    {
        while (PQisBusy(c)) {
            naSoketu(c, false);
            if (!PQconsumeInput(c))
                fail(QStringLiteral("08006"), QString::fromUtf8(PQerrorMessage(c)));
        }
    }

    // One command without rows, within the bound.
    void komanda(PGconn *c, const char *sql)
    {
        if (!PQsendQuery(c, sql))
            fail(QStringLiteral("42000"), QString::fromUtf8(PQerrorMessage(c)));
        bool ok = true;
        QString poruka;
        for (;;) {
            doRezultata(c);
            PgResult r(PQgetResult(c));
            if (!r)
                break;
            const ExecStatusType st = PQresultStatus(r.get());
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
                ok = false;
                poruka = QString::fromUtf8(PQerrorMessage(c));
            }
        }
        if (!ok)
            fail(QStringLiteral("42000"), poruka);
    }

    [[noreturn]] static void odustani(PGconn *c, const QString &zasto)
    {
        if (c && PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_ACTIVE) {
            if (PGcancel *k = PQgetCancel(c)) {
                std::thread([k] {
                    char err[256];
                    PQcancel(k, err, int(sizeof err));
                    PQfreeCancel(k);
                }).detach();
            }
        }
        fail(QStringLiteral("54000"), zasto);
    }

private:
    QElapsedTimer m_since;
    qint64 m_limitMs;
    int m_seconds;
    QString m_text;
    std::unique_ptr<WaitNotice> m_notice;
};

int adoType(Oid t)
{
    switch (t) {
    case BoolOid: return AdoType::Boolean;
    case Int2Oid: return AdoType::SmallInt;
    case Int4Oid: return AdoType::Integer;
    case Int8Oid: return AdoType::BigInt;
    case Float4Oid: return AdoType::Single;
    case Float8Oid: return AdoType::Double;
    case NumericOid: return AdoType::Numeric;
    default: return AdoType::VarWChar;
    }
}

kovra::Value value(Oid t, const char *text)
{
    const QString s = QString::fromUtf8(text);
    bool ok = false;
    switch (t) {
    case BoolOid:
        return kovra::Value(s == QLatin1String("t"));
    case Int2Oid:
    case Int4Oid:
    case Int8Oid: {
        const qlonglong n = s.toLongLong(&ok);
        return ok ? kovra::Value(n) : kovra::Value(s);
    }
    case Float4Oid:
    case Float8Oid: {
        const double d = s.toDouble(&ok);
        return ok ? kovra::Value(d) : kovra::Value(s);
    }
    case NumericOid:
        try {
            if (const auto m = kovra::Money::parse(s, QLocale::c()))
                return kovra::Value(*m);
        } catch (const kovra::MoneyOverflow &) {
        }
        {
            // Beyond the currency (or NaN): the number as it is; taking it
            // as an amount then fails with the program's own error.
            const double d = s.toDouble(&ok);
            return ok ? kovra::Value(d) : kovra::Value::null();
        }
    default:
        return kovra::Value(s);
    }
}

QByteArray paramText(const kovra::Value &v)
{
    return v.toString().toUtf8();
}

PgConn connect(const ConnectionInfo &ci, const QString &password, int timeoutSeconds, Cekanje *cekanje = nullptr)
{
    if (ci.kind != Kind::Server)
        fail(QStringLiteral("HY000"), QStringLiteral("Veza nije veza sa PostgreSQL serverom."));
    const int timeoutMs = qMax(1, timeoutSeconds) * 1000;
    // Every transaction of this session reads only, even one a statement
    // might start after ending ours. No statement read here repays the
    // server compiling it: its JIT is off, as in the program's own sessions.
    const QByteArray options = QByteArrayLiteral("-c default_transaction_read_only=on -c jit=off -c statement_timeout=") +
                               QByteArray::number(timeoutMs);
    const QByteArray host = ci.host.toUtf8(), port = ci.port > 0 ? QByteArray::number(ci.port) : QByteArray(),
                     dbname = ci.database.toUtf8(), user = ci.user.toUtf8(),
                     pass = ci.integratedSecurity ? QByteArray() : password.toUtf8(),
                     timeout = QByteArray::number(qBound(2, timeoutSeconds, 60));
    std::vector<const char *> keys, vals;
    auto add = [&](const char *k, const QByteArray &v) {
        if (!v.isEmpty()) {
            keys.push_back(k);
            vals.push_back(v.constData());
        }
    };
    add("host", host);
    add("port", port);
    add("dbname", dbname);
    add("user", user);
    add("password", pass);
    add("connect_timeout", timeout);
    add("options", options);
    add("application_name", QByteArrayLiteral("kovra"));
    add("client_encoding", QByteArrayLiteral("UTF8"));
    keys.push_back(nullptr);
    vals.push_back(nullptr);
    if (!cekanje) {
        PgConn c(PQconnectdbParams(keys.data(), vals.data(), 0));
        if (!c || PQstatus(c.get()) != CONNECTION_OK)
            fail(QStringLiteral("08001"), c ? QString::fromUtf8(PQerrorMessage(c.get()))
                                            : QStringLiteral("Veza sa serverom nije uspostavljena."));
        return c;
    }
    // Connected step by step under the caller's clock: a server that takes
    // the connection and never answers holds nobody beyond the bound.
    PgConn c(PQconnectStartParams(keys.data(), vals.data(), 0));
    if (!c || PQstatus(c.get()) == CONNECTION_BAD)
        fail(QStringLiteral("08001"), c ? QString::fromUtf8(PQerrorMessage(c.get()))
                                        : QStringLiteral("Veza sa serverom nije uspostavljena."));
    PostgresPollingStatusType korak = PGRES_POLLING_WRITING;
    while (korak != PGRES_POLLING_OK) {
        if (korak == PGRES_POLLING_FAILED)
            fail(QStringLiteral("08001"), QString::fromUtf8(PQerrorMessage(c.get())));
        try {
            cekanje->naSoketu(c.get(), korak == PGRES_POLLING_WRITING);
        } catch (const DbException &e) {
            // Not reached within the bound: said as a server that cannot be reached.
            DbError d;
            d.number = AdoErr::Fail;
            d.sqlState = e.sqlState() == QLatin1String("54000") ? QStringLiteral("08001") : e.sqlState();
            d.description = QStringLiteral("Server nije odgovorio: ") + e.description();
            d.source = QStringLiteral("PostgreSQL");
            throw DbException(d);
        }
        korak = PQconnectPoll(c.get());
    }
    return c;
}

} // namespace

void checkServer(const ConnectionInfo &ci, const QString &password, int timeoutSeconds)
{
    connect(ci, password, timeoutSeconds);
}

RecordsetPtr readOnServer(const ConnectionInfo &ci, const QString &password, const ServerStatement &st)
{
    const int timeoutMs = qMax(1, st.timeoutSeconds) * 1000;
    // One bound over everything: connecting, the statement, every row.
    Cekanje cekanje(st.timeoutSeconds, st.waitText);
    PgConn c = connect(ci, password, st.timeoutSeconds, &cekanje);
    cekanje.komanda(c.get(), "BEGIN TRANSACTION READ ONLY");
    cekanje.komanda(c.get(), QByteArray("SET LOCAL statement_timeout = ").append(QByteArray::number(timeoutMs)).constData());

    std::vector<QByteArray> texts;
    for (const kovra::Value &v : st.params)
        texts.push_back(v.isNullOrEmpty() ? QByteArray() : paramText(v));
    std::vector<const char *> values;
    for (std::size_t i = 0; i < texts.size(); ++i)
        values.push_back(st.params.at(qsizetype(i)).isNullOrEmpty() ? nullptr : texts[i].constData());
    // Unknown types: the server infers each from where it stands, so a
    // value compared with a text column is text and with a number a number.
    const QByteArray sql = st.sql.toUtf8();
    if (!PQsendQueryParams(c.get(), sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0))
        fail(QStringLiteral("42000"), QString::fromUtf8(PQerrorMessage(c.get())));
    // The rows one at a time as the server sends them, counted, so that a
    // statement past a bound (rows, bytes, time) stops there, not when the
    // whole answer has filled the memory.
    PQsetSingleRowMode(c.get());
    // The results the server still sends are read to their end (within the
    // bound) before the session is given up.
    auto odbaciOstatak = [&] {
        for (;;) {
            cekanje.doRezultata(c.get());
            PGresult *rest = PQgetResult(c.get());
            if (!rest)
                break;
            PQclear(rest);
        }
    };
    // Past a bound of rows or bytes: the server, which answers, is asked
    // to stop, and what it still sends read to its end.
    auto stop = [&](const QString &why) {
        if (PGcancel *k = PQgetCancel(c.get())) {
            char err[256];
            PQcancel(k, err, int(sizeof err));
            PQfreeCancel(k);
        }
        odbaciOstatak();
        fail(QStringLiteral("54000"), why);
    };
    RecordsetPtr out;
    qint64 rows = 0, bytes = 0;
    for (;;) {
        cekanje.doRezultata(c.get());
        PgResult r(PQgetResult(c.get()));
        if (!r)
            break;
        const ExecStatusType status = PQresultStatus(r.get());
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
            const QString state = QString::fromUtf8(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE));
            const QString message = QString::fromUtf8(PQerrorMessage(c.get()));
            r.reset();
            odbaciOstatak();
            fail(state.isEmpty() ? QStringLiteral("42000") : state, message);
        }
        const int cols = PQnfields(r.get());
        if (!out) {
            QList<FieldInfo> fields;
            for (int i = 0; i < cols; ++i) {
                FieldInfo f;
                f.name = QString::fromUtf8(PQfname(r.get(), i));
                f.type = adoType(PQftype(r.get(), i));
                fields << f;
            }
            out = Recordset::createDetached(fields);
        }
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            ++rows;
            for (int i = 0; i < cols; ++i)
                bytes += countedBytes(PQgetlength(r.get(), row, i));
            if (st.maxRows > 0 && rows > st.maxRows)
                stop(rowsBoundText(st.maxRows));
            if (st.maxBytes > 0 && bytes > st.maxBytes)
                stop(bytesBoundText(st.maxBytes));
            if (cekanje.elapsed() > cekanje.limitMs())
                Cekanje::odustani(c.get(), timeBoundText(cekanje.seconds()));
            out->addNew();
            for (int i = 0; i < cols; ++i)
                out->setValue(i, PQgetisnull(r.get(), row, i) ? kovra::Value::null()
                                                             : value(PQftype(r.get(), i), PQgetvalue(r.get(), row, i)));
            out->update();
        }
    }
    if (!out)
        fail(QStringLiteral("42000"), QStringLiteral("Upit nije vratio redove."));
    if (!out->isEmptySet())
        out->moveFirst();
    cekanje.komanda(c.get(), "ROLLBACK");
    // Session locks the statement took are given back before the
    // connection goes (its end reaches the server only later).
    cekanje.komanda(c.get(), "SELECT pg_advisory_unlock_all()");
    return out;
}

RecordsetPtr readOnServerOf(const Connection &conn, const ServerStatement &st)
{
    return readOnServer(conn.info(), conn.database().password(), st);
}

} // namespace kovra::db
