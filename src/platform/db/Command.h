#pragma once
// Our stand-in for the ADO command and its parameters. Values are always bound.

#include "Connection.h"
#include "platform/types/Value.h"

#include <QList>
#include <QString>

namespace kovra::db {

// ADO data type codes the program passes and tests.
namespace AdoType {
constexpr int Empty = 0, SmallInt = 2, Integer = 3, Single = 4, Double = 5, Currency = 6, Date = 7,
              Error = 10, Boolean = 11, Variant = 12, Decimal = 14, TinyInt = 16, UnsignedTinyInt = 17,
              UnsignedSmallInt = 18, UnsignedInt = 19, BigInt = 20, UnsignedBigInt = 21,
              FileTime = 64, Guid = 72, Binary = 128, Char = 129, WChar = 130, Numeric = 131,
              DBDate = 133, DBTime = 134, DBTimeStamp = 135, Chapter = 136, VarNumeric = 139,
              VarChar = 200, LongVarChar = 201, VarWChar = 202, LongVarWChar = 203,
              VarBinary = 204, LongVarBinary = 205;
}

struct Parameter {
    QString name;          // may be empty
    int type = AdoType::Variant;
    int direction = 1;     // input
    int size = 0;
    kovra::Value value = kovra::Value::null();
};

class Command {
public:
    Command() = default;
    explicit Command(Connection *conn, const QString &text = {}) : m_conn(conn), m_text(text) {}

    Connection *activeConnection() const { return m_conn; }
    void setActiveConnection(Connection *c) { m_conn = c; }
    const QString &commandText() const { return m_text; }
    void setCommandText(const QString &t) { m_text = t; }

    QList<Parameter> &parameters() { return m_params; }
    const QList<Parameter> &parameters() const { return m_params; }
    void append(const Parameter &p) { m_params.append(p); }
    void deleteParameter(int index) { m_params.removeAt(index); }

    // Runs the statement, binding the parameters in order to `?` placeholders.
    long execute();
    RecordsetPtr executeQuery();

private:
    Connection *m_conn = nullptr;
    QString m_text;
    QList<Parameter> m_params;
};

} // namespace kovra::db
