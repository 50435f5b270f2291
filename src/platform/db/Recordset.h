#pragma once
// Our stand-in for the ADO recordset: a client-side cursor. All rows are held
// in memory; filter, sort and find are evaluated here, never pasted into SQL.
// Writes go through bound parameters keyed on the base table's primary key.
//
// Clones share the rows and the pending changes with their original; each has
// its own position, filter and sort.

#include "Connection.h"
#include "platform/types/Value.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kovra::db {

enum class LockType { ReadOnly = 1, Pessimistic = 2, Optimistic = 3, BatchOptimistic = 4 };
enum class EditMode { None = 0, InProgress = 1, Add = 2, Delete = 4 };
enum class SearchDirection { Forward = 1, Backward = -1 };
// Why a change is about to happen (the reason ADO passes to its events).
enum class ChangeReason { AddNew = 1, Delete = 2, Update = 3, UndoUpdate = 4, UndoAddNew = 5,
                          UndoDelete = 6, Requery = 7, Resynch = 8, Close = 9, Move = 10,
                          FirstChange = 11, MoveFirst = 12, MoveNext = 13, MovePrevious = 14,
                          MoveLast = 15 };

// A row identity that stays valid while the recordset lives (across filter and sort).
using Bookmark = qint64;
constexpr Bookmark NoBookmark = -1;

class Recordset;

struct FieldInfo {
    QString name;            // canonical spelling (schema registry) when known
    int type = 0;            // ADO type code (see Command.h AdoType)
    int definedSize = 0;
    QString baseTable;
    QString baseColumn;
    bool nullable = true;
    bool readOnly = false;   // computed/joined column
};

// Read access to one row, for predicates.
class RowView {
public:
    RowView(const Recordset &rs, int storeRow) : m_rs(rs), m_row(storeRow) {}
    kovra::Value value(const QString &field) const;
    kovra::Value value(int fieldIndex) const;
    Bookmark bookmark() const;
    int fieldIndex(const QString &field) const;     // -1 if none
    const FieldInfo &fieldInfo(int fieldIndex) const;

private:
    const Recordset &m_rs;
    int m_row;
};
using RowPredicate = std::function<bool(const RowView &)>;

// A filter or find criterion: parsed from the text form callers build
// ("Konfiguracija = 'zeb' and Sekcija = 'Opsti'", "Prezime Like 'Pet%'",
// "Iznos >= 10.5", "Datum = #2024-01-31#", "X Is Null", parentheses, Or, Not),
// or given as a predicate. A text that does not parse throws kovra::Error.
class Criteria {
public:
    Criteria() = default;
    static Criteria parse(const QString &text);
    static Criteria fromPredicate(RowPredicate p);
    // The rows with these bookmarks (ADO's filter by an array of bookmarks).
    static Criteria fromBookmarks(const QList<Bookmark> &bookmarks);
    bool isEmpty() const { return !m_pred; }
    bool matches(const RowView &row) const { return !m_pred || m_pred(row); }
    const QString &text() const { return m_text; }

private:
    RowPredicate m_pred;
    QString m_text;
};


class Recordset : public QObject, public std::enable_shared_from_this<Recordset> {
    Q_OBJECT
public:
    explicit Recordset(QObject *parent = nullptr);
    ~Recordset() override;

    static RecordsetPtr create() { return std::make_shared<Recordset>(); }
    // A recordset with no connection and the given fields (ADO's Fields.Append
    // then Open): rows are added with addNew/update, kept in memory, and can
    // be saved to a file. Batch mode.
    static RecordsetPtr createDetached(const QList<FieldInfo> &fields);

    // ---- opening and closing
    void open(const QString &sql, Connection *conn, LockType lock = LockType::Optimistic,
              const Params &params = {});
    bool isOpen() const;
    void close();
    void requery();                        // re-runs the query; keeps filter and sort
    void resync();                         // re-reads the current row from the database
    Connection *activeConnection() const;
    void setActiveConnection(Connection *c); // nullptr detaches (rows stay)
    LockType lockType() const;
    void setLockType(LockType l);          // before open, or switching batch on a detached set
    QString source() const;
    // The one table that saves and deletions change when the query joins
    // several (ADO's "Unique table"); by default the table of the first
    // updatable field.
    void setUniqueTable(const QString &table);
    QString uniqueTable() const;
    // The statement that re-reads one row after a save (ADO's "Resync
    // Command"): `?` placeholders take the primary key values in key order.
    // By default the source query is narrowed to the row's key.
    void setResyncCommand(const QString &sql);
    QStringList primaryKey() const;        // of the update table, canonical spelling

    // ---- fields
    int fieldCount() const;
    const FieldInfo &fieldInfo(int i) const;
    int fieldIndex(const QString &name) const;   // case-insensitive, -1 if none
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    QStringList fieldNames() const;
    // Current row's value; throws kovra::Error (3021) without a current row,
    // (3265) for an unknown field.
    kovra::Value value(const QString &field) const;
    kovra::Value value(int fieldIndex) const;
    kovra::Value originalValue(const QString &field) const;
    // Starts an edit when none is in progress.
    void setValue(const QString &field, const kovra::Value &v);
    void setValue(int fieldIndex, const kovra::Value &v);

    // ---- position
    bool bof() const;
    bool eof() const;
    bool isEmptySet() const { return bof() && eof(); }
    int recordCount() const;              // rows visible through the filter
    int absolutePosition() const;         // 1-based; -1 at BOF, -2 at EOF, -3 unknown
    void setAbsolutePosition(int pos);
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    void move(int n);                      // Move 0 re-fires the move event
    Bookmark bookmark() const;             // throws 3021 at BOF/EOF
    void setBookmark(Bookmark b);          // throws when the row is gone

    // ---- filter, sort, find
    void setFilter(const QString &criteria);   // empty text clears
    void setFilter(const Criteria &c);
    void clearFilter();
    QString filter() const;
    void setSort(const QString &sort);         // "Prezime ASC, Ime DESC"; empty clears
    QString sort() const;
    // Finds forward/backward from the current row (skip 0 includes it) or
    // from `start`. No match leaves the recordset at EOF (forward) / BOF.
    bool find(const Criteria &c, int skip = 0, SearchDirection dir = SearchDirection::Forward,
              Bookmark start = NoBookmark);
    bool find(const QString &criteria, int skip = 0, SearchDirection dir = SearchDirection::Forward,
              Bookmark start = NoBookmark);

    // ---- editing
    EditMode editMode() const;
    void addNew();
    // Immediate mode: writes the row (exactly one row must change, else it
    // throws and the edit stays), then re-reads it. Batch mode: keeps it.
    // A column this save changes that another workstation changed since the
    // row was read refuses the save (isRowChanged, ClerkText.h): the edit is
    // dropped and the row shows as the table now holds it.
    void update();
    void cancelUpdate();
    void deleteCurrent();
    // Batch mode: writes every pending change in ONE transaction, all or
    // nothing; on failure the pending changes stay and DbException is thrown
    // (a row another workstation changed meanwhile: that row's change is
    // dropped and the row read again, as update() does).
    void updateBatch();
    // Batch mode, for thousands of rows written part by part inside one
    // transaction of the caller's (refused outside one): writes every
    // pending change as updateBatch does, then lets go of every row, as a
    // set read empty, keeping their memory for the rows added next. Nothing
    // is kept to give back: should the caller's transaction roll back, the
    // table is as it was and the set holds none of what it wrote. On failure
    // the pending changes stay, and what the failed part had written stands
    // until the caller's transaction rolls back, which it then must.
    void updateBatchPart();
    void cancelBatch();
    bool hasPendingChanges() const;

    // ---- clone and persistence
    RecordsetPtr clone();
    // ADO persisted XML (rowset schema), so exchange files keep their format.
    void save(const QString &path) const;
    static RecordsetPtr openFile(const QString &path);   // detached, batch mode

    // ---- low-level row access for models (visible rows in current order)
    int visibleRow(Bookmark b) const;          // -1 if not visible
    Bookmark bookmarkAt(int visibleRow) const;
    kovra::Value valueAt(int visibleRow, int field) const;
    void setValueAt(int visibleRow, int field, const kovra::Value &v); // edits + update()
    // Puts `v` into a row as the table holds it now, read by the caller
    // (its own narrower statement over the same rows): not a change to
    // write, and from now on the value a save compares as read. Refused on
    // a row with a change pending or being edited.
    void setValueAsRead(int visibleRow, int field, const kovra::Value &v);

Q_SIGNALS:
    // After every move (including Move 0 and moves by find/filter).
    void moveComplete();
    // Before a change; set *cancel = true to refuse it.
    void willChangeRecord(kovra::db::ChangeReason reason, bool *cancel);
    void recordChangeComplete(kovra::db::ChangeReason reason);
    void fieldChanged(int fieldIndex);
    // The visible row set changed wholesale (open, requery, filter, sort, batch cancel).
    void rowsetReset();
    void rowInserted(int visibleRow);
    void rowRemoved(int visibleRow);
    void rowChanged(int visibleRow);
    // Sent just before the visible rows change, for models.
    void rowsetAboutToReset();
    void rowAboutToBeInserted(int visibleRow);
    void rowAboutToBeRemoved(int visibleRow);

private:
    friend class RowView;
    friend class PersistXml;
    friend struct RecordsetSql;
    friend struct RecordsetWriter;
    struct Shared;            // rows and pending changes, shared by clones
    struct Cursor;            // position, filter, sort of this instance
    std::shared_ptr<Shared> s;
    std::unique_ptr<Cursor> c;

    int currentRow() const;                  // store row of the current record; throws 3021
    Bookmark currentOrNone() const;          // NoBookmark without a current record
    void requireUpdatable() const;
    void leaveRow();                         // saves an edit in progress before a move
    void moveTo(int visiblePos);
    void rebuildVisible(Bookmark keep);      // filter + sort; keeps `keep` current when visible
    void notifyRowChanged(int storeRow);
    void removeFromViews(int storeRow);
    void appendToViews(int storeRow, bool onlyMatching);
    QList<int> changedColumns(int storeRow, const QList<QPair<int, kovra::Value>> *edit) const;
    void updateRow(int storeRow);
    void insertRow(int storeRow);
    void deleteRow(int storeRow);
    bool resyncRow(int storeRow);
    void showAsItIsNow(int storeRow);
    QList<kovra::Value> newRowDefaults() const;
};

// Closes and releases a recordset variable, cancelling a pending edit
// (ZatvoriRs does the same with the Part's rules; this is the plain form).
void closeRecordset(RecordsetPtr &rs);

} // namespace kovra::db
