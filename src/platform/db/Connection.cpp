#include "Connection.h"

#include "Binding.h"
#include "ClerkText.h"
#include "ConnectionRef.h"
#include "ConnectionText.h"
#include "EmbeddedFile.h"
#include "JetFunctions.h"
#include "LockWait.h"
#include "PgCopy.h"
#include "PgRows.h"
#include "Sql.h"
#include "StatementKey.h"
#include "SqliteDirect.h"
#include "TableMeta.h"
#include "Waiting.h"
#include "platform/paths/Paths.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <algorithm>
#include <deque>
#include <optional>
#include <QSqlRecord>
#include <QThread>
#include <QUrl>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace kovra::db {

namespace {

QAtomicInteger<int> g_connectionSerial;

DbError ownError(long number, const char *state, long native, const QString &description)
{
    DbError e;
    e.number = number;
    e.sqlState = QString::fromLatin1(state);
    e.nativeError = native;
    e.description = scrubSecrets(description);
    e.source = QStringLiteral("Kovra");
    return e;
}

// Milliseconds SQLite waits for a lock; 0 seconds means no limit, as in ADO.
int sqliteWaitMs(int seconds)
{
    return seconds <= 0 ? 24 * 3600 * 1000 : qMin(seconds, 24 * 3600) * 1000;
}

// The opening each open connection is in (see ConnectionRef.h); kept here so
// that the connection's own declaration stays as it is.
QMutex g_lifeLock;
QHash<const Connection *, std::weak_ptr<const void>> g_life;
// whenRolledBack: what each connection puts back on a rollback, with the
// transaction level each was registered at (under g_lifeLock).
using UndoList = std::vector<std::pair<int, std::function<void()>>>;
QHash<const Connection *, UndoList *> g_undo;

// A wait on another workstation's lock of an embedded file: SQLite calls
// the handler again and again until it gives up (returns 0). After a short
// while the program's wait notice shows, and the clerk may stop the wait.
struct BusyWait {
    int limitMs = 0;
    QElapsedTimer since;
    std::unique_ptr<WaitNotice> notice;
    bool stopped = false;    // the clerk stopped the wait that failed last
    bool opening = false;    // the wait belongs to the opening
    const Connection *owner = nullptr;
};

// The connection whose wait notice is handling events: the data layer does
// not run a statement of it from there.
thread_local const Connection *t_waiting = nullptr;

int onBusy(void *p, int count)
{
    auto *w = static_cast<BusyWait *>(p);
    if (count == 0) {
        w->since.start();
        w->notice.reset();
        w->stopped = false;
    }
    const qint64 elapsed = w->since.elapsed();
    if (elapsed >= w->limitMs) {
        w->notice.reset();
        return 0;
    }
    if (elapsed >= WaitNoticeAfterMs && !w->notice)
        w->notice = makeWaitNotice(BusyWaitText + QLatin1Char('\n')
                                   + (w->opening ? QStringLiteral("Otvaranje baze podataka čeka da je drugo radno mjesto oslobodi.")
                                                 : QStringLiteral("Upis u bazu podataka čeka da je drugo radno mjesto oslobodi.")));
    bool go = true;
    if (w->notice) {
        t_waiting = w->owner;
        go = w->notice->keepWaiting();
        t_waiting = nullptr;
    }
    if (!go) {
        w->notice.reset();
        w->stopped = true;
        return 0;
    }
    sqlite3_sleep(int(std::clamp<qint64>(w->limitMs - elapsed, 1, 40)));
    return 1;
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant h = db.driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(h.constData());
    return nullptr;
}

// The settings of every server session, at its opening and when it is made
// again after the server went away.
QStringList serverSetup(bool commandTimeoutSet, int commandTimeout)
{
    // public before pg_catalog so that our half-to-even Round is the one called;
    // dbo for SQL that still carries the prefix. No statement of the program
    // runs long enough to repay compiling it: with the server's JIT on, a
    // month's work spent about a third of the server's processor time
    // compiling (the close of 10,000 workers 2.9 s against 0.9 s without).
    // Reads inside a transaction come through a cursor that is read to its
    // end (PgRows.cpp): planned for the first tenth of its rows, as the
    // server plans a cursor otherwise, the close's reads took index walks
    // that touched nearly three times the buffers of their own plans.
    QStringList setup{QStringLiteral("SET search_path TO ") + QLatin1String(ServerSchemas),
                      QStringLiteral("SET client_min_messages TO warning"),
                      QStringLiteral("SET DateStyle TO ISO, YMD"),
                      QStringLiteral("SET jit TO off"),
                      QStringLiteral("SET cursor_tuple_fraction TO 1")};
    if (commandTimeoutSet)
        setup << QStringLiteral("SET statement_timeout TO %1").arg(qMax(0, commandTimeout) * 1000);
    return setup;
}

// How long a server statement waits for another session's lock before the
// data layer takes over the wait (see LockWait.h).
const QString ServerLockSlice = QStringLiteral("SET lock_timeout TO 1000");

// Is the server session inside a transaction (ours, or one a statement
// began, as a read-only reading does)? `ours`: the connection's own
// transaction is open. A statement whose last result the driver has not
// read yet leaves the session's state unknown to libpq: then only our own
// transaction is known to be open.
bool serverInTransaction(const QSqlDatabase &db, bool ours)
{
    if (!db.driver())
        return false;
    const QVariant h = db.driver()->handle();
    const QByteArray type = h.isValid() ? QByteArray(h.typeName()) : QByteArray();
    if (!type.startsWith("PGconn") && !type.startsWith("pg_conn"))
        return false;
    PGconn *pg = *static_cast<PGconn *const *>(h.constData());
    if (!pg)
        return false;
    const PGTransactionStatusType s = PQtransactionStatus(pg);
    return s == PQTRANS_INTRANS || (s == PQTRANS_ACTIVE && ours);
}

// A wait the clerk stopped is said as such.
DbError withWaitStopped(DbError e, BusyWait &w)
{
    if (w.stopped && failureOf(e) == Failure::Busy) {
        if (e.engineText.isEmpty())
            e.engineText = e.description;
        e.description = w.opening
                            ? QStringLiteral("Otvaranje baze podataka je prekinuto na vaš zahtjev: baza je zauzeta na "
                                             "drugom radnom mjestu. Pokušajte ponovo kad drugo radno mjesto završi.")
                            : QStringLiteral("Čekanje je prekinuto na vaš zahtjev: baza je zauzeta na drugom radnom "
                                             "mjestu i ništa nije promijenjeno. Ponovite radnju kad drugo radno mjesto "
                                             "završi.");
    }
    w.stopped = false;
    return e;
}

} // namespace

struct Connection::Impl {
    QString qtName;                 // QSqlDatabase connection name while open
    ConnectionInfo info;
    Errors errors;
    int connectionTimeout = 15;     // seconds, as ADO's default
    int commandTimeout = 30;        // seconds, as ADO's default
    bool commandTimeoutSet = false; // only an explicit setting limits server statements
    int level = 0;                  // transaction nesting
    UndoList undo;                  // see whenRolledBack (ConnectionRef.h)
    // Runs, last registered first, what was registered after the first n.
    void undoAfter(size_t n)
    {
        while (undo.size() > n) {
            auto fn = std::move(undo.back().second);
            undo.pop_back();
            try {
                fn();
            } catch (...) {
            }
        }
    }
    // ... what was registered at `from` or deeper (the deeper come later).
    void undoFrom(int from)
    {
        size_t n = undo.size();
        while (n > 0 && undo[n - 1].first >= from)
            --n;
        undoAfter(n);
    }
    bool snapshot = false;          // the open transaction reads on one snapshot
    int stepSerial = 0;             // savepoint names of tolerant steps
    bool open = false;
    // Prepared write statements by text, oldest first in `order`.
    QHash<QString, QSqlQuery> prepared;
    std::deque<QString> order;
    QHash<quint32, QString> serverTables;   // see serverTableNames()
    static constexpr size_t kMaxPrepared = 64;
    // Server: the same statements prepared by name in the session (see
    // runPrepared), oldest first in `serverOrder`; names given up but not
    // yet deallocated (the session was inside a transaction then).
    QHash<QString, QByteArray> serverPrepared;
    std::deque<QString> serverOrder;
    QList<QByteArray> serverDropped;
    quint64 serverSerial = 0;
    bool openingNewFile = false;    // createEmbedded: the empty file is ours
    bool readOnly = false;          // embedded file opened for reading only
    bool forReading = false;        // setOpenForReading: read only, whatever the file allows
    std::shared_ptr<const int> life;   // this opening; see lifetimeOf()
    BusyWait busy;                  // embedded: the wait on another's lock
    bool lost = false;              // server: the server went away
    // Server: the savepoint of the lock wait's last try (waitingOnLocks),
    // left open when the try succeeded. Releasing it is sent with the next
    // savepoint, in the same round trip; a commit, a rollback, or a release
    // of or rollback to a savepoint set before it ends it with them.
    QString openWait;
    int reopenings = 0;             // embedded: the file was replaced while it opened
    QElapsedTimer lastTry;          // the last attempt to reach it again

    QSqlDatabase db() const { return qtName.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(qtName, false); }
};

Connection::Connection() : d(std::make_unique<Impl>())
{
    QMutexLocker lock(&g_lifeLock);
    g_undo.insert(this, &d->undo);
}

Connection::~Connection()
{
    try {
        close();
    } catch (...) {
    }
    QMutexLocker lock(&g_lifeLock);
    g_undo.remove(this);
}

[[noreturn]] static void raise(Errors &errs, const DbError &e, bool record)
{
    if (record) {
        errs.clear();
        errs.append(e);
    }
    throw DbException(e);
}

void Connection::open(const QString &connectionText, const QString &user, const QString &password)
{
    close();
    d->errors.clear();
    ConnectionInfo ci = ConnectionInfo::parse(connectionText);
    if (!ci.valid) {
        raise(d->errors,
              ownError(AdoErr::ProviderNotFound, SqlState::General, 0,
                       !ci.refusal.isEmpty()
                           ? ci.refusal
                           : QStringLiteral("Tekst veze s bazom podataka nije ispravan: ") + scrubSecrets(connectionText)),
              true);
    }
    // The login given apart goes into the engine's connection text as the
    // stored values do, under the same rule.
    for (const auto &[what, value] : {std::pair{"User ID", &user}, std::pair{"Password", &password}}) {
        if (holdsControlCharacter(*value))
            raise(d->errors, ownError(AdoErr::ProviderNotFound, SqlState::General, 0, controlCharacterRefusal(QLatin1String(what))),
                  true);
    }
    if (!user.isEmpty())
        ci.user = user;
    if (!password.isEmpty())
        ci.password = password;

    d->qtName = QStringLiteral("kovra_%1").arg(g_connectionSerial.fetchAndAddRelaxed(1) + 1);
    d->readOnly = false;
    QSqlDatabase db;

    auto failOpen = [&](const DbError &e) {
        {
            QSqlDatabase dbc = QSqlDatabase::database(d->qtName, false);
            if (dbc.isValid())
                dbc.close();
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(d->qtName);
        d->qtName.clear();
        raise(d->errors, e, true);
    };

    if (ci.kind == Kind::Embedded) {
        const QFileInfo fi(ci.database);
        if (!fi.absoluteDir().exists()) {
            failOpen(ownError(AdoErr::Fail, SqlState::PathNotFound, 3044,
                              QStringLiteral("'%1' nije ispravna putanja.").arg(fi.absolutePath())));
        }
        if (!fi.exists() || fi.isDir()) {
            failOpen(ownError(AdoErr::Fail, SqlState::FileNotFound, 3024,
                              QStringLiteral("Nije moguće pronaći datoteku '%1'.").arg(fi.absoluteFilePath())));
        }
        // SQLite would take an empty file for a new database and write one
        // into it: a file chosen as a payroll database that holds nothing is
        // not one, and stays as it is.
        if (fi.size() == 0 && !d->openingNewFile) {
            failOpen(ownError(AdoErr::Fail, SqlState::Corrupt, 3049,
                              QStringLiteral("Datoteka '%1' je prazna: nije baza podataka.").arg(fi.absoluteFilePath())));
        }
        // A file or folder we may not write (a read-only share, a copy on a
        // disc) is opened for reading: it can be looked at, never changed.
        d->readOnly = d->forReading || !fi.isWritable() || !QFileInfo(fi.absolutePath()).isWritable();
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->qtName);
        if (d->readOnly && !QFileInfo(fi.absolutePath()).isWritable()) {
            // No lock or journal files can be made beside it: read it as a
            // file nobody changes meanwhile.
            QUrl url = QUrl::fromLocalFile(fi.absoluteFilePath());
            url.setQuery(QStringLiteral("immutable=1"));
            db.setDatabaseName(url.toString(QUrl::FullyEncoded));
        } else {
            db.setDatabaseName(fi.absoluteFilePath());
        }
    } else if (ci.kind == Kind::Server) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), d->qtName);
        db.setHostName(ci.host);
        if (ci.port > 0)
            db.setPort(ci.port);
        db.setDatabaseName(ci.database);
        if (!ci.user.isEmpty())
            db.setUserName(ci.user);
        // Integrated security: the server knows the user (peer or .pgpass).
        if (!ci.integratedSecurity && !ci.password.isEmpty())
            db.setPassword(ci.password);
        // 0 = wait as long as it takes (the driver's own default).
        db.setConnectOptions(d->connectionTimeout > 0
                                 ? QStringLiteral("connect_timeout=%1;application_name=kovra").arg(qMax(2, d->connectionTimeout))
                                 : QStringLiteral("application_name=kovra"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), d->qtName);
        db.setDatabaseName(ci.dsn);
        if (!ci.user.isEmpty())
            db.setUserName(ci.user);
        if (!ci.password.isEmpty())
            db.setPassword(ci.password);
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(qMax(0, d->connectionTimeout)));
    }
    ci.password.clear();   // never kept once used
    d->info = ci;

    if (ci.kind == Kind::Embedded)
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(sqliteWaitMs(d->connectionTimeout))
                             + (d->readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI") : QString()));
    if (!db.open())
        failOpen(fromQtError(db.lastError(), ci.kind, true));
    if (ci.kind == Kind::Embedded) {
        if (sqlite3 *h = sqliteHandle(db)) {
            d->busy = BusyWait();
            d->busy.limitMs = sqliteWaitMs(d->connectionTimeout);
            d->busy.opening = true;
            d->busy.owner = this;
            sqlite3_busy_handler(h, onBusy, &d->busy);
        }
    }

    // Per-engine settings of every connection.
    QStringList setup;
    // A file on a network folder keeps a rollback journal: the write-ahead
    // log's index lives in shared memory that machines do not share.
    const bool network = ci.kind == Kind::Embedded && onNetworkFileSystem(ci.database);
    if (ci.kind == Kind::Embedded) {
        // The first statement reads the file: a file that is not a database fails here.
        if (!d->readOnly)
            setup << (network ? QStringLiteral("PRAGMA journal_mode=DELETE") : QStringLiteral("PRAGMA journal_mode=WAL"))
                  << QStringLiteral("PRAGMA synchronous=FULL");
        setup << QStringLiteral("PRAGMA foreign_keys=ON") << QStringLiteral("SELECT count(*) FROM sqlite_master");
    } else if (ci.kind == Kind::Server) {
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        setup << serverSetup(d->commandTimeoutSet, d->commandTimeout);
    }
    // The engine holds a descriptor of the file the path named when it
    // opened: had the file been replaced since (while the opening waited
    // for another workstation), every write would go into the old one (the
    // engine refuses them as read-only). The file now at the path is opened
    // instead.
    auto replacedMeanwhile = [&] {
        int moved = 0;
        sqlite3 *h = ci.kind == Kind::Embedded ? sqliteHandle(db) : nullptr;
        return h && sqlite3_file_control(h, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
    };
    auto openAnew = [&] {
        if (d->reopenings >= 3)
            failOpen(ownError(AdoErr::Fail, SqlState::General, 3051,
                              QStringLiteral("Datoteka '%1' je zamenjena dok se otvarala; pokušajte ponovo.")
                                  .arg(QDir::toNativeSeparators(ci.database))));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(d->qtName);
        d->qtName.clear();
        ++d->reopenings;
        struct Back {
            int &n;
            ~Back() { n = 0; }
        } back{d->reopenings};
        open(connectionText, user, password);
    };
    for (const QString &s : setup) {
        QSqlQuery q(db);
        const bool ok = q.exec(s);
        if (!ok && replacedMeanwhile()) {
            q = QSqlQuery();
            openAnew();
            return;
        }
        // A file another workstation uses with the write-ahead log cannot
        // be given a rollback journal: it is not opened over the network.
        if (network && !d->readOnly && s.contains(QLatin1String("journal_mode"))
            && (!ok || !q.next() || q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)) {
            q = QSqlQuery();
            failOpen(ownError(AdoErr::Fail, SqlState::General, 3050, networkFolderText(ci.database)));
        }
        if (!ok) {
            DbError e = withWaitStopped(fromQtError(q.lastError(), ci.kind, ci.kind != Kind::Embedded), d->busy);
            if (ci.kind == Kind::Embedded && failureOf(e) == Failure::Damaged && !e.engineText.isEmpty())
                e.description = damagedFileText(QDir::toNativeSeparators(ci.database));
            q = QSqlQuery();
            failOpen(e);
        }
    }
    if (replacedMeanwhile()) {
        openAnew();
        return;
    }
    if (ci.kind == Kind::Embedded) {
        d->busy.limitMs = sqliteWaitMs(d->commandTimeout);
        d->busy.opening = false;
        // No statement may be active here: SQLite refuses to redefine a
        // function (Round, InStr) while one is.
        const QVariant h = db.driver()->handle();
        sqlite3 *handle = nullptr;
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            handle = *static_cast<sqlite3 *const *>(h.constData());
        if (!handle || !jet::registerSqlite(handle))
            failOpen(ownError(AdoErr::Fail, SqlState::General, 0,
                              QStringLiteral("Funkcije baze podataka nije moguće registrovati.")));
    }
    d->open = true;
    d->undoFrom(1);
    d->level = 0;
    d->life = std::make_shared<const int>(0);
    {
        QMutexLocker lock(&g_lifeLock);
        g_life.insert(this, d->life);
    }
    if (ci.kind == Kind::Server) {
        try {
            jet::ensurePostgres(*this);
        } catch (const DbException &e) {
            // A user without the right to create functions still works with
            // a database that lacks them; statements that need them report it.
            qWarning("kovra: database functions not installed: %s", qPrintable(e.dbError().description));
            d->errors.clear();
        }
        // From here a statement held by another session's lock gives up
        // after a moment, and the data layer shows the wait (the functions
        // above are made once, whoever else does the same).
        QSqlQuery q(db);
        if (!q.exec(ServerLockSlice)) {
            const DbError e = fromQtError(q.lastError(), ci.kind);
            q = QSqlQuery();
            db = QSqlDatabase();
            close();
            raise(d->errors, e, true);
        }
    }
}

void Connection::createEmbedded(const QString &filePath)
{
    close();
    d->errors.clear();
    const QFileInfo fi(kovra::paths::mapPath(filePath));
    if (!fi.absoluteDir().exists()) {
        raise(d->errors,
              ownError(AdoErr::Fail, SqlState::PathNotFound, 3044,
                       QStringLiteral("'%1' nije ispravna putanja.").arg(fi.absolutePath())),
              true);
    }
    if (fi.exists()) {
        raise(d->errors,
              ownError(AdoErr::Fail, "3204", 3204,
                       QStringLiteral("Baza podataka '%1' već postoji.").arg(fi.absoluteFilePath())),
              true);
    }
    {
        QFile f(fi.absoluteFilePath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            raise(d->errors,
                  ownError(AdoErr::Fail, SqlState::PathNotFound, 3044,
                           QStringLiteral("Datoteku '%1' nije moguće napraviti: %2")
                               .arg(fi.absoluteFilePath(), f.errorString())),
                  true);
        }
    }
    d->openingNewFile = true;
    try {
        open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + connectionValue(fi.absoluteFilePath()));
    } catch (...) {
        d->openingNewFile = false;
        throw;
    }
    d->openingNewFile = false;
}

void Connection::setOpenForReading(bool yes) { d->forReading = yes; }

void Connection::close()
{
    if (d->life) {
        QMutexLocker lock(&g_lifeLock);
        g_life.remove(this);
        d->life.reset();
    }
    // The session ends with its prepared statements.
    d->serverPrepared.clear();
    d->serverOrder.clear();
    d->serverDropped.clear();
    forgetPrepared();
    d->busy.notice.reset();
    d->lost = false;
    d->openWait.clear();
    if (d->qtName.isEmpty()) {
        d->open = false;
        return;
    }
    {
        QSqlDatabase db = d->db();
        if (db.isOpen()) {
            if (d->level > 0) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("ROLLBACK"));
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(d->qtName);
    d->qtName.clear();
    d->open = false;
    d->readOnly = false;
    d->undoFrom(1);
    d->level = 0;
}

std::weak_ptr<const void> lifetimeOf(const Connection *c)
{
    if (!c)
        return {};
    QMutexLocker lock(&g_lifeLock);
    return g_life.value(c);
}

Connection &ConnectionRef::operator*() const
{
    if (Connection *c = get())
        return *c;
    throw DbException(ownError(AdoErr::ObjectClosed, SqlState::General, 0,
                               m_conn ? QStringLiteral("Veza s bazom podataka ovog skupa zapisa je zatvorena: "
                                                       "otvorena je druga baza ili je ova zatvorena.")
                                      : QStringLiteral("Skup zapisa nije povezan sa bazom.")));
}

Connection::State Connection::state() const
{
    // A session the server ended is tried again first: the connection
    // stays open for its users while the server comes back.
    if (d->lost && d->level == 0) {
        try {
            reconnectIfLost();
        } catch (const DbException &) {
        }
    }
    return d->open && d->db().isOpen() ? Open : Closed;
}

Kind Connection::kind() const { return d->info.kind; }

QString Connection::connectionString() const { return d->info.toText(); }

const ConnectionInfo &Connection::info() const { return d->info; }

int Connection::connectionTimeout() const { return d->connectionTimeout; }
void Connection::setConnectionTimeout(int seconds) { d->connectionTimeout = qMax(0, seconds); }
int Connection::commandTimeout() const { return d->commandTimeout; }

void Connection::setCommandTimeout(int seconds)
{
    d->commandTimeout = qMax(0, seconds);
    d->commandTimeoutSet = true;
    if (state() != Open)
        return;
    QSqlQuery q(d->db());
    if (d->info.kind == Kind::Server)
        q.exec(QStringLiteral("SET statement_timeout TO %1").arg(d->commandTimeout * 1000));
    else if (d->info.kind == Kind::Embedded)
        d->busy.limitMs = sqliteWaitMs(d->commandTimeout);
}

Errors &Connection::errors() { return d->errors; }
const Errors &Connection::errors() const { return d->errors; }

namespace {
QMutex &reconnectedLock()
{
    static QMutex m;
    return m;
}
std::function<void()> &reconnectedNotice()
{
    static std::function<void()> f;
    return f;
}
} // namespace

void Connection::reconnectIfLost() const
{
    if (!d->lost || d->level > 0 || d->qtName.isEmpty() || d->info.kind != Kind::Server)
        return;
    const QString gone = serverNotAnsweringText();
    // A server that did not answer a moment ago is not asked again at
    // once: every statement of a window's refresh would wait for it.
    if (d->lastTry.isValid() && d->lastTry.elapsed() < 3000)
        throw DbException(ownError(AdoErr::Fail, SqlState::ConnectionLost, 17, gone));
    d->lastTry.start();
    d->openWait.clear();
    d->prepared.clear();
    d->order.clear();
    d->serverTables.clear();
    d->serverPrepared.clear();
    d->serverOrder.clear();
    d->serverDropped.clear();
    QSqlDatabase db = d->db();
    db.close();
    // The driver keeps what the opening was given, the password included.
    bool ok = db.open();
    QSqlError failure = db.lastError();
    const QStringList setup = serverSetup(d->commandTimeoutSet, d->commandTimeout) << ServerLockSlice;
    for (const QString &s : setup) {
        if (!ok)
            break;
        QSqlQuery q(db);
        ok = q.exec(s);
        if (!ok)
            failure = q.lastError();
    }
    if (!ok) {
        DbError e = fromQtError(failure, Kind::Server, true);
        e.engineText = e.description;
        e.description = gone;
        e.sqlState = QString::fromLatin1(SqlState::ConnectionLost);
        d->errors.clear();
        d->errors.append(e);
        throw DbException(e);
    }
    d->lost = false;
    d->lastTry.invalidate();
    qInfo("kovra: connection to the database server made again");
    std::function<void()> notice;
    {
        QMutexLocker l(&reconnectedLock());
        notice = reconnectedNotice();
    }
    if (notice)
        notice();
}

bool Connection::isLost() const
{
    return d->lost;
}

void setReconnectedNotice(std::function<void()> notice)
{
    QMutexLocker l(&reconnectedLock());
    reconnectedNotice() = std::move(notice);
}

static void requireOpen(const Connection &c)
{
    c.reconnectIfLost();
    if (t_waiting == &c) {
        throw DbException(ownError(AdoErr::Fail, SqlState::Locked, 5,
                                   QStringLiteral("Baza podataka je zauzeta na drugom radnom mjestu: program još čeka.")));
    }
    if (c.state() != Connection::Open) {
        throw DbException(ownError(AdoErr::ObjectClosed, SqlState::General, 0,
                                   QStringLiteral("Operacija nije dozvoljena kada je veza s bazom zatvorena.")));
    }
}

// The first word of a statement, in capitals.
static QString firstWord(const QString &sql)
{
    const QString t = sql.trimmed();
    int n = 0;
    while (n < t.size() && t[n].isLetter())
        ++n;
    return t.left(n).toUpper();
}

QString Connection::settleWaitSavepoint(const QString &control)
{
    if (d->openWait.isEmpty())
        return {};
    const QString word = firstWord(control);
    if (word == QLatin1String("SET") || word == QLatin1String("RESET"))
        return {};
    const QString open = std::exchange(d->openWait, QString());
    // Every other savepoint was set before it: a release of or rollback to
    // one of them, or the transaction's end, ends it too. A new one would
    // stand inside it, and a later release of it would take the new one.
    if (word == QLatin1String("SAVEPOINT") && serverInTransaction(d->db(), d->level > 0))
        return QStringLiteral("RELEASE SAVEPOINT ") + open;
    return {};
}

// Runs a statement of the data layer itself; failures are recorded and thrown.
static void runControl(Connection &c, const QString &sql)
{
    const QString before = c.settleWaitSavepoint(sql);
    const QString text = before.isEmpty() ? sql : before + QStringLiteral("; ") + sql;
    // Not forward-only: the driver runs the text as one simple query, every
    // statement of it, and an error of any of them is this one's.
    QSqlQuery q(c.database());
    if (!q.exec(text))
        throw DbException(c.recordError(q.lastError(), sql));
}

// Same, for the clean-up after a failure: leaves errors() as the failure left them.
static bool runQuiet(Connection &c, const QSqlDatabase &db, const QString &sql)
{
    const QString before = c.settleWaitSavepoint(sql);
    QSqlQuery q(db);
    return q.exec(before.isEmpty() ? sql : before + QStringLiteral("; ") + sql);
}

int Connection::beginTrans(bool snapshot)
{
    requireOpen(*this);
    if (d->level == 0) {
        // SQLite: take the write lock now, so a busy database waits here
        // (busy time-out) instead of failing half-way through the work.
        const bool server = d->info.kind == Kind::Server;
        runControl(*this, d->info.kind == Kind::Embedded ? QStringLiteral("BEGIN IMMEDIATE")
                          : server && snapshot       ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ")
                                                     : QStringLiteral("BEGIN"));
        d->snapshot = d->info.kind == Kind::Embedded || (server && snapshot);
    } else {
        runControl(*this, QStringLiteral("SAVEPOINT kovra_nest_%1").arg(d->level));
    }
    return ++d->level;
}

void Connection::commitTrans()
{
    requireOpen(*this);
    if (d->level == 0)
        throw DbException(ownError(AdoErr::NoTransaction, SqlState::General, 0,
                                   QStringLiteral("Nema aktivne transakcije.")));
    if (d->level == 1) {
        try {
            runControl(*this, QStringLiteral("COMMIT"));
        } catch (const DbException &e) {
            // The server may have committed before the session ended: the
            // outcome is unknown, never "not written". The level stays for
            // the caller's rollback, which knows the session is gone.
            if (failureOf(e.dbError()) != Failure::ConnectionLost)
                throw;
            DbError u = e.dbError();
            u.sqlState = QString::fromLatin1(SqlState::CommitUnknown);
            u.description = commitUnknownText();
            d->errors.clear();
            d->errors.append(u);
            throw DbException(u);
        }
    } else {
        runControl(*this, QStringLiteral("RELEASE SAVEPOINT kovra_nest_%1").arg(d->level - 1));
    }
    --d->level;
    // Released into the transaction around it: undone with that one; committed: kept.
    if (d->level == 0)
        d->undo.clear();
    else
        for (auto &u : d->undo)
            if (u.first > d->level)
                u.first = d->level;
}

void Connection::rollbackTrans()
{
    // The server went away: it ended the transaction with the session.
    if (d->lost && d->level > 0) {
        d->level = 0;
        d->undoFrom(1);
        return;
    }
    requireOpen(*this);
    if (d->level == 0)
        throw DbException(ownError(AdoErr::NoTransaction, SqlState::General, 0,
                                   QStringLiteral("Nema aktivne transakcije.")));
    if (d->level == 1) {
        // Whatever happens, the transaction is over for the caller.
        d->level = 0;
        d->undoFrom(1);
        runControl(*this, QStringLiteral("ROLLBACK"));
        return;
    }
    const QString sp = QStringLiteral("kovra_nest_%1").arg(d->level - 1);
    d->undoFrom(d->level);
    --d->level;
    runControl(*this, QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp);
    runControl(*this, QStringLiteral("RELEASE SAVEPOINT ") + sp);
}

int Connection::transactionLevel() const { return d->level; }

void whenRolledBack(const Connection &c, std::function<void()> undo)
{
    const int level = c.transactionLevel();
    if (level == 0 || !undo)
        return;
    QMutexLocker lock(&g_lifeLock);
    if (UndoList *u = g_undo.value(&c))
        u->emplace_back(level, std::move(undo));
}

bool Connection::snapshotTransaction() const { return d->level > 0 && d->snapshot; }

bool Connection::tolerant(const std::function<void()> &fn)
{
    if (d->level == 0 || state() != Open) {
        try {
            fn();
            return true;
        } catch (const DbException &) {
            return false;
        }
    }
    const QString sp = QStringLiteral("kovra_step_%1").arg(++d->stepSerial);
    runControl(*this, QStringLiteral("SAVEPOINT ") + sp);
    const int level = d->level;
    const size_t kept = d->undo.size();
    // What the step's recordsets wrote goes back with it.
    const auto undoStep = [&] { d->undoAfter(kept); };
    try {
        fn();
    } catch (const DbException &e) {
        bool undone = true;
        if (d->level == level) {
            undone = runQuiet(*this, d->db(), QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp)
                     && runQuiet(*this, d->db(), QStringLiteral("RELEASE SAVEPOINT ") + sp);
            undoStep();
        }
        // A failure of the engine itself (no room on the disk, a lock held
        // past the wait, the server gone) is no step to go past: the engine
        // may already have ended the whole transaction, and what follows
        // would be written outside it or fail on a savepoint that is gone.
        if (isFatal(e.dbError()) || !undone)
            throw;
        return false;
    } catch (...) {
        if (d->level == level) {
            runQuiet(*this, d->db(), QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp);
            runQuiet(*this, d->db(), QStringLiteral("RELEASE SAVEPOINT ") + sp);
            undoStep();
        }
        throw;
    }
    if (d->level == level)
        runControl(*this, QStringLiteral("RELEASE SAVEPOINT ") + sp);
    return true;
}

Connection::StableSchema::StableSchema(Connection &c) : m_conn(c)
{
    if (c.state() != Open || c.d->info.kind != Kind::Embedded)
        return;
    const QString sp = QStringLiteral("kovra_schema_%1").arg(++c.d->stepSerial);
    runControl(c, QStringLiteral("SAVEPOINT ") + sp);
    // Reading the schema table checks the schema version of the file and
    // reloads this connection's copy when it is out of date; from here to
    // the release the snapshot (and with it the schema) stays as read.
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    const QString probe = QStringLiteral("SELECT count(*) FROM sqlite_master");
    if (!q.exec(probe) || !q.next()) {
        const DbError e = c.recordError(q.lastError(), probe);
        q = QSqlQuery();
        runQuiet(c, c.d->db(), QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp);
        runQuiet(c, c.d->db(), QStringLiteral("RELEASE SAVEPOINT ") + sp);
        throw DbException(e);
    }
    m_savepoint = sp;
}

Connection::StableSchema::~StableSchema()
{
    if (m_savepoint.isEmpty() || m_conn.state() != Open)
        return;
    // Only read under it: releasing gives nothing up. Should the release
    // fail, the rollback still ends the savepoint, so no transaction is
    // left open behind the caller's back.
    if (!runQuiet(m_conn, m_conn.d->db(), QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint)) {
        runQuiet(m_conn, m_conn.d->db(), QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
        runQuiet(m_conn, m_conn.d->db(), QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
    }
}

// The connections whose unit of waitingOnLocks is running, on this thread.
static thread_local QList<const Connection *> t_lockUnits;

void waitingOnLocks(Connection &c, bool reading, const std::function<void()> &unit)
{
    if (c.kind() != Kind::Server || t_lockUnits.contains(&c)) {
        unit();
        return;
    }
    struct Unit {
        const Connection *c;
        explicit Unit(const Connection *x) : c(x) { t_lockUnits.append(c); }
        ~Unit() { t_lockUnits.removeOne(c); }
    } running(&c);
    static QAtomicInteger<int> serial;
    QElapsedTimer since;
    since.start();
    std::unique_ptr<WaitNotice> notice;
    const Errors before = c.errors();
    bool waited = false;
    for (;;) {
        QString sp;
        if (serverInTransaction(c.database(), c.transactionLevel() > 0)) {
            sp = QStringLiteral("kovra_wait_%1").arg(serial.fetchAndAddRelaxed(1) + 1);
            runControl(c, QStringLiteral("SAVEPOINT ") + sp);
        }
        // A failed try is undone whole, and the transaction goes on as it
        // was before it (the server ended it with the session when lost).
        const auto undo = [&] {
            if (!sp.isEmpty() && runQuiet(c, c.database(), QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp))
                runQuiet(c, c.database(), QStringLiteral("RELEASE SAVEPOINT ") + sp);
        };
        try {
            unit();
        } catch (const DbException &e) {
            undo();
            if (e.dbError().nativeError != LockSliceNative)
                throw;
            if (c.commandTimeout() > 0 && since.elapsed() >= qint64(c.commandTimeout()) * 1000)
                throw;
            if (!notice)
                notice = makeWaitNotice(BusyWaitText + QLatin1Char('\n')
                                        + (reading ? QStringLiteral("Čitanje iz baze podataka čeka da je drugo radno "
                                                                    "mjesto oslobodi.")
                                                   : QStringLiteral("Upis u bazu podataka čeka da je drugo radno "
                                                                    "mjesto oslobodi.")));
            if (notice) {
                // Kept drawn a moment between the tries, so that "Prekini"
                // is seen; the next try waits on the server again.
                bool go = true;
                QElapsedTimer pause;
                pause.start();
                t_waiting = &c;
                while (go && pause.elapsed() < 150) {
                    go = notice->keepWaiting();
                    QThread::msleep(10);
                }
                t_waiting = nullptr;
                if (!go) {
                    BusyWait said;
                    said.stopped = true;
                    const DbError stopped = withWaitStopped(e.dbError(), said);
                    c.errors().clear();
                    c.errors().append(stopped);
                    throw DbException(stopped);
                }
            }
            waited = true;
            continue;
        } catch (...) {
            undo();
            throw;
        }
        // Released with the next savepoint, in its round trip (the
        // transaction's end or a rollback ends it as well): a unit on the
        // server is most often one statement, and a round trip of its own
        // for the release cost as much as the statement's.
        if (!sp.isEmpty())
            c.d->openWait = sp;
        // The tries that waited are no failure of the statement.
        if (waited)
            c.errors() = before;
        return;
    }
}

bool Connection::givesRows(const QString &sql)
{
    int i = 0;
    const int n = int(sql.size());
    // Skip blanks, comments and opening parentheses before the first word.
    while (i < n) {
        if (sql[i].isSpace() || sql[i] == QLatin1Char('(')) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            const int e = int(sql.indexOf(QLatin1Char('\n'), i));
            i = e < 0 ? n : e + 1;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const int e = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = e < 0 ? n : e + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && (sql[j].isLetter() || sql[j] == QLatin1Char('_')))
        ++j;
    const QString word = sql.mid(i, j - i).toLower();
    return word == QLatin1String("select") || word == QLatin1String("with") || word == QLatin1String("values");
}

QSqlQuery &Connection::prepared(const QString &engineText) { return preparedAs(engineText, engineText); }

QSqlQuery &Connection::preparedAs(const QString &key, const QString &engineText)
{
    requireOpen(*this);
    auto it = d->prepared.find(key);
    if (it != d->prepared.end())
        return it.value();
    QSqlQuery q(d->db());
    q.setForwardOnly(true);
    if (d->info.kind == Kind::Server)
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(engineText))
        throw DbException(recordError(q.lastError(), engineText));
    while (d->order.size() >= Impl::kMaxPrepared) {
        d->prepared.remove(d->order.front());
        d->order.pop_front();
    }
    d->order.push_back(key);
    return d->prepared.insert(key, q).value();
}

QHash<quint32, QString> &Connection::serverTableNames()
{
    return d->serverTables;
}

void Connection::forgetPrepared()
{
    d->prepared.clear();
    d->order.clear();
    d->serverTables.clear();
    for (const QByteArray &name : std::as_const(d->serverPrepared))
        d->serverDropped.append(name);
    d->serverPrepared.clear();
    d->serverOrder.clear();
    dropServerStatements();
    sqlitedirect::forget(*this);
}

void Connection::dropServerStatements()
{
    if (d->serverDropped.isEmpty() || d->lost)
        return;
    // Only outside a transaction: a name the session no longer knows would
    // fail the statement, and with it the caller's transaction. Until then
    // they stay, unused, under names never given again.
    auto *pg = static_cast<PGconn *>(pgcopy::handle(*this));
    if (!pg || PQtransactionStatus(pg) != PQTRANS_IDLE)
        return;
    QByteArray text;
    for (const QByteArray &name : std::as_const(d->serverDropped))
        text += QByteArrayLiteral("DEALLOCATE ") + name + QByteArrayLiteral(";");
    d->serverDropped.clear();
    if (PGresult *r = PQexec(pg, text.constData()))
        PQclear(r);
    while (PGresult *r = PQgetResult(pg))
        PQclear(r);
}

long Connection::runPrepared(const QString &engineText, const Params &params)
{
    return runKept(engineText, engineText, params, engineText);
}

// The session's name for the statement kept under `key`, prepared through
// `direct` (a pgrows::Direct of its text) on first use.
QByteArray Connection::keptServerName(const QString &key, pgrows::Direct &direct, const QString &source)
{
    auto it = d->serverPrepared.constFind(key);
    if (it != d->serverPrepared.constEnd())
        return it.value();
    const QByteArray name = QByteArrayLiteral("kovra_kept_") + QByteArray::number(++d->serverSerial);
    direct.prepare(name, source);
    while (d->serverOrder.size() >= Impl::kMaxPrepared) {
        d->serverDropped.append(d->serverPrepared.take(d->serverOrder.front()));
        d->serverOrder.pop_front();
    }
    d->serverOrder.push_back(key);
    d->serverPrepared.insert(key, name);
    return name;
}

bool Connection::readKeptCatalog(const QString &engineText, const Params &params,
                                 const std::function<void(const void *)> &read)
{
    requireOpen(*this);
    pgrows::Direct direct(*this, engineText, params);
    if (!direct.usable())
        return false;
    // Kept apart from the writes of the same text, should there be one.
    const QString key = QLatin1Char('\x02') + engineText;
    direct.runPrepared(keptServerName(key, direct, engineText), engineText);
    read(direct.result());
    dropServerStatements();
    return true;
}

long Connection::runKept(const QString &key, const QString &engineText, const Params &params, const QString &source)
{
    requireOpen(*this);
    pgrows::Direct direct(*this, engineText, params);
    if (direct.usable()) {
        direct.runPrepared(keptServerName(key, direct, source), source);
        dropServerStatements();
        return direct.rowsAffected();
    }
    QSqlQuery &q = preparedAs(key, engineText);
    binding::bindAll(q, params, d->info.kind);
    if (!q.exec()) {
        const DbError e = recordError(q.lastError(), source);
        q.finish();
        throw DbException(e);
    }
    const int n = q.numRowsAffected();
    q.finish();
    return n;
}

namespace {
// Statements that change the schema: kept statements are dropped after them.
// Statements that begin, end or mark a transaction, or set the session:
// they run as they are, never under a savepoint of the lock wait.
bool controlsSession(const QString &sql)
{
    static const QSet<QString> words{QStringLiteral("BEGIN"),   QStringLiteral("START"),     QStringLiteral("COMMIT"),
                                     QStringLiteral("END"),     QStringLiteral("ROLLBACK"),  QStringLiteral("ABORT"),
                                     QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"), QStringLiteral("SET"),
                                     QStringLiteral("RESET")};
    const QString t = sql.trimmed();
    int n = 0;
    while (n < t.size() && t[n].isLetter())
        ++n;
    return words.contains(t.left(n).toUpper());
}

bool changesSchema(const QString &sql)
{
    const QString head = sql.trimmed().left(8).toUpper();
    return head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("ALTER"))
        || head.startsWith(QLatin1String("DROP"));
}
} // namespace

long Connection::execute(const QString &sql, const Params &params)
{
    requireOpen(*this);
    const auto once = [&]() -> long {
        const bool rows = givesRows(sql);
        if (!params.isEmpty() && !rows && !changesSchema(sql)) {
            // A write repeated with other values (a row at a time): prepared once.
            // Kept under the text as written, so the dialect is worked out once.
            const QString key = QLatin1Char('\x01') + sql;
            if (sqlitedirect::Statement *st
                = sqlitedirect::prepared(*this, key, [&] { return sql::forEngine(sql, d->info.kind); })) {
                st->bindAll(params);
                return st->exec();
            }
            return runKept(key, sql::forEngine(sql, d->info.kind), params, sql);
        }
        std::optional<StableSchema> stable;
        if (rows)
            stable.emplace(*this);
        if (changesSchema(sql))
            forgetPrepared();
        const QString text = sql::forEngine(sql, d->info.kind);
        if (!params.isEmpty() && d->info.kind == Kind::Server) {
            // One round trip, not Qt's three (see PgRows.h).
            pgrows::Direct direct(*this, text, params);
            if (direct.usable()) {
                direct.runOnce(sql, rows);
                return rows ? 0 : direct.rowsAffected();
            }
        }
        QSqlQuery q(d->db());
        q.setForwardOnly(true);
        bool ok;
        if (params.isEmpty()) {
            ok = q.exec(text);
        } else {
            ok = q.prepare(text);
            if (ok) {
                binding::bindAll(q, params, d->info.kind);
                ok = q.exec();
            }
        }
        if (!ok)
            throw DbException(recordError(q.lastError(), sql));
        const int n = q.numRowsAffected();
        return n;
    };
    if (controlsSession(sql)) {
        // Sent on its own: a forward-only text of two statements would
        // leave the second one's failure unread.
        const QString before = settleWaitSavepoint(sql);
        if (!before.isEmpty())
            runControl(*this, before);
        return once();
    }
    long affected = 0;
    waitingOnLocks(*this, givesRows(sql), [&] { affected = once(); });
    return affected;
}

kovra::Value Connection::scalar(const QString &sql, const Params &params)
{
    requireOpen(*this);
    const auto once = [&]() -> kovra::Value {
        std::optional<StableSchema> stable;
        if (givesRows(sql))
            stable.emplace(*this);
        if (d->info.kind == Kind::Server) {
            // One round trip, not Qt's three (see PgRows.h).
            pgrows::Direct direct(*this, sql::forEngine(sql, d->info.kind), params);
            if (direct.usable()) {
                direct.runOnce(sql, true);
                if (direct.rows() == 0)
                    return kovra::Value::null();
                const QSqlRecord rec = pgrows::driverRecord(direct.result(), {});
                FieldInfo f;
                f.name = rec.fieldName(0);
                f.type = meta::adoTypeOfField(rec.field(0), d->info.kind);
                return binding::fromSql(pgrows::driverValue(direct.result(), 0, 0), f, d->info.kind);
            }
        }
        QSqlQuery q(d->db());
        q.setForwardOnly(true);
        bool ok = q.prepare(sql::forEngine(sql, d->info.kind));
        if (ok) {
            binding::bindAll(q, params, d->info.kind);
            ok = q.exec();
        }
        if (!ok)
            throw DbException(recordError(q.lastError(), sql));
        if (!q.next()) {
            if (q.lastError().isValid())
                throw DbException(recordError(q.lastError(), sql));
            return kovra::Value::null();
        }
        const QSqlRecord rec = q.record();
        FieldInfo f;
        f.name = rec.fieldName(0);
        f.type = meta::adoTypeOfField(rec.field(0), d->info.kind);
        return binding::fromSql(q.value(0), f, d->info.kind);
    };
    kovra::Value value;
    waitingOnLocks(*this, givesRows(sql), [&] { value = once(); });
    return value;
}

QSqlDatabase Connection::database() const
{
    // Readers of the data layer reach the session here: a lost server is
    // tried again first; should it still be gone, their statement says so.
    if (d->lost) {
        try {
            reconnectIfLost();
        } catch (const DbException &) {
        }
    }
    return d->db();
}

DbError Connection::recordError(const QSqlError &err, const QString &sql)
{
    Q_UNUSED(sql)   // statements are not logged: they may carry names a user typed
    DbError e = withWaitStopped(fromQtError(err, d->info.kind), d->busy);
    if (d->info.kind == Kind::Embedded && failureOf(e) == Failure::Damaged && !e.engineText.isEmpty())
        e.description = damagedFileText(QDir::toNativeSeparators(d->info.database));
    if (failureOf(e) == Failure::ConnectionLost)
        d->lost = true;
    d->errors.clear();
    d->errors.append(e);
    return e;
}

} // namespace kovra::db
