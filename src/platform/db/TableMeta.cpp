/*
 * Describes tables column by column, and reads just enough of a SELECT's text to tell which
 * columns and which table its result comes from. describeTable answers from the schema registry
 * when the table is there, and otherwise asks the engine through one of three probes chosen by the
 * connection's kind. The probes map engine types to AdoType codes, and pass sizes through
 * definedSizeOf and names through canonical, so callers see one form whatever the source. A table
 * that is not found comes back without columns and without known being set. The text readers work
 * on strings alone and need no connection.
 */
#include "TableMeta.h"

#include "Command.h"
#include "Schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kovra::db::meta {

namespace {

// Type numbers as the PostgreSQL driver reports them in QSqlField::typeID(); adoTypeOfField
// compares against them.
enum PgOid {
    PgBool = 16, PgInt8 = 20, PgInt2 = 21, PgInt4 = 23, PgText = 25, PgFloat4 = 700, PgFloat8 = 701,
    PgMoney = 790, PgBpchar = 1042, PgVarchar = 1043, PgDate = 1082, PgTime = 1083, PgTimestamp = 1114,
    PgTimestampTz = 1184, PgNumeric = 1700
};

// A default written in a column definition, when it is a plain literal.
kovra::Value literalDefault(QString text)
{
    // An invalid Value means there is no usable default, whether none was written, it is NULL, or
    // it is an expression.
    text = text.trimmed();
    if (text.isEmpty() || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return {};
    // PostgreSQL spells defaults with a cast: '0'::numeric, 'x'::character varying
    const int cast = int(text.lastIndexOf(QLatin1String("::")));
    // A quote after the last "::" means the "::" is inside the literal, as in 'a::b', so nothing
    // is cut. '0'::numeric has none after it and becomes '0'.
    if (cast > 0 && !text.mid(cast).contains(QLatin1Char('\'')))
        text = text.left(cast).trimmed();
    // Defaults may be wrapped more than once: ((0)) takes two rounds to become 0.
    while (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        text = text.mid(1, text.size() - 2).trimmed();
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    // Doubled quotes inside are halved: 'it''s' gives it's.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
        return kovra::Value(text.mid(1, text.size() - 2).replace(QLatin1String("''"), QLatin1String("'")));
    bool ok = false;
    // Whole numbers are tried first so that 0 stays an integer; 0.5 fails here and is read as a
    // double below.
    const qlonglong i = text.toLongLong(&ok);
    if (ok)
        return kovra::Value(i);
    const double d = text.toDouble(&ok);
    if (ok)
        return kovra::Value(d);
    return {};   // an expression (now(), nextval): the engine fills it
}

// Gives the registry's spelling of a column, so a name the engine has folded to another case
// matches the one the program uses. A column the registry has no spelling for keeps the engine's
// name.
QString canonical(const QString &name, const QString &table)
{
    const QString c = SchemaRegistry::global().canonicalColumn(name, table);
    return c.isEmpty() ? name : c;
}

// Builds the description from the program's own schema without asking the database. This is the
// one path that sets registered.
TableMeta fromRegistry(const TableDef &t)
{
    TableMeta m;
    m.known = true;
    m.registered = true;
    m.name = t.name;
    m.primaryKey = t.primaryKey;
    for (const ColumnDef &c : t.columns) {
        ColumnMeta cm;
        cm.name = c.name;
        cm.adoType = adoTypeOf(c);
        cm.size = definedSizeOf(cm.adoType, c.size);
        cm.nullable = c.nullable;
        cm.autoId = c.type == ColType::AutoId;
        cm.newRowDefault = newRowDefault(c);
        m.columns.append(cm);
    }
    return m;
}

// A failed query and a table without columns both return before known is set, so the caller cannot
// tell one from the other.
TableMeta probeSqlite(Connection &conn, const QString &table)
{
    TableMeta m;
    QSqlQuery q(conn.database());
    if (!q.prepare(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)")))
        return m;
    q.addBindValue(table);
    if (!q.exec())
        return m;
    QList<QPair<int, QString>> pk;
    while (q.next()) {
        ColumnMeta c;
        c.name = canonical(q.value(0).toString(), table);
        const QString decl = q.value(1).toString();
        // adoTypeOfDecl first puts the declared length into c.size, and definedSizeOf then turns
        // it into the final size: VARCHAR(50) goes 50 to 50, INTEGER goes 0 to 4.
        c.adoType = adoTypeOfDecl(decl, &c.size);
        c.size = definedSizeOf(c.adoType, c.size);
        c.nullable = q.value(2).toInt() == 0;
        c.newRowDefault = literalDefault(q.value(3).toString());
        // pk is 0 for a column outside the key and otherwise its position, counted from 1.
        if (q.value(4).toInt() > 0)
            pk.append({q.value(4).toInt(), c.name});
        m.columns.append(c);
    }
    if (m.columns.isEmpty())
        return m;
    // Pairs sort by position first. For PRIMARY KEY (b, a) the rows give (2, a) and (1, b), and
    // the key comes out as b, a.
    std::sort(pk.begin(), pk.end());
    for (const auto &p : pk)
        m.primaryKey.append(p.second);
    if (m.primaryKey.size() == 1) {
        // An INTEGER PRIMARY KEY is the row id, but the engine numbers it only
        // when a row comes without one: a key the program gives itself (a run
        // number) is written like any column. Only a key declared
        // AUTOINCREMENT, as the schema makes a generated column, is the
        // engine's.
        QSqlQuery d(conn.database());
        // Stays false when the table's CREATE text cannot be read, and the key then counts as one
        // the program supplies.
        bool generated = false;
        if (d.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"))) {
            d.addBindValue(table);
            if (d.exec() && d.next())
                generated = d.value(0).toString().contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
        }
        for (ColumnMeta &c : m.columns)
            if (generated && c.name.compare(m.primaryKey.first(), Qt::CaseInsensitive) == 0
                && c.adoType == AdoType::Integer)
                c.autoId = true;
    }
    m.known = true;
    m.name = table;
    return m;
}

// Reads the columns from information_schema and then the primary key from the system catalog, in
// two queries. If only the second fails, the table is still known but its primaryKey is empty.
TableMeta probePostgres(Connection &conn, const QString &table)
{
    TableMeta m;
    // PostgreSQL folds unquoted names to lower case, so the catalog is searched that way. m.name
    // keeps the caller's spelling.
    const QString lower = table.toLower();
    QSqlQuery q(conn.database());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
            "SELECT c.column_name, c.data_type, c.character_maximum_length, c.numeric_scale, c.is_nullable, "
            "c.column_default, c.is_identity, c.table_schema FROM information_schema.columns c "
            "WHERE c.table_name = ? AND c.table_schema = ANY (current_schemas(false)) "
            "ORDER BY array_position(current_schemas(false), c.table_schema::name), c.ordinal_position")))
        return m;
    q.addBindValue(lower);
    if (!q.exec())
        return m;
    // The same table name may exist in several schemas of the search path. Rows come sorted by
    // that path, so the first row fixes the schema and the loop stops at the next one; otherwise
    // the columns of two tables would be mixed.
    QString schema;
    while (q.next()) {
        if (schema.isEmpty())
            schema = q.value(7).toString();
        else if (q.value(7).toString() != schema)
            break;
        ColumnMeta c;
        c.name = canonical(q.value(0).toString(), table);
        const QString type = q.value(1).toString();
        const int len = q.value(2).isNull() ? 0 : q.value(2).toInt();
        // The order of the prefix tests matters: "timestamp" also starts with "time", so it must
        // be tested first. A numeric with no scale or with scale 4 is Currency, while
        // numeric(10,2) is Numeric. Types not listed are treated as text.
        if (type == QLatin1String("smallint")) c.adoType = AdoType::SmallInt;
        else if (type == QLatin1String("integer")) c.adoType = AdoType::Integer;
        else if (type == QLatin1String("bigint")) c.adoType = AdoType::BigInt;
        else if (type == QLatin1String("real")) c.adoType = AdoType::Single;
        else if (type == QLatin1String("double precision")) c.adoType = AdoType::Double;
        else if (type == QLatin1String("money")) c.adoType = AdoType::Currency;
        else if (type == QLatin1String("numeric"))
            c.adoType = (q.value(3).isNull() || q.value(3).toInt() == 4) ? AdoType::Currency : AdoType::Numeric;
        else if (type == QLatin1String("boolean")) c.adoType = AdoType::Boolean;
        else if (type == QLatin1String("text")) c.adoType = AdoType::LongVarWChar;
        else if (type.startsWith(QLatin1String("character"))) c.adoType = AdoType::VarWChar;
        else if (type.startsWith(QLatin1String("timestamp")) || type == QLatin1String("date")) c.adoType = AdoType::Date;
        else if (type.startsWith(QLatin1String("time"))) c.adoType = AdoType::DBTime;
        else if (type == QLatin1String("bytea")) c.adoType = AdoType::LongVarBinary;
        else c.adoType = AdoType::VarWChar;
        c.size = definedSizeOf(c.adoType, len);
        c.nullable = q.value(4).toString() == QLatin1String("YES");
        const QString def = q.value(5).toString();
        // Identity columns are flagged by the catalog; serial columns show themselves only by a
        // default that calls nextval. Both are numbered by the engine, so neither gets a default
        // for a new row.
        c.autoId = q.value(6).toString() == QLatin1String("YES") || def.startsWith(QLatin1String("nextval("));
        c.newRowDefault = c.autoId ? kovra::Value() : literalDefault(def);
        m.columns.append(c);
    }
    if (m.columns.isEmpty())
        return m;
    m.known = true;
    m.name = table;
    QSqlQuery k(conn.database());
    k.setForwardOnly(true);
    if (k.prepare(QStringLiteral(
            "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
            "AND a.attnum = ANY (i.indkey) WHERE i.indisprimary AND i.indrelid = to_regclass(?) "
            "ORDER BY array_position(i.indkey::int2[], a.attnum)"))) {
        // Qualified with the schema found above, so the key belongs to the same table as the
        // columns. The query sorts by position in the index, which keeps the key's own column
        // order.
        k.addBindValue(schema + QLatin1Char('.') + lower);
        if (k.exec())
            while (k.next())
                m.primaryKey.append(canonical(k.value(0).toString(), table));
    }
    return m;
}

// For other kinds of connection, relies on what the Qt driver reports about the table. An empty
// record means the table was not found.
TableMeta probeGeneric(Connection &conn, const QString &table)
{
    TableMeta m;
    QSqlDatabase db = conn.database();
    const QSqlRecord rec = db.record(table);
    if (rec.isEmpty())
        return m;
    m.known = true;
    m.name = table;
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        ColumnMeta c;
        c.name = canonical(f.name(), table);
        c.adoType = adoTypeOfField(f, conn.kind());
        c.size = definedSizeOf(c.adoType, f.length());
        c.nullable = f.requiredStatus() != QSqlField::Required;
        c.autoId = f.isAutoValue();
        // The driver's default goes through its text form, so NULL, quotes and casts are treated
        // as in the other probes.
        c.newRowDefault = f.defaultValue().isValid() ? literalDefault(f.defaultValue().toString()) : kovra::Value();
        m.columns.append(c);
    }
    const QSqlIndex pk = db.primaryIndex(table);
    for (int i = 0; i < pk.count(); ++i)
        m.primaryKey.append(canonical(pk.fieldName(i), table));
    return m;
}

} // namespace

// The pointer leads into columns: it is valid only while this TableMeta lives and its columns are
// not changed. Returns nullptr when no name matches.
const ColumnMeta *TableMeta::column(const QString &anyCase) const
{
    for (const ColumnMeta &c : columns)
        if (c.name.compare(anyCase, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

TableMeta describeTable(Connection &conn, const QString &table)
{
    if (table.isEmpty())
        return {};
    // The registry comes before the engine, so a registered table is described as the program
    // defines it, even if the table in the database differs.
    if (const TableDef *t = SchemaRegistry::global().table(table))
        return fromRegistry(*t);
    switch (conn.kind()) {
    case Kind::Embedded: return probeSqlite(conn, table);
    case Kind::Server: return probePostgres(conn, table);
    default: return probeGeneric(conn, table);
    }
}

// Fixed-size types ignore length: Integer with length 50 is still 4. Only types in the default
// branch use it, and a negative length, which Qt gives when it is undetermined, becomes 0.
int definedSizeOf(int adoType, int length)
{
    switch (adoType) {
    case AdoType::SmallInt: case AdoType::Boolean: return 2;
    case AdoType::Integer: case AdoType::Single: return 4;
    case AdoType::Double: case AdoType::Currency: case AdoType::Date: case AdoType::BigInt: return 8;
    case AdoType::UnsignedTinyInt: case AdoType::TinyInt: return 1;
    case AdoType::Numeric: case AdoType::Decimal: return 19;
    case AdoType::LongVarWChar: case AdoType::LongVarChar: case AdoType::LongVarBinary: return 1073741823;
    default: return length > 0 ? length : 0;
    }
}

namespace {
// Takes the first number after an opening parenthesis: VARCHAR(50) gives 50. Without one, or if it
// does not fit an int, the result is 0.
int sizeFromDecl(const QString &decl)
{
    static const QRegularExpression re(QStringLiteral("\\(\\s*(\\d+)"));
    const auto m = re.match(decl);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

// Tests run from specific to general and the first match wins, so their order is part of the
// mapping. size must not be null; it receives the declared length for text types and 0 for the
// rest.
int adoTypeOfDecl(const QString &declared, int *size)
{
    const QString d = declared.toUpper();
    *size = 0;
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("CLOB")) || d.contains(QLatin1String("TEXT"))) {
        *size = sizeFromDecl(d);
        // Text without a length counts as long text: VARCHAR(50) is VarWChar, plain TEXT is
        // LongVarWChar.
        return *size > 0 ? AdoType::VarWChar : AdoType::LongVarWChar;
    }
    if (d.startsWith(QLatin1String("SMALLINT")))
        return AdoType::SmallInt;
    if (d.startsWith(QLatin1String("TINYINT")) || d == QLatin1String("BYTE"))
        return AdoType::UnsignedTinyInt;
    if (d.startsWith(QLatin1String("BIGINT")))
        return AdoType::BigInt;
    // Also matches SMALLINT, TINYINT and BIGINT, so those must be tested above.
    if (d.contains(QLatin1String("INT")))
        return AdoType::Integer;
    if (d.startsWith(QLatin1String("BOOL")) || d.startsWith(QLatin1String("BIT")))
        return AdoType::Boolean;
    if (d.contains(QLatin1String("MONEY")) || d.contains(QLatin1String("CURRENCY")))
        return AdoType::Currency;
    // The scale is looked for as text, with or without a blank after the comma: DECIMAL(19,4) is
    // Currency, DECIMAL(10,2) is Numeric.
    if (d.startsWith(QLatin1String("NUMERIC")) || d.startsWith(QLatin1String("DECIMAL")))
        return d.contains(QLatin1String(",4)")) || d.contains(QLatin1String(", 4)")) ? AdoType::Currency
                                                                                        : AdoType::Numeric;
    // Must come before the test for FLOA, which would make FLOAT4 a Double.
    if (d.startsWith(QLatin1String("FLOAT4")) || d == QLatin1String("SINGLE"))
        return AdoType::Single;
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB")))
        return AdoType::Double;
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME")))
        return AdoType::Date;
    // SQLite allows columns with no declared type; they are treated as binary.
    if (d.contains(QLatin1String("BLOB")) || d.isEmpty())
        return AdoType::LongVarBinary;
    return AdoType::VarWChar;
}

// Types a field of a query result, and the columns found by probeGeneric. On a Server connection
// the engine's own type number decides; numbers not listed there, and other connections, fall
// through to Qt's type.
int adoTypeOfField(const QSqlField &f, Kind k)
{
    if (k == Kind::Server) {
        switch (f.typeID()) {
        case PgBool: return AdoType::Boolean;
        case PgInt2: return AdoType::SmallInt;
        case PgInt4: return AdoType::Integer;
        case PgInt8: return AdoType::BigInt;
        case PgFloat4: return AdoType::Single;
        case PgFloat8: return AdoType::Double;
        case PgMoney: return AdoType::Currency;
        // A numeric without a declared scale comes from sums and products of
        // amounts: it is currency like the columns it was computed from.
        case PgNumeric: return (f.precision() == 4 || f.precision() <= 0) ? AdoType::Currency : AdoType::Numeric;
        case PgBpchar: case PgVarchar: case PgText: return AdoType::VarWChar;
        case PgDate: case PgTimestamp: case PgTimestampTz: return AdoType::Date;
        case PgTime: return AdoType::DBTime;
        default: break;
        }
    }
    switch (f.metaType().id()) {
    case QMetaType::Bool: return AdoType::Boolean;
    case QMetaType::Short: case QMetaType::UShort: return AdoType::SmallInt;
    // Both integer widths become Integer here; BigInt comes only from the type number above.
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        return AdoType::Integer;
    case QMetaType::Float: return AdoType::Single;
    case QMetaType::Double: return AdoType::Double;
    case QMetaType::QDate: case QMetaType::QDateTime: return AdoType::Date;
    case QMetaType::QTime: return AdoType::DBTime;
    case QMetaType::QByteArray: return AdoType::LongVarBinary;
    default: return AdoType::VarWChar;
    }
}

// ---- reading the SELECT text

namespace {

// Splits at top-level commas (outside parentheses and quotes).
QStringList splitTopLevel(const QString &s)
{
    QStringList out;
    int depth = 0;
    // A doubled quote inside a literal flips this twice, so the scan is still inside the literal
    // afterwards and its commas do not split.
    bool quote = false;
    int start = 0;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\''))
            quote = !quote;
        else if (quote)
            continue;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            out.append(s.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    // The last item has no comma after it. Empty input therefore gives one empty item, which
    // selectList skips.
    out.append(s.mid(start).trimmed());
    return out;
}

// Position of a keyword at top level (outside parentheses and quotes), or -1.
int findTopLevel(const QString &s, const QString &keyword, int from = 0)
{
    // Counting starts at depth 0, so from must itself point to a top-level position. The result is
    // an index into the whole of s. A match must stand as a word of its own: "from" is not found
    // in "from_date" or "valid_from".
    int depth = 0;
    bool quote = false;
    const int n = int(keyword.size());
    for (int i = from; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\''))
            quote = !quote;
        else if (quote)
            continue;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && s.mid(i, n).compare(keyword, Qt::CaseInsensitive) == 0
                 && (i == 0 || !(s[i - 1].isLetterOrNumber() || s[i - 1] == QLatin1Char('_')))
                 && (i + n >= s.size() || !(s[i + n].isLetterOrNumber() || s[i + n] == QLatin1Char('_'))))
            return i;
    }
    return -1;
}

// Removes one pair of square brackets or double quotes, and leaves a name that has only one of the
// two marks as it is.
QString unbracket(QString s)
{
    s = s.trimmed();
    if (s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']')))
        return s.mid(1, s.size() - 2);
    if (s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        return s.mid(1, s.size() - 2);
    return s;
}

} // namespace

// Maps each result column's name, in lower case, to its spelling in the text and the column it is
// taken from. Items with no name that can be read off the text are left out, so a missing entry is
// normal for callers.
QHash<QString, SelectItem> selectList(const QString &sqlIn)
{
    QHash<QString, SelectItem> out;
    const QString sql = sqlIn.trimmed();
    const int sel = findTopLevel(sql, QStringLiteral("select"));
    // The text must begin with SELECT; a query starting with WITH gives an empty map.
    if (sel != 0)
        return out;
    const int from = findTopLevel(sql, QStringLiteral("from"));
    // 6 is the length of "select". In "SELECT a, b FROM t" FROM is at 12, so the six characters
    // from index 6 are taken and trimmed to "a, b". Without FROM the list runs to the end.
    QString list = sql.mid(6, (from < 0 ? sql.size() : from) - 6).trimmed();
    for (const char *kw : {"distinct ", "all "})
        if (list.startsWith(QLatin1String(kw), Qt::CaseInsensitive))
            list = list.mid(int(qstrlen(kw))).trimmed();
    static const QRegularExpression top(QStringLiteral("^top\\s+\\d+\\s+"), QRegularExpression::CaseInsensitiveOption);
    list.remove(top);
    // A column reference with any number of qualifiers, capturing just the last part: t.[Unit
    // Price] gives [Unit Price].
    static const QRegularExpression plainRef(
        QStringLiteral("^(?:(?:\\w+|\\[[^\\]]+\\])\\.)*(\\w+|\\[[^\\]]+\\])$"),
        QRegularExpression::UseUnicodePropertiesOption);
    // The alias must end the item, so the AS within CAST(a AS int) is not taken for one.
    static const QRegularExpression withAs(QStringLiteral("^(.*\\S)\\s+as\\s+(\\w+|\\[[^\\]]+\\])$"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression implicit(QStringLiteral("^(.*\\S)\\s+(\\w+|\\[[^\\]]+\\])$"),
                                             QRegularExpression::DotMatchesEverythingOption
                                                 | QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &item : splitTopLevel(list)) {
        // A star stands for many columns and names none. count(*) ends in a parenthesis and is not
        // caught here.
        if (item.isEmpty() || item.endsWith(QLatin1Char('*')))
            continue;
        SelectItem si;
        const auto plain = plainRef.match(item);
        if (plain.hasMatch()) {
            si.spelling = unbracket(plain.captured(1));
            si.sourceColumn = si.spelling;
        } else {
            auto a = withAs.match(item);
            bool explicitAs = a.hasMatch();
            if (!explicitAs)
                a = implicit.match(item);
            if (!a.hasMatch())
                continue;
            // What stands before the alias decides. "t.qty n" gives n from column qty, "SUM(x)
            // total" gives total with no source column, and in "a + b" the remainder "a +" shows
            // that b is no alias.
            const QString expr = a.captured(1).trimmed();
            const auto inner = plainRef.match(expr);
            // Without AS only "f(x) name" and "col name" carry an alias; "a + b" does not.
            if (!explicitAs && !expr.endsWith(QLatin1Char(')')) && !inner.hasMatch())
                continue;
            si.spelling = unbracket(a.captured(2));
            if (inner.hasMatch())
                si.sourceColumn = unbracket(inner.captured(1));
        }
        // Of two items with the same name, the later one replaces the earlier.
        out.insert(si.spelling.toLower(), si);
    }
    return out;
}

// Names the table when the SELECT reads from exactly one, and returns an empty string otherwise.
// "SELECT * FROM dbo.[Items] i WHERE i.a = 1" is cut to "dbo.[Items] i" and ends as Items.
QString singleFromTable(const QString &sqlIn)
{
    const QString sql = sqlIn.trimmed();
    const int from = findTopLevel(sql, QStringLiteral("from"));
    if (from < 0)
        return {};
    QString rest = sql.mid(from + 4);
    // Each keyword found shortens rest further, so the order of this list does not matter.
    for (const char *kw : {"where", "order", "group", "having", "limit", "union"}) {
        const int p = findTopLevel(rest, QLatin1String(kw));
        if (p >= 0)
            rest = rest.left(p);
    }
    rest = rest.trimmed();
    // A comma, a parenthesis or a join means several tables or a subquery, so no single table can
    // be named.
    if (rest.contains(QLatin1Char(',')) || rest.contains(QLatin1Char('(')) || findTopLevel(rest, QStringLiteral("join")) >= 0)
        return {};
    // At most three words are accepted: table, AS and alias.
    const QStringList parts = rest.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 3)
        return {};
    QString t = unbracket(parts.first());
    if (t.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive))
        t = t.mid(4);
    // The brackets may only come to the ends of the text once dbo. is gone, hence the second call.
    return unbracket(t);
}

// Turns a source that is either a table name or a query into a query. Queries come back unchanged
// except for outer blanks and closing semicolons.
QString normalizeSource(const QString &source)
{
    QString s = source.trimmed();
    while (s.endsWith(QLatin1Char(';')))
        s = s.left(s.size() - 1).trimmed();   // the text is also nested as a subquery
    // Accepts Items, dbo.Items and [Order Items]. The word select alone would also fit, so it is
    // excluded below.
    static const QRegularExpression bareName(QStringLiteral("^(?:\\w+\\.)?\\w+$|^\\[[^\\]]+\\]$"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    if (bareName.match(s).hasMatch() && s.compare(QLatin1String("select"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("SELECT * FROM ") + s;
    return s;
}

} // namespace kovra::db::meta
