/*
 * Builds half a year of payroll runs in a fixture database and sets up the surroundings the window
 * tests need. Each run is a header derived from the fixture's closed run plus lines cloned from
 * that run, so amounts repeat from month to month except where a line is altered afterwards. The
 * window setup creates the database, makes it the payroll connection, fills in the core state and
 * only then adds the runs through that connection. The teardown resets the shared state before it
 * releases the database.
 */
#include "YearOfRuns.h"

#include "PayrollFixture.h"
#include "PopunaTestSupport.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "platform/paths/Paths.h"
#include "registry/RegistryState.h"

#include "platform/db/Connection.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"
#include "returns/IoppdFill.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>

namespace kovra::test {

using kovra::Money;
using kovra::Value;

namespace {


// Copies the October line of `izvor` into run `broj` as worker `radnik`.
void kopirajLiniju(db::Connection &c, int broj, const QString &izvor, const QString &radnik)
{
    // Taking the columns from the schema registry makes the copy carry every column declared
    // there, with no list to maintain here.
    const auto *t = db::SchemaRegistry::global().table(QStringLiteral("Obracun"));
    QStringList kolone, izrazi;
    for (const auto &col : t->columns) {
        if (col.name.compare(QLatin1String("Broj"), Qt::CaseInsensitive) == 0) {
            // A bare parameter in a select list has no column to take its type from, so the cast
            // states it.
            izrazi << QStringLiteral("CAST(? AS INTEGER)");
        } else if (col.name.compare(QLatin1String("Radnik"), Qt::CaseInsensitive) == 0) {
            izrazi << QStringLiteral("CAST(? AS VARCHAR(6))");
        } else {
            izrazi << db::sql::name(col.name);
        }
        kolone << db::sql::name(col.name);
    }
    // The first two values bind inside the select list, in schema order, so Broj has to be
    // declared ahead of Radnik in the table. If the source line does not exist, the statement
    // inserts nothing and raises no error.
    c.execute(QStringLiteral("INSERT INTO Obracun (%1) SELECT %2 FROM Obracun WHERE Broj = ? AND Radnik = ?")
                  .arg(kolone.join(QStringLiteral(", ")), izrazi.join(QStringLiteral(", "))),
              {broj, radnik, PayrollFixture::closedRun, izvor});
}

} // namespace

void dodajGodinuObracuna(db::Connection &c, bool ioppd)
{
    c.execute("INSERT INTO Radnik (Radnik, Prezime, Ime, JMBG, DatumRodjenja, Koeficijent, Plata, staz_god, staz_mes, "
              "staz_dan, DatumZaposlenja, Opstina, Rj, NacinIsplate, Banka, Partija, Aktivan, Status, Sindikat, "
              "CenaKarte, StartniOsnovProcenat, Minimalna800, NetoPlata, Beneficirani, StazObracunaj, "
              "NedeljnoRadnoVreme) "
              "VALUES ('0005', 'Marić', 'Jelena', ?, ?, 1, 1000, 0, 0, 0, ?, '018', '001', '1', '510', "
              "'510-0000000000005-00', 1, 1, 0, 0, 0, 0, 0, 0, 1, 40)",
              {jmbgNovog(), QDate(1995, 5, 5), QDate(2025, 3, 10)});
    c.execute("UPDATE Radnik SET DatumDo = ? WHERE Radnik = '0003'", {QDate(2025, 4, 20)});
    const QString doCol = db::sql::name(QStringLiteral("Do"));
    for (int m = kPrviMesec; m <= kPoslednjiMesec; ++m) {
        const int broj = brojObracuna(m);
        // For month 1 this gives 1 January, 31 January and payment on 5 February; for month 6
        // payment falls on 5 July. UMesecu is therefore one month after Mesec, while the year
        // stays 2025.
        const QDate od(2025, m, 1), doDan = od.addMonths(1).addDays(-1), isplata = doDan.addDays(5);
        c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Datum, DatumIsplate, Od, " +
                      doCol +
                      ", Fond, Rad, Praznik, Osnovica, Minimalac, TopliObrok, Regres, Zakljucen, BrutoOsnov, "
                      "ZaglavljeID, KrizniPorez, Akontacija) "
                      "SELECT ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, Fond, Rad, Praznik, Osnovica, Minimalac, TopliObrok, Regres, "
                      "1, BrutoOsnov, 0, 0, 0 FROM Obracun0 WHERE Broj = ?",
                  {broj, godinaTesta(), od.toString("MM"), isplata.toString("yyyy"), isplata.toString("MM"), isplata,
                   isplata, od, doDan, PayrollFixture::closedRun});
        for (const QString &r : PayrollFixture::workers()) {
            // April is the last month with a line for 0003, which gives four lines.
            if (r == QLatin1String("0003") && m > 4)
                continue;
            kopirajLiniju(c, broj, r, r);
        }
        // The new worker's amounts are those of 0001, in four lines from March to June.
        if (m >= 3)
            kopirajLiniju(c, broj, QStringLiteral("0001"), QStringLiteral("0005"));
        // Only the hours change; the money on the line stays as copied.
        if (m == 5)
            c.execute("UPDATE Obracun SET BolovanjeDo60Sati = 40 WHERE Broj = ? AND Radnik = '0001'", {broj});
    }
    // The returns are filled after all lines are in place, so the May sick leave is already there.
    // Months are passed with two digits, such as "01".
    if (ioppd) {
        const auto p = pravilaSBolovanjem();
        for (int m = kPrviMesec; m <= kPoslednjiMesec; ++m)
            returns::PopuniIOPPD(c, godinaTesta(), QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')), false,
                                 brojObracuna(m), p);
    }
}

void pripremiFolderProzora(const QString &folder)
{
    const QString xml = QDir(folder).filePath(QStringLiteral("DevavUVA.xml"));
    // QFile::copy does not overwrite an existing file, so a leftover copy has to go first.
    QFile::remove(xml);
    QFile::copy(QStringLiteral(KOVRA_REPORTS_XML), xml);
    kovra::paths::setProgramFolderOverride(folder);
    // Both defaults are process-wide and stay in force after the test; a number then reads like
    // 1.234,50.
    Money::setDefaultLocale(QLocale(QLocale::German, QLocale::Germany));
    QLocale::setDefault(Money::defaultLocale());
}

std::unique_ptr<TestDb> otvoriGodinuZaProzore(const QString &folder, bool ioppd)
{
    // The payroll connection first: making it resets the core state.
    auto db = PayrollFixture::create(Engine::Sqlite);
    // The caller gets the null pointer back and has to check it before going on.
    if (!db)
        return db;
    postaviPlateKonekciju(*db);
    core::resetujOpcije();
    registry::resetState();
    core::state().PutanjaPodataka = folder;
    core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
    core::state().ImePrograma = QStringLiteral("Kovra");
    core::state().VrstaBaze = 1;
    auto &f = core::poslodavac();
    f.FirmaNaziv = QStringLiteral("Test d.o.o.");
    f.FirmaMesto = QStringLiteral("Podgorica");
    f.FirmaOpstina = QStringLiteral("Podgorica");
    f.FirmaAdresa = QStringLiteral("Bulevar Svetog Petra Cetinjskog 1");
    f.FirmaPIB = QStringLiteral("02000001");
    dodajGodinuObracuna(*core::plateConn(), ioppd);
    return db;
}

void zatvoriGodinuZaProzore(std::unique_ptr<TestDb> &db)
{
    core::DialogScript::stop();
    registry::resetState();
    core::resetState();
    db.reset();
}

Money zbirLinija(db::Connection &c, const QString &kolona, const QString &radnik)
{
    // A column name cannot be bound as a parameter, so `kolona` goes into the text as it is and
    // must name a column of Obracun. The year compared is the one the run belongs to, not the year
    // of payment.
    const Value v = c.scalar(QStringLiteral("SELECT SUM(o.%1) FROM Obracun o INNER JOIN Obracun0 z ON z.Broj = o.Broj "
                                            "WHERE z.Godina = ? AND o.Radnik = ?")
                                 .arg(kolona),
                             {godinaTesta(), radnik});
    // SUM over no rows is NULL, so a worker without lines gives zero, the same as one whose
    // amounts are zero. Rounding happens once, on the total.
    return v.isNullOrEmpty() ? Money() : v.toMoney().round2();
}

} // namespace kovra::test
