// Benchmark of the month's run (a plain program, run by hand): a new run
// filled for N active workers (mixed statuses, coefficients, salaries, net
// salaries, seniority) and computed; one edit of a line recomputed and saved
// in that run; the column totals of the run. First on SQLite, then on
// PostgreSQL when KOVRA_TEST_PG_HOST/PORT/USER point at a server.
// Usage: bench_run [workers=10000]

#include "BenchPayroll.h"
#include "app/Program.h"
#include "BenchSupport.h"
#include "calc/Engine.h"
#include "mainwin/NewRun.h"
#include "mainwin/RunLines.h"
#include "mainwin/Totals.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

using bench::ms;
using kovra::Money;
using kovra::db::Connection;

namespace {

void run(const char *engineName, Connection &c, int n)
{
    QElapsedTimer t;
    t.start();
    bench::payrollCompany(c, n);
    std::printf("%-10s register of %d workers made in %.0f ms\n", engineName, n, ms(t.nsecsElapsed()));

    kovra::calc::Engine e;
    bench::onRun(e, c);
    // The fill as "Upis obracuna" gives it: the settings and the kinds of hours.
    const kovra::db::RecordsetPtr vrsteSati = kovra::mainwin::otvoriVrsteSati(c);
    kovra::mainwin::PunjenjeOpcije po = kovra::mainwin::opcijePunjenja(vrsteSati.get());
    qint64 computed = 0, computedCpu = 0;
    po.upis = [&] {
        computed = t.nsecsElapsed();
        computedCpu = bench::cpuNs();
    };
    t.restart();
    const qint64 cpu0 = bench::cpuNs();
    const int lines = kovra::mainwin::NapuniObracun(c, e, 1, po);
    const qint64 fill = t.nsecsElapsed();
    const qint64 fillCpu = bench::cpuNs() - cpu0;
    computedCpu -= cpu0;
    std::printf("%-10s new run filled and computed: %d lines in %.0f ms (%.1f us/line; cpu of this process %.0f ms)\n",
                engineName, lines, ms(fill), double(fill) / 1000.0 / std::max(1, lines), ms(fillCpu));
    std::printf("%-10s   of which lines worked out in %.0f ms (cpu %.0f ms), written in one batch in %.0f ms (cpu %.0f ms)\n",
                engineName, ms(computed), ms(computedCpu), ms(fill - computed), ms(fillCpu - computedCpu));

    t.restart();
    auto rs = kovra::mainwin::otvoriStavke(c, 1);
    std::printf("%-10s run lines opened for the grid: %d in %.0f ms\n", engineName, rs->recordCount(),
                ms(t.nsecsElapsed()));

    // One edit as the grid makes it: the cell saved, then hours to amounts
    // and the line calculation (each saves and reads the line back).
    rs->setAbsolutePosition(rs->recordCount() / 2);
    qint64 best = -1, total = 0;
    const int edits = 20;
    for (int k = 0; k < edits; ++k) {
        t.restart();
        rs->setValue(QStringLiteral("RedovanRadSati"), 80.0 + k);
        rs->update();
        e.PreracunajSate(rs.get(), nullptr);
        e.ObracunajRadnika(rs.get(), true, nullptr);
        const qint64 d = t.nsecsElapsed();
        total += d;
        best = best < 0 ? d : std::min(best, d);
    }
    std::printf("%-10s one edit recomputed and saved: %.2f ms (best %.2f ms of %d)\n", engineName,
                ms(total) / edits, ms(best), edits);

    t.restart();
    QList<int> fields;
    for (int i = 0; i < rs->fieldCount(); ++i)
        if (kovra::mainwin::jeZbirnaKolona(rs->fieldInfo(i).type))
            fields << i;
    const auto sums = kovra::mainwin::saberiPolja(*rs, fields);
    const Money tax = kovra::mainwin::zbirPorezaZaUplatu(*rs);
    std::printf("%-10s totals of %d columns over %d lines: %.1f ms (gross %s, tax to pay %s)\n", engineName,
                int(fields.size()), rs->recordCount(), ms(t.nsecsElapsed()),
                qPrintable(sums.value(fields.indexOf(rs->fieldIndex(QStringLiteral("Bruto")))).toPlainString()),
                qPrintable(tax.toPlainString()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    QTemporaryDir dir;
    qputenv("KOVRA_HOME", dir.path().toUtf8());
    // The program as it starts: its schema registry and its hooks.
    kovra::app::sastaviProgram();
    return bench::onBothEngines(dir, [n](Connection &c, const char *engine) { run(engine, c, n); });
}
