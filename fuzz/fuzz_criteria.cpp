// Filter and find criteria: any text either filters the sample rows or is
// refused with the criteria error (kovra::Error); nothing else may escape.

#include "FuzzSupport.h"
#include "platform/db/Command.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"

using namespace kovra;
using namespace kovra::db;

namespace {

RecordsetPtr sample()
{
    QList<FieldInfo> fields;
    auto field = [&](const char *name, int type) {
        FieldInfo f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        fields.append(f);
    };
    field("Sifra", AdoType::Integer);
    field("Prezime", AdoType::VarWChar);
    field("Iznos", AdoType::Currency);
    field("Sati", AdoType::Double);
    field("Datum", AdoType::Date);
    field("Aktivan", AdoType::Boolean);
    field("Ime i prezime", AdoType::VarWChar);
    RecordsetPtr rs = Recordset::createDetached(fields);
    // Values follow the order of the fields above. They mix ordinary data with edge cases: nulls,
    // an empty text, the largest int, a huge negative double, an apostrophe and the wildcard
    // characters % and _.
    const QList<QList<Value>> rows = {
        {Value(1), Value("Petrović"), Value(Money::fromRaw(12345000)), Value(8.5), Value(QDate(2024, 1, 31)), Value(true), Value("Ana")},
        {Value(2), Value("O'Brien"), Value(Money::fromRaw(-1)), Value(0.0), Value::null(), Value(false), Value::null()},
        {Value(std::numeric_limits<int>::max()), Value(""), Value::null(), Value(-1e300), Value(QDateTime(QDate(1899, 12, 30), QTime(0, 0))),
         Value::null(), Value("%_*")},
    };
    for (const auto &row : rows) {
        rs->addNew();
        for (int i = 0; i < row.size(); ++i)
            rs->setValue(i, row[i]);
        rs->update();
    }
    return rs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built once and shared by all inputs, so each call must leave it without a filter.
    static RecordsetPtr rs = sample();
    const QString text = QString::fromUtf8(kovra::fuzz::bytes(data, size));
    try {
        rs->setFilter(text);
        // Walks the rows the filter lets through and reads a value from each, so reading under the
        // filter is tried as well as setting it.
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            (void)rs->value(0);
        // The same text is then tried as a find criterion from the first row of the whole set. A
        // text refused as a filter never gets here.
        rs->clearFilter();
        rs->moveFirst();
        (void)rs->find(text);
    } catch (const kovra::Error &) {
        // The documented refusal.
    }
    // Repeated outside the try because an error may have skipped the call above.
    rs->clearFilter();
    return 0;
}
