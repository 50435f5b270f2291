#pragma once
// Internal to the data layer: what a Recordset holds. Rows and their pending
// changes live in Shared (one per query, shared by clones); each Recordset
// object has its own Cursor (visible rows, position, filter, sort, edit).

#include "ConnectionRef.h"
#include "Recordset.h"
#include "platform/types/Collation.h"

#include <QHash>
#include <QList>
#include <vector>

namespace kovra::db {

enum class RowStatus : quint8 { Unchanged, Modified, New, Deleted };

// Values as they were before a change, of the changed fields only, in the
// order they were first changed. Kept sparse: a batch of thousands of rows
// with one changed field each must not copy every row.
using Changes = QList<QPair<int, kovra::Value>>;

inline const kovra::Value *findChange(const Changes &c, int field)
{
    for (const auto &p : c)
        if (p.first == field)
            return &p.second;
    return nullptr;
}

struct RowData {
    QList<kovra::Value> v;        // current values
    Changes changed;              // values as read, of fields changed since (Modified/Deleted rows)
    RowStatus status = RowStatus::Unchanged;
    bool gone = false;            // no longer part of the set (deleted and written, or a dropped new row)

    const kovra::Value &original(int i) const
    {
        const kovra::Value *o = findChange(changed, i);
        return o ? *o : v.at(i);
    }
    QList<kovra::Value> originalRow() const
    {
        QList<kovra::Value> o = v;
        for (const auto &p : changed)
            o[p.first] = p.second;
        return o;
    }
    // Records the value as read, unless an earlier change already did.
    void note(int i, const kovra::Value &old)
    {
        if (!findChange(changed, i))
            changed.append({i, old});
    }
};

struct Recordset::Shared {
    QList<FieldInfo> fields;
    QHash<QString, int> byName;   // lower-case name -> index
    std::vector<RowData> rows;
    qint64 bookmarkBase = 0;      // bookmarks are base + row index; a requery moves the base
    ConnectionRef conn;           // gone once its connection is closed or destroyed
    Kind kind = Kind::Embedded;
    QString source;
    Params params;
    LockType lock = LockType::Optimistic;
    bool open = false;
    QString updateTable;          // canonical spelling; empty when nothing can be written
    QString uniqueTable;          // set by the caller
    QString resyncCommand;
    QList<int> keyFields;         // field indices of the update table's primary key
    QStringList keyNames;         // primary key columns, canonical spelling
    QList<Recordset *> members;   // every Recordset object over these rows
    QList<kovra::Value> newRowDefaults;   // worked out on the first AddNew
    bool defaultsKnown = false;
    QStringList driverNames;      // output names as the engine spells them (to narrow the source to one row)

    void rebuildIndex()
    {
        byName.clear();
        for (int i = 0; i < fields.size(); ++i)
            if (!byName.contains(fields[i].name.toLower()))
                byName.insert(fields[i].name.toLower(), i);
    }
    int fieldIndex(const QString &name) const
    {
        QString n = name.trimmed();
        if (n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']')))
            n = n.mid(1, n.size() - 2);
        return byName.value(n.toLower(), -1);
    }
    bool batch() const { return lock == LockType::BatchOptimistic; }
    // Every field a column of the update table: a row written holds what the
    // table holds, except what the engine assigns.
    bool onlyUpdateTable() const
    {
        for (const FieldInfo &f : fields)
            if (f.baseColumn.isEmpty() || f.baseTable.compare(updateTable, Qt::CaseInsensitive) != 0)
                return false;
        return !updateTable.isEmpty();
    }
};

struct Recordset::Cursor {
    std::vector<int> vis;         // store rows in visible order
    std::vector<int> posOf;       // store row -> visible position, -1 when hidden
    int pos = -1;                 // -1 before the first row, vis.size() after the last
    bool onDeleted = false;       // the current row was just deleted; pos is the row after it
    Criteria filter;
    QString filterText;
    QString sortText;
    struct Key { int field; bool desc; };
    QList<Key> sortKeys;
    EditMode edit = EditMode::None;
    int editRow = -1;
    Changes editSaved;               // fields set during this edit, with their values before it
    Bookmark beforeAdd = NoBookmark; // where AddNew was called from

    void reindex(size_t storeSize)
    {
        posOf.assign(storeSize, -1);
        for (size_t i = 0; i < vis.size(); ++i)
            posOf[size_t(vis[i])] = int(i);
    }
};

// Comparison of two values of one field for sorting: Null first.
int compareValues(const kovra::Value &a, const kovra::Value &b, int adoType);

// Type classes of ADO type codes.
bool isTextType(int adoType);
bool isDateType(int adoType);
bool isNumberType(int adoType);

} // namespace kovra::db
