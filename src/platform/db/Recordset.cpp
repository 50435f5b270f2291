// The recordset's reading: opening (RecordsetSql: the statement, its fields
// and rows), fields, position, filter, sort, clone and files. Its changes and
// their writing are RecordsetWrite.cpp.
#include "RecordsetPrivate.h"

#include "Binding.h"
#include "Command.h"
#include "PersistXml.h"
#include "PgRows.h"
#include "SqliteDirect.h"
#include "LockWait.h"
#include "Schema.h"
#include "Sql.h"
#include "TableMeta.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <optional>

namespace kovra::db {

using namespace recordset;

namespace recordset {

void fail(long number, const QString &text) { throw kovra::Error(number, text); }

void noCurrentRecord()
{
    fail(kovra::ErrNo::NoCurrentRecord,
         QStringLiteral("Nema tekućeg zapisa (početak ili kraj skupa zapisa, ili je zapis obrisan)"));
}

void closedObject()
{
    fail(kovra::ErrNo::ObjectClosed, QStringLiteral("Skup zapisa nije otvoren"));
}

} // namespace recordset

// ===================================================================== RowView

kovra::Value RowView::value(const QString &field) const
{
    // A name the set does not have throws here, so the read by index below is reached with a found
    // field only.
    const int i = fieldIndex(field);
    if (i < 0)
        throw kovra::Error(kovra::ErrNo::ItemNotFound,
                           QStringLiteral("Polje \"%1\" ne postoji u skupu zapisa").arg(field));
    return value(i);
}

// Reads by the row's place in the store, not by its place in a cursor. A filter can thus be tried
// on a row that is not visible yet, and no current record is needed.
kovra::Value RowView::value(int fieldIndex) const
{
    return m_rs.s->rows.at(size_t(m_row), fieldIndex);
}

// A bookmark is the store row plus the base that requery raises. With base 0 and 10 rows a requery
// makes the base 11, so the old bookmark 3 comes out as row -8 and is refused instead of naming a
// new row.
Bookmark RowView::bookmark() const { return m_rs.s->bookmarkBase + m_row; }

int RowView::fieldIndex(const QString &field) const { return m_rs.s->fieldIndex(field); }

const FieldInfo &RowView::fieldInfo(int fieldIndex) const { return m_rs.s->fields.at(fieldIndex); }

// ===================================================================== life

Recordset::Recordset(QObject *parent)
    : QObject(parent), s(std::make_shared<Shared>()), c(std::make_unique<Cursor>())
{
    // Each set that shares the rows stands in `members`; row and reset notices go out through that
    // list. The pointers in it are plain, so a set must leave the list before it dies or takes
    // another `Shared`.
    s->members.append(this);
}

Recordset::~Recordset()
{
    if (s)
        s->members.removeAll(this);
}

// Makes an open set with no connection and no rows. The row width must follow the field count
// before a row is appended. Batch locking lets the set be edited, and without a connection
// setValue does not refuse read-only fields.
RecordsetPtr Recordset::createDetached(const QList<FieldInfo> &fields)
{
    RecordsetPtr rs = create();
    rs->s->fields = fields;
    rs->s->rebuildIndex();
    rs->s->rows.setWidth(int(fields.size()));
    rs->s->lock = LockType::BatchOptimistic;
    rs->s->open = true;
    rs->c->pos = 0;   // empty: BOF and EOF
    return rs;
}

bool Recordset::isOpen() const { return s->open; }

Connection *Recordset::activeConnection() const { return s->conn.get(); }

// Null detaches the set: its rows and the last engine kind stay, requery is refused from then on,
// and setValue stops holding fields to their read-only mark.
void Recordset::setActiveConnection(Connection *conn)
{
    s->conn = conn;
    if (conn)
        s->kind = conn->kind();
}

LockType Recordset::lockType() const { return s->lock; }

void Recordset::setLockType(LockType l)
{
    // On an open, connected set the lock changes only while nothing is pending and the set is not
    // read-only. Asking for the lock already in force passes quietly in every state; a closed or
    // detached set takes any lock.
    if (s->open && s->conn && !hasPendingChanges() && l != s->lock && s->lock != LockType::ReadOnly)
        s->lock = l;
    else if (!s->open || !s->conn)
        s->lock = l;
    else if (l != s->lock)
        fail(ErrObjectOpen, QStringLiteral("Način zaključavanja se ne menja dok je skup zapisa otvoren"));
}

QString Recordset::source() const { return s->source; }

void Recordset::setUniqueTable(const QString &table) { s->uniqueTable = table; }

// Without a table named by the caller, the answer is the one that describe chose for writing.
QString Recordset::uniqueTable() const { return s->uniqueTable.isEmpty() ? s->updateTable : s->uniqueTable; }

void Recordset::setResyncCommand(const QString &sql) { s->resyncCommand = sql; }

QStringList Recordset::primaryKey() const { return s->keyNames; }

// ===================================================================== opening

struct RecordsetSql {
    // Builds the field list of a result and decides which table saves go to.
    static void describe(Recordset::Shared &sh, const QSqlRecord &rec, QStringList *driverNames)
{
    Connection &conn = *sh.conn;
    const Kind k = sh.kind;
    const auto items = meta::selectList(sh.source);
    const QString single = meta::singleFromTable(sh.source);
    QHash<QString, meta::TableMeta> tables;   // lower name -> meta
    // Reads each table's description once per call, whatever the case of its name. The reference
    // points into the hash, and a later insertion may move its entries, so use it, and any column
    // pointer taken from it, before asking for another table. The loop below asks for one table
    // per column.
    auto tableMeta = [&](const QString &t) -> const meta::TableMeta & {
        const QString key = t.toLower();
        auto it = tables.find(key);
        if (it == tables.end())
            it = tables.insert(key, meta::describeTable(conn, t));
        return it.value();
    };

    QList<FieldInfo> fields;
    // Cleared first because one opening can come here twice: once for the streamed reading and, if
    // its run declines, again for the reading through Qt.
    driverNames->clear();
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        const QString driverName = f.name();
        driverNames->append(driverName);
        // Looked up by the lower-cased result name. A column the parsed select list does not hold
        // gives an empty item, and the code below then falls back to the driver's name.
        const meta::SelectItem item = items.value(driverName.toLower());
        QString table = f.tableName();
        if (table.isEmpty() && !single.isEmpty() && (items.isEmpty() || !item.sourceColumn.isEmpty()))
            table = single;   // drivers that do not tell the table: the one table of the FROM
        FieldInfo fi;
        const meta::ColumnMeta *col = nullptr;
        if (!table.isEmpty()) {
            const meta::TableMeta &tm = tableMeta(table);
            if (tm.known) {
                // For `SELECT a AS b` the driver says b, but the table knows only a, so the column
                // is sought by the select item's source name where there is one.
                const QString source = item.sourceColumn.isEmpty() ? driverName : item.sourceColumn;
                col = tm.column(source);
                if (col) {
                    fi.baseTable = tm.name;
                    // Unregistered tables: the author's spelling beats the engine's lower case.
                    fi.baseColumn = (!tm.registered && !item.sourceColumn.isEmpty()) ? item.sourceColumn : col->name;
                }
            }
        }
        if (col) {
            // With `SELECT a AS b` the field is called b while baseColumn stays a. A spelling that
            // differs from the column's only in case is no alias, and the field then takes the
            // base column's name.
            const bool aliased = !item.spelling.isEmpty() && item.spelling.compare(col->name, Qt::CaseInsensitive) != 0;
            fi.name = aliased ? item.spelling : fi.baseColumn;
            fi.type = col->adoType;
            fi.definedSize = col->size;
            fi.nullable = col->nullable;
            fi.readOnly = col->autoId;
        } else {
            // An expression or a column of a table we cannot see: read only.
            QString name = item.spelling;
            // The name comes from the author's spelling, then from the registry's form of the
            // driver's name, then from the driver's name as it is.
            if (name.isEmpty())
                name = SchemaRegistry::global().canonicalColumn(driverName);
            if (name.isEmpty())
                name = driverName;
            fi.name = name;
            fi.type = meta::adoTypeOfField(f, k);
            // A sum of amounts is an amount: take the type of a registered
            // money column of that name when the engine only says "number".
            if (fi.type == AdoType::Double || fi.type == AdoType::Numeric) {
                // The search ends at the first registered table that has a column of this name,
                // whatever its type. A Money column of the same name in a later table is not
                // reached, so the order of the registry counts.
                for (const TableDef *t : SchemaRegistry::global().tables()) {
                    if (const ColumnDef *cd = t->column(name)) {
                        if (cd->type == ColType::Money || cd->type == ColType::Rate)
                            fi.type = AdoType::Currency;
                        break;
                    }
                }
            } else if (isTextType(fi.type)) {
                // The first or last of dates is a date; the embedded engine
                // hands it back as text, the server as a date.
                for (const TableDef *t : SchemaRegistry::global().tables()) {
                    if (const ColumnDef *cd = t->column(name)) {
                        if (cd->type == ColType::Date)
                            fi.type = AdoType::Date;
                        break;
                    }
                }
            }
            fi.definedSize = meta::definedSizeOf(fi.type, f.length());
            fi.nullable = f.requiredStatus() != QSqlField::Required;
            fi.readOnly = true;
        }
        fields.append(fi);
    }

    // The update table: the caller's choice, else the table of the first base field.
    QString upd;
    // Decided only after all fields are built, since the default is the first field that has a
    // base table. A table named by the caller that cannot be described is kept under the caller's
    // spelling.
    if (!sh.uniqueTable.isEmpty()) {
        const meta::TableMeta &tm = tableMeta(sh.uniqueTable);
        upd = tm.known ? tm.name : sh.uniqueTable;
    } else {
        for (const FieldInfo &fi : fields)
            if (!fi.baseTable.isEmpty()) {
                upd = fi.baseTable;
                break;
            }
    }
    sh.updateTable.clear();
    sh.keyFields.clear();
    sh.keyNames.clear();
    // If no update table was found, no field has a base table either, and all were already made
    // read-only above; the empty names then compare equal and nothing changes here.
    for (FieldInfo &fi : fields)
        if (fi.baseTable.compare(upd, Qt::CaseInsensitive) != 0)
            fi.readOnly = true;   // joined from another table
    if (!upd.isEmpty()) {
        const meta::TableMeta &tm = tableMeta(upd);
        sh.updateTable = upd;
        // Finds each key column among the fields of the update table, in the key's own order. The
        // base column is compared, so a key column selected under an alias is still found.
        for (const QString &k : tm.primaryKey) {
            int found = -1;
            for (int i = 0; i < fields.size(); ++i)
                if (fields[i].baseTable.compare(upd, Qt::CaseInsensitive) == 0
                    && fields[i].baseColumn.compare(k, Qt::CaseInsensitive) == 0) {
                    found = i;
                    break;
                }
            // The name is added even when the select list lacks the column, so primaryKey() tells
            // the whole key although keyFields ends up empty.
            sh.keyNames.append(found >= 0 ? fields[found].baseColumn : k);
            // One missing key column empties the field list for good. With key (a, b, c) and b not
            // selected: a gives 1 name and 1 field, b gives 2 names and 0 fields, and for c the
            // test 3 == 0 + 1 fails, so c is not added.
            if (found < 0)
                sh.keyFields.clear();
            else if (sh.keyNames.size() == sh.keyFields.size() + 1)
                sh.keyFields.append(found);
        }
        if (sh.keyFields.size() != sh.keyNames.size())
            sh.keyFields.clear();   // a key column is missing from the select list: nothing can be written
    }
    sh.fields = fields;
    // The index by name is built from `fields`, so it must follow every replacement of the list.
    sh.rebuildIndex();
}

    // Does a new run of the source give the columns the fields were made
    // from? A table changed since the open (by this or another connection)
    // can give more, fewer or other columns; rows read against the old
    // fields would put values under the wrong names, or past the end.
    static bool sameColumns(const QSqlRecord &rec, const Recordset::Shared &sh)
    {
        // Compares the count, the order and the names without regard to case. Types are not
        // compared: the old field types go on deciding how the new values are read.
        if (rec.count() != sh.fields.size())
            return false;
        if (sh.driverNames.size() != rec.count())
            return true;   // fields not from this source (nothing to compare)
        for (int i = 0; i < rec.count(); ++i)
            if (rec.fieldName(i).compare(sh.driverNames.at(i), Qt::CaseInsensitive) != 0)
                return false;
        return true;
    }

    // Runs the source and returns the rows; fills fields when asked. A
    // reading held by another workstation's lock shows the wait.
    static RowStore load(Recordset::Shared &sh, bool describeFields, QStringList *driverNames)
    {
        RowStore rows;
        // Taken before the reading: a commit of another connection during
        // it moves the data version past what is kept.
        sh.readFrom.reset();
        // The file's counters are kept only for an embedded, batch-locked set. For other sets
        // `readFrom` stays empty after the reset above.
        if (sh.kind == Kind::Embedded && sh.batch())
            sh.readFrom = sqlitedirect::fileCounters(*sh.conn);
        // The guard gets the whole reading as one callable, with description and rows together,
        // and the rows come out through the captured variable.
        waitingOnLocks(*sh.conn, true, [&] { rows = loadOnce(sh, describeFields, driverNames); });
        return rows;
    }

    // The fields of a first reading, or on a new reading the check that the
    // source still gives the columns they were made from.
    static void takeColumns(Recordset::Shared &sh, const QSqlRecord &rec, bool describeFields, QStringList *driverNames)
    {
        // `driverNames` is touched only on this branch; requery passes null for it together with
        // describeFields false.
        if (describeFields) {
            describe(sh, rec, driverNames);
        } else if (!sameColumns(rec, sh)) {
            // The error is also put on the connection's list before it is thrown, so callers that
            // look there find the same text as in the exception.
            DbError e;
            e.number = kovra::ErrNo::DatabaseError;
            e.sqlState = QString::fromLatin1(SqlState::General);
            e.description = QStringLiteral("Upit više ne daje ista polja");
            sh.conn->errors().append(e);
            throw DbException(e);
        }
    }

    static RowStore loadOnce(Recordset::Shared &sh, bool describeFields, QStringList *driverNames)
    {
        Connection &conn = *sh.conn;
        // Before the query, so that it ends after the query does: the
        // columns read must stay the columns prepared (see StableSchema).
        std::optional<Connection::StableSchema> stable;
        if (Connection::givesRows(sh.source))
            stable.emplace(conn);
        // The streamed way is tried first. When it declines, `rows` has taken nothing and the
        // reading starts over below through Qt's driver.
        if (sh.kind == Kind::Server) {
            RowStore rows;
            if (loadStreamed(sh, describeFields, driverNames, &rows))
                return rows;
        }
        QSqlQuery q(conn.database());
        // The server driver tells each column's table only for a buffered
        // result, and a buffered result also lets the table probes run while
        // it is open. The embedded engine reads row by row either way.
        q.setForwardOnly(sh.kind != Kind::Server);
        // High precision makes the driver hand numerics over as text; by way of a double an amount
        // could lose digits.
        if (sh.kind == Kind::Server)
            q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.prepare(sh.source))
            throw DbException(conn.recordError(q.lastError(), sh.source));
        // Binding follows prepare, because preparing a QSqlQuery discards the values bound before
        // it.
        binding::bindAll(q, sh.params, sh.kind);
        if (!q.exec())
            throw DbException(conn.recordError(q.lastError(), sh.source));
        // Must precede the loop: the row width, the date flags and the server reader are all taken
        // from sh.fields, which a first reading fills only here.
        takeColumns(sh, q.record(), describeFields, driverNames);
        const int n = int(sh.fields.size());
        RowStore rows(n);
        // Dates stored as text repeat a lot (a run's dates); building a
        // date-time is costly, so each distinct text is read once per column.
        std::vector<QHash<QString, kovra::Value>> dateCache(static_cast<size_t>(n));
        std::vector<bool> isDate(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            isDate[size_t(i)] = isDateType(sh.fields[i].type);
        // The embedded engine's rows are read on the driver's own statement.
        sqlitedirect::RowReader direct(conn, q);
        // The direct reader is used only if it offers a column for each field; otherwise an index
        // in the loop could go past what it has.
        const bool own = direct.valid() && direct.columns() >= n;
        // The server's amounts and whole numbers straight from its result.
        const pgrows::RowReader server(conn, q, sh.fields);
        // Exactly one of the two steps the statement for the whole loop. Both stand on the same
        // statement, so mixing them would skip rows.
        while (own ? direct.next() : q.next()) {
            kovra::Value *r = rows.append();
            // The server reader needs the row's number in the buffered result; -1 turns it off for
            // the other readings.
            const int at = server.valid() ? q.at() : -1;
            for (int i = 0; i < n; ++i) {
                // True means the value is already in its place. False leaves this one column to
                // the general way below, while the other columns of the row may still go the short
                // way.
                if (at >= 0 && server.value(at, i, &r[i]))
                    continue;
                const QVariant raw = own ? direct.value(i) : q.value(i);
                // Only a date that arrives as text is worth caching; a value the driver has
                // already made a date goes straight to fromSql.
                if (isDate[size_t(i)] && raw.metaType().id() == QMetaType::QString) {
                    auto &cache = dateCache[size_t(i)];
                    const QString text = raw.toString();
                    auto it = cache.constFind(text);
                    if (it == cache.constEnd()) {
                        const kovra::Value v = binding::fromSql(raw, sh.fields[i], sh.kind);
                        // Bounds the memory of a column with many different texts. The 4,097th
                        // distinct text is still converted correctly, but again at each
                        // occurrence, while the first 4,096 go on being found.
                        if (cache.size() < 4096)
                            cache.insert(text, v);
                        r[i] = v;
                    } else {
                        r[i] = it.value();
                    }
                    continue;
                }
                r[i] = binding::fromSql(raw, sh.fields[i], sh.kind);
            }
        }
        return rows;
    }

    // On the server, the rows as the server sends them (pgrows::Stream), each
    // into the set while the later ones are still written: no whole result
    // buffered first. False, nothing read, when the statement is read
    // through Qt's driver instead (a parameter Qt's driver gives the server
    // otherwise than a bound text, a table changed between the description
    // and the run).
    static bool loadStreamed(Recordset::Shared &sh, bool describeFields, QStringList *driverNames,
                             RowStore *out)
    {
        // The order is fixed: usable, describe, settle the fields, run. Each early false leaves
        // `out` untouched, so the caller can read the same statement through Qt.
        pgrows::Stream stream(*sh.conn, sh.source, sh.params);
        if (!stream.usable())
            return false;
        QSqlRecord rec;
        if (!stream.describe(&rec))
            return false;
        // The fields are settled before the run starts, because describing tables may need queries
        // of their own and the connection is taken up while rows are arriving.
        takeColumns(sh, rec, describeFields, driverNames);
        const int n = int(sh.fields.size());
        // A run's dates repeat: each distinct text of a date column is
        // made a value once.
        std::vector<QHash<QByteArray, kovra::Value>> dateCache(static_cast<size_t>(n));
        // Two conditions: the field is a date to the set, and the server's column is a date or
        // timestamp too. A text column that was only given the date type by its registered name
        // goes the general way.
        std::vector<bool> isDate(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            isDate[size_t(i)] = isDateType(sh.fields[i].type)
                && (rec.field(i).metaType().id() == QMetaType::QDateTime
                    || rec.field(i).metaType().id() == QMetaType::QDate);
        std::optional<pgrows::RowReader> reader;
        RowStore rows(n);
        const bool read = stream.run([&](const void *res, int at) {
            // Made at the first row, since the routes are chosen from a result's columns. Later
            // rows come in other results with the same columns, so `res` is passed to each call
            // and the first result is not read again.
            if (!reader)
                reader.emplace(res, sh.fields, true);
            kovra::Value *r = rows.append();
            for (int i = 0; i < n; ++i) {
                if (reader->valid() && reader->value(res, at, i, &r[i]))
                    continue;
                // Nulls stay out of the cache, which is keyed by the text alone and could not tell
                // a null from a value with no characters.
                if (isDate[size_t(i)] && !pgrows::isNull(res, at, i)) {
                    auto &cache = dateCache[size_t(i)];
                    // These bytes still belong to the row's result. That suffices for the lookup,
                    // which ends before the result goes.
                    const QByteArray text = pgrows::text(res, at, i);
                    auto it = cache.constFind(text);
                    if (it != cache.constEnd()) {
                        r[i] = it.value();
                        continue;
                    }
                    const kovra::Value made = binding::fromSql(pgrows::driverValue(res, at, i), sh.fields[i], sh.kind);
                    // The key is built from pointer and length to force a real copy. Keeping
                    // `text` itself would leave the cache pointing into a result that is gone
                    // after this row.
                    if (cache.size() < 4096)
                        cache.insert(QByteArray(text.constData(), text.size()), made);
                    r[i] = made;
                    continue;
                }
                r[i] = binding::fromSql(pgrows::driverValue(res, at, i), sh.fields[i], sh.kind);
            }
        });
        // The run declines only before the first row, so nothing is lost here; `out` is assigned
        // only after a complete reading.
        if (!read)
            return false;
        *out = std::move(rows);
        return true;
    }
};

// Reads everything into a new Shared and swaps it in only when the reading succeeded. A set that
// was open is closed before that, so a failing statement leaves it closed, with the previous rows
// gone from this set.
void Recordset::open(const QString &sql, Connection *conn, LockType lock, const Params &params)
{
    if (conn && !conn->isOpen())
        conn->reconnectIfLost();   // a server gone away says so, not that the set is closed
    if (!conn || !conn->isOpen())
        closedObject();
    if (s->open)
        close();
    // A fresh set of rows: clones of the previous one keep theirs.
    auto fresh = std::make_shared<Shared>();
    fresh->conn = conn;
    fresh->kind = conn->kind();
    fresh->source = meta::normalizeSource(sql);
    fresh->params = params;
    fresh->lock = lock;
    // Both carry over when they were set while the set was closed. For a set that was open,
    // close() has just put an empty Shared in place that keeps only the lock.
    fresh->uniqueTable = s->uniqueTable;
    fresh->resyncCommand = s->resyncCommand;
    // May throw. Up to here neither `s` nor the cursor was touched and no reset was announced, so
    // views need no repair.
    fresh->rows = RecordsetSql::load(*fresh, true, &fresh->driverNames);
    fresh->open = true;
    // The swap of rows and cursor lies between the two reset signals, so that a view does not read
    // half of the old set and half of the new.
    Q_EMIT rowsetAboutToReset();
    s->members.removeAll(this);
    s = fresh;
    s->members.append(this);
    c = std::make_unique<Cursor>();
    // A new cursor has no filter or sort, so `vis` is simply 0, 1, 2 and so on. reindex then
    // builds `posOf`, the way back from a store row to its visible position, with -1 for a hidden
    // row.
    c->vis.reserve(s->rows.size());
    for (size_t i = 0; i < s->rows.size(); ++i)
        c->vis.push_back(int(i));
    c->reindex(s->rows.size());
    // Position 0 is the first row, or both BOF and EOF when no rows came.
    c->pos = 0;
    Q_EMIT rowsetReset();
    Q_EMIT moveComplete();
}

void Recordset::close()
{
    if (!s->open)
        return;
    // A failure to cancel the edit must not keep the set from closing, so it is swallowed.
    if (c->edit != EditMode::None) {
        try {
            cancelUpdate();
        } catch (...) {
        }
    }
    Q_EMIT rowsetAboutToReset();
    s->members.removeAll(this);
    // The old Shared is left, not emptied: clones that still hold it keep their rows, and it goes
    // away with its last holder. Only the lock type passes to the empty one.
    auto empty = std::make_shared<Shared>();
    empty->lock = s->lock;
    s = empty;
    s->members.append(this);
    c = std::make_unique<Cursor>();
    Q_EMIT rowsetReset();
}

void Recordset::requery()
{
    if (!s->open)
        closedObject();
    if (!s->conn)
        fail(ErrBadArgument, QStringLiteral("Skup zapisa nije povezan sa bazom"));
    if (!s->conn->isOpen())
        s->conn->reconnectIfLost();   // a server gone away says so, as at the opening
    // An edit in progress is given up, not saved, unlike when moving off the row.
    if (c->edit != EditMode::None)
        cancelUpdate();
    bool cancel = false;
    Q_EMIT willChangeRecord(ChangeReason::Requery, &cancel);
    if (cancel)
        fail(ErrCancelled, QStringLiteral("Promena je otkazana"));
    // The reading comes before any change to the shared state: if it throws or the columns differ,
    // the old rows, bookmarks and cursors stay as they were. The field list is kept, not made
    // again.
    RowStore rows = RecordsetSql::load(*s, false, nullptr);
    // Bookmarks of the old rows must not land on new ones.
    s->bookmarkBase += qint64(s->rows.size()) + 1;
    // The rows are shared, so all sets on them are told before the swap, and each is rebuilt after
    // it with its own filter and sort.
    for (Recordset *m : std::as_const(s->members))
        Q_EMIT m->rowsetAboutToReset();
    s->rows = std::move(rows);
    for (Recordset *m : std::as_const(s->members)) {
        // Saved edit values belong to rows that no longer exist, so the edit state of each sharing
        // set is dropped here, not only that of the set being read again.
        m->c->edit = EditMode::None;
        m->c->onDeleted = false;
        // A filter that cannot be evaluated on the new rows is removed from that set and the rows
        // are shown unfiltered. Otherwise one clone's filter would stop the loop with other clones
        // still between their two reset signals.
        try {
            m->rebuildVisible(NoBookmark);
        } catch (...) {
            m->c->filter = Criteria();
            m->c->filterText.clear();
            m->rebuildVisible(NoBookmark);
        }
        m->c->pos = 0;
        Q_EMIT m->rowsetReset();
    }
    Q_EMIT recordChangeComplete(ChangeReason::Requery);
    Q_EMIT moveComplete();
}

// ===================================================================== fields

int Recordset::fieldCount() const { return int(s->fields.size()); }

// The reference points into the shared field list; do not keep it across close() or a new open(),
// which replace that list.
const FieldInfo &Recordset::fieldInfo(int i) const
{
    if (i < 0 || i >= s->fields.size())
        fail(kovra::ErrNo::ItemNotFound, QStringLiteral("Polje %1 ne postoji u skupu zapisa").arg(i));
    return s->fields.at(i);
}

int Recordset::fieldIndex(const QString &name) const { return s->fieldIndex(name); }

QStringList Recordset::fieldNames() const
{
    QStringList out;
    for (const FieldInfo &f : s->fields)
        out.append(f.name);
    return out;
}

namespace {
// Turns a name into an index or throws; reading and writing by name rely on it to report an
// unknown field.
int requireField(const Recordset &rs, const QString &name)
{
    const int i = rs.fieldIndex(name);
    if (i < 0)
        throw kovra::Error(kovra::ErrNo::ItemNotFound,
                           QStringLiteral("Polje \"%1\" ne postoji u skupu zapisa").arg(name));
    return i;
}
} // namespace

// Gives the current row's index in the store, not its visible position. Throws when the set is
// closed, at BOF or EOF, or on a row just deleted.
int Recordset::currentRow() const
{
    if (!s->open)
        closedObject();
    if (c->onDeleted || c->pos < 0 || c->pos >= int(c->vis.size()))
        noCurrentRecord();
    return c->vis[size_t(c->pos)];
}

// The same test as currentRow without throwing, for filter and sort changes that want to return to
// the row but can do without one.
Bookmark Recordset::currentOrNone() const
{
    if (!s->open || c->onDeleted || c->pos < 0 || c->pos >= int(c->vis.size()))
        return NoBookmark;
    return s->bookmarkBase + c->vis[size_t(c->pos)];
}

kovra::Value Recordset::value(const QString &field) const { return value(requireField(*this, field)); }

kovra::Value Recordset::value(int i) const
{
    // The position is checked before the index, so at EOF a bad index too is reported as no
    // current record.
    const int r = currentRow();
    if (i < 0 || i >= s->fields.size())
        fail(kovra::ErrNo::ItemNotFound, QStringLiteral("Polje %1 ne postoji u skupu zapisa").arg(i));
    return s->rows[size_t(r)].v.at(i);
}

kovra::Value Recordset::originalValue(const QString &field) const
{
    const int i = requireField(*this, field);
    const int r = currentRow();
    const RowData row = s->rows[size_t(r)];
    if (row.status == RowStatus::New)
        return kovra::Value::null();
    // Looks from the oldest value to the newest: the row's pending changes, then what this
    // cursor's edit saved, then the row itself. With 10 in `changed`, 20 in `editSaved` and 30 in
    // the row, the answer is 10.
    if (const kovra::Value *o = findChange(row.changed, i))
        return *o;
    if (c->edit != EditMode::None && c->editRow == r)
        if (const kovra::Value *o = findChange(c->editSaved, i))
            return *o;
    return row.v.at(i);
}

void Recordset::setValue(const QString &field, const kovra::Value &v) { setValue(requireField(*this, field), v); }

namespace recordset {
// Turns a value into the kind its field holds, or throws. Null and empty values become null for
// every type, so an empty text is stored as null in a text field as well.
kovra::Value coerce(const kovra::Value &v, const FieldInfo &f)
{
    if (v.isNullOrEmpty())
        return kovra::Value::null();
    const int t = f.type;
    try {
        switch (t) {
        case AdoType::Currency:
            return kovra::Value(v.toMoney());
        case AdoType::Decimal: case AdoType::Numeric: case AdoType::VarNumeric:
            // An amount or another number is kept as it is, text is parsed as an amount to stay
            // exact, and only what is neither goes through a double.
            if (v.kind() == kovra::Value::Kind::Money)
                return v;
            if (v.isText())
                return kovra::Value(v.toMoney());
            return v.isNumber() ? v : kovra::Value(v.toDouble());
        case AdoType::SmallInt: case AdoType::UnsignedTinyInt: case AdoType::TinyInt: {
            const long long i = v.toInt();
            const bool byte = t == AdoType::UnsignedTinyInt;
            // One conversion, three ranges: 200 fits UnsignedTinyInt and SmallInt but overflows
            // TinyInt, whose end is 127; 300 fits only SmallInt; 40000 fits none of the three.
            if ((byte && (i < 0 || i > 255)) || (t == AdoType::TinyInt && (i < -128 || i > 127))
                || (t == AdoType::SmallInt && (i < -32768 || i > 32767)))
                throw kovra::Error(kovra::ErrNo::Overflow,
                                   QStringLiteral("Vrednost %1 je van opsega polja %2").arg(i).arg(f.name));
            return kovra::Value(i);
        }
        case AdoType::Integer: case AdoType::UnsignedSmallInt: {
            const long long i = v.toInt();
            if (i < -2147483648LL || i > 2147483647LL)
                throw kovra::Error(kovra::ErrNo::Overflow,
                                   QStringLiteral("Vrednost %1 je van opsega polja %2").arg(i).arg(f.name));
            return kovra::Value(i);
        }
        case AdoType::BigInt: case AdoType::UnsignedInt: case AdoType::UnsignedBigInt:
            return kovra::Value(v.toInt());
        case AdoType::Single: case AdoType::Double:
            return kovra::Value(v.toDouble());
        case AdoType::Boolean:
            return kovra::Value(v.toBool());
        case AdoType::Date: case AdoType::DBDate: case AdoType::DBTimeStamp: case AdoType::DBTime:
            return kovra::Value(v.toDateTime());
        default:
            if (isTextType(t))
                return kovra::Value(v.toString());
            return v;
        }
    } catch (const kovra::Error &e) {
        // Overflow passes with its own message. Other conversion errors become a type mismatch
        // that names the field, so the caller learns which value was refused.
        if (e.number() == kovra::ErrNo::Overflow)
            throw;
        throw kovra::Error(kovra::ErrNo::TypeMismatch,
                           QStringLiteral("Vrednost \"%1\" nije odgovarajućeg tipa za polje %2")
                               .arg(v.toString(), f.name));
    }
}
} // namespace recordset

void Recordset::requireUpdatable() const
{
    if (!s->open)
        closedObject();
    if (s->lock == LockType::ReadOnly)
        fail(ErrNotUpdatable, QStringLiteral("Skup zapisa je samo za čitanje"));
}

void Recordset::setValue(int i, const kovra::Value &v)
{
    // All refusals, the conversion included, come before the edit begins. A rejected value
    // therefore leaves the row, the edit mode and the saved values as they were.
    requireUpdatable();
    const int r = currentRow();
    if (i < 0 || i >= s->fields.size())
        fail(kovra::ErrNo::ItemNotFound, QStringLiteral("Polje %1 ne postoji u skupu zapisa").arg(i));
    const FieldInfo &f = s->fields.at(i);
    // The mark binds only while a connection is set; a detached set may fill its calculated or
    // joined fields.
    if (f.readOnly && s->conn)
        fail(ErrNotUpdatable, QStringLiteral("Polje %1 se ne može menjati").arg(f.name));
    kovra::Value nv = coerce(v, f);
    // Only the first change of an edit asks willChangeRecord. Later fields of the same edit join
    // it, and an added row is already in Add mode and does not ask here.
    if (c->edit == EditMode::None) {
        bool cancel = false;
        Q_EMIT willChangeRecord(ChangeReason::FirstChange, &cancel);
        if (cancel)
            fail(ErrCancelled, QStringLiteral("Promena je otkazana"));
        c->edit = EditMode::InProgress;
        c->editRow = r;
        c->editSaved.clear();
    }
    // The old value is saved only at a field's first change within the edit: going from 5 to 6 to
    // 7 keeps 5, not 6, as the value to go back to.
    kovra::Value &slot = s->rows[size_t(r)].v[i];
    // A row being added has nothing to go back to: cancelling drops it.
    if (c->edit != EditMode::Add && !findChange(c->editSaved, i))
        c->editSaved.append({i, slot});
    slot = std::move(nv);
    // fieldChanged goes out from this set alone; notifyRowChanged reaches all sets that share the
    // row and currently show it.
    Q_EMIT fieldChanged(i);
    notifyRowChanged(r);
}

// ===================================================================== position

bool Recordset::bof() const
{
    if (!s->open)
        return true;
    // On a deleted row the cursor stands between rows, so neither end is reported, even when no
    // visible row is left.
    if (c->onDeleted)
        return false;
    // An empty set keeps pos at 0, hence the separate test; eof() gets the same answer from 0 >=
    // 0.
    return c->pos < 0 || c->vis.empty();
}

bool Recordset::eof() const
{
    if (!s->open)
        return true;
    if (c->onDeleted)
        return false;
    return c->pos >= int(c->vis.size());
}

int Recordset::recordCount() const { return s->open ? int(c->vis.size()) : 0; }

// Positions count from 1. The negative answers are -3 on a deleted row, -1 at BOF or in an empty
// set, and -2 at EOF.
int Recordset::absolutePosition() const
{
    if (c->onDeleted)
        return -3;
    if (c->vis.empty() || c->pos < 0)
        return -1;
    if (c->pos >= int(c->vis.size()))
        return -2;
    return c->pos + 1;
}

void Recordset::setAbsolutePosition(int p)
{
    if (p < 1 || p > int(c->vis.size()))
        fail(ErrBadArgument, QStringLiteral("Položaj %1 ne postoji").arg(p));
    moveTo(p - 1);
}

void Recordset::leaveRow()
{
    // Moving off a row that is being edited saves it, as ADO does.
    if (c->edit != EditMode::None)
        update();
}

void Recordset::moveTo(int p)
{
    if (!s->open)
        closedObject();
    // Saving may throw, and then the position has not moved and the edit can be put right. It may
    // also change the visible rows, so the bounds below are taken after it.
    leaveRow();
    // With 3 visible rows the range is -1 (BOF) to 3 (EOF), so a larger jump stops at the end. An
    // empty set is put at 0 instead, where both ends are true.
    c->pos = std::clamp(p, -1, int(c->vis.size()));
    if (c->vis.empty())
        c->pos = 0;
    c->onDeleted = false;
    Q_EMIT moveComplete();
}

void Recordset::moveFirst() { moveTo(0); }

void Recordset::moveLast() { moveTo(c->vis.empty() ? 0 : int(c->vis.size()) - 1); }

void Recordset::moveNext()
{
    if (!s->open)
        closedObject();
    if (eof())
        noCurrentRecord();
    // With rows A, B, C and B deleted at position 1, `vis` is A, C and position 1 already holds C;
    // adding one would skip it. If the last row was deleted, pos equals the count and the cursor
    // comes to EOF.
    if (c->onDeleted) {
        // The row after the deleted one is already at pos.
        leaveRow();
        c->onDeleted = false;
        Q_EMIT moveComplete();
        return;
    }
    moveTo(c->pos + 1);
}

void Recordset::movePrevious()
{
    if (!s->open)
        closedObject();
    if (bof())
        noCurrentRecord();
    // After a deletion, too, pos - 1 is right: it is the row that stood before the deleted one.
    moveTo(c->pos - 1);
}

void Recordset::move(int n)
{
    if (!s->open)
        closedObject();
    // A move by nothing still saves a pending edit and announces a completed move, but leaves the
    // cursor on a deleted row if it was there.
    if (n == 0) {
        if (c->edit != EditMode::None)
            leaveRow();
        Q_EMIT moveComplete();
        return;
    }
    if ((n > 0 && eof()) || (n < 0 && bof()))
        noCurrentRecord();
    // Forward from a deleted row the next row already sits at pos, so one step is taken off: pos 1
    // and move(1) give 0 + 1 = 1. Backward needs no correction.
    int base = c->pos;
    if (c->onDeleted && n > 0)
        base -= 1;
    moveTo(base + n);
}

Bookmark Recordset::bookmark() const { return s->bookmarkBase + currentRow(); }

void Recordset::setBookmark(Bookmark b)
{
    if (!s->open)
        closedObject();
    // A bookmark from before a requery gives a negative row here. Gone, deleted and filtered-out
    // rows are refused as well, the last with a message of its own, since that row still exists.
    const qint64 r = b - s->bookmarkBase;
    if (r < 0 || r >= qint64(s->rows.size()) || s->rows[size_t(r)].gone
        || s->rows[size_t(r)].status == RowStatus::Deleted)
        fail(ErrBadArgument, QStringLiteral("Zapis na koji pokazuje oznaka više ne postoji"));
    const int p = c->posOf[size_t(r)];
    if (p < 0)
        fail(ErrBadArgument, QStringLiteral("Zapis na koji pokazuje oznaka nije vidljiv kroz filter"));
    moveTo(p);
}

// ===================================================================== filter and sort

void Recordset::rebuildVisible(Bookmark keep)
{
    // Built in a local list, because a criterion may throw while rows are tried; `vis`, `posOf`
    // and the position are then still the old ones and agree with each other.
    std::vector<int> vis;
    vis.reserve(s->rows.size());
    for (size_t i = 0; i < s->rows.size(); ++i) {
        const RowState &r = s->rows.state(i);
        if (r.gone || r.status == RowStatus::Deleted)
            continue;
        if (!c->filter.isEmpty() && !c->filter.matches(RowView(*this, int(i))))
            continue;
        vis.push_back(int(i));
    }
    if (!c->sortKeys.isEmpty()) {
        const auto keys = c->sortKeys;
        // The sort is stable, so rows equal in all keys keep the store's order. Descending turns
        // the comparison's sign around and does not reverse the list, which leaves ties in store
        // order too.
        std::stable_sort(vis.begin(), vis.end(), [&](int a, int b) {
            for (const Cursor::Key &k : keys) {
                const int cmp = compareValues(s->rows.at(size_t(a), k.field), s->rows.at(size_t(b), k.field),
                                              s->fields.at(k.field).type);
                if (cmp != 0)
                    return k.desc ? cmp > 0 : cmp < 0;
            }
            return false;
        });
    }
    c->vis = std::move(vis);
    c->reindex(s->rows.size());
    c->pos = 0;
    c->onDeleted = false;
    // The row to keep is found again through the new `posOf`. If the filter now hides it, or no
    // bookmark was given, the cursor is at the first row.
    if (keep != NoBookmark) {
        const qint64 r = keep - s->bookmarkBase;
        if (r >= 0 && r < qint64(c->posOf.size()) && c->posOf[size_t(r)] >= 0)
            c->pos = c->posOf[size_t(r)];
    }
}

void Recordset::setFilter(const QString &criteria)
{
    const QString t = criteria.trimmed();
    // The text "0" is ADO's value for no filter, so it clears the filter and is not parsed as a
    // criterion.
    if (t.isEmpty() || t == QLatin1String("0")) {
        clearFilter();
        return;
    }
    Criteria crit = Criteria::parse(criteria);
    setFilter(crit);
    // Replaces the criterion's own text, set by the call above, so that filter() returns what the
    // caller wrote.
    c->filterText = criteria;
}

void Recordset::setFilter(const Criteria &crit)
{
    if (!s->open)
        closedObject();
    // Saves the edited row first, so the filter is tried on the final values; if saving fails, the
    // filter is not changed.
    leaveRow();
    // Evaluate first: a criterion that fails leaves the old filter in force.
    for (size_t i = 0; i < s->rows.size(); ++i)
        if (!s->rows[i].gone && s->rows[i].status != RowStatus::Deleted)
            (void)crit.matches(RowView(*this, int(i)));
    const Criteria old = c->filter;
    const QString oldText = c->filterText;
    c->filter = crit;
    c->filterText = crit.text();
    Q_EMIT rowsetAboutToReset();
    // Should the rebuild still fail, the old filter and its text return and the views are built
    // again. The reset signal is sent on this path as well, so the earlier announcement does not
    // stay open.
    try {
        rebuildVisible(NoBookmark);
    } catch (...) {
        c->filter = old;
        c->filterText = oldText;
        rebuildVisible(NoBookmark);
        Q_EMIT rowsetReset();
        throw;
    }
    Q_EMIT rowsetReset();
    Q_EMIT moveComplete();
}

void Recordset::clearFilter()
{
    if (!s->open)
        closedObject();
    leaveRow();
    // Taken after the row is saved and before the rebuild. Unlike setting a filter, which goes to
    // the first row, clearing one stays on the current row.
    const Bookmark keep = currentOrNone();
    c->filter = Criteria();
    c->filterText.clear();
    Q_EMIT rowsetAboutToReset();
    rebuildVisible(keep);
    Q_EMIT rowsetReset();
    Q_EMIT moveComplete();
}

QString Recordset::filter() const { return c->filterText; }

void Recordset::setSort(const QString &sortText)
{
    if (!s->open)
        closedObject();
    // The whole text is read into a local list first, so an unknown field throws with the old
    // order, the position and any edit unchanged. A text without keys gives an empty list, which
    // restores the store's order.
    QList<Cursor::Key> keys;
    for (const QString &part : sortText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString p = part.trimmed();
        if (p.isEmpty())
            continue;
        bool desc = false;
        const int blank = int(p.lastIndexOf(QLatin1Char(' ')));
        // Only the word after the last blank can be a direction. In "[a b]" the closing bracket
        // shows that the blank belongs to the name; "[a b] desc" is split. A last word other than
        // asc or desc stays part of the name.
        if (blank > 0 && !p.endsWith(QLatin1Char(']'))) {
            const QString dir = p.mid(blank + 1).trimmed();
            if (dir.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0) {
                desc = true;
                p = p.left(blank).trimmed();
            } else if (dir.compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0) {
                p = p.left(blank).trimmed();
            }
        }
        const int f = s->fieldIndex(p);
        if (f < 0)
            throw kovra::Error(kovra::ErrNo::ItemNotFound,
                               QStringLiteral("Polje \"%1\" ne postoji u skupu zapisa").arg(p));
        keys.append({f, desc});
    }
    leaveRow();
    const Bookmark keep = currentOrNone();
    c->sortKeys = keys;
    c->sortText = keys.isEmpty() ? QString() : sortText.trimmed();
    Q_EMIT rowsetAboutToReset();
    rebuildVisible(keep);
    Q_EMIT rowsetReset();
    Q_EMIT moveComplete();
}

QString Recordset::sort() const { return c->sortText; }

bool Recordset::find(const QString &criteria, int skip, SearchDirection dir, Bookmark start)
{
    return find(Criteria::parse(criteria), skip, dir, start);
}

bool Recordset::find(const Criteria &crit, int skip, SearchDirection dir, Bookmark start)
{
    if (!s->open)
        closedObject();
    leaveRow();
    int p;
    // With a bookmark the search starts there and the cursor's position does not count; the marked
    // row must be visible under the filter.
    if (start != NoBookmark) {
        const qint64 r = start - s->bookmarkBase;
        if (r < 0 || r >= qint64(c->posOf.size()) || c->posOf[size_t(r)] < 0)
            fail(ErrBadArgument, QStringLiteral("Zapis na koji pokazuje oznaka ne postoji"));
        p = c->posOf[size_t(r)];
    } else {
        // From the cursor, three places need correcting: backward from a deleted row starts at the
        // row before it, forward from BOF at the first row, and backward from EOF at the last.
        p = c->pos;
        if (c->onDeleted && dir == SearchDirection::Backward)
            p -= 1;
        if (p < 0 && dir == SearchDirection::Forward)
            p = 0;
        if (p >= int(c->vis.size()) && dir == SearchDirection::Backward)
            p = int(c->vis.size()) - 1;
    }
    const int step = dir == SearchDirection::Forward ? 1 : -1;
    // With skip 0 the starting row itself is tried. From position 4, skip 1 begins at 5 forward
    // and at 3 backward. A start outside the rows makes the loop end at once, with nothing found.
    p += step * skip;
    // Evaluate before moving, so a bad criterion leaves the position alone.
    int found = -1;
    for (int i = p; i >= 0 && i < int(c->vis.size()); i += step) {
        if (crit.matches(RowView(*this, c->vis[size_t(i)]))) {
            found = i;
            break;
        }
    }
    c->onDeleted = false;
    // Without a match the cursor goes to the end the search ran towards, EOF forward and BOF
    // backward, as well as returning false.
    if (found >= 0)
        c->pos = found;
    else
        c->pos = dir == SearchDirection::Forward ? int(c->vis.size()) : -1;
    if (c->vis.empty())
        c->pos = 0;
    Q_EMIT moveComplete();
    return found >= 0;
}

// ===================================================================== low-level access

int Recordset::visibleRow(Bookmark b) const
{
    // Gives -1 for a bookmark from before a requery and for a row the filter hides, where
    // setBookmark would throw.
    const qint64 r = b - s->bookmarkBase;
    if (r < 0 || r >= qint64(c->posOf.size()))
        return -1;
    return c->posOf[size_t(r)];
}

Bookmark Recordset::bookmarkAt(int visibleRow) const
{
    if (visibleRow < 0 || visibleRow >= int(c->vis.size()))
        return NoBookmark;
    return s->bookmarkBase + c->vis[size_t(visibleRow)];
}

// Reads without moving the cursor, and answers null for a row or field out of range instead of
// throwing.
kovra::Value Recordset::valueAt(int visibleRow, int field) const
{
    if (visibleRow < 0 || visibleRow >= int(c->vis.size()) || field < 0 || field >= s->fields.size())
        return kovra::Value::null();
    return s->rows[size_t(c->vis[size_t(visibleRow)])].v.at(field);
}

void Recordset::setValueAt(int visibleRow, int field, const kovra::Value &v)
{
    if (visibleRow < 0 || visibleRow >= int(c->vis.size()))
        fail(ErrBadArgument, QStringLiteral("Red %1 ne postoji").arg(visibleRow));
    // Going to another row first saves an edit pending on the row being left, and that may throw
    // before this value is touched. Staying on the same row keeps its edit open, so the update
    // below writes those changes as well.
    if (c->pos != visibleRow || c->onDeleted)
        moveTo(visibleRow);
    setValue(field, v);
    try {
        update();
    } catch (...) {
        // A new row the table refuses stays being added with what was typed
        // into it, for the clerk to correct (or to drop by cancelUpdate); a
        // refused change of a stored row goes back to what the row holds.
        if (c->edit != EditMode::Add)
            cancelUpdate();
        throw;
    }
}

// Puts a value into the store as if it had been read: no edit starts, no old value is saved and
// the row's status stays unchanged, so no pending change is recorded for it.
void Recordset::setValueAsRead(int visibleRow, int field, const kovra::Value &v)
{
    if (visibleRow < 0 || visibleRow >= int(c->vis.size()))
        fail(ErrBadArgument, QStringLiteral("Red %1 ne postoji").arg(visibleRow));
    if (field < 0 || field >= s->fields.size())
        fail(kovra::ErrNo::ItemNotFound, QStringLiteral("Polje %1 ne postoji u skupu zapisa").arg(field));
    const int r = c->vis[size_t(visibleRow)];
    const RowData row = s->rows[size_t(r)];
    // A value as read under a pending change would make the change compare
    // against what its editor never saw.
    bool editing = false;
    // All sets sharing the rows are asked, since a clone may be editing this row while this set is
    // not.
    for (const Recordset *m : std::as_const(s->members))
        editing = editing || (m->c->edit != EditMode::None && m->c->editRow == r);
    if (editing || row.status != RowStatus::Unchanged || row.gone)
        fail(ErrNotUpdatable, QStringLiteral("Red %1 ima neupisanu izmjenu").arg(visibleRow));
    row.v[field] = v;
    notifyRowChanged(r);
}

// ===================================================================== change notification

void Recordset::notifyRowChanged(int storeRow)
{
    for (Recordset *m : std::as_const(s->members)) {
        // Each set has its own filter and order, so the same store row has a different position in
        // each. A row just added may lie beyond a set's `posOf` until appendToViews extends it,
        // hence the size test.
        const int p = storeRow < int(m->c->posOf.size()) ? m->c->posOf[size_t(storeRow)] : -1;
        if (p >= 0)
            Q_EMIT m->rowChanged(p);
    }
}

void Recordset::removeFromViews(int storeRow)
{
    for (Recordset *m : std::as_const(s->members)) {
        Cursor &mc = *m->c;
        const int p = storeRow < int(mc.posOf.size()) ? mc.posOf[size_t(storeRow)] : -1;
        if (p < 0)
            continue;
        // Taken before the erase; afterwards another row, or none, stands at position p.
        const bool wasCurrent = mc.pos == p && !mc.onDeleted;
        Q_EMIT m->rowAboutToBeRemoved(p);
        mc.vis.erase(mc.vis.begin() + p);
        // Every row after p has moved up by one, so the whole way back from store rows must be
        // built again before anyone is told.
        mc.reindex(s->rows.size());
        // A cursor past the removed row follows its own row: at 3 with row 1 removed it becomes 2.
        // A cursor on the row keeps its number, which now belongs to the next row, and is marked
        // as on a deleted one.
        if (mc.pos > p)
            --mc.pos;
        else if (wasCurrent)
            mc.onDeleted = true;   // stays "on" the deleted row until the next move
        Q_EMIT m->rowRemoved(p);
    }
}

void Recordset::appendToViews(int storeRow, bool onlyMatching)
{
    for (Recordset *m : std::as_const(s->members)) {
        Cursor &mc = *m->c;
        if (mc.posOf.size() < s->rows.size())
            mc.posOf.resize(s->rows.size(), -1);
        // A set that already shows the row is passed over, so a second call cannot list it twice.
        if (mc.posOf[size_t(storeRow)] >= 0)
            continue;
        // The set that adds the row shows it even when its own filter would hide it. Other sets
        // are tested if the caller asks, and a criterion that throws counts as no match, so that
        // it cannot stop the others.
        if (onlyMatching && m != this && !mc.filter.isEmpty()) {
            bool ok = false;
            try {
                ok = mc.filter.matches(RowView(*m, storeRow));
            } catch (...) {
            }
            if (!ok)
                continue;
        }
        // The row goes to the end even in a sorted set; it takes its sorted place at the next
        // rebuild.
        const int p = int(mc.vis.size());
        // With 3 rows EOF is position 3, exactly where the new row lands. Other sets are moved on
        // to 4, the new EOF; the adding set is left at 3 and so stands on the row.
        const bool wasEof = mc.pos >= p;
        Q_EMIT m->rowAboutToBeInserted(p);
        mc.vis.push_back(storeRow);
        mc.posOf[size_t(storeRow)] = p;
        if (wasEof && m != this)
            mc.pos = p + 1;   // an EOF cursor stays at EOF
        Q_EMIT m->rowInserted(p);
    }
}

// ===================================================================== clone and files

RecordsetPtr Recordset::clone()
{
    if (!s->open)
        closedObject();
    RecordsetPtr rs = create();
    // create() has already entered the new set in a Shared of its own. It must leave that list
    // before taking this one, or it would not be told of changes to the rows it really shows.
    rs->s->members.removeAll(rs.get());
    rs->s = s;
    s->members.append(rs.get());
    // Rows, fields and pending changes are shared, but the cursor is its own: the clone starts at
    // the first row, in store order, without this set's filter or sort.
    rs->c->vis.clear();
    for (size_t i = 0; i < s->rows.size(); ++i)
        if (!s->rows[i].gone && s->rows[i].status != RowStatus::Deleted)
            rs->c->vis.push_back(int(i));
    rs->c->reindex(s->rows.size());
    rs->c->pos = 0;
    return rs;
}

void Recordset::save(const QString &path) const
{
    if (!s->open)
        closedObject();
    PersistXml::save(*this, path);
}

RecordsetPtr Recordset::openFile(const QString &path) { return PersistXml::load(path); }

void closeRecordset(RecordsetPtr &rs)
{
    if (!rs)
        return;
    try {
        if (rs->isOpen()) {
            // A pending edit is dropped before closing so that nothing is written on the way out;
            // for a batch-locked set the changes waiting to be written are cancelled with it.
            if (!rs->bof() && !rs->eof() && rs->editMode() != EditMode::None) {
                rs->cancelUpdate();
                if (rs->lockType() == LockType::BatchOptimistic)
                    rs->cancelBatch();
            }
            rs->close();
        }
    } catch (...) {
    }
    // Reached even after an exception above, so the caller's pointer is empty in every case.
    rs.reset();
}

} // namespace kovra::db
