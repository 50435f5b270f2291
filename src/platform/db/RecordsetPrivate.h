#pragma once
// Internal to the data layer: what a Recordset holds. Rows and their pending
// changes live in Shared (one per query, shared by clones); each Recordset
// object has its own Cursor (visible rows, position, filter, sort, edit).

#include "RecordsetWriteScope.h"
#include "ConnectionRef.h"
#include "Recordset.h"
#include "SqliteDirect.h"
#include "platform/types/Collation.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <memory>
#include <type_traits>
#include <utility>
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

// A row's state beside its values: how it differs from the table.
struct RowState {
    Changes changed;              // values as read, of fields changed since (Modified/Deleted rows)
    RowStatus status = RowStatus::Unchanged;
    bool gone = false;            // no longer part of the set (deleted and written, or a dropped new row)
};

// One row of a RowStore: its values side by side and its state. A handle,
// cheap to copy, good while the store lives: rows are only ever added, and
// an added row moves neither the values nor the state of a row already there.
template <bool Const>
struct RowHandle {
    template <class T>
    using Q = std::conditional_t<Const, const T, T>;

    // The row's values, one a field.
    struct Values {
        Q<kovra::Value> *p;
        int n;
        Q<kovra::Value> &operator[](int i) const
        {
            Q_ASSERT(i >= 0 && i < n);
            return p[i];
        }
        Q<kovra::Value> &at(int i) const { return (*this)[i]; }
        int size() const { return n; }
        Q<kovra::Value> *data() const { return p; }
        QList<kovra::Value> toList() const { return QList<kovra::Value>(p, p + n); }
    };

    int row;                      // its place in the store (the bookmark's offset)
    Values v;                     // current values
    Q<Changes> &changed;
    Q<RowStatus> &status;
    Q<bool> &gone;

    const kovra::Value &original(int i) const
    {
        const kovra::Value *o = findChange(changed, i);
        return o ? *o : v.at(i);
    }
    QList<kovra::Value> originalRow() const
    {
        QList<kovra::Value> o = v.toList();
        for (const auto &p : changed)
            o[p.first] = p.second;
        return o;
    }
    // Records the value as read, unless an earlier change already did.
    void note(int i, const kovra::Value &old) const
        requires(!Const)
    {
        if (!findChange(changed, i))
            changed.append({i, old});
    }
    operator RowHandle<true>() const
        requires(!Const)
    {
        return {row, {v.p, v.n}, changed, status, gone};
    }
};
using RowData = RowHandle<false>;
using ConstRowData = RowHandle<true>;

// The rows of a set. Their values lie in blocks, row after row, instead of
// a list of its own a row: reading a run of 44,000 lines asks for memory once
// a block, not once a row, and adding a row leaves every row already read
// where it is. A row's number is its place for good (a deleted row is marked
// gone, never taken out).
//
// Each block holds twice the rows of the one before (the first about 2,048
// values): a set of a few rows stays small, and a set of tens of thousands
// of rows lies in a few large blocks. A block of 2 MB or more is asked of the
// system in whole large pages: memory touched for the first time costs one
// fault a page, and a run's lines (26,400 rows of 120 values, about 100 MB)
// took 25,000 small pages, a third of the time of reading them, where large
// pages take fifty. A row's values are made when the row is placed, not when
// its block is taken: room never used is never touched. The large blocks of
// a set let go of are kept for the next sets (RowStore.cpp): a run read
// again after it was let go of lies in memory already touched.
class RowStore {
public:
    RowStore() = default;
    explicit RowStore(int width) { setWidth(width); }
    ~RowStore() { release(); }
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;
    // A store moved from is empty.
    RowStore(RowStore &&o) noexcept { *this = std::move(o); }
    RowStore &operator=(RowStore &&o) noexcept
    {
        if (this == &o)
            return *this;
        release();
        m_width = std::exchange(o.m_width, 0);
        m_shift = std::exchange(o.m_shift, 0);
        m_size = std::exchange(o.m_size, 0);
        m_used = std::exchange(o.m_used, 0);
        m_blocks = std::move(o.m_blocks);
        m_states = std::move(o.m_states);
        o.m_blocks.clear();
        o.m_states.clear();
        return *this;
    }

    // Empties the store for rows of `width` values.
    void setWidth(int width)
    {
        release();
        m_width = std::max(0, width);
        // The first block of at most 2,048 values (one row when a row is
        // wider); a power of two rows, so that finding a row's block is a
        // shift and a count of bits.
        const int per = std::max(1, 2048 / std::max(1, m_width));
        m_shift = 0;
        while ((2 << m_shift) <= per)
            ++m_shift;
    }
    int width() const { return m_width; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    kovra::Value *values(size_t r) { return m_blocks[block(r)].get() + offset(r) * size_t(m_width); }
    const kovra::Value *values(size_t r) const { return m_blocks[block(r)].get() + offset(r) * size_t(m_width); }
    const kovra::Value &at(size_t r, int i) const { return values(r)[i]; }
    RowState &state(size_t r) { return m_states[block(r)][offset(r)]; }
    const RowState &state(size_t r) const { return m_states[block(r)][offset(r)]; }

    RowData operator[](size_t r)
    {
        RowState &st = state(r);
        return {int(r), {values(r), m_width}, st.changed, st.status, st.gone};
    }
    ConstRowData operator[](size_t r) const
    {
        const RowState &st = state(r);
        return {int(r), {values(r), m_width}, st.changed, st.status, st.gone};
    }

    // A new last row, every value Empty; returns its values to fill.
    kovra::Value *append(RowStatus status = RowStatus::Unchanged)
    {
        const bool reused = m_size < m_used;
        kovra::Value *v = place(status);
        if (reused)
            std::fill_n(v, m_width, kovra::Value());
        return v;
    }
    // A new last row holding `row` (as many values as the store is wide).
    void append(const QList<kovra::Value> &row, RowStatus status = RowStatus::Unchanged)
    {
        Q_ASSERT(row.size() == m_width);
        std::copy_n(row.cbegin(), std::min<qsizetype>(row.size(), m_width), place(status));
    }

    // Lets go of every row, keeping the memory they lay in for the rows
    // appended next: a set written part by part touches the same memory
    // again instead of ever more of it (new memory costs far more to touch
    // the first time than to write again).
    void clear() { m_size = 0; }

private:
    // Block k holds the rows from ((1 << k) - 1) << m_shift on, (1 << k) << m_shift of them.
    size_t block(size_t r) const { return size_t(std::bit_width((r >> m_shift) + 1)) - 1; }
    size_t offset(size_t r) const { return r - ((((size_t(1) << block(r))) - 1) << m_shift); }
    size_t rowsOf(size_t k) const { return (size_t(1) << k) << m_shift; }

    // A block's memory goes back to the store's room (RowStore.cpp) when the
    // block goes; `bytes` is how much the room gave.
    struct FreeValues {
        size_t bytes = 0;
        void operator()(kovra::Value *p) const noexcept { giveRoom(p, bytes); }
    };
    using Block = std::unique_ptr<kovra::Value[], FreeValues>;
    // Room for `n` values, none made yet.
    static Block room(size_t n);
    static void giveRoom(kovra::Value *p, size_t bytes) noexcept;

    // The room of a new last row, its state new: fresh (every value Empty)
    // or where a row let go of lay (its values still there).
    kovra::Value *place(RowStatus status)
    {
        const size_t r = m_size;
        const size_t k = block(r);
        if (k >= m_blocks.size()) {
            Block b = room(rowsOf(k) * size_t(m_width));
            auto st = std::make_unique<RowState[]>(rowsOf(k));
            m_blocks.reserve(k + 1);
            m_states.reserve(k + 1);
            m_blocks.push_back(std::move(b));
            m_states.push_back(std::move(st));
        } else if (r < m_used) {
            state(r) = RowState();
        }
        kovra::Value *v = values(r);
        if (r >= m_used)
            std::uninitialized_default_construct_n(v, m_width);   // Empty, without zeroing the room first
        state(r).status = status;
        m_used = std::max(m_used, ++m_size);
        return v;
    }
    // Every value made is destroyed and every block given back.
    void release() noexcept
    {
        for (size_t r = 0; r < m_used; ++r)
            std::destroy_n(values(r), m_width);
        m_blocks.clear();
        m_states.clear();
        m_size = 0;
        m_used = 0;
    }

    int m_width = 0;
    int m_shift = 0;
    size_t m_size = 0;
    size_t m_used = 0;            // rows ever placed since the width was set: their room holds values
    std::vector<Block> m_blocks;
    std::vector<std::unique_ptr<RowState[]>> m_states;   // one block of states for each block of values
};

struct Recordset::Shared {
    QList<FieldInfo> fields;
    QHash<QString, int> byName;   // lower-case name -> index
    RowStore rows;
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
    // An embedded batch set: the file as it stood before the rows were read
    // (a batch written while it still stands so, under the file's write
    // lock, cannot find a row changed since its reading).
    std::optional<sqlitedirect::FileCounters> readFrom;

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
    WriteScope writeScope;           // around each immediate write of this instance (RecordsetWriteScope.h)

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
bool isWholeType(int adoType);

// What the recordset's reading (Recordset.cpp) and its writing
// (RecordsetWrite.cpp) both refuse with.
namespace recordset {

inline constexpr long ErrObjectOpen = 3705;        // operation not allowed while the object is open
inline constexpr long ErrNotUpdatable = 3251;      // the recordset does not support this change
inline constexpr long ErrCancelled = 3712;         // a handler refused the change
inline constexpr long ErrBadArgument = 3001;
inline constexpr long ErrRowNotFound = -2147217864; // the row to save or delete is not in the table any more, or
                                                    // another workstation changed what this save changes

[[noreturn]] void fail(long number, const QString &text);
[[noreturn]] void noCurrentRecord();
[[noreturn]] void closedObject();

// The value as the field stores it, the way a field assignment converts.
kovra::Value coerce(const kovra::Value &v, const FieldInfo &f);

} // namespace recordset

} // namespace kovra::db
