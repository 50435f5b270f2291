#pragma once
// The values of a PostgreSQL result read from libpq's own result. Through
// Qt every amount (numeric, read exactly) becomes a text, then a variant,
// then a parsed decimal: three allocations and a locale-aware parse per
// value, most of the time it takes to open a run's 8,800 lines of 120-odd
// columns. Here a plain amount as the server writes it ("-1234.5600")
// becomes the money value directly, and whole numbers, flags and
// floating-point numbers become the variant Qt's driver would make, without
// a text; anything else is the variant Qt's driver makes of the same text.
//
// `Stream` reads a statement's rows as the server sends them (libpq's
// single-row mode on the driver's own connection): the rows go into the set
// while the server still writes the later ones, and the whole result is
// never held a second time in libpq's buffer, as Qt's driver holds it before
// its first row can be read.

#include "Connection.h"
#include "Recordset.h"
#include "platform/types/Value.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace kovra::db::pgrows {

// A callable the reader calls for each row, held by reference: no copy of
// the caller's lambda, no allocation, one plain indirect call a row. Valid
// while the callable it was made from lives (a reader's call: the whole
// statement).
template <typename Signature>
class RowCallback;

template <typename R, typename... Args>
class RowCallback<R(Args...)> {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RowCallback>
                                                     && std::is_invocable_r_v<R, F &, Args...>>>
    RowCallback(F &&f)   // NOLINT: made from any callable, as a std::function is
        : m_object(const_cast<void *>(static_cast<const void *>(std::addressof(f)))),
          m_call([](void *object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F> *>(object))(std::forward<Args>(args)...);
          })
    {
    }
    R operator()(Args... args) const { return m_call(m_object, std::forward<Args>(args)...); }

private:
    void *m_object;
    R (*m_call)(void *, Args...);
};

class RowReader {
public:
    // Invalid unless `q` is an active, buffered result of Qt's PostgreSQL
    // driver whose columns match `fields`: the caller then reads through Qt.
    RowReader(const Connection &conn, const QSqlQuery &q, const QList<FieldInfo> &fields);
    // For the rows of `result` (a libpq result, each row of a stream is one;
    // all share the same columns); amounts exactly when `exact`.
    RowReader(const void *result, const QList<FieldInfo> &fields, bool exact);
    bool valid() const { return m_result != nullptr; }
    // Column `column` of row `row` (the row the query stands on, `q.at()`)
    // into `out`, as binding::fromSql would make it from the driver's value.
    // False when this reader leaves the column to Qt.
    bool value(int row, int column, kovra::Value *out) const { return value(m_result, row, column, out); }
    // The same from another result with the same columns (a stream's row).
    bool value(const void *result, int row, int column, kovra::Value *out) const;

    // An amount in the server's plain text form (optional minus, digits, at
    // most four decimals) as ten-thousandths; false for any other form.
    static bool plainAmount(const char *text, int length, qint64 *raw);
    // A floating-point number in the server's text as the nearest double,
    // as the driver's own parse gives it; false for NaN, the infinities and
    // any other form (the driver's way decides those).
    static bool plainReal(const char *text, int length, double *d);

private:
    enum class Route : unsigned char { Qt, Amount, Whole, Flag, Real, Text };
    // The value a number of the server makes in its column, by the column's
    // type, where that is plain: the very value binding::fromSql makes of
    // the driver's variant; else (Binding) fromSql itself.
    enum class Made : unsigned char { Binding, Whole, Flag, Real };
    void chooseRoutes(const void *result, bool exact);
    const void *m_result = nullptr;
    std::vector<Route> m_routes;
    std::vector<Made> m_made;
    const QList<FieldInfo> *m_fields = nullptr;
};

// The kinds of text the server writes for a column, by its type: what a
// reader may take straight from that text. `type` is the server's type
// number, as QSqlField::typeID() of driverRecord gives it.
enum class TextForm : unsigned char {
    Other,
    Numeric,    // numeric: plainAmount, else the driver's way
    Whole,      // smallint, integer, bigint: optional minus and digits
    Flag,       // boolean: "t" or "f"
    Real,       // real, double precision: plainReal, else the driver's way
    Text,       // text, varchar, char: the text's UTF-8
    Moment,     // date, timestamp with or without time zone: the driver's way
};
TextForm textForm(int type);

// The variant Qt's PostgreSQL driver makes of column `column` of row `row`
// of a libpq result in text form (numerics exactly, as their text).
QVariant driverValue(const void *result, int row, int column);

// The same from a value's text in the server's text form (NUL-terminated)
// and its column's server type `type`.
QVariant driverValue(unsigned type, const char *text, int length);

// One column of a row read through COPY: its text exactly as a result in
// text form holds it (the type's output), or null. `text` is NUL-terminated.
struct CopyField {
    const char *text = nullptr;
    int length = 0;
    bool null = false;
};
// One line of COPY's text form (tab between the columns, the escapes
// COPY writes, `\N` for null, the line's end) as `columns` fields, split
// where it lies: `line` holds `length` bytes ending in the line's end; each
// tab and the line's end become the NUL that ends a field's text, and a
// field's escapes are undone over its own bytes (the text never grows), so
// the fields point into `line` and are valid while it is. Nothing is
// copied or allocated once `fields` has its columns. False for anything
// else (another number of columns, an escape COPY does not write, a line
// end inside the line): the caller then reads the statement another way,
// and the line's bytes are no longer what came.
bool splitCopyLine(char *line, int length, int columns, std::vector<CopyField> *fields);
// The same for a line the caller keeps as it is: the line copied into
// `buffer` and split there, the fields pointing into `buffer`.
bool splitCopyLine(const char *line, int length, int columns, std::vector<char> *buffer,
                   std::vector<CopyField> *fields);

// Is the value null; its text as the server wrote it (not copied: valid
// while `result` is).
bool isNull(const void *result, int row, int column);
QByteArray text(const void *result, int row, int column);

// The field descriptions Qt's driver gives a buffered result of `result`'s
// columns; `tables` names the tables by their number (pg_class.oid).
QSqlRecord driverRecord(const void *result, const QHash<quint32, QString> &tables);

class Stream {
public:
    // Not usable (the caller reads through Qt's driver) unless `conn` is a
    // PostgreSQL connection whose driver runs nothing at the moment and
    // every parameter reaches the server as Qt's driver gives it to it.
    Stream(Connection &conn, const QString &sql, const Params &params);
    ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    bool usable() const { return m_pg != nullptr; }

    // The statement's columns, as Qt's driver describes them, without
    // running it. False (nothing run, the connection as it was) when the
    // statement's parameters are of types a bound text could be taken
    // otherwise than Qt's literal; throws DbException with the server's
    // error as Qt's driver reports it (a statement the server refuses).
    bool describe(QSqlRecord *record);

    // Runs the statement; `row` gets each row's libpq result and the row's
    // number in it while the later rows are still on their way. An error, also after
    // rows were read, throws DbException as Qt's driver reports it, after
    // the rest of the statement's results were read: the connection is idle
    // and ready for the next statement. False, before any row, when the
    // columns are no longer those described (another session changed a
    // table in between): the caller reads through Qt's driver.
    //
    // Inside a transaction a plain SELECT is read through a cursor, in
    // results of a few hundred rows each (a result per row copies every
    // column's description for every row; a result of all rows holds them
    // all a second time beside the caller's copy).
    using Rows = RowCallback<void(const void *result, int row)>;
    bool run(Rows row);
    // The same, every row in one result kept until the last has come
    // (`row` gets the result and the row's number in it): for a reader of
    // many rows that keeps none of them, to whom a result made for each row
    // costs more than the rows' bytes held at once.
    bool runWhole(Rows row);
    // The same rows through `COPY (statement) TO STDOUT`, for a reader of
    // many rows that keeps none of them: one statement, the rows as lines
    // of text (no result is built for them in libpq, no length word sent for
    // each value), each value the text its type writes as in run's results.
    // Only after describe, inside a transaction (the described tables stay
    // as described until it ends), for one plain SELECT whose parameters
    // the server takes as whole numbers (written into the statement as
    // numbers), on a connection whose texts come in UTF-8. False when it
    // cannot go this way, nothing read; also, after rows were given, when
    // a line could not be read (`splitCopyLine`): the caller drops the
    // rows it got and reads another way. The server's error throws as in
    // run, the connection ready for the next statement. A row's fields
    // point into the line libpq gave for it: valid during the call only.
    using CopyRows = RowCallback<void(const std::vector<CopyField> &row)>;
    bool runCopy(CopyRows row);
    // The server's type of column `column` as described (0 before describe).
    unsigned columnType(int column) const;

    // Reading through this route or (false, to compare the two) through Qt's
    // buffered result only; for tests.
    static void setEnabled(bool on);
    static bool enabled();
    // How many statements were read this way (to see which route read), and
    // of them through a cursor in batches (see run).
    static quint64 statementsRead();
    static quint64 statementsReadInBatches();
    // Reading through runCopy (true) or (false, to compare) never; for tests.
    static void setCopyEnabled(bool on);
    // How many statements runCopy read; for tests.
    static quint64 statementsReadByCopy();

private:
    struct Column {
        QByteArray name;
        unsigned type;
        int modifier;
        unsigned table;
        int format;
    };
    bool sameColumns(const void *result) const;
    bool runRows(bool singleRow, Rows row);
    bool runBatches(Rows row);
    // The cursor declared and its first batch fetched in one round trip; the
    // batch's result (the caller frees it), or the first failure thrown.
    void *declareAndFetchFirst(const QByteArray &declare, const QByteArray &fetch);

    Connection &m_conn;
    std::vector<Column> m_columns;
    std::vector<size_t> m_wholes;   // the parameters that are whole numbers
    std::vector<unsigned> m_paramTypes;   // as described
    void *m_pg = nullptr;
    QString m_source;
    QByteArray m_sql;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_nulls;
    std::vector<const char *> m_pointers;
};

// A statement of the data layer itself run on the driver's own connection
// through the extended protocol. Qt's driver prepares by text: PREPARE,
// EXECUTE with the values written as literals, DEALLOCATE, three round
// trips and three parses; here a statement run once is one round trip (an
// unnamed statement), and a statement the connection keeps is prepared once
// by name and then run with its values bound.
//
// Each value goes as the text of Qt's literal for it, where the server reads
// that text as it reads the literal whatever the parameter's type: nothing,
// a text, an amount's or a date's text (all quoted by the driver, so read by
// the parameter type's own input), a whole number. A floating-point number
// with a fraction would be rounded into a whole-number parameter by the
// literal and refused as a bound text: such a statement goes Qt's way.
class Direct {
public:
    // Not usable (the caller runs it through Qt's driver) unless `conn` is a
    // PostgreSQL connection whose driver runs nothing at the moment and every
    // value can go as described above. `engineText` is in the server's
    // dialect, with `?` markers.
    Direct(Connection &conn, const QString &engineText, const Params &params);
    ~Direct();
    Direct(const Direct &) = delete;
    Direct &operator=(const Direct &) = delete;
    bool usable() const { return m_pg != nullptr; }

    // Runs it as an unnamed statement, in one round trip. A failure throws
    // DbException as Qt's driver reports it (recorded on the connection);
    // `source` is the statement as the caller wrote it. With `firstRow`, as
    // Qt's driver runs a forward-only query: the rows come one by one and
    // only the first is kept (result() holds it; no rows affected are
    // counted); what fails after it is read and let go.
    void runOnce(const QString &source, bool firstRow = false);
    // Rows in result().
    int rows() const;
    // Prepares it as the session's statement `name`, once.
    void prepare(const QByteArray &name, const QString &source);
    // Runs the session's statement `name` with the values.
    void runPrepared(const QByteArray &name, const QString &source);

    // The rows affected as Qt's driver counts them for the statement run.
    long rowsAffected() const;
    // The statement's result (its rows, in text form), valid while this lives.
    const void *result() const { return m_result; }

    // Through this route or (false, to compare the two) through Qt's driver
    // only; for tests.
    static void setEnabled(bool on);
    static bool enabled();
    // How many statements were run this way; for tests.
    static quint64 statementsRun();

private:
    void take(void *result, const char *words, const QString &source);

    Connection &m_conn;
    void *m_pg = nullptr;
    void *m_result = nullptr;
    QByteArray m_sql;
    std::vector<QByteArray> m_values;
    std::vector<const char *> m_pointers;
};

} // namespace kovra::db::pgrows
