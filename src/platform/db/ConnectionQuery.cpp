// Connection::query lives apart from Connection.cpp so that code that never
// opens a recordset does not pull the recordset in when it links.
#include "Connection.h"
#include "Recordset.h"

namespace kovra::db {

RecordsetPtr Connection::query(const QString &sql, const Params &params)
{
    RecordsetPtr rs = Recordset::create();
    rs->open(sql, this, LockType::ReadOnly, params);
    return rs;
}

} // namespace kovra::db
