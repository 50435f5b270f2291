/*
 * Gives the calculation tests their engines, rates and in-memory run lines. A rule period chooses
 * both a rate set and a run year and month, and setUp loads these into an engine before it builds
 * the bracket table. Run lines get their columns from the Obracun definition in the schema
 * registry. detachedLines composes the program first, which fills that registry, and addLine then
 * looks the same table up again, so a recordset should come from detachedLines before lines are
 * added to it.
 */
#include "CalcTestSupport.h"

#include "app/Program.h"

#include "PayrollFixture.h"
#include "platform/db/Schema.h"

namespace kovra::calc::test {

using kovra::Money;
using kovra::Value;

QString rulesName(Rules r)
{
    switch (r) {
    case Rules::Before2022: return QStringLiteral("before2022");
    case Rules::From2022: return QStringLiteral("from2022");
    case Rules::FromOctober2024: return QStringLiteral("fromOct2024");
    }
    return {};
}

RateSet ratesFor(Rules r)
{
    // A rate that a case does not set keeps its default, which the sum after the switch takes as
    // 0, as with StopaDoprinosa102 from 2022 on.
    RateSet s;
    switch (r) {
    case Rules::Before2022:
        s.StopaDoprinosa101 = m("15");
        s.StopaDoprinosa102 = m("8.5");
        s.StopaDoprinosa103 = m("0.5");
        s.StopaDoprinosa201 = m("5.5");
        s.StopaDoprinosa202 = m("3.5");
        s.StopaDoprinosa203 = m("0.5");
        s.PorezOslobodjen = m("700");
        s.PorezDonjaGranica = m("700.01");
        s.PorezGornjaGranica = m("1000");
        // In this period Stopa1 is the flat tax and Stopa2 the surcharge above the crisis limit,
        // which comes from the engine options. The later periods use the same fields as the rates
        // of the scale.
        s.PorezStopa1 = m("9");
        s.PorezStopa2 = m("6");
        s.PorezStopa3 = m("0");
        break;
    case Rules::From2022:
        s.StopaDoprinosa101 = m("15");
        s.StopaDoprinosa103 = m("0.5");
        s.StopaDoprinosa201 = m("5.5");
        s.StopaDoprinosa203 = m("0.5");
        s.PorezOslobodjen = m("700");
        s.PorezDonjaGranica = m("700.01");
        s.PorezGornjaGranica = m("1000");
        s.PorezStopa1 = m("0");
        s.PorezStopa2 = m("9");
        s.PorezStopa3 = m("15");
        break;
    case Rules::FromOctober2024:
        s.StopaDoprinosa101 = m("10");
        s.StopaDoprinosa103 = m("0.5");
        s.StopaDoprinosa203 = m("0.5");
        s.PorezOslobodjen = m("700");
        s.PorezDonjaGranica = m("700.01");
        s.PorezGornjaGranica = m("1000");
        s.PorezStopa1 = m("0");
        s.PorezStopa2 = m("9");
        s.PorezStopa3 = m("15");
        break;
    }
    // Employee rates alone, added after the switch so that each period gets its own sum: 24, 15.5
    // or 10.5.
    s.ZbirStopaRadnika = s.StopaDoprinosa101 + s.StopaDoprinosa102 + s.StopaDoprinosa103;
    s.StopaPrireza = m("13");
    return s;
}

QPair<QString, QString> periodFor(Rules r)
{
    // The year must lie inside the rule period, because the engine picks flat tax or scale by the
    // run's year.
    switch (r) {
    case Rules::Before2022: return {QStringLiteral("2021"), QStringLiteral("06")};
    case Rules::From2022: return {QStringLiteral("2023"), QStringLiteral("05")};
    case Rules::FromOctober2024: return {QStringLiteral("2024"), QStringLiteral("10")};
    }
    return {};
}

void setUp(Engine &e, Rules r, const EngineOptions &o)
{
    e.setOptions(o);
    const auto p = periodFor(r);
    e.setTekuciObracun(1, p.first, p.second);
    e.setStope(ratesFor(r));
    // Must come last: the table is worked out from the options, run year and rates set above. A
    // test that changes one of them later has to call this again.
    e.PripremiRazrede();
}

QStringList newerColumns()
{
    return {"IsplacenaPreraspodelaSati", "SluzbeniPutSati", "ProduzeniRadSati", "Placeno70Sati",
            "RadOdKuceSati", "VanrednoOdsustvoSati", "IsplacenaPreraspodela", "SluzbeniPut",
            "ProduzeniRad", "Placeno70", "RadOdKuce", "VanrednoOdsustvo", "RazlikaDoMinimalca"};
}

kovra::db::RecordsetPtr detachedLines(bool newer)
{
    // The program as it starts: the table definitions come from its registry.
    kovra::app::sastaviProgram();
    const kovra::db::TableDef *t = kovra::db::SchemaRegistry::global().table(QStringLiteral("Obracun"));
    Q_ASSERT(t);
    const QStringList skip = newer ? QStringList() : newerColumns();
    QList<kovra::db::FieldInfo> fields;
    for (const auto &c : t->columns) {
        if (skip.contains(c.name, Qt::CaseInsensitive))
            continue;
        kovra::db::FieldInfo f;
        f.name = c.name;
        f.type = kovra::db::adoTypeOf(c);
        f.baseTable = t->name;
        f.baseColumn = c.name;
        fields.append(f);
    }
    return kovra::db::Recordset::createDetached(fields);
}

void addLine(kovra::db::Recordset &rs, const RateSet &r, int status, const QList<QPair<QString, Value>> &values)
{
    const kovra::db::TableDef *t = kovra::db::SchemaRegistry::global().table(QStringLiteral("Obracun"));
    rs.addNew();
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const auto *c = t->column(rs.fieldInfo(i).name);
        if (c && !c->defaultValue.isEmpty())
            rs.setValue(i, c->defaultValue);
    }
    static int next = 0;
    rs.setValue(QStringLiteral("Broj"), 1);
    // The counter is shared by all recordsets of the process, so lines get "0001", "0002" and so
    // on; the 10000th wraps to "0000".
    rs.setValue(QStringLiteral("Radnik"), QStringLiteral("%1").arg(++next % 10000, 4, 10, QLatin1Char('0')));
    rs.setValue(QStringLiteral("Status"), status);
    rs.setValue(QStringLiteral("Koeficijent"), 1.0);
    rs.setValue(QStringLiteral("StazObracunaj"), true);
    rs.setValue(QStringLiteral("PIO"), r.StopaDoprinosa101);
    rs.setValue(QStringLiteral("Zdravstvo"), r.StopaDoprinosa102);
    rs.setValue(QStringLiteral("Nezaposleni"), r.StopaDoprinosa103);
    rs.setValue(QStringLiteral("PIO_posl"), r.StopaDoprinosa201);
    rs.setValue(QStringLiteral("Zdravstvo_posl"), r.StopaDoprinosa202);
    rs.setValue(QStringLiteral("Nezaposleni_posl"), r.StopaDoprinosa203);
    // Written last, so a test's value replaces a default, a rate or the status set above.
    for (const auto &v : values)
        rs.setValue(v.first, v.second);
    rs.update();
}

} // namespace kovra::calc::test
