// The recordset's writing: a field's change, a new row and a deletion kept
// as pending changes, and what writes them (RecordsetWriter: the statements
// of one row, the batch, and PostgreSQL's COPY). Its reading is Recordset.cpp.
#include "RecordsetPrivate.h"

#include "Binding.h"
#include "ClerkText.h"
#include "Command.h"
#include "PgCopy.h"
#include "SqliteDirect.h"
#include "LockWait.h"
#include "Schema.h"
#include "Sql.h"
#include "TableMeta.h"
#include "Transaction.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>

namespace kovra::db {

using namespace recordset;

// ===================================================================== writing

namespace {

QString ident(const QString &n) { return sql::name(n); }

// The writing's own refusals, kept on the connection's errors as the
// engine's are.
enum class WriteFault {
    RowNotFound,   // the row to write is not in the table (the table's name)
    RowChanged,    // another workstation changed what this save changes
    UnknownName,   // the table or column written into is not in the database (what it is)
    NoKey,         // no table, or not every field of its primary key (the table's name)
};

DbError writeError(Connection &conn, WriteFault fault, const QString &name = QString())
{
    DbError e;
    e.number = fault == WriteFault::RowNotFound || fault == WriteFault::RowChanged ? ErrRowNotFound : ErrNotUpdatable;
    e.sqlState = QString::fromLatin1(fault == WriteFault::RowChanged ? RowChangedState : SqlState::General);
    switch (fault) {
    case WriteFault::RowNotFound:
        e.description = QStringLiteral("Red tabele %1 nije pronađen za upis: možda ga je neko u međuvremenu "
                                       "obrisao ili mu promenio ključ")
                            .arg(name);
        break;
    case WriteFault::RowChanged:
        e.description = rowChangedText();
        break;
    case WriteFault::UnknownName:
        e.description = QStringLiteral("Skup zapisa upisuje u %1, koga nema u bazi podataka").arg(name.left(100));
        break;
    case WriteFault::NoKey:
        e.description = name.isEmpty()
            ? QStringLiteral("Skup zapisa nema tabelu u koju bi se upisivalo")
            : QStringLiteral("Za upis u tabelu %1 skup zapisa mora sadržati sva polja primarnog ključa").arg(name);
        break;
    }
    e.source = QStringLiteral("Recordset");
    conn.errors().append(e);
    return e;
}

// Do two values read the same way hold the same stored value? Null is Null.
bool sameStored(const kovra::Value &a, const kovra::Value &b)
{
    if (a.isNullOrEmpty() || b.isNullOrEmpty())
        return a.isNullOrEmpty() == b.isNullOrEmpty();
    return a == b;
}

bool isPlainName(const QString &n)
{
    if (n.isEmpty() || n.front().isDigit())
        return false;
    for (const QChar c : n)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            return false;
    return true;
}

} // namespace

// Statement texts and runs for one row; used by update, delete and the batch.
struct RecordsetWriter {
    explicit RecordsetWriter(Recordset::Shared &shared) : sh(shared) {}
    Recordset::Shared &sh;

    static void setScope(Recordset &rs, WriteScope scope) { rs.c->writeScope = std::move(scope); }

    // Runs `write` (a save or deletion of these rows of `rs`). Inside a
    // transaction of the caller's, what it wrote stands only once that
    // transaction commits: should it roll back instead, the rows get back
    // what they held before (values as read, pending changes, status), so
    // that the next save compares with what the table holds.
    static void keepUntilCommit(Recordset &rs, const std::vector<int> &storeRows, const std::function<void()> &write)
    {
        const std::shared_ptr<Recordset::Shared> &s = rs.s;
        const Recordset::Cursor &c = *rs.c;
        Connection *conn = s->conn.get();
        if (!conn || conn->transactionLevel() == 0 || storeRows.empty()) {
            write();
            return;
        }
        struct Kept {
            int row;
            QList<kovra::Value> v;
            Changes changed;
            RowStatus status;
            bool gone;
        };
        auto kept = std::make_shared<std::vector<Kept>>();
        kept->reserve(storeRows.size());
        for (int r : storeRows) {
            const ConstRowData row = std::as_const(s->rows)[size_t(r)];
            QList<kovra::Value> v = row.v.toList();
            // An edit being saved: the row held what it had before the edit.
            if (c.edit == EditMode::InProgress && c.editRow == r)
                for (const auto &p : std::as_const(c.editSaved))
                    v[p.first] = p.second;
            kept->push_back({r, std::move(v), row.changed, row.status, row.gone});
        }
        write();
        const std::weak_ptr<Recordset::Shared> weak = s;
        const qint64 base = s->bookmarkBase;
        whenRolledBack(*conn, [weak, base, kept] {
            const std::shared_ptr<Recordset::Shared> sh = weak.lock();
            // Read again or closed since: what it holds is newer than the write.
            if (!sh || !sh->open || sh->bookmarkBase != base || sh->members.isEmpty())
                return;
            Recordset *any = sh->members.first();
            for (const Kept &k : *kept) {
                if (size_t(k.row) >= sh->rows.size())
                    continue;
                for (Recordset *m : std::as_const(sh->members))
                    if (m->c->edit == EditMode::InProgress && m->c->editRow == k.row) {
                        m->c->edit = EditMode::None;
                        m->c->editRow = -1;
                        m->c->editSaved.clear();
                    }
                const RowData row = sh->rows[size_t(k.row)];
                for (int i = 0; i < k.v.size() && i < row.v.size(); ++i)
                    row.v[i] = k.v.at(i);
                row.changed = k.changed;
                row.status = k.status;
                const bool wasGone = row.gone;
                row.gone = k.gone;
                if (wasGone && !k.gone && k.status != RowStatus::Deleted)
                    any->appendToViews(k.row, true);
                else
                    any->notifyRowChanged(k.row);
            }
        });
    }

    // One prepared statement per text, kept by the connection for the next row and the next batch.
    QSqlQuery &statement(const QString &text) { return sh.conn->prepared(text); }

    // Runs a prepared statement with these values; returns the rows affected.
    int run(QSqlQuery &q, const QString &text, const Params &params)
    {
        binding::bindAll(q, params, sh.kind);
        if (!q.exec()) {
            const DbError e = sh.conn->recordError(q.lastError(), text);
            q.finish();
            throw DbException(e);
        }
        return q.numRowsAffected();
    }

    // Runs a write with these values on the connection's kept statement (on
    // the embedded engine, on the driver's own handle); returns the rows affected.
    int write(const QString &text, const Params &params)
    {
        if (sqlitedirect::Statement *st = sqlitedirect::prepared(*sh.conn, text)) {
            st->bindAll(params);
            return st->exec();
        }
        return int(sh.conn->runPrepared(text, params));
    }

    // A statement of the batch's own (temporary tables), never kept.
    void control(const QString &text)
    {
        QSqlQuery q(sh.conn->database());
        if (!q.exec(text))
            throw DbException(sh.conn->recordError(q.lastError(), text));
    }

    const meta::TableMeta &table()
    {
        if (!tableKnown) {
            tableMeta = meta::describeTable(*sh.conn, sh.updateTable);
            tableKnown = true;
        }
        return tableMeta;
    }
    meta::TableMeta tableMeta;
    bool tableKnown = false;

    // The table and column names of the statements. A set loaded from a file
    // names them itself, so each must be a table and column of this
    // database's catalog; the catalog's own spelling is what is written.
    bool namesChecked = false;
    void checkNames()
    {
        if (namesChecked || sh.updateTable.isEmpty())
            return;
        const meta::TableMeta tm = meta::describeTable(*sh.conn, sh.updateTable);
        if (!tm.known || tm.columns.isEmpty() || !isPlainName(tm.name))
            throw DbException(writeError(*sh.conn, WriteFault::UnknownName, QStringLiteral("tabelu ") + sh.updateTable));
        for (int i = 0; i < sh.fields.size(); ++i) {
            FieldInfo &f = sh.fields[i];
            const bool used = (f.baseTable.compare(sh.updateTable, Qt::CaseInsensitive) == 0 || sh.keyFields.contains(i))
                              && !f.baseColumn.isEmpty();
            if (!used)
                continue;
            const meta::ColumnMeta *cm = tm.column(f.baseColumn);
            if (!cm || !isPlainName(cm->name))
                throw DbException(writeError(*sh.conn, WriteFault::UnknownName, QStringLiteral("kolonu %1.%2").arg(sh.updateTable, f.baseColumn)));
            f.baseColumn = cm->name;
            if (f.baseTable.compare(sh.updateTable, Qt::CaseInsensitive) == 0)
                f.baseTable = tm.name;
        }
        for (int k : sh.keyFields)
            if (sh.fields.at(k).baseColumn.isEmpty())
                throw DbException(writeError(*sh.conn, WriteFault::NoKey, sh.updateTable));
        sh.updateTable = tm.name;
        namesChecked = true;
    }

    void requireKey()
    {
        checkNames();
        if (sh.updateTable.isEmpty() || sh.keyFields.isEmpty())
            throw DbException(writeError(*sh.conn, WriteFault::NoKey, sh.updateTable));
    }

    bool writable(int i) const { return writableIn(sh, i); }
    static bool writableIn(const Recordset::Shared &sh, int i)
    {
        const FieldInfo &f = sh.fields.at(i);
        return !f.readOnly && !f.baseColumn.isEmpty() && f.baseTable.compare(sh.updateTable, Qt::CaseInsensitive) == 0;
    }

    // The key as it was read: earlier batch changes first, then this edit's.
    static const kovra::Value &keyValue(const RowData &row, const Changes *edit, int k)
    {
        if (const kovra::Value *o = findChange(row.changed, k))
            return *o;
        if (edit)
            if (const kovra::Value *o = findChange(*edit, k))
                return *o;
        return row.v.at(k);
    }

    QString keyWhere(Params &params, const RowData &row, const Changes *edit) const
    {
        QStringList parts;
        for (int k : sh.keyFields) {
            const kovra::Value &kv = keyValue(row, edit, k);
            if (kv.isNullOrEmpty()) {
                parts.append(ident(sh.fields.at(k).baseColumn) + QStringLiteral(" IS NULL"));
            } else {
                parts.append(ident(sh.fields.at(k).baseColumn) + QStringLiteral(" = ?"));
                params.append(kv);
            }
        }
        return parts.join(QStringLiteral(" AND "));
    }

    void runOne(const QString &text, const Params &params)
    {
        if (write(text, params) != 1)
            throw DbException(writeError(*sh.conn, WriteFault::RowNotFound, sh.updateTable));
    }

    // Optimistic locking: the columns this save changes, as the table holds
    // them now (read by key inside the save's transaction; on the server the
    // row is locked until it ends), must still be what this set read, else
    // another workstation changed them since and the save is refused rather
    // than overwrite that change. Other columns of the row are not compared:
    // two clerks changing different fields of one row both keep theirs.
    void requireUnchanged(const RowData &row, const QList<int> &cols, const Changes *edit = nullptr)
    {
        requireKey();
        if (cols.isEmpty())
            return;
        QStringList names;
        for (int i : cols)
            names.append(ident(sh.fields.at(i).baseColumn));
        Params params;
        QString text = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
            + ident(sh.updateTable) + QStringLiteral(" WHERE ") + keyWhere(params, row, edit);
        if (sh.kind == Kind::Server)
            text += QStringLiteral(" FOR UPDATE");
        QList<QVariant> now;
        sqlitedirect::Statement *st = useDirect() ? sqlitedirect::prepared(*sh.conn, text) : nullptr;
        if (st) {
            st->bindAll(params);
            st->exec(&now);
        } else {
            QSqlQuery q(sh.conn->database());
            q.setForwardOnly(true);
            if (sh.kind == Kind::Server)
                q.setNumericalPrecisionPolicy(QSql::HighPrecision);
            if (!q.prepare(text))
                throw DbException(sh.conn->recordError(q.lastError(), text));
            binding::bindAll(q, params, sh.kind);
            if (!q.exec())
                throw DbException(sh.conn->recordError(q.lastError(), text));
            if (q.next())
                for (int j = 0; j < cols.size(); ++j)
                    now.append(q.value(j));
        }
        if (now.size() < cols.size())
            throw DbException(writeError(*sh.conn, WriteFault::RowNotFound, sh.updateTable));
        for (int j = 0; j < cols.size(); ++j) {
            const int i = cols.at(j);
            if (!sameStored(binding::fromSql(now.at(j), sh.fields.at(i), sh.kind), keyValue(row, edit, i))) {
                changedRow = row.row;
                throw DbException(writeError(*sh.conn, WriteFault::RowChanged));
            }
        }
    }
    int changedRow = -1;   // the row another workstation changed, after a refusal
    bool comparedBefore = false;   // writePending's rows known unchanged (see there)

    void update(const RowData &row, const QList<int> &cols, const Changes *edit = nullptr)
    {
        requireKey();
        if (cols.isEmpty())
            return;
        if (!comparedBefore)
            requireUnchanged(row, cols, edit);
        const bool own = useDirect();
        Params params;
        if (!own) {
            params.reserve(cols.size() + sh.keyFields.size());
            for (int i : cols)
                params.append(row.v.at(i));
        }
        quint64 nullKeys = 0;
        for (int j = 0; j < sh.keyFields.size(); ++j) {
            const kovra::Value &kv = keyValue(row, edit, sh.keyFields[j]);
            if (kv.isNullOrEmpty())
                nullKeys |= quint64(1) << (j % 64);
            else if (!own)
                params.append(kv);
        }
        // Rows changed in the same fields share the statement text (and so
        // the prepared statement): build it only when the fields differ.
        if (cols != lastCols || nullKeys != lastNullKeys || lastUpdate.isEmpty()) {
            QStringList sets;
            for (int i : cols)
                sets.append(ident(sh.fields.at(i).baseColumn) + QStringLiteral(" = ?"));
            Params unused;
            lastUpdate = QStringLiteral("UPDATE ") + ident(sh.updateTable) + QStringLiteral(" SET ")
                + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + keyWhere(unused, row, edit);
            lastCols = cols;
            lastNullKeys = nullKeys;
            lastUpdateDirect = nullptr;
        }
        if (own) {
            // Bound straight from the row on the statement of these fields.
            if (!lastUpdateDirect)
                lastUpdateDirect = sqlitedirect::prepared(*sh.conn, lastUpdate);
            if (lastUpdateDirect) {
                int pos = 0;
                for (int i : cols)
                    lastUpdateDirect->bind(++pos, row.v.at(i));
                for (int k : sh.keyFields) {
                    const kovra::Value &kv = keyValue(row, edit, k);
                    if (!kv.isNullOrEmpty())
                        lastUpdateDirect->bind(++pos, kv);
                }
                if (lastUpdateDirect->exec() != 1)
                    throw DbException(writeError(*sh.conn, WriteFault::RowNotFound, sh.updateTable));
                return;
            }
            direct = false;
            for (int i : cols)
                params.append(row.v.at(i));
            for (int k : sh.keyFields)
                if (!keyValue(row, edit, k).isNullOrEmpty())
                    params.append(keyValue(row, edit, k));
        }
        runOne(lastUpdate, params);
    }
    sqlitedirect::Statement *lastUpdateDirect = nullptr;

    QList<int> lastCols;
    quint64 lastNullKeys = 0;
    QString lastUpdate;

    // A deletion, as a save, goes only over the row as this set read it:
    // every column of it another workstation changed since refuses it.
    // What a deletion compares: every column of the update table the set read.
    QList<int> deletionColumns()
    {
        QList<int> cols;
        for (int i = 0; i < sh.fields.size(); ++i)
            if (writable(i) && !sh.keyFields.contains(i))
                cols.append(i);
        return cols;
    }

    void remove(const RowData &row)
    {
        requireKey();
        if (!comparedBefore)
            requireUnchanged(row, deletionColumns());
        Params params;
        const QString where = keyWhere(params, row, nullptr);
        runOne(QStringLiteral("DELETE FROM ") + ident(sh.updateTable) + QStringLiteral(" WHERE ") + where, params);
    }

    // Does a new row that leaves field i Null leave it to the engine (a generated key, a default)?
    bool engineAssignsWhenNull(int i)
    {
        const FieldInfo &f = sh.fields.at(i);
        if (f.baseColumn.isEmpty() || f.baseTable.compare(sh.updateTable, Qt::CaseInsensitive) != 0)
            return false;
        const meta::TableMeta &tm = table();
        const meta::ColumnMeta *cm = tm.column(f.baseColumn);
        // A registered table's defaults are known: a column without one stays Null.
        return !tm.registered || !cm || cm->autoId || !cm->newRowDefault.isEmpty();
    }

    struct Insert {
        QString columns;          // "(a, b, c)", empty for DEFAULT VALUES
        QString text;             // the one-row INSERT, RETURNING what comes back
        int count = 0;            // columns written
        Params params;
        QList<int> back;          // fields the engine assigns, read back with RETURNING
    };

    // What each field does in a new row, worked out once per writer: a batch
    // of thousands of rows mostly writes the same columns, and quoting every
    // column name again for each row cost a tenth of the batch.
    enum Role : char { Skipped = 0, Written = 1, Assigned = 2 };
    std::vector<char> roles;
    std::vector<char> shape, lastShape;   // per field: written (1), read back (2), neither (0)
    QString lastColumns, lastText;
    QList<int> lastBack;
    int lastCount = 0;
    // The embedded engine's statement of lastText, once looked up (the
    // connection keeps it; no other statement is prepared between two rows
    // of one shape, so it cannot be dropped meanwhile).
    sqlitedirect::Statement *lastDirect = nullptr;
    bool direct = false, directKnown = false;
    bool useDirect()
    {
        if (!directKnown) {
            direct = sh.kind == Kind::Embedded && sqlitedirect::available(*sh.conn);
            directKnown = true;
        }
        return direct;
    }

    void learnRoles()
    {
        checkNames();
        roles.assign(size_t(sh.fields.size()), Skipped);
        for (int i = 0; i < sh.fields.size(); ++i) {
            char r = writable(i) ? Written : Skipped;
            if (sh.kind != Kind::Odbc && engineAssignsWhenNull(i))
                r = char(r | Assigned);
            roles[size_t(i)] = r;
        }
    }

    Insert insertOf(const RowData &row, bool withParams = true)
    {
        if (sh.updateTable.isEmpty())
            throw DbException(writeError(*sh.conn, WriteFault::NoKey, sh.updateTable));
        if (roles.size() != size_t(sh.fields.size()))
            learnRoles();
        Insert ins;
        const int n = int(sh.fields.size());
        shape.assign(size_t(n), 0);
        if (withParams)
            ins.params.reserve(n);
        for (int i = 0; i < n; ++i) {
            const char r = roles[size_t(i)];
            if (r == Skipped)
                continue;
            const bool empty = row.v.at(i).isNullOrEmpty();
            if ((r & Written) && !empty) {
                shape[size_t(i)] = 1;
                if (withParams)
                    ins.params.append(row.v.at(i));
            } else if ((r & Assigned) && empty) {
                shape[size_t(i)] = 2;
            }
        }
        if (shape != lastShape || lastText.isEmpty()) {
            QStringList cols, back;
            lastBack.clear();
            for (int i = 0; i < n; ++i) {
                if (shape[size_t(i)] == 1)
                    cols.append(ident(sh.fields.at(i).baseColumn));
                else if (shape[size_t(i)] == 2) {
                    lastBack.append(i);
                    back.append(ident(sh.fields.at(i).baseColumn));
                }
            }
            lastCount = int(cols.size());
            lastColumns = cols.isEmpty() ? QString()
                                         : QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QLatin1Char(')');
            lastText = QStringLiteral("INSERT INTO ") + ident(sh.updateTable);
            if (lastCount == 0)
                lastText += QStringLiteral(" DEFAULT VALUES");
            else
                lastText += lastColumns + QStringLiteral(" VALUES ") + marks(lastCount);
            if (!back.isEmpty())
                lastText += QStringLiteral(" RETURNING ") + back.join(QStringLiteral(", "));
            lastShape = shape;
            lastDirect = nullptr;
        }
        ins.columns = lastColumns;
        ins.text = lastText;
        ins.count = lastCount;
        ins.back = lastBack;
        return ins;
    }

    static QString marks(int n)
    {
        return QLatin1Char('(') + sql::placeholders(n) + QLatin1Char(')');
    }

    // Inserts one row; returns what the engine assigned (generated keys,
    // defaults of the columns left out) as field index and value.
    QList<QPair<int, kovra::Value>> insert(const RowData &row)
    {
        if (useDirect())
            return insertDirect(row);
        const Insert ins = insertOf(row);
        const QString &text = ins.text;
        QSqlQuery &q = statement(text);
        run(q, text, ins.params);
        QList<QPair<int, kovra::Value>> got;
        if (!ins.back.isEmpty()) {
            if (q.next())
                for (int j = 0; j < ins.back.size(); ++j)
                    got.append({ins.back[j], binding::fromSql(q.value(j), sh.fields.at(ins.back[j]), sh.kind)});
        } else if (sh.kind == Kind::Odbc && sh.keyFields.size() == 1 && row.v.at(sh.keyFields[0]).isNullOrEmpty()) {
            const int k = sh.keyFields[0];
            got.append({k, binding::fromSql(q.lastInsertId(), sh.fields.at(k), sh.kind)});
        }
        q.finish();
        return got;
    }

    // The same on the embedded engine's own handle: values bound straight
    // from the row, by position, on the statement of the row's shape.
    QList<QPair<int, kovra::Value>> insertDirect(const RowData &row)
    {
        const Insert ins = insertOf(row, false);
        if (!lastDirect)
            lastDirect = sqlitedirect::prepared(*sh.conn, ins.text);
        sqlitedirect::Statement *st = lastDirect;
        if (!st) {
            direct = false;
            return insert(row);
        }
        int pos = 0;
        for (size_t i = 0; i < lastShape.size(); ++i)
            if (lastShape[i] == 1)
                st->bind(++pos, row.v.at(int(i)));
        QList<QPair<int, kovra::Value>> got;
        if (ins.back.isEmpty()) {
            st->exec();
            return got;
        }
        QList<QVariant> back;
        st->exec(&back);
        if (back.size() >= ins.back.size())
            for (int j = 0; j < ins.back.size(); ++j)
                got.append({ins.back[j], binding::fromSql(back.at(j), sh.fields.at(ins.back[j]), sh.kind)});
        return got;
    }

    // The same value to the bit: the same kind and content (a date is never
    // taken as the same, its text depending on more than its instant).
    static bool sameBits(const kovra::Value &a, const kovra::Value &b)
    {
        using VK = kovra::Value::Kind;
        if (a.kind() != b.kind())
            return false;
        switch (a.kind()) {
        case VK::Money: return a.toMoney().raw() == b.toMoney().raw();
        case VK::Double: {
            const double x = a.toDouble(), y = b.toDouble();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case VK::Int: return a.toInt() == b.toInt();
        case VK::Bool: return a.toBool() == b.toBool();
        case VK::Text: return a.toString() == b.toString();
        default: return false;
        }
    }

    // On the server: rows that need nothing back and write the same columns
    // go in multi-row INSERTs instead of a round trip per row. The driver
    // writes every value into the statement's text, at a cost that grows
    // faster than the text: a few thousand values a statement is quickest.
    static constexpr int kMaxParams = 4000;
    static constexpr int kMaxRows = 1000;
    // From this many rows a COPY first reads the table's defaults (one catalog read).
    static constexpr size_t kDefaultsFrom = 64;

    void insertMany(const std::vector<RowData> &rows, const Insert &shape)
    {
        if (copyMany(rows))
            return;
        const int per = qMax(1, qMin(kMaxRows, kMaxParams / qMax(1, shape.count)));
        const QString head = QStringLiteral("INSERT INTO ") + ident(sh.updateTable) + shape.columns
            + QStringLiteral(" VALUES ");
        const QString one = marks(shape.count);
        for (size_t from = 0; from < rows.size(); from += size_t(per)) {
            const size_t to = qMin(rows.size(), from + size_t(per));
            QString text = head;
            Params params;
            params.reserve(int(to - from) * shape.count);
            for (size_t r = from; r < to; ++r) {
                if (r > from)
                    text += QStringLiteral(", ");
                text += one;
                params.append(insertOf(rows[r]).params);
            }
            const int n = int(sh.conn->runPrepared(text, params));
            if (n != int(to - from))
                throw DbException(writeError(*sh.conn, WriteFault::RowNotFound, sh.updateTable));
        }
    }

    // The same rows with COPY (see PgCopy.h), when the connection allows it
    // and COPY takes every value as a statement would; false: not written.
    // A column that holds its default (as the database has it) on every row
    // is left out of a large batch and the server writes it: most of a run's
    // line is amounts that are 0, and each field sent is parsed again.
    bool copyMany(const std::vector<RowData> &rows)
    {
        void *pg = pgcopy::handle(*sh.conn);
        if (!pg)
            return false;
        insertOf(rows.front(), false);   // the shape of the rows, as a statement would write them
        QList<int> cols;
        for (int i = 0; i < int(lastShape.size()); ++i)
            if (lastShape[size_t(i)] == 1)
                cols.append(i);
        // A column is left out when every row holds the very same value (the
        // same kind and bits, so the same text) and that text is the
        // default's: the rows are compared as values, and only the columns
        // sent are written out as text.
        QList<int> kept;
        if (rows.size() >= kDefaultsFrom) {
            const QHash<QString, pgcopy::ConstantDefault> known = pgcopy::constantDefaults(*sh.conn, ident(sh.updateTable));
            QByteArray field;
            for (int j = 0; j < cols.size(); ++j) {
                const int i = cols.at(j);
                const auto it = known.constFind(pgcopy::catalogName(ident(sh.fields.at(i).baseColumn)));
                bool atDefault = it != known.cend();
                const kovra::Value &first = rows.front().v.at(i);
                for (size_t r = 1; atDefault && r < rows.size(); ++r)
                    atDefault = sameBits(first, rows[r].v.at(i));
                if (atDefault) {
                    field.clear();
                    atDefault = pgcopy::appendField(field, first, sh.fields.at(i).type)
                        && pgcopy::sameAsDefault(it.value(), field.constData(), field.size());
                }
                if (!atDefault)
                    kept.append(j);
            }
            if (kept.isEmpty() && !cols.isEmpty())
                kept.append(0);   // a line of COPY names at least one column
            pg = pgcopy::handle(*sh.conn);
            if (!pg)
                return false;
        } else {
            kept.resize(cols.size());
            std::iota(kept.begin(), kept.end(), 0);
        }
        QByteArray data;
        data.reserve(qsizetype(rows.size()) * kept.size() * 8);
        for (const RowData &row : rows) {
            for (int j = 0; j < kept.size(); ++j) {
                if (j)
                    data += '\t';
                const int i = cols.at(kept.at(j));
                if (!pgcopy::appendField(data, row.v.at(i), sh.fields.at(i).type))
                    return false;
            }
            data += '\n';
        }
        QStringList names;
        for (int j : std::as_const(kept))
            names.append(ident(sh.fields.at(cols.at(j)).baseColumn));
        const QString text = QStringLiteral("COPY ") + ident(sh.updateTable)
            + (names.isEmpty() ? QString() : QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')'))
            + QStringLiteral(" FROM STDIN");
        if (pgcopy::copyIn(*sh.conn, pg, text, data) != qint64(rows.size()))
            throw DbException(writeError(*sh.conn, WriteFault::RowNotFound, sh.updateTable));
        return true;
    }

    // On the server: rows changed in the same fields, keys unchanged, go
    // through a temporary table (multi-row INSERTs) and one UPDATE … FROM.
    void updateMany(const std::vector<RowData> &rows, const QList<int> &cols)
    {
        requireKey();
        const QString tmp = QStringLiteral("kovra_batch");
        QStringList keys, all, sets, join;
        for (int k : sh.keyFields) {
            const QString c = ident(sh.fields.at(k).baseColumn);
            keys.append(c);
            join.append(QStringLiteral("t.") + c + QStringLiteral(" = b.") + c);
        }
        all = keys;
        for (int i : cols) {
            const QString c = ident(sh.fields.at(i).baseColumn);
            all.append(c);
            sets.append(c + QStringLiteral(" = b.") + c);
        }
        void *pg = pgcopy::handle(*sh.conn);
        // The values as read travel with the new ones, and the UPDATE itself
        // leaves a row another workstation changed: no statement reading and
        // locking every row first, no row brought back to be compared here,
        // and the rows stay locked only while the UPDATE writes them. Only
        // for values the server compares as this program does (see
        // sameStored): none, whole numbers, flags, amounts and texts; and
        // only through the copy (rows inserted one statement at a time
        // carry the new values alone).
        bool onServer = pg != nullptr;
        for (size_t r = 0; r < rows.size() && onServer; ++r)
            for (int i : cols)
                onServer = onServer && comparedAlike(keyValue(rows[r], nullptr, i));
        QByteArray data;
        bool copied = pg != nullptr;
        for (size_t r = 0; r < rows.size() && copied; ++r) {
            for (int k : sh.keyFields) {
                copied = copied && pgcopy::appendField(data, keyValue(rows[r], nullptr, k), sh.fields.at(k).type);
                data += '\t';
            }
            for (int j = 0; j < cols.size(); ++j) {
                if (j)
                    data += '\t';
                copied = copied && pgcopy::appendField(data, rows[r].v.at(cols.at(j)), sh.fields.at(cols.at(j)).type);
            }
            if (onServer)
                for (int i : cols) {
                    data += '\t';
                    copied = copied && pgcopy::appendField(data, keyValue(rows[r], nullptr, i), sh.fields.at(i).type);
                }
            data += '\n';
        }
        onServer = onServer && copied;
        QStringList was, same, named = all;
        if (onServer)
            for (int j = 0; j < cols.size(); ++j) {
                const QString c = ident(sh.fields.at(cols.at(j)).baseColumn);
                const QString b = QStringLiteral("kovra_bilo_%1").arg(j);
                was.append(c + QStringLiteral(" AS ") + b);
                same.append(QStringLiteral("t.") + c + QStringLiteral(" IS NOT DISTINCT FROM b.") + b);
                named.append(b);
            }
        // The copy takes the column types of the table (and none of its constraints).
        control(QStringLiteral("CREATE TEMP TABLE ") + tmp + QStringLiteral(" AS SELECT ")
                + (all + was).join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + ident(sh.updateTable)
                + QStringLiteral(" WITH NO DATA"));
        if (copied)
            pgcopy::copyIn(*sh.conn, pg,
                           QStringLiteral("COPY ") + tmp + QStringLiteral(" (") + named.join(QStringLiteral(", "))
                               + QStringLiteral(") FROM STDIN"),
                           data);
        const int width = int(all.size());
        const int per = qMax(1, qMin(kMaxRows, kMaxParams / width));
        const QString head = QStringLiteral("INSERT INTO ") + tmp + QStringLiteral(" (") + all.join(QStringLiteral(", "))
            + QStringLiteral(") VALUES ");
        const QString one = marks(width);
        for (size_t from = 0; !copied && from < rows.size(); from += size_t(per)) {
            const size_t to = qMin(rows.size(), from + size_t(per));
            QString text = head;
            Params params;
            params.reserve(int(to - from) * width);
            for (size_t r = from; r < to; ++r) {
                if (r > from)
                    text += QStringLiteral(", ");
                text += one;
                for (int k : sh.keyFields)
                    params.append(keyValue(rows[r], nullptr, k));
                for (int i : cols)
                    params.append(rows[r].v.at(i));
            }
            sh.conn->runPrepared(text, params);
        }
        const QString on = join.join(QStringLiteral(" AND "));
        const QString upd = QStringLiteral("UPDATE ") + ident(sh.updateTable) + QStringLiteral(" t SET ")
            + sets.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + tmp + QStringLiteral(" b WHERE ") + on;
        const auto write = [&](const QString &text) {
            QSqlQuery q(sh.conn->database());
            if (!q.exec(text))
                throw DbException(sh.conn->recordError(q.lastError(), text));
            return q.numRowsAffected();
        };
        if (onServer) {
            // Under a savepoint: a row left out undoes the rows written
            // beside it, whatever the caller then does with its transaction,
            // and the rows are compared again (as below) to say which one.
            struct Izostao {};
            try {
                inTransaction(*sh.conn, [&] {
                    if (write(upd + QStringLiteral(" AND ") + same.join(QStringLiteral(" AND "))) != int(rows.size()))
                        throw Izostao{};
                });
            } catch (const Izostao &) {
                requireManyUnchanged(rows, cols, tmp, on);
                throw DbException(writeError(*sh.conn, WriteFault::RowChanged));
            }
            control(QStringLiteral("DROP TABLE ") + tmp);
            return;
        }
        requireManyUnchanged(rows, cols, tmp, on);
        const int n = write(upd);
        control(QStringLiteral("DROP TABLE ") + tmp);
        if (n != int(rows.size()))
            throw DbException(writeError(*sh.conn, WriteFault::RowNotFound, sh.updateTable));
    }

    // A value as read that the server's IS NOT DISTINCT FROM compares as
    // sameStored does, once written through the copy's text into its column.
    static bool comparedAlike(const kovra::Value &v)
    {
        using VK = kovra::Value::Kind;
        switch (v.kind()) {
        case VK::Null: case VK::Empty: case VK::Bool: case VK::Int: case VK::Money: case VK::Text:
            return true;
        default:
            return false;
        }
    }

    using AssignedRows = std::vector<QPair<int, QList<QPair<int, kovra::Value>>>>;   // new row, what the engine gave it

    // Writes every pending change of `rs` (whose rows these are); `assigned`
    // gets each new row with what the engine gave it. A failed try is tried
    // again whole.
    void writePending(Recordset &rs, AssignedRows &assigned)
    {
        const bool server = sh.kind == Kind::Server;
        assigned.clear();
        // On an embedded file the batch runs in a transaction that holds the
        // file's write lock (an embedded transaction begins IMMEDIATE):
        // nothing changes a row between its comparison and its write. When
        // nothing was written to the file since the set read its rows, no
        // row can differ from what the set read, and none is read back.
        // Otherwise every row deleted or changed is compared before any is
        // written, so that a refusal leaves nothing of the batch written in
        // the caller's transaction (the server's wait for locks undoes a
        // refused try under a savepoint of its own; a savepoint here would
        // cost an embedded file's batch a copy of every page it writes).
        comparedBefore = false;
        if (sh.kind == Kind::Embedded && sh.conn->transactionLevel() > 0) {
            comparedBefore = sh.readFrom && sqlitedirect::fileCounters(*sh.conn) == sh.readFrom;
            for (size_t i = 0; i < sh.rows.size() && !comparedBefore; ++i) {
                const RowData &row = sh.rows[i];
                if (row.gone)
                    continue;
                if (row.status == RowStatus::Deleted) {
                    requireKey();
                    requireUnchanged(row, deletionColumns());
                } else if (row.status == RowStatus::Modified) {
                    requireKey();
                    const QList<int> cols = rs.changedColumns(int(i), nullptr);
                    if (!cols.isEmpty())
                        requireUnchanged(row, cols);
                }
            }
            comparedBefore = true;
        }
        // Deletions first, so a key freed in this batch can be taken again by an insert.
        for (size_t i = 0; i < sh.rows.size(); ++i)
            if (!sh.rows[i].gone && sh.rows[i].status == RowStatus::Deleted)
                remove(sh.rows[i]);
        // Changes. On the server, rows changed in the same fields (keys
        // untouched) travel together; elsewhere one prepared UPDATE a row.
        QHash<QList<int>, std::vector<RowData>> together;
        QList<QList<int>> order;
        for (size_t i = 0; i < sh.rows.size(); ++i) {
            const RowData &row = sh.rows[i];
            if (row.gone || row.status != RowStatus::Modified)
                continue;
            const QList<int> cols = rs.changedColumns(int(i), nullptr);
            bool keyTouched = false;
            for (int k : std::as_const(sh.keyFields))
                keyTouched = keyTouched || cols.contains(k) || keyValue(row, nullptr, k).isNullOrEmpty();
            if (!server || keyTouched || cols.isEmpty()) {
                update(row, cols);
                continue;
            }
            auto it = together.find(cols);
            if (it == together.end()) {
                order.append(cols);
                it = together.insert(cols, {});
            }
            it->push_back(row);
        }
        for (const QList<int> &cols : std::as_const(order)) {
            const auto &rows = together[cols];
            if (rows.size() == 1)
                update(rows.front(), cols);
            else
                updateMany(rows, cols);
        }
        // New rows. What the engine assigns comes back with the INSERT
        // itself; on the server, rows that need nothing back and write the
        // same columns go in multi-row INSERTs.
        std::vector<RowData> run;
        Insert shape;
        auto flush = [&] {
            if (run.size() == 1)
                insert(run.front());
            else if (!run.empty())
                insertMany(run, shape);
            run.clear();
        };
        for (size_t i = 0; i < sh.rows.size(); ++i) {
            const RowData &row = sh.rows[i];
            if (row.gone || row.status != RowStatus::New)
                continue;
            if (server) {
                Insert ins = insertOf(row);
                if (ins.back.isEmpty() && ins.count > 0) {
                    if (!run.empty() && ins.columns != shape.columns)
                        flush();
                    shape = std::move(ins);
                    run.push_back(row);
                    assigned.push_back({int(i), {}});
                    continue;
                }
                flush();
            }
            assigned.push_back({int(i), insert(row)});
        }
        flush();
    }

    // requireUnchanged for the rows of updateMany at once: their keys are in
    // the temporary table; the table's rows are read (and locked) in one statement.
    void requireManyUnchanged(const std::vector<RowData> &rows, const QList<int> &cols, const QString &tmp,
                              const QString &join)
    {
        QStringList names;
        for (int k : sh.keyFields)
            names.append(QStringLiteral("t.") + ident(sh.fields.at(k).baseColumn));
        for (int i : cols)
            names.append(QStringLiteral("t.") + ident(sh.fields.at(i).baseColumn));
        const QString text = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
            + tmp + QStringLiteral(" b JOIN ") + ident(sh.updateTable) + QStringLiteral(" t ON ") + join
            + QStringLiteral(" FOR UPDATE OF t");
        auto keyText = [&](const QList<kovra::Value> &key) {
            QStringList parts;
            for (const kovra::Value &v : key)
                parts.append(v.toString());
            return parts.join(QChar(0x1f));
        };
        QSqlQuery q(sh.conn->database());
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.exec(text))
            throw DbException(sh.conn->recordError(q.lastError(), text));
        QHash<QString, QList<kovra::Value>> now;
        const int nk = int(sh.keyFields.size());
        while (q.next()) {
            QList<kovra::Value> key, vals;
            for (int j = 0; j < nk; ++j)
                key.append(binding::fromSql(q.value(j), sh.fields.at(sh.keyFields.at(j)), sh.kind));
            for (int j = 0; j < cols.size(); ++j)
                vals.append(binding::fromSql(q.value(nk + j), sh.fields.at(cols.at(j)), sh.kind));
            now.insert(keyText(key), vals);
        }
        for (const RowData &row : rows) {
            QList<kovra::Value> key;
            for (int k : sh.keyFields)
                key.append(keyValue(row, nullptr, k));
            const auto it = now.constFind(keyText(key));
            if (it == now.constEnd())
                throw DbException(writeError(*sh.conn, WriteFault::RowNotFound, sh.updateTable));
            for (int j = 0; j < cols.size(); ++j)
                if (!sameStored(it->at(j), keyValue(row, nullptr, cols.at(j)))) {
                    changedRow = row.row;
                    throw DbException(writeError(*sh.conn, WriteFault::RowChanged));
                }
        }
    }
};

// ===================================================================== editing

EditMode Recordset::editMode() const
{
    if (c->edit != EditMode::None)
        return c->edit;
    if (c->onDeleted)
        return EditMode::Delete;
    return EditMode::None;
}

bool Recordset::hasPendingChanges() const
{
    for (size_t i = 0; i < s->rows.size(); ++i) {
        const RowState &r = s->rows.state(i);
        if (!r.gone && r.status != RowStatus::Unchanged)
            return true;
    }
    return false;
}

QList<kovra::Value> Recordset::newRowDefaults() const
{
    // New rows start with the table's defaults: 0 in every 16-bit integer and
    // money column. Worked out once per set (a probe may ask the engine).
    QList<kovra::Value> out;
    out.reserve(s->fields.size());
    meta::TableMeta tm;
    if (s->conn && !s->updateTable.isEmpty())
        tm = meta::describeTable(*s->conn, s->updateTable);
    else if (!s->updateTable.isEmpty() || !s->fields.isEmpty()) {
        const QString t = s->updateTable.isEmpty() && !s->fields.isEmpty() ? s->fields.first().baseTable
                                                                           : s->updateTable;
        if (const TableDef *td = SchemaRegistry::global().table(t)) {
            tm.known = true;
            for (const ColumnDef &cd : td->columns)
                tm.columns.append({cd.name, adoTypeOf(cd), cd.size, cd.nullable, cd.type == ColType::AutoId,
                                   newRowDefault(cd)});
        }
    }
    for (const FieldInfo &f : std::as_const(s->fields)) {
        kovra::Value v = kovra::Value::null();
        const meta::ColumnMeta *cm = nullptr;
        if (tm.known && !f.baseColumn.isEmpty() && f.baseTable.compare(tm.name.isEmpty() ? f.baseTable : tm.name,
                                                                       Qt::CaseInsensitive) == 0)
            cm = tm.column(f.baseColumn);
        if (cm && !cm->newRowDefault.isEmpty())
            v = cm->newRowDefault;
        else if (!f.readOnly && (f.type == AdoType::SmallInt || f.type == AdoType::Currency))
            v = kovra::Value(0);
        if (!v.isNullOrEmpty()) {
            try {
                v = coerce(v, f);
            } catch (...) {
            }
        }
        out.append(v);
    }
    return out;
}

void Recordset::addNew()
{
    requireUpdatable();
    leaveRow();
    bool cancel = false;
    Q_EMIT willChangeRecord(ChangeReason::AddNew, &cancel);
    if (cancel)
        fail(ErrCancelled, QStringLiteral("Promena je otkazana"));
    c->beforeAdd = currentOrNone();

    if (!s->defaultsKnown) {
        s->newRowDefaults = newRowDefaults();
        s->defaultsKnown = true;
    }
    s->rows.append(s->newRowDefaults, RowStatus::New);
    const int r = int(s->rows.size()) - 1;
    // Only this cursor shows the row while it is being added.
    Cursor &mc = *c;
    for (Recordset *m : std::as_const(s->members))
        m->c->posOf.resize(s->rows.size(), -1);
    const int p = int(mc.vis.size());
    Q_EMIT rowAboutToBeInserted(p);
    mc.vis.push_back(r);
    mc.posOf[size_t(r)] = p;
    mc.pos = p;
    mc.onDeleted = false;
    Q_EMIT rowInserted(p);
    c->edit = EditMode::Add;
    c->editRow = r;
    c->editSaved.clear();
    Q_EMIT moveComplete();
}

void Recordset::update()
{
    if (c->edit == EditMode::None)
        return;
    const int r = c->editRow;
    const bool adding = c->edit == EditMode::Add;
    bool cancel = false;
    Q_EMIT willChangeRecord(adding ? ChangeReason::AddNew : ChangeReason::Update, &cancel);
    if (cancel)
        fail(ErrCancelled, QStringLiteral("Promena je otkazana"));
    const RowData row = s->rows[size_t(r)];
    const bool immediate = !s->batch() && s->conn;
    if (immediate) {
        const auto write = [&] {
            if (adding || row.status == RowStatus::New)
                RecordsetWriter::keepUntilCommit(*this, {r}, [&] { insertRow(r); });   // (also a row added while the set was detached)
            else
                RecordsetWriter::keepUntilCommit(*this, {r}, [&] { updateRow(r); });
        };
        try {
            if (c->writeScope)
                c->writeScope(adding ? ChangeReason::AddNew : ChangeReason::Update, write);
            else
                write();
        } catch (const DbException &e) {
            if (!adding && row.status != RowStatus::New && isRowChanged(e))
                showAsItIsNow(r);
            throw;
        }
        // The row reached the table: refresh computed and joined columns.
        try {
            resyncRow(r);
        } catch (...) {
        }
        row.status = RowStatus::Unchanged;
        row.changed = {};
    } else if (!adding && row.status != RowStatus::New) {
        // A new row is written whole: what it held before a change is of no use.
        for (const auto &p : std::as_const(c->editSaved))
            row.note(p.first, p.second);
        if (row.status == RowStatus::Unchanged)
            row.status = RowStatus::Modified;
    }
    c->edit = EditMode::None;
    c->editRow = -1;
    c->editSaved.clear();
    if (adding)
        appendToViews(r, true);
    notifyRowChanged(r);
    Q_EMIT recordChangeComplete(adding ? ChangeReason::AddNew : ChangeReason::Update);
}

void Recordset::cancelUpdate()
{
    if (c->edit == EditMode::None)
        return;
    const int r = c->editRow;
    const bool adding = c->edit == EditMode::Add;
    bool cancel = false;
    Q_EMIT willChangeRecord(adding ? ChangeReason::UndoAddNew : ChangeReason::UndoUpdate, &cancel);
    if (cancel)
        fail(ErrCancelled, QStringLiteral("Promena je otkazana"));
    c->edit = EditMode::None;
    c->editRow = -1;
    if (adding) {
        s->rows[size_t(r)].gone = true;
        removeFromViews(r);
        c->onDeleted = false;
        c->pos = int(c->vis.size());
        if (c->beforeAdd != NoBookmark) {
            const qint64 br = c->beforeAdd - s->bookmarkBase;
            if (br >= 0 && br < qint64(c->posOf.size()) && c->posOf[size_t(br)] >= 0)
                c->pos = c->posOf[size_t(br)];
        }
        if (c->vis.empty())
            c->pos = 0;
        Q_EMIT recordChangeComplete(ChangeReason::UndoAddNew);
        Q_EMIT moveComplete();
    } else {
        for (const auto &p : std::as_const(c->editSaved))
            s->rows[size_t(r)].v[p.first] = p.second;
        c->editSaved.clear();
        notifyRowChanged(r);
        Q_EMIT recordChangeComplete(ChangeReason::UndoUpdate);
    }
}

void Recordset::deleteCurrent()
{
    requireUpdatable();
    if (c->edit == EditMode::Add) {
        cancelUpdate();
        return;
    }
    const int r = currentRow();
    bool cancel = false;
    Q_EMIT willChangeRecord(ChangeReason::Delete, &cancel);
    if (cancel)
        fail(ErrCancelled, QStringLiteral("Promena je otkazana"));
    if (c->edit == EditMode::InProgress) {
        for (const auto &p : std::as_const(c->editSaved))
            s->rows[size_t(r)].v[p.first] = p.second;
        c->editSaved.clear();
        c->edit = EditMode::None;
        c->editRow = -1;
    }
    const RowData row = s->rows[size_t(r)];
    const bool immediate = !s->batch() && s->conn;
    if (immediate) {
        if (row.status != RowStatus::New) {
            const auto write = [&] { RecordsetWriter::keepUntilCommit(*this, {r}, [&] { deleteRow(r); }); };
            try {
                if (c->writeScope)
                    c->writeScope(ChangeReason::Delete, write);
                else
                    write();
            } catch (const DbException &e) {
                // Changed at another workstation since it was read: the row
                // stays, as it now is, for the clerk to look at again.
                if (isRowChanged(e))
                    showAsItIsNow(r);
                throw;
            }
        }
        row.gone = true;
    } else if (row.status == RowStatus::New) {
        row.gone = true;
    } else {
        row.status = RowStatus::Deleted;
    }
    removeFromViews(r);
    Q_EMIT recordChangeComplete(ChangeReason::Delete);
}

void Recordset::cancelBatch()
{
    if (!s->open)
        closedObject();
    if (c->edit != EditMode::None)
        cancelUpdate();
    const Bookmark keep = currentOrNone();
    for (size_t i = 0; i < s->rows.size(); ++i) {
        const RowData r = s->rows[i];
        if (r.gone)
            continue;
        if (r.status == RowStatus::New)
            r.gone = true;
        else if (r.status != RowStatus::Unchanged) {
            for (const auto &p : std::as_const(r.changed))
                r.v[p.first] = p.second;
            r.changed = {};
            r.status = RowStatus::Unchanged;
        }
    }
    for (Recordset *m : std::as_const(s->members)) {
        Q_EMIT m->rowsetAboutToReset();
        const Bookmark k = m == this ? keep : m->currentOrNone();
        try {
            m->rebuildVisible(k);
        } catch (...) {
            m->c->filter = Criteria();
            m->c->filterText.clear();
            m->rebuildVisible(k);
        }
        Q_EMIT m->rowsetReset();
    }
    Q_EMIT recordChangeComplete(ChangeReason::UndoUpdate);
    Q_EMIT moveComplete();
}

QList<int> Recordset::changedColumns(int storeRow, const Changes *edit) const
{
    const ConstRowData row = std::as_const(s->rows)[size_t(storeRow)];
    // The fields set (by this edit, or since the row was read) whose value
    // differs from the one before, in field order so that equal changes
    // share one prepared statement.
    QList<int> cols;
    for (const auto &p : edit ? *edit : row.changed) {
        const int i = p.first;
        if (RecordsetWriter::writableIn(*s, i) && (p.second != row.v.at(i) || p.second.kind() != row.v.at(i).kind()))
            cols.append(i);
    }
    std::sort(cols.begin(), cols.end());
    return cols;
}

// A row's write held by another workstation's lock shows the wait (see
// LockWait.h).
void Recordset::updateRow(int r)
{
    RecordsetWriter w(*s);
    const RowData row = s->rows[size_t(r)];
    if (row.status == RowStatus::Modified) {
        // Changed while detached, edited again now: write both.
        for (const auto &p : std::as_const(c->editSaved))
            row.note(p.first, p.second);
        waitingOnLocks(*s->conn, false,
                       [&] { inTransaction(*s->conn, [&] { w.update(row, changedColumns(r, nullptr)); }); });
        return;
    }
    // The comparison with what the table holds and the write in one transaction.
    waitingOnLocks(*s->conn, false, [&] {
        inTransaction(*s->conn, [&] { w.update(row, changedColumns(r, &c->editSaved), &c->editSaved); });
    });
}

void Recordset::insertRow(int r)
{
    RecordsetWriter w(*s);
    const RowData row = s->rows[size_t(r)];
    QList<QPair<int, kovra::Value>> back;
    waitingOnLocks(*s->conn, false, [&] { back = w.insert(row); });
    for (const auto &got : std::as_const(back))
        row.v[got.first] = got.second;
}

void Recordset::deleteRow(int r)
{
    RecordsetWriter w(*s);
    // The comparison with what the table holds and the deletion in one transaction.
    waitingOnLocks(*s->conn, false, [&] { inTransaction(*s->conn, [&] { w.remove(s->rows[size_t(r)]); }); });
}

bool Recordset::resyncRow(int r)
{
    if (!s->conn || s->keyFields.isEmpty())
        return false;
    const RowData row = s->rows[size_t(r)];
    Params params;
    QString text;
    if (!s->resyncCommand.isEmpty()) {
        text = s->resyncCommand;
        for (int k : std::as_const(s->keyFields))
            params.append(row.v.at(k));
    } else {
        const QStringList &names = s->driverNames;
        QStringList where;
        params = s->params;
        for (int k : std::as_const(s->keyFields)) {
            const QString col = k < names.size() ? names.at(k) : s->fields.at(k).name;
            where.append(QStringLiteral("kovra_rs.") + ident(col) + QStringLiteral(" = ?"));
            params.append(row.v.at(k));
        }
        text = QStringLiteral("SELECT * FROM (") + s->source + QStringLiteral(") kovra_rs WHERE ")
            + where.join(QStringLiteral(" AND "));
    }
    bool found = false;
    waitingOnLocks(*s->conn, true, [&] {
        const Connection::StableSchema stable(*s->conn);
        QSqlQuery q(s->conn->database());
        q.setForwardOnly(true);
        if (s->kind == Kind::Server)
            q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.prepare(text))
            throw DbException(s->conn->recordError(q.lastError(), text));
        binding::bindAll(q, params, s->kind);
        if (!q.exec())
            throw DbException(s->conn->recordError(q.lastError(), text));
        if (q.record().count() != s->fields.size() || !q.next())
            return;
        for (int i = 0; i < s->fields.size(); ++i)
            row.v[i] = binding::fromSql(q.value(i), s->fields.at(i), s->kind);
        found = true;
    });
    return found;
}

void Recordset::showAsItIsNow(int r)
{
    // A save refused because another workstation changed the row: what this
    // set holds of it gives way to the row as the table has it now.
    if (c->edit != EditMode::None && c->editRow == r) {
        c->edit = EditMode::None;
        c->editRow = -1;
        c->editSaved.clear();
    }
    const RowData row = s->rows[size_t(r)];
    try {
        resyncRow(r);
    } catch (...) {
    }
    const bool deleted = row.status == RowStatus::Deleted;
    row.status = RowStatus::Unchanged;
    row.changed = {};
    if (deleted)
        appendToViews(r, true);   // a deletion refused: the row is there again
    notifyRowChanged(r);
    Q_EMIT recordChangeComplete(ChangeReason::Resynch);
}


void Recordset::resync()
{
    const int r = currentRow();
    if (!s->conn)
        fail(ErrBadArgument, QStringLiteral("Skup zapisa nije povezan sa bazom"));
    bool cancel = false;
    Q_EMIT willChangeRecord(ChangeReason::Resynch, &cancel);
    if (cancel)
        fail(ErrCancelled, QStringLiteral("Promena je otkazana"));
    if (!resyncRow(r))
        throw DbException(writeError(*s->conn, WriteFault::RowNotFound, s->updateTable));
    notifyRowChanged(r);
    Q_EMIT recordChangeComplete(ChangeReason::Resynch);
}

void Recordset::updateBatch()
{
    if (!s->open)
        closedObject();
    if (c->edit != EditMode::None)
        update();
    if (!hasPendingChanges())
        return;
    if (!s->conn)
        fail(ErrBadArgument, QStringLiteral("Skup zapisa nije povezan sa bazom"));
    Connection &conn = *s->conn;
    RecordsetWriter w(*s);
    RecordsetWriter::AssignedRows assigned;
    assigned.reserve(s->rows.size());
    // A batch held by another workstation's lock shows the wait and is
    // tried again whole.
    std::vector<int> pending;
    for (size_t i = 0; i < s->rows.size(); ++i)
        if (!s->rows[i].gone && s->rows[i].status != RowStatus::Unchanged)
            pending.push_back(int(i));
    try {
        RecordsetWriter::keepUntilCommit(*this, pending, [&] { waitingOnLocks(conn, false, [&] { inTransaction(conn, [&] {
            w.writePending(*this, assigned);
        }); }); });   // on failure every pending change stays pending
    } catch (const DbException &e) {
        // ... but the row another workstation changed shows as it now is.
        if (isRowChanged(e) && w.changedRow >= 0)
            showAsItIsNow(w.changedRow);
        throw;
    }
    for (size_t i = 0; i < s->rows.size(); ++i) {
        const RowData r = s->rows[i];
        if (r.gone)
            continue;
        if (r.status == RowStatus::Deleted)
            r.gone = true;
        r.status = RowStatus::Unchanged;
        r.changed = {};
    }
    for (const auto &a : assigned) {
        const RowData r = s->rows[size_t(a.first)];
        for (const auto &got : a.second)
            r.v[got.first] = got.second;
        if (!a.second.isEmpty())
            notifyRowChanged(a.first);
    }
    // Joined or computed columns, or an engine that cannot say what it
    // assigned: read the new rows again through the source.
    if (!s->resyncCommand.isEmpty() || s->kind == Kind::Odbc || !s->onlyUpdateTable()) {
        for (const auto &a : assigned) {
            try {
                if (resyncRow(a.first))
                    notifyRowChanged(a.first);
            } catch (...) {
            }
        }
    }
    Q_EMIT recordChangeComplete(ChangeReason::Update);
}

void Recordset::updateBatchPart()
{
    if (!s->open)
        closedObject();
    if (c->edit != EditMode::None)
        update();
    if (!s->conn)
        fail(ErrBadArgument, QStringLiteral("Skup zapisa nije povezan sa bazom"));
    Connection &conn = *s->conn;
    // Alone, each part would stand whether or not the rest is ever written.
    if (conn.transactionLevel() == 0)
        fail(ErrBadArgument, QStringLiteral("Skup zapisa se upisuje u delovima samo unutar transakcije"));
    if (hasPendingChanges()) {
        RecordsetWriter w(*s);
        RecordsetWriter::AssignedRows assigned;
        try {
            waitingOnLocks(conn, false, [&] { w.writePending(*this, assigned); });
        } catch (const DbException &e) {
            if (isRowChanged(e) && w.changedRow >= 0)
                showAsItIsNow(w.changedRow);
            throw;
        }
    }
    // The rows let go of: no bookmark of theirs lands on a row added next.
    for (Recordset *m : std::as_const(s->members))
        Q_EMIT m->rowsetAboutToReset();
    s->bookmarkBase += qint64(s->rows.size()) + 1;
    s->rows.clear();
    for (Recordset *m : std::as_const(s->members)) {
        Cursor &mc = *m->c;
        mc.edit = EditMode::None;
        mc.editRow = -1;
        mc.editSaved.clear();
        mc.beforeAdd = NoBookmark;
        mc.vis.clear();
        mc.posOf.clear();
        mc.pos = 0;
        mc.onDeleted = false;
        Q_EMIT m->rowsetReset();
    }
    Q_EMIT recordChangeComplete(ChangeReason::Update);
    Q_EMIT moveComplete();
}

void setWriteScope(Recordset &rs, WriteScope scope)
{
    RecordsetWriter::setScope(rs, std::move(scope));
}

DbException rowChangedRefusal(Connection &conn) { return DbException(writeError(conn, WriteFault::RowChanged)); }

} // namespace kovra::db
