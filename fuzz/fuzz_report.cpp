// Report definitions and expressions. The first byte picks the part:
// even: an expression, parsed and worked out over sample rows (aggregates
// included); odd: a definition file, each report in it laid out over the
// same rows. A refusal is ReportError; nothing else may escape, and a run
// that fails says so through its result.

#include "FuzzSupport.h"
#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Expression.h"
#include "platform/report/Format.h"
#include "platform/report/PageModel.h"
#include "platform/report/ReportError.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kovra;
using namespace kovra::report;

namespace {

// Drives the report library with arbitrary bytes against one fixed table, built on the first run
// and shared by the later ones. The expression path parses text and evaluates it in a hand-filled
// scope; the definition path puts the bytes in a file, lists its report names, then loads and runs
// them through the engine. A ReportError ends or skips just the step that raised it, while any
// other exception leaves the entry point uncaught.
std::shared_ptr<MemoryDataSource> sampleRows()
{
    auto d = std::make_shared<MemoryDataSource>(
        QStringList{"Radnik", "Prezime", "Opstina", "Bruto", "Sati", "Datum", "Velik"});
    d->addRow({Value("0001"), Value("Petrović"), Value("Bar"), Value(Money::fromRaw(10001000)), Value(8.5),
               Value(QDate(2024, 1, 31)), Value(std::numeric_limits<long long>::max())});
    // Nulls in columns the first row fills, and the smallest 64-bit integer, whose negation
    // overflows.
    d->addRow({Value("0002"), Value("O'Brien"), Value("Budva"), Value(Money::fromRaw(-1)), Value::null(), Value::null(),
               Value(std::numeric_limits<long long>::min())});
    // -1e308 is near the limit of a double: times 10 it becomes minus infinity.
    d->addRow({Value("0003"), Value(""), Value("Bar"), Value::null(), Value(-1e308), Value(QDateTime(QDate(9999, 12, 31), QTime(23, 59))),
               Value(0)});
    return d;
}

void expression(const QString &text, const std::shared_ptr<MemoryDataSource> &data)
{
    Expression e;
    try {
        e = Expression::parse(text);
    } catch (const ReportError &) {
        return;
    }
    QList<int> rows;
    for (int i = 0; i < data->rowCount(); ++i)
        rows.append(i);
    EvalScope s;
    s.data = data.get();
    s.rows = &rows;
    s.aggFrom = 0;
    // One past the last index: three rows give 0 to 3.
    s.aggTo = int(rows.size());
    s.page = 1;
    s.pages = 2;
    // Names match in any letter case; an unknown one returns false and leaves the output alone.
    // The value is text, so arithmetic on it has to deal with a string.
    s.lookup = [](const QString &n, Value *v) {
        if (n.compare(QStringLiteral("Param"), Qt::CaseInsensitive) != 0)
            return false;
        *v = Value(QStringLiteral("1234.5"));
        return true;
    };
    // Starts at -1, so the expression also meets a scope with no current row. A refusal at one row
    // does not stop the next.
    for (int r = -1; r < data->rowCount(); ++r) {
        s.row = r;
        try {
            (void)plainText(e.evaluate(s));
        } catch (const ReportError &) {
        }
    }
}

void definition(const QByteArray &file, const std::shared_ptr<MemoryDataSource> &data)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.xml"));
    {
        // The inner scope closes the file, which flushes it before it is read by path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        f.write(file);
    }
    QStringList names;
    try {
        names = DefinitionFile::reportNames(path);
    } catch (const ReportError &) {
        return;
    }
    // At most three reports run, which bounds the work when a file names many.
    for (const QString &name : names.mid(0, 3)) {
        std::shared_ptr<Report> r;
        try {
            r = DefinitionFile::load(path, name);
        } catch (const ReportError &) {
            continue;
        }
        ReportEngine engine;
        engine.setReport(r);
        engine.setData(data);
        engine.setParameter(QStringLiteral("Broj"), Value(2));
        Document doc;
        const auto result = engine.run(&doc);
        if (result == ReportEngine::Result::Failed && engine.lastErrorNumber() == 0)
            kovra::fuzz::broken("a failed run gave no reason");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Without this, data[0] would read past the input and size - 1 would wrap round.
    if (size == 0)
        return 0;
    kovra::fuzz::ensureApplication(true);
    static const auto rows = sampleRows();
    const QByteArray rest = kovra::fuzz::bytes(data + 1, size - 1);
    if (data[0] % 2 == 0)
        expression(QString::fromUtf8(rest), rows);
    else
        definition(rest, rows);
    return 0;
}
