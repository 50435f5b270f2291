#pragma once
// The generic part of the schema registry: table and column definitions from
// which the DDL of each engine, the canonical column spelling, the ADO type
// codes and the new-row defaults come. Each subsystem declares its own tables
// (see the subsystem's schema files) and registers them at start.

#include "ConnectionString.h"
#include "platform/types/Value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace kovra::db {

enum class ColType {
    Money,      // four-decimal currency: SQLite REAL, PostgreSQL numeric(19,4); ADO 6
    Rate,       // percent or fraction held as currency; ADO 6
    Hours,      // hours: double; ADO 5
    Byte,       // 0..255: SMALLINT; ADO 17
    Int16,      // SMALLINT; ADO 2
    Int32,      // INTEGER; ADO 3
    AutoId,     // INTEGER primary key, generated; ADO 3
    Single,     // REAL / real; ADO 4
    Double,     // REAL / double precision; ADO 5
    Text,       // VARCHAR(size); ADO 202
    Code,       // CHAR(size) compared as plain bytes (COLLATE "C" on PostgreSQL); ADO 202
    Memo,       // TEXT; ADO 203
    Date,       // date and time: SQLite ISO text, PostgreSQL timestamp; ADO 7
    Flag        // yes/no: SMALLINT 0/1, any non-zero reads true; ADO 11
};

struct ColumnDef {
    QString name;
    ColType type = ColType::Text;
    int size = 0;                     // Text/Code width
    bool nullable = true;
    kovra::Value defaultValue;        // Empty = no default
};

struct ForeignKey {
    QStringList columns;
    QString refTable;
    QStringList refColumns;
    bool cascadeDelete = false;
    bool cascadeUpdate = false;       // a changed key is carried over to the referring rows
    // On the server, kept by triggers that check a statement's rows at once
    // (StatementKey.h) instead of a constraint that checks each row: for a
    // table written in bulk.
    bool checkedPerStatement = false;
};

struct IndexDef {
    QString name;
    QStringList columns;
    bool unique = false;
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;         // in the order the program relies on
    QStringList primaryKey;
    QList<ForeignKey> foreignKeys;
    QList<IndexDef> indexes;

    const ColumnDef *column(const QString &name) const;   // case-insensitive
};

struct ViewDef {
    QString name;
    QString sql;                      // portable SELECT; per-engine text below when needed
    QString sqlEmbedded;
    QString sqlServer;
    QString sqlFor(Kind k) const;
};

// ADO type code and new-row default of a column.
int adoTypeOf(const ColumnDef &c);
kovra::Value newRowDefault(const ColumnDef &c);    // 0 for Int16/Byte and Money; else defaultValue
bool isSummable(const ColumnDef &c);               // numeric columns whose totals make sense

class SchemaRegistry {
public:
    static SchemaRegistry &global();

    void add(const TableDef &t);            // replaces a table of the same name
    void addView(const ViewDef &v);
    const TableDef *table(const QString &name) const;    // case-insensitive
    const ViewDef *view(const QString &name) const;
    QList<const TableDef *> tables() const;  // in registration order
    QList<const ViewDef *> views() const;

    // Canonical spelling of a column name in any letter case: from the table
    // when given and known, else from any registered table.
    QString canonicalColumn(const QString &anyCase, const QString &table = {}) const;

    // DDL of one table for an engine (CREATE TABLE plus its indexes, and the
    // triggers of the keys kept by triggers there).
    static QStringList createTableSql(const TableDef &t, Kind k);
    static QString columnSql(const ColumnDef &c, Kind k);   // "Name TYPE [NOT NULL] [DEFAULT x]"
    static QString createViewSql(const ViewDef &v, Kind k);
    // A server keeps no text of a view to compare with today's definition,
    // so a view is put with the digest of the definition it was put with
    // as its comment (`viewMark`): whoever finds a view without today's mark
    // puts it again. The statements that put the view (`orReplace`: over
    // one there) with that mark; on an embedded file, which keeps the text,
    // the view alone.
    static QStringList putViewSql(const ViewDef &v, Kind k, bool orReplace = false);
    static QString viewMark(const ViewDef &v, Kind k);

private:
    QList<TableDef> m_tables;
    QList<ViewDef> m_views;
    QHash<QString, QString> m_canonical;    // lower -> canonical (any table)
};

} // namespace kovra::db
