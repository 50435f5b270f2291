/*
 * Builds payroll databases for tests and points the program's shared state at them. create is
 * createBlank plus the sample workers and runs; createFromSchema instead makes bare tables from a
 * copy of the schema that the test may edit first, as with dropColumns. Each of the three returns
 * null when TestDb::create gives no database, so the caller has to check. postaviPlateKonekciju
 * then opens a connection of the program's own to the database, and the last functions give
 * amounts to compare.
 */
#include "PayrollFixture.h"

#include "app/Program.h"
#include "core/CoreState.h"

#include "calc/Engine.h"

#include "mainwin/schema/AllTables.h"
#include "mainwin/schema/BlankDatabase.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"
#include "platform/types/Money.h"

#include <QDate>

namespace kovra::test {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;

namespace {

// The texts are UTF-8 and go through fromUtf8, or the letters in the names would be spoiled. rj
// must be one of the units that addSampleData inserts.
struct Worker {
    const char *code, *prezime, *ime, *jmbg, *opstina, *rj;
    int status;
    qint64 gross;   // whole euros
};

// The grosses meet the tax scale at different points: 800 lies between its limits, 1000 on the
// upper one and 1500 above it. Worker 0004 has status 4, for which addRun takes no tax or
// contributions.
const Worker kWorkers[] = {
    {"0001", "Petrović", "Marko", "0101985210011", "018", "001", 1, 1000},
    {"0002", "Vuković", "Ana", "1503990215022", "013", "002", 2, 800},
    {"0003", "Novak", "Jan", "2207980000033", "018", "002", 3, 1500},
    {"0004", "Radović", "Ivan", "0912975210044", "002", "001", 4, 300},
};

// The rate is in hundredths of a percent: 900 means 9 %, so 300 gives 27. Multiplying before
// dividing keeps the digits that the division would otherwise cut off.
Money pctOf(Money base, qint64 hundredths)   // base × hundredths / 10000, to the cent
{
    return Money::fromRaw(base.raw() * hundredths / 10000).round2();
}

// Income tax of a month's gross under the scale of 2022 onwards.
Money monthTax(Money gross)
{
    const Money lower = Money::fromUnits(700), upper = Money::fromUnits(1000);
    Money tax;
    // Each part of the gross is taxed at its own rate. 1500 pays 9 % on 300 and 15 % on 500, 27 +
    // 75 = 102; 800 pays 9; up to 700 nothing is due.
    if (gross > lower)
        tax += pctOf((gross < upper ? gross : upper) - lower, 900);
    if (gross > upper)
        tax += pctOf(gross - upper, 1500);
    return tax;
}

// Writes one run and a line in it for each worker. from must be the first day of a month, as the
// end of the period is counted from it.
void addRun(Connection &c, int broj, const QDate &from, int fund, bool closed)
{
    const QDate to = from.addMonths(1).addDays(-1);
    // Payment falls in the following month: the run of October 2024 ends on the 31st and is paid
    // on 5 November, so UMesecu is 11 while Mesec is 10.
    const QDate paid = to.addDays(5);
    // "Do" is a reserved word on the server.
    c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Datum, DatumIsplate, Od, "
              + kovra::db::sql::name("Do") + ", Fond, Rad, Praznik, Osnovica, Minimalac, TopliObrok, Regres, Zakljucen, BrutoOsnov, "
              "ZaglavljeID, KrizniPorez, Akontacija) "
              "VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, ?, 1, 0, 0, 0)",
              {broj, from.toString("yyyy"), from.toString("MM"), paid.toString("yyyy"), paid.toString("MM"), paid,
               paid, from, to, double(fund), double(fund), 0});
    for (const Worker &w : kWorkers) {
        const Money gross = Money::fromUnits(w.gross);
        // Without insurance every deduction below is zero and the net equals the gross, 300 for
        // worker 0004.
        const bool insured = w.status != 4;
        const Money pio = insured ? pctOf(gross, 1000) : Money();
        const Money nez = insured ? pctOf(gross, 50) : Money();
        // This amount and fondRada are stored on the line but not taken from the net.
        const Money nezPosl = insured ? pctOf(gross, 50) : Money();
        const Money fondRada = insured ? pctOf(gross, 20) : Money();
        const Money tax = insured ? monthTax(gross) : Money();
        // For worker 0001: 1000 - 100 - 5 - 27 = 868.
        const Money net = gross - pio - nez - tax;
        // The rates stored beside the amounts are written out by hand and have to follow the pctOf
        // calls above: 10 belongs to pctOf(gross, 1000). The values must also keep the order of
        // the columns.
        c.execute("INSERT INTO Obracun (Broj, Radnik, Rj, Status, Koeficijent, StazObracunaj, Isplata, Fond, "
                  "SatiSvi, Osnovica, RedovanRadSati, RedovanRad, Bruto, Ukupno, Neto, Porez, StopaPoreza, PIO, "
                  "PIOIznos, Nezaposleni, NezaposleniIznos, Doprinosi, Nezaposleni_posl, Nezaposleni_posl_izn, "
                  "FondRada, FondRada_izn) "
                  "VALUES (?, ?, ?, ?, 1, 1, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {broj, QString::fromUtf8(w.code), QString::fromUtf8(w.rj), w.status, double(fund), double(fund),
                   gross, double(fund), gross, gross, gross, net, tax, Money::fromUnits(insured ? 9 : 0),
                   Money::fromUnits(insured ? 10 : 0), pio, insured ? Money::fromRaw(5000) : Money(), nez,
                   pio + nez, insured ? Money::fromRaw(5000) : Money(), nezPosl,
                   insured ? Money::fromRaw(2000) : Money(), fondRada});
    }
    // Closed after its lines, as the program closes a run: the database
    // refuses a new line of a closed run.
    if (closed)
        c.execute("UPDATE Obracun0 SET Zakljucen = 1 WHERE Broj = ?", {broj});
}

void addSampleData(Connection &c)
{
    // All the sample data goes in as one transaction; a failure undoes it and is thrown on, so the
    // test sees the original error and no half-filled database.
    c.beginTrans();
    try {
        // An UPDATE adds no row, so this counts on the blank database already having one in Firma.
        c.execute("UPDATE Firma SET Firma = ?, PIB = ?, Mesto = ?, Opstina = ?, ZiroRacun = ?",
                  {QStringLiteral("Test d.o.o."), QStringLiteral("02000001"), QStringLiteral("Podgorica"),
                   QStringLiteral("Podgorica"), QStringLiteral("510-0000000000001-81")});
        c.execute("INSERT INTO Rj (Rj, Naziv) VALUES ('001', 'Uprava')");
        c.execute("INSERT INTO Rj (Rj, Naziv) VALUES ('002', 'Proizvodnja')");
        for (const Worker &w : kWorkers) {
            c.execute("INSERT INTO Radnik (Radnik, Prezime, Ime, JMBG, DatumRodjenja, Koeficijent, Plata, "
                      "staz_god, staz_mes, staz_dan, DatumZaposlenja, Opstina, Rj, NacinIsplate, Banka, Partija, "
                      "Aktivan, Status, Sindikat, CenaKarte, StartniOsnovProcenat, Minimalna800, NetoPlata, "
                      "Beneficirani, StazObracunaj, NedeljnoRadnoVreme) "
                      "VALUES (?, ?, ?, ?, ?, 1, ?, 2, 0, 0, ?, ?, ?, '1', '510', ?, 1, ?, 0, 0, 0, 0, 0, 0, 1, 40)",
                      {QString::fromUtf8(w.code), QString::fromUtf8(w.prezime), QString::fromUtf8(w.ime),
                       QString::fromUtf8(w.jmbg), QDate(1985, 1, 1), Money::fromUnits(w.gross), QDate(2020, 3, 1),
                       QString::fromUtf8(w.opstina), QString::fromUtf8(w.rj),
                       QStringLiteral("510-00000000%1-00").arg(QString::fromUtf8(w.code)), w.status});
        }
        addRun(c, PayrollFixture::closedRun, QDate(2024, 10, 1), 184, true);
        addRun(c, PayrollFixture::openRun, QDate(2024, 11, 1), 168, false);
        c.commitTrans();
    } catch (...) {
        c.rollbackTrans();
        throw;
    }
}

} // namespace

std::unique_ptr<TestDb> PayrollFixture::createBlank(Engine e)
{
    // The program as it starts: its schema registry and its hooks.
    kovra::app::sastaviProgram();
    auto db = TestDb::create(e);
    if (!db)
        return nullptr;
    kovra::mainwin::createBlankPayroll(db->conn());
    return db;
}

// The reference points into the list and holds only until tables are added or removed. An unknown
// name ends the test program, so a misspelling cannot pass unnoticed.
kovra::db::TableDef &PayrollFixture::table(TableList &l, const QString &name)
{
    for (auto &t : l)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    qFatal("no table %s in the payroll schema", qPrintable(name));
}

void PayrollFixture::dropColumns(TableList &l, const QString &tableName, const QStringList &columns)
{
    auto &t = table(l, tableName);
    for (const QString &c : columns) {
        const auto before = t.columns.size();
        t.columns.removeIf([&](const kovra::db::ColumnDef &d) { return d.name.compare(c, Qt::CaseInsensitive) == 0; });
        // An unchanged count means nothing was removed, so the name given is not a column of this
        // table.
        if (t.columns.size() == before)
            qFatal("no column %s.%s in the payroll schema", qPrintable(tableName), qPrintable(c));
        // An index goes as a whole if it uses the dropped column, even beside others; left in, it
        // would name a column the table no longer has.
        t.indexes.removeIf([&](const kovra::db::IndexDef &ix) { return ix.columns.contains(c, Qt::CaseInsensitive); });
    }
}

// Unlike dropColumns, this lets an unknown name pass and leaves the list as it was.
void PayrollFixture::dropTable(TableList &l, const QString &name)
{
    l.removeIf([&](const kovra::db::TableDef &t) { return t.name.compare(name, Qt::CaseInsensitive) == 0; });
}

std::unique_ptr<TestDb> PayrollFixture::createFromSchema(Engine e, const std::function<void(TableList &)> &edit)
{
    // The program as it starts: its schema registry and its hooks.
    kovra::app::sastaviProgram();
    kovra::db::SchemaRegistry full;
    kovra::mainwin::registerAllTables(full);
    // The definitions are copied, so the edit changes this list and not the registry they came
    // from.
    TableList tables;
    for (const auto *t : full.tables())
        tables.append(*t);
    if (edit)
        edit(tables);
    // Only the tables: the views read columns an older database may lack.
    kovra::db::SchemaRegistry old;
    for (const auto &t : tables)
        old.add(t);
    auto db = TestDb::create(e);
    if (!db)
        return nullptr;
    kovra::mainwin::createSchema(db->conn(), old);
    return db;
}

std::unique_ptr<TestDb> PayrollFixture::create(Engine e)
{
    auto db = createBlank(e);
    if (!db)
        return nullptr;
    addSampleData(db->conn());
    return db;
}

void postaviPlateKonekciju(TestDb &db, StanjeJezgra stanje)
{
    postaviPlateKonekciju(db.connectionText(), db.engine(), stanje);
}

// Opens a separate connection from the text, so work not yet committed on the test's own
// connection is not visible through it.
void postaviPlateKonekciju(const QString &veza, Engine e, StanjeJezgra stanje)
{
    // The reset comes first, so that it cannot undo what is set below.
    if (stanje == StanjeJezgra::Ponisti)
        core::resetState();
    core::state().plateConn = std::make_unique<kovra::db::Connection>();
    core::state().plateConn->open(veza);
    // Stores the engine as a number, so the order of Engine's values matters to whoever reads
    // VrstaBaze.
    core::state().VrstaBaze = int(e);
    core::state().PlateConnString = veza;
    // The calculation engine is shared too; clearing its connection keeps it from holding on to
    // one from an earlier database.
    calc::engine().setConnection(nullptr);
}

kovra::Money iznos(const char *tekst)
{
    // The C locale makes the point the decimal sign whatever the machine's settings, as in
    // "868.00". The text has to be a valid amount, since the result is used without a check.
    return *kovra::Money::parse(QString::fromLatin1(tekst), QLocale::c());
}

kovra::Money iznos(const kovra::Value &v)
{
    // A null or empty value counts as zero, so the result does not tell a missing amount from a
    // zero one.
    return v.isNullOrEmpty() ? kovra::Money() : v.toMoney();
}

kovra::Money linijaOtvorenog(kovra::db::Connection &c, const char *kolona, const char *radnik)
{
    // A placeholder cannot stand for a column, so kolona is put into the statement's text and must
    // be a plain column name; the run and the worker are bound.
    const kovra::Value v =
        c.scalar(QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?").arg(QLatin1String(kolona)),
                 {PayrollFixture::openRun, QString::fromLatin1(radnik)});
    return v.isNullOrEmpty() ? kovra::Money() : v.toMoney();
}

} // namespace kovra::test
