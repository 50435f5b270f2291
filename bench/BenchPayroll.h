#pragma once
// The payroll company the run benchmarks work on: the contribution rates of
// a municipality, a register of N workers of every kind, a run header.

#include "calc/Engine.h"
#include "mainwin/NewRun.h"
#include "mainwin/schema/BlankDatabase.h"
#include "platform/db/Connection.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"

#include <QDate>
#include <QLocale>

namespace bench {

inline kovra::Money m(const char *t) { return *kovra::Money::parse(QString::fromLatin1(t), QLocale::c()); }

// Contribution rates of municipality 001 and of the pseudo-municipalities.
inline void rates(kovra::db::Connection &c)
{
    c.execute(QStringLiteral("DELETE FROM Doprinosi"));
    const struct { const char *op, *code, *rate; } rows[] = {
        {"001", "101", "10"}, {"001", "102", "0"}, {"001", "103", "0.5"}, {"001", "201", "0"},
        {"001", "202", "0"},  {"001", "203", "0.5"}, {"001", "204", "0.2"}, {"001", "507", "13"},
        {"150", "102", "0"},  {"150", "201", "5.5"}, {"160", "201", "5.5"}, {"164", "201", "5.5"},
        {"170", "201", "0"},  {"170", "203", "0"}};
    // Each paid to the tax account a new database gives them.
    for (const auto &r : rows)
        c.execute(QStringLiteral("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, ziro_rac) VALUES (?, ?, ?, ?)"),
                  {QString::fromLatin1(r.op), QString::fromLatin1(r.code), m(r.rate),
                   QStringLiteral("820-30000-74")});
}

// A worker code the four-character column takes for any N: 0000 to 9999,
// then four letters (AAAA, AAAB, ...), so a register of 50,000 has no
// repeated code.
inline QString workerCode(int i)
{
    if (i < 10000)
        return QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
    QString code(4, QLatin1Char('A'));
    for (int k = 3, r = i - 10000; k >= 0; --k, r /= 26)
        code[k] = QLatin1Char(char('A' + r % 26));
    return code;
}

// A blank payroll database with the rates, N workers (statuses 1, 2, 3, 4,
// 5 and 0 by turns, one in 50 inactive, one in 97 gone before the run;
// gross salary, net salary or coefficient by turns; 0 to 34 years of
// earlier service; a ticket price on a quarter) and the header of run 1,
// November 2024 paid in December, on a gross base with a starting wage.
inline void payrollCompany(kovra::db::Connection &c, int n)
{
    using kovra::Money;
    kovra::mainwin::createBlankPayroll(c);
    rates(c);
    kovra::db::inTransaction(c, [&] {
        const int statuses[] = {1, 1, 1, 2, 3, 4, 1, 5, 1, 0};
        for (int i = 0; i < n; ++i) {
            // Gross salary, net salary or coefficient only, by turns.
            const int kind = i % 3;
            c.execute(QStringLiteral("INSERT INTO Radnik (Radnik, Prezime, Ime, Koeficijent, Plata, NetoPlata, staz_god, "
                                     "staz_mes, staz_dan, DatumZaposlenja, DatumDo, Aktivan, Status, StazObracunaj, "
                                     "CenaKarte, Opstina, Rj) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 1, ?, '001', '001')"),
                      {workerCode(i),
                       QStringLiteral("Prezime%1").arg(i), QStringLiteral("Ime"), 1.0 + (i % 4) * 0.25,
                       kind == 0 ? Money::fromUnits(700 + i % 900) : Money(),
                       kind == 1 ? Money::fromUnits(500 + i % 700) : Money(), i % 35, i % 12, QDate(2015, 1 + i % 12, 1),
                       i % 97 == 0 ? kovra::Value(QDate(2024, 6, 30)) : kovra::Value::null(), i % 50 != 0,
                       statuses[i % 10], i % 4 == 0 ? m("1.5") : Money()});
        }
        c.execute(QStringLiteral("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Od, ") + kovra::db::sql::name(QStringLiteral("Do"))
                      + QStringLiteral(", Fond, Rad, Praznik, Osnovica, Minimalac, TopliObrok, Regres, BrutoOsnov, Zakljucen) VALUES "
                                       "(1, '2024', '11', '2024', '12', 1, ?, ?, 168, 160, 8, 600, 600, 63, 0, 1, 0)"),
                  {QDate(2024, 11, 1), QDate(2024, 11, 30)});
    });
}

// The engine on run 1 of the company, counting and adding seniority.
inline void onRun(kovra::calc::Engine &e, kovra::db::Connection &c)
{
    kovra::calc::EngineOptions o;
    o.bStazObracunaj = true;
    o.bStazDodaj = true;
    e.setOptions(o);
    e.setConnection(&c);
    e.setTekuciObracun(1, QStringLiteral("2024"), QStringLiteral("11"));
}

} // namespace bench
