#pragma once
// Shared pieces of the engine's tests: the rates of the three rule periods,
// an engine set up for one of them, and run lines held in memory.

#include "calc/Engine.h"
#include "platform/db/Recordset.h"

#include <QString>
#include <QStringList>

namespace kovra::calc::test {

inline kovra::Money m(const char *text) { return *kovra::Money::parse(QString::fromLatin1(text), QLocale::c()); }

enum class Rules { Before2022, From2022, FromOctober2024 };
QString rulesName(Rules r);

// The rate set of a period:
//   before 2022        employee 15 + 8.5 + 0.5, employer 5.5 + 3.5 + 0.5, flat tax 9 %,
//                      crisis surcharge 6 % above the gross limit 766.00 (annual scale /12)
//   from 2022          employee 15 + 0 + 0.5, employer 5.5 + 0 + 0.5, scale 700 / 700.01 / 1000 at 0 / 9 / 15 %
//   from October 2024  employee 10 + 0 + 0.5, employer 0 + 0 + 0.5, same scale
RateSet ratesFor(Rules r);
// The run year and month used for a period ("2021"/"06", "2023"/"05", "2024"/"10").
QPair<QString, QString> periodFor(Rules r);
// An engine with that period's rates, the bracket table built, and options as given.
void setUp(Engine &e, Rules r, const EngineOptions &o = {});

// A detached, in-memory set of run lines with every column of Obracun
// (without the newer columns when `newer` is false). Money columns start at
// 0 on each new row, Koeficijent at 1, StazObracunaj true.
kovra::db::RecordsetPtr detachedLines(bool newer = true);
// Adds a line: status, the rates of the rate set on it, then the given
// column values ("RedovanRad" -> "1000.00"), and commits it.
void addLine(kovra::db::Recordset &rs, const RateSet &rates, int status,
             const QList<QPair<QString, kovra::Value>> &values);
// The names of the newer columns of the run line.
QStringList newerColumns();

} // namespace kovra::calc::test
