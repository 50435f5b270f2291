#pragma once
// A recordset saved as XML in the persisted rowset format that other programs
// and earlier versions of this one exchange (schema part with the field
// definitions, then the rows as attributes of z:row; pending batch changes as
// rs:insert, rs:update with rs:original, rs:delete). Null values are absent
// attributes; an empty text is an attribute with an empty value.

#include "Recordset.h"

#include <QIODevice>
#include <QString>

namespace kovra::db {

class PersistXml {
public:
    // Writes the rows visible through the filter, in the current order, and
    // every pending deletion. The file is replaced as a whole or not at all.
    static void save(const Recordset &rs, const QString &path);
    static void write(const Recordset &rs, QIODevice &out);

    // A detached recordset in batch mode. A missing file throws
    // kovra::Error(53); a file that is not such a rowset throws with the
    // line of the fault, and nothing is returned.
    static RecordsetPtr load(const QString &path);
    static RecordsetPtr read(QIODevice &in, const QString &nameForMessages = {});
};

} // namespace kovra::db
