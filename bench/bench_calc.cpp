// Benchmark of the calculation engine (a plain program, run by hand):
//   1. ObracunajRadnika over N lines held in memory (mixed statuses, sick
//      pay, travel costs, seniority, hot meal);
//   2. UpisRadnikaUObracun for N workers into one run of a SQLite payroll
//      database, the caller's set of run lines being the run's lines.
// Usage: bench_calc [lines=10000] [workers=10000] [passes over the lines=2]

#include "BenchPayroll.h"
#include "app/Program.h"
#include "calc/Engine.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using bench::m;
using bench::rates;
using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
using kovra::db::LockType;
using kovra::db::Recordset;

namespace {

void report(const char *what, qint64 nsecs, int n)
{
    const double us = double(nsecs) / 1000.0 / n;
    std::printf("%-44s %8d lines  %10.2f us/line  %12.0f lines/s  (%.3f s)\n", what, n, us, 1e6 / us,
                double(nsecs) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int nLines = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int nWorkers = argc > 2 ? QByteArray(argv[2]).toInt() : 10000;
    const int passes = argc > 3 ? QByteArray(argv[3]).toInt() : 2;
    QTemporaryDir dir;
    qputenv("KOVRA_HOME", dir.path().toUtf8());
    // The program as it starts: its schema registry and its hooks.
    kovra::app::sastaviProgram();

    Connection c;
    const QString file = dir.filePath(QStringLiteral("bench.mdb"));
    c.createEmbedded(file);
    kovra::mainwin::createBlankPayroll(c);
    rates(c);
    c.execute(QStringLiteral("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Od, Fond, Rad, "
                             "Praznik, Osnovica, TopliObrok, Regres) VALUES (1, '2024', '11', '2024', '12', 1, ?, 168, "
                             "160, 8, 600, 40, 0)"),
              {QDate(2024, 11, 1)});

    kovra::calc::Engine e;
    kovra::calc::EngineOptions o;
    o.bStazObracunaj = true;
    o.bStazDodaj = true;
    o.bStazNaBruto = true;
    e.setOptions(o);
    e.setConnection(&c);
    e.setTekuciObracun(1, QStringLiteral("2024"), QStringLiteral("11"));
    e.UcitajStope();

    // ---- 1. the line calculation over lines in memory
    {
        const auto *t = kovra::db::SchemaRegistry::global().table(QStringLiteral("Obracun"));
        QList<kovra::db::FieldInfo> fields;
        for (const auto &col : t->columns) {
            kovra::db::FieldInfo f;
            f.name = col.name;
            f.type = kovra::db::adoTypeOf(col);
            fields << f;
        }
        auto rs = Recordset::createDetached(fields);
        const int statuses[] = {1, 1, 1, 2, 3, 4, 1, 5};
        for (int i = 0; i < nLines; ++i) {
            rs->addNew();
            for (int k = 0; k < rs->fieldCount(); ++k) {
                const auto &def = t->columns.at(k);
                if (!def.defaultValue.isEmpty())
                    rs->setValue(k, def.defaultValue);
            }
            rs->setValue(QStringLiteral("Broj"), 1);
            rs->setValue(QStringLiteral("Radnik"), QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
            rs->setValue(QStringLiteral("Status"), statuses[i % 8]);
            rs->setValue(QStringLiteral("Koeficijent"), 1.0 + (i % 3) * 0.25);
            rs->setValue(QStringLiteral("Fond"), 168.0);
            rs->setValue(QStringLiteral("RedovanRadSati"), 160.0 - (i % 5) * 8);
            rs->setValue(QStringLiteral("Osnovica"), Money::fromUnits(700 + i % 900));
            rs->setValue(QStringLiteral("RedovanRad"), Money::fromUnits(600 + i % 900));
            rs->setValue(QStringLiteral("StazProcenat"), Money::fromRaw((i % 30) * 5000));
            rs->setValue(QStringLiteral("TopliObrok"), Money::fromUnits(40));
            if (i % 4 == 1) {
                rs->setValue(QStringLiteral("BolovanjeDo60"), Money::fromUnits(120));
                rs->setValue(QStringLiteral("BolovanjeDo60Sati"), 16.0);
            }
            if (i % 9 == 2)
                rs->setValue(QStringLiteral("BolovanjeOd60"), Money::fromUnits(80));
            if (i % 3 == 0) {
                rs->setValue(QStringLiteral("PutniTroskoviDana"), Money::fromUnits(20));
                rs->setValue(QStringLiteral("PutniTroskoviCena"), m("1.2"));
            }
            rs->setValue(QStringLiteral("PIO"), e.stope().StopaDoprinosa101);
            rs->setValue(QStringLiteral("Nezaposleni"), e.stope().StopaDoprinosa103);
            rs->setValue(QStringLiteral("Nezaposleni_posl"), e.stope().StopaDoprinosa203);
            rs->update();
        }
        // The first pass computes new lines; the later ones recompute lines
        // that already hold their amounts (what an edit in the grid does).
        for (int pass = 0; pass < passes; ++pass) {
            int failed = 0;
            QElapsedTimer timer;
            timer.start();
            for (rs->moveFirst(); !rs->eof(); rs->moveNext())
                if (!e.ObracunajRadnika(rs.get(), true))
                    ++failed;
            report(pass == 0 ? "ObracunajRadnika, new lines in memory" : "ObracunajRadnika, recomputed lines",
                   timer.nsecsElapsed(), nLines);
            if (failed)
                std::printf("  %d lines failed\n", failed);
        }
    }

    // ---- 2. one worker at a time into a run on SQLite
    {
        auto code = [](int i) { return QStringLiteral("%1").arg(i, 4, 36, QLatin1Char('0')).toUpper(); };
        c.beginTrans();
        for (int i = 0; i <= nWorkers; ++i)
            c.execute(QStringLiteral("INSERT INTO Radnik (Radnik, Prezime, Ime, Koeficijent, Plata, staz_god, "
                                     "DatumZaposlenja, Rj, Aktivan, Status) VALUES (?, 'P', 'I', 1.2, ?, 3, ?, '001', 1, ?)"),
                      {code(i), i % 2 ? Value(Money::fromUnits(900 + i % 500)) : Value::null(),
                       QDate(2015, 1 + i % 12, 1), i % 7 == 3 ? 2 : 1});
        // The caller's set stands on the run's first line.
        c.execute(QStringLiteral("INSERT INTO Obracun (Broj, Radnik) VALUES (1, ?)"), {code(0)});
        c.commitTrans();
        // The caller's set is the run's lines, as the entry window holds
        // them; each worker re-reads it after its line is stored.
        auto lines = Recordset::create();
        lines->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = 1 ORDER BY Radnik"), &c, LockType::Optimistic);
        int failed = 0;
        QElapsedTimer timer;
        timer.start();
        qint64 lastReport = 0;
        for (int i = 1; i <= nWorkers; ++i) {
            if (!e.UpisRadnikaUObracun(code(i), *lines).upisan())
                ++failed;
            if (i % 1000 == 0 && nWorkers > 1000) {
                const qint64 now = timer.nsecsElapsed();
                std::printf("  workers %5d..%5d: %8.2f us/worker\n", i - 999, i, double(now - lastReport) / 1000.0 / 1000);
                lastReport = now;
            }
        }
        report("UpisRadnikaUObracun, SQLite, one at a time", timer.nsecsElapsed(), nWorkers);
        if (failed)
            std::printf("  %d workers failed\n", failed);
    }
    return 0;
}
