#include "Command.h"

#include "Recordset.h"
#include "RecordsetPrivate.h"

namespace kovra::db {

namespace {

// A parameter declared a time of day alone is not made a date: the caller's
// text or number goes as it is.
bool isDateParameterType(int t)
{
    return t == AdoType::Date || t == AdoType::DBDate || t == AdoType::DBTimeStamp;
}

// The value as the parameter's declared type asks, so that an amount goes
// to the database as an exact amount and a date as a date whatever the
// caller happened to hold. A value that does not convert goes as it is and
// the database judges it.
kovra::Value asDeclared(const Parameter &p)
{
    const kovra::Value &v = p.value;
    if (v.isNullOrEmpty())
        return kovra::Value::null();
    const int t = p.type;
    if (t == AdoType::Currency || t == AdoType::Decimal || t == AdoType::Numeric || t == AdoType::VarNumeric) {
        if (v.isNumeric()) {
            try {
                return kovra::Value(v.toMoney());
            } catch (...) {
                return v;
            }
        }
        return v;
    }
    if (isWholeType(t))
        return v.isNumeric() ? kovra::Value(v.toInt()) : v;
    if (t == AdoType::Single || t == AdoType::Double)
        return v.isNumeric() ? kovra::Value(v.toDouble()) : v;
    if (t == AdoType::Boolean)
        return kovra::Value(v.toBool());
    if (isDateParameterType(t)) {
        if (v.isDate())
            return v;
        const QDateTime dt = v.toDateTime();
        return dt.isValid() ? kovra::Value(dt) : v;
    }
    if (isTextType(t))
        return kovra::Value(v.toString());
    return v;
}

Params boundParams(const QList<Parameter> &params)
{
    Params out;
    for (const Parameter &p : params)
        out.append(asDeclared(p));
    return out;
}

void requireConnection(Connection *c)
{
    if (!c || !c->isOpen()) {
        DbError e;
        e.number = 3709;
        e.sqlState = QString::fromLatin1(SqlState::General);
        e.description = QStringLiteral("Veza s bazom podataka nije otvorena ili nije zadata.");
        e.source = QStringLiteral("Kovra");
        throw DbException(e);
    }
}

} // namespace

long Command::execute()
{
    requireConnection(m_conn);
    return m_conn->execute(m_text, boundParams(m_params));
}

RecordsetPtr Command::executeQuery()
{
    requireConnection(m_conn);
    RecordsetPtr rs = Recordset::create();
    rs->open(m_text, m_conn, LockType::ReadOnly, boundParams(m_params));
    return rs;
}

} // namespace kovra::db
