/*
 * The column helpers all go through col(), varying only the type, size, nullability and default
 * they pass, and table() then joins the finished columns with the names of the primary key
 * columns. Nothing here compares the key names with the columns, so the caller keeps the two in
 * step.
 */
#pragma once
// Short builders for table declarations, so that each subsystem's list of
// tables reads as a list of columns. Shared by every schema file.

#include "Schema.h"

namespace kovra::db::build {

inline ColumnDef col(const char *name, ColType type, int size = 0, bool nullable = true, kovra::Value def = {})
{
    ColumnDef c;
    c.name = QString::fromUtf8(name);
    c.type = type;
    c.size = size;
    c.nullable = nullable;
    c.defaultValue = def;
    return c;
}

inline ColumnDef text(const char *name, int size, bool nullable = true) { return col(name, ColType::Text, size, nullable); }
inline ColumnDef code3(const char *name, bool nullable = true) { return col(name, ColType::Code, 3, nullable); }
inline ColumnDef money(const char *name, kovra::Value def = 0) { return col(name, ColType::Money, 0, true, def); }
// The default is 0 as in money(); the difference is that this column refuses null.
inline ColumnDef moneyNN(const char *name, kovra::Value def = 0) { return col(name, ColType::Money, 0, false, def); }
inline ColumnDef date(const char *name) { return col(name, ColType::Date); }
// The default is an empty Value, while int16() and flag() start from 0, so a column that needs 0
// must pass it.
inline ColumnDef int32(const char *name, kovra::Value def = {}) { return col(name, ColType::Int32, 0, true, def); }
inline ColumnDef int16(const char *name, kovra::Value def = 0) { return col(name, ColType::Int16, 0, true, def); }
inline ColumnDef flag(const char *name, kovra::Value def = 0) { return col(name, ColType::Flag, 0, true, def); }
inline ColumnDef autoId(const char *name = "ID") { return col(name, ColType::AutoId, 0, false); }

inline TableDef table(const char *name, QList<ColumnDef> cols, QStringList key)
{
    TableDef t;
    t.name = QString::fromUtf8(name);
    t.columns = std::move(cols);
    t.primaryKey = std::move(key);
    return t;
}

} // namespace kovra::db::build
