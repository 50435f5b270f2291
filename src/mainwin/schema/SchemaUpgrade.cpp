#include "SchemaUpgrade.h"

#include "AllTables.h"

#include "core/ZakljuceniObracun.h"
#include "returns/schema/IoppdTableSetup.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"
#include "platform/db/StatementKey.h"
#include "platform/types/Error.h"

#include <QSet>

namespace kovra::mainwin {

using kovra::Value;
using kovra::db::Catalog;
using kovra::db::Connection;
using kovra::db::SchemaRegistry;

namespace {

const SchemaRegistry &payrollSchema()
{
    static const SchemaRegistry reg = [] {
        SchemaRegistry r;
        registerAllTables(r);
        return r;
    }();
    return reg;
}

QString u(const char *s) { return QString::fromUtf8(s); }

// Thrown by the first write of a step gone through reading only.
struct KorakPise {};

} // namespace

SchemaUpgrade::SchemaUpgrade(Connection &conn, UpgradeHooks hooks) : m_conn(conn), m_hooks(std::move(hooks)) {}

bool SchemaUpgrade::hasRow(const QString &sql, const QList<Value> &params)
{
    return !m_conn.scalar(sql, params).isNullOrEmpty();
}

bool SchemaUpgrade::hasColumn(const QString &table, const QString &column)
{
    const QString key = table.toLower();
    auto it = m_columns.constFind(key);
    if (it == m_columns.constEnd())
        it = m_columns.insert(key, Catalog(m_conn).columns(table));
    return it->contains(column.trimmed(), Qt::CaseInsensitive);
}

bool SchemaUpgrade::hasTable(const QString &table)
{
    return Catalog(m_conn).hasTable(table);
}

void SchemaUpgrade::exec(const QString &sql, const QList<Value> &params)
{
    if (m_readingOnly)
        throw KorakPise{};
    m_columns.clear();
    m_conn.execute(sql, params);
    ++m_changes;
}

bool SchemaUpgrade::addColumn(const QString &table, const QString &column)
{
    if (hasColumn(table, column))
        return false;
    const auto *t = payrollSchema().table(table);
    const auto *c = t ? t->column(column) : nullptr;
    if (!c)
        throw kovra::Error(kovra::ErrNo::ItemNotFound,
                           QStringLiteral("Kolona %1.%2 nije opisana u šemi.").arg(table, column));
    exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(t->name, SchemaRegistry::columnSql(*c, m_conn.kind())));
    return true;
}

void SchemaUpgrade::inTransaction(const std::function<void()> &fn)
{
    // Nearly every open finds a step done: the step's probes are read first,
    // without a transaction, and only a step with something to write runs
    // again inside one (no write, no commit on every open).
    if (m_readingOnly) {
        fn();   // a step within a step being read
        return;
    }
    m_readingOnly = true;
    try {
        fn();
        m_readingOnly = false;
        return;
    } catch (const KorakPise &) {
        m_readingOnly = false;
    } catch (...) {
        m_readingOnly = false;
        throw;
    }
    // A step fills a new column in every line, those of closed runs too,
    // and a database made blank is guarded from the start.
    try {
        kovra::core::uzDozvoluZaZakljucene(m_conn, fn);
    } catch (...) {
        m_columns.clear();   // what was read inside is gone with the transaction
        throw;
    }
}

void SchemaUpgrade::run()
{
    m_passes = 0;
    m_changes = 0;
    m_askedHealthRate = false;
    m_columns.clear();
    while (m_passes < maxPasses()) {
        ++m_passes;
        if (pass() == Next::Go)
            return;
    }
    throw kovra::Error(kovra::ErrNo::DatabaseError,
                       QStringLiteral("Greska kod otvaranja baze podataka za obracun: nadogradnja strukture "
                                      "baze nije završena ni posle %1 pokušaja.")
                           .arg(maxPasses()));
}

SchemaUpgrade::Next SchemaUpgrade::pass()
{
    // U1, U2: contribution codes of the disabled-persons fund and the crisis tax.
    if (!hasRow("SELECT Doprinos FROM Doprinosi WHERE Doprinos = '506'"))
        addDisabledPersonsFund();
    if (!hasRow("SELECT Doprinos FROM Doprinosi WHERE Doprinos = '006'"))
        addCrisisTax();

    // U3
    const bool hasBases = hasTable("IOPPDOsnov");

    // U4: the employer's health rate of 4.3 % becomes 2.3 %, when the user
    // agrees; asked once per open, not again at each restart.
    if (!m_askedHealthRate && hasRow("SELECT Stopa FROM Doprinosi WHERE Doprinos = '202' AND Stopa = 4.3")) {
        m_askedHealthRate = true;
        if (m_hooks.askYesNo && m_hooks.askYesNo(u("Promena stope doprinosa za Zdravstvo na 2.3%"))) {
            inTransaction([&] {
                exec("UPDATE Doprinosi SET Stopa = 2.3 WHERE Doprinos = '202' AND (Stopa = 4.3 OR Stopa = 3.8)");
                if (hasBases) {
                    exec("UPDATE IOPPDOsnov SET Zdravstvo_posl = 0.023 WHERE Zdravstvo_posl = 0.043");
                    exec("UPDATE IOPPDOsnov SET Zdravstvo_posl = 0.023 WHERE Zdravstvo_posl = 0.038");
                }
            });
        }
    }

    // U5: starting-base percentage and the higher minimum wage of the worker.
    inTransaction([&] {
        if (addColumn("Radnik", "StartniOsnovProcenat"))
            exec("UPDATE Radnik SET StartniOsnovProcenat = 0");
        if (addColumn("Radnik", "Minimalna800"))
            exec("UPDATE Radnik SET Minimalna800 = 0");
    });

    // U6: the progressive-scale flag of the payment bases.
    if (hasBases) {
        inTransaction([&] {
            if (addColumn("IOPPDOsnov", "Skaliran"))
                exec("UPDATE IOPPDOsnov SET Skaliran = 0");
        });
    }

    // U7: the labour fund.
    if (!hasRow("SELECT Doprinos FROM Doprinosi WHERE Doprinos = '204'"))
        addLabourFund();

    // U8: run-line columns of suspension, minimum-wage top-up and tips.
    inTransaction([&] {
        const bool suspenzija = addColumn("Obracun", "Suspenzija");
        const bool suspenzijaSati = addColumn("Obracun", "SuspenzijaSati");
        if (suspenzija || suspenzijaSati)
            exec("UPDATE Obracun SET Suspenzija = 0, SuspenzijaSati = 0");
        if (addColumn("Obracun", "RazlikaDoMinimalca"))
            exec("UPDATE Obracun SET RazlikaDoMinimalca = 0");
        const bool brutoTip = addColumn("Obracun", "BrutoTip");
        const bool tip = addColumn("Obracun", "Tip");
        if (brutoTip || tip)
            exec("UPDATE Obracun SET BrutoTip = 0, Tip = 0");
    });

    // U9: the worker's contracted net pay.
    inTransaction([&] {
        if (addColumn("Radnik", "NetoPlata"))
            exec("UPDATE Radnik SET NetoPlata = 0");
    });

    // U10: benefited service, seniority switch, weekly hours, current account.
    if (!hasColumn("Radnik", "Beneficirani")) {
        inTransaction([&] {
            addColumn("Radnik", "Beneficirani");
            exec("UPDATE Radnik SET Beneficirani = 0");
        });
        return Next::Restart;
    }
    if (!hasColumn("Radnik", "StazObracunaj")) {
        inTransaction([&] {
            addColumn("Radnik", "StazObracunaj");
            exec("UPDATE Radnik SET StazObracunaj = 1");
            if (addColumn("Obracun", "StazObracunaj"))
                exec("UPDATE Obracun SET StazObracunaj = 1 WHERE StazIznos <> 0");
        });
        return Next::Restart;
    }
    if (!hasColumn("Radnik", "NedeljnoRadnoVreme")) {
        inTransaction([&] {
            addColumn("Radnik", "NedeljnoRadnoVreme");
            exec("UPDATE Radnik SET NedeljnoRadnoVreme = 40");
        });
        return Next::Restart;
    }
    inTransaction([&] { addColumn("Radnik", "TekuciRacun"); });
    // What a close added to the month's tax paid, so that a reopen takes back exactly that.
    inTransaction([&] {
        if (addColumn("Obracun0", "PorezDodatOPD1"))
            exec("UPDATE Obracun0 SET PorezDodatOPD1 = 0");
    });
    // The mark of an open run whose rates changed in the code tables.
    inTransaction([&] {
        if (addColumn("Obracun0", "StopeIzmenjene"))
            exec("UPDATE Obracun0 SET StopeIzmenjene = 0");
    });
    // The lines the return was filled from.
    inTransaction([&] { addColumn("Obracun0", "OtisakIoppd"); });

    // U11: the columns of 2011, once the database holds a run.
    if (!hasColumn("Obracun", "FondRada") && hasRow("SELECT Broj FROM Obracun0")) {
        promeni2011();
        return Next::Restart;
    }

    // U12: the crisis-tax structure.
    if (!hasColumn("Obracun0", "KrizniPorez")) {
        inTransaction([&] {
            exec("UPDATE PorezGodisnji SET Oslobodjen = 0, Stopa1 = 9, DonjaGranica = 0, Stopa2 = 6, "
                 "GornjaGranica = 1000000, Stopa3 = 0");
            addColumn("Obracun0", "KrizniPorez");
            addColumn("Obracun", "OsnovicaPorez2");
            addColumn("Obracun", "StopaPoreza2");
            addColumn("Obracun", "Porez2");
            exec("UPDATE Obracun0 SET KrizniPorez = 0");
            exec("UPDATE Obracun SET OsnovicaPorez2 = 0, Porez2 = 0, StopaPoreza2 = 0");
        });
        if (m_hooks.showStatus)
            m_hooks.showStatus(u("IZMENJENA STRUKTURA ZA KRIZNI POREZ"));
        return Next::Restart;
    }

    // The tax of the month's earlier payouts on a later payout's line (a
    // month's tax is worked out on the month's gross). Empty on the lines of
    // before: no earlier payout was counted then, which 0 says as well.
    inTransaction([&] { addColumn("Obracun", "PorezPre"); });
    // The gross a line's union dues were charged on. Empty on the lines of
    // before: their dues are kept as they stand.
    inTransaction([&] { addColumn("Obracun", "SindikatOsnovica"); });

    // U13: the return's items kept by run, so that every run of a month
    // reaches its return.
    if (kovra::returns::keyItemsByRun(m_conn))
        ++m_changes;
    // The keys of the tables written in bulk (the run's lines to their
    // header, the return's items to theirs) checked once a statement on the
    // server.
    for (const kovra::db::TableDef *t : payrollSchema().tables())
        if (kovra::db::keysPerStatement(m_conn, *t))
            ++m_changes;
    // U14: the indexes the month's statements find one run's rows by (after
    // U13, whose rebuild of the items' table would drop them).
    addMissingIndexes();
    // U15: a closed run refuses writes from every workstation. Last, since
    // the steps above write every line of every run.
    kovra::core::zastitiZakljuceneObracune(m_conn);
    return Next::Go;
}

// A database made before an index of the schema gets it here: the month's
// statements read one run's rows through them, and without them each month
// reads every earlier month's rows too. Only tables the database has, with
// every column the index names.
void SchemaUpgrade::addMissingIndexes()
{
    const kovra::db::Kind kind = m_conn.kind();
    if (kind == kovra::db::Kind::Odbc)
        return;
    // The names in one value: a set of rows would describe its columns
    // first, a catalog query of its own on the server.
    QSet<QString> stored;
    const QString names =
        m_conn
            .scalar(kind == kovra::db::Kind::Embedded
                        ? QStringLiteral("SELECT group_concat(name, char(10)) FROM sqlite_master WHERE type = 'index'")
                        : QStringLiteral("SELECT string_agg(indexname, chr(10)) FROM pg_catalog.pg_indexes "
                                         "WHERE schemaname = ANY (pg_catalog.current_schemas(false))"))
            .toString();
    for (const QString &n : names.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        stored.insert(n.toLower());
    const Catalog catalog(m_conn);
    QStringList missing;
    QStringList tables;
    for (const kovra::db::TableDef *t : payrollSchema().tables()) {
        for (const kovra::db::IndexDef &ix : t->indexes) {
            const QString name = ix.name.isEmpty() ? t->name + QLatin1Char('_') + ix.columns.join(QLatin1Char('_')) : ix.name;
            if (stored.contains(name.toLower()))
                continue;
            if (tables.isEmpty())
                tables = catalog.tables();
            if (!tables.contains(t->name, Qt::CaseInsensitive))
                continue;
            const QStringList have = catalog.columns(t->name);
            QStringList columns;
            for (const QString &c : ix.columns)
                if (have.contains(c, Qt::CaseInsensitive))
                    columns << kovra::db::sql::name(c);
            if (columns.size() == ix.columns.size())
                missing << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                               .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), kovra::db::sql::name(name),
                                    kovra::db::sql::name(t->name), columns.join(QStringLiteral(", ")));
        }
    }
    if (missing.isEmpty())
        return;
    inTransaction([&] {
        for (const QString &sql : missing)
            exec(sql);
    });
}

// The columns of 2011: gross-base flag and IOPPD header of the run, labour
// fund of the run line and, on the embedded engine, the one payment account
// of the income tax and the contributions.
void SchemaUpgrade::promeni2011()
{
    try {
        inTransaction([&] {
            const bool brutoOsnov = addColumn("Obracun0", "BrutoOsnov");
            const bool zaglavlje = addColumn("Obracun0", "ZaglavljeID");
            if (brutoOsnov || zaglavlje)
                exec("UPDATE Obracun0 SET BrutoOsnov = 0, ZaglavljeID = 0");
            const bool fondRada = addColumn("Obracun", "FondRada");
            const bool fondRadaIzn = addColumn("Obracun", "FondRada_izn");
            if (fondRada || fondRadaIzn)
                exec("UPDATE Obracun SET FondRada = 0, FondRada_izn = 0");
            if (m_conn.kind() != kovra::db::Kind::Server) {
                exec("UPDATE Doprinosi SET ziro_rac = '820-30000-74' "
                     "WHERE Doprinos IN ('001', '101', '102', '103', '201', '202', '203', '204')");
            }
        });
    } catch (const kovra::Error &) {
        m_conn.errors().clear();
    }
}

void SchemaUpgrade::addLabourFund()
{
    // A failure leaves the code as it was; the next open tries again.
    try {
        inTransaction([&] {
            exec("DELETE FROM Doprinosi WHERE Doprinos = '204'");
            exec("DELETE FROM DoprinosiSifre WHERE Doprinos = '204'");
            exec("INSERT INTO DoprinosiSifre (Doprinos, Naziv) VALUES ('204', ?)", {u("Fond rada")});
            auto rs = m_conn.query("SELECT Opstina FROM Doprinosi WHERE Doprinos = '001' ORDER BY Opstina");
            QStringList municipalities;
            for (; !rs->eof(); rs->moveNext())
                municipalities << rs->value("Opstina").toString();
            for (const QString &o : municipalities) {
                exec("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Osnovica, bOsnovica, ziro_rac, k2, k4) "
                     "VALUES (?, '204', 0.2, 'BRUTO2', 0, '820-84111-22', '5380', '7621')",
                     {o});
            }
        });
    } catch (const kovra::Error &) {
    }
}

void SchemaUpgrade::addDisabledPersonsFund()
{
    try {
        inTransaction([&] {
            exec("DELETE FROM Doprinosi WHERE Doprinos = '506'");
            exec("DELETE FROM DoprinosiSifre WHERE Doprinos = '506'");
            exec("INSERT INTO DoprinosiSifre (Doprinos, Naziv) VALUES ('506', ?)",
                 {u("Fond za zapošljavanje invalida")});
            const Value first = m_conn.scalar("SELECT MIN(Opstina) FROM Doprinosi "
                                              "WHERE Doprinos = '001' AND Opstina < '100'");
            if (!first.isNullOrEmpty()) {
                exec("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Osnovica, bOsnovica, ziro_rac, k2, k4) "
                     "VALUES (?, '506', 1, 'FIXNO', 0, '820-83141-22', '537511', '762191')",
                     {first.toString()});
            }
        });
    } catch (const kovra::Error &) {
    }
}

void SchemaUpgrade::addCrisisTax()
{
    // Probes the code row first: a second insert of it would stop every open.
    inTransaction([&] {
        if (!hasRow("SELECT Doprinos FROM DoprinosiSifre WHERE Doprinos = '006'"))
            exec("INSERT INTO DoprinosiSifre (Doprinos, Naziv) VALUES ('006', ?)", {u("Porez Krizni")});
        auto rs = m_conn.query("SELECT Opstina, Osnovica, ziro_rac, k2, k4 FROM Doprinosi WHERE Doprinos = '001' "
                               "ORDER BY Opstina");
        struct Row { Value opstina, osnovica, racun, k2, k4; };
        QList<Row> rows;
        for (; !rs->eof(); rs->moveNext())
            rows.append({rs->value("Opstina"), rs->value("Osnovica"), rs->value("ziro_rac"), rs->value("k2"),
                         rs->value("k4")});
        for (const Row &r : rows) {
            exec("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Osnovica, ziro_rac, k2, k4) "
                 "VALUES (?, '006', 6, ?, ?, ?, ?)",
                 {r.opstina, r.osnovica, r.racun, r.k2, r.k4});
        }
    });
}

} // namespace kovra::mainwin
