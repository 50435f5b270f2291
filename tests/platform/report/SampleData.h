#pragma once
// In-memory rows shaped like the sample reports' record sources.

#include "platform/report/DataSource.h"
#include <memory>

namespace kovra::report::test {

// `n` workers spread over municipalities "Bar", "Budva", "Kotor" (in that
// rotation); worker i earns gross 1000.10 + i and net 700.05 + i.
inline std::shared_ptr<MemoryDataSource> workers(int n)
{
    auto d = std::make_shared<MemoryDataSource>(QStringList{"Radnik", "Prezime", "Ime", "Opstina", "Bruto", "Neto", "JMBG"});
    static const char *const opstine[] = {"Bar", "Budva", "Kotor"};
    for (int i = 0; i < n; ++i) {
        d->addRow({kovra::Value(QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'))),
                   kovra::Value(QStringLiteral("Prezime%1").arg(i + 1, 5, 10, QLatin1Char('0'))),
                   kovra::Value(QStringLiteral("Ime%1").arg(i + 1)),
                   kovra::Value(QString::fromLatin1(opstine[i % 3])),
                   kovra::Value(kovra::Money::fromRaw(10001000 + qint64(i) * 10000)),
                   kovra::Value(kovra::Money::fromRaw(7000500 + qint64(i) * 10000)),
                   kovra::Value(QStringLiteral("01019909%1").arg(i, 5, 10, QLatin1Char('0')))});
    }
    return d;
}

// Run lines for the card subreport: each of the first `workers` workers has
// `months` lines (months 1..), gross 100 * month, net 70 * month.
inline std::shared_ptr<MemoryDataSource> cardLines(int workers, int months)
{
    auto d = std::make_shared<MemoryDataSource>(QStringList{"Radnik", "Godina", "Mesec", "Bruto", "Neto"});
    for (int w = 0; w < workers; ++w)
        for (int m = months; m >= 1; --m)   // out of order on purpose: the report sorts
            d->addRow({kovra::Value(QStringLiteral("%1").arg(w + 1, 4, 10, QLatin1Char('0'))), kovra::Value(2024), kovra::Value(m),
                       kovra::Value(kovra::Money::fromUnits(100 * m)), kovra::Value(kovra::Money::fromUnits(70 * m))});
    return d;
}

} // namespace kovra::report::test
