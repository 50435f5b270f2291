// Program options and the employer record: presets, defaults and the texts
// written back, the [PROCENTI] block's two ways, conversions, the Firma
// upgrade, the employer window's trigger, the client flags; the employer
// loader; the splash layout; the server and password dialogs.

#include "PayrollFixture.h"
#include "app/Program.h"
#include "TestDb.h"

#include "companies/Employer.h"
#include "companies/SystemDatabase.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/ServerDialogs.h"
#include "core/Settings.h"
#include "core/Splash.h"
#include "core/Startup.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/ini/IniFile.h"
#include "platform/security/PasswordHash.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;
using kovra::Value;

namespace {
// Parses with the C locale, so literals need a decimal point ("12.5", not "12,5"). The result is
// dereferenced without a check, so the text passed must be one that parses.
Money m(const char *t) { return *Money::parse(QString::fromLatin1(t), QLocale::c()); }
}

// Qt Test calls init() and cleanup() around each test, and around each row of a test that has a
// _data slot. The tests drive process-wide state (options, employer, services, dialog script), so
// each one starts from what init() resets and leaves nothing bound to its own locals behind.
class TstOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void emptyFile();
    void procentiWithoutSlozeni();
    void conversions_data();
    void conversions();
    void unreadableValueKeepsPreset();
    // Supplies the rows whose "engine" column employer() fetches, so the same body runs once for
    // each database engine listed.
    void employer_data() { test::addEngineRows(); }
    void employer();
    void firstStartEmployerMovesRates_data() { test::addEngineRows(); }
    void firstStartEmployerMovesRates();
    void firmaUpgrade_data() { test::addEngineRows(); }
    void firmaUpgrade();
    void clientFlags_data();
    void clientFlags();
    void loader();
    void splashLayout();
    void serverDialog();
    void passwordDialog();
    void configurationName();

private:
    QString ini() const { return core::fajlPodesavanja(); }
    // Reads the file itself, past the options held in memory, so a test can tell a default that
    // was written back from one merely held. A missing key and a key with no text both come back
    // empty.
    QString get(const char *s, const char *k) const
    {
        return ini::getString(ini(), QLatin1String(s), QLatin1String(k), QString(), 240);
    }
    // Owns the folder of the current test. It outlives cleanup() and is removed when the next
    // init() assigns a new one, or with the test object.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstOptions::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The variable belongs to the whole process and cleanup() leaves it set. Each init()
    // overwrites it before any options are read.
    qputenv("KOVRA_HOME", m_dir->path().toUtf8());
    core::resetState();
    // Options outlive a test, and a missing key can keep the value held before. Without this reset
    // procentiWithoutSlozeni() would find the 100 that emptyFile() loaded into iProcBolOd60 where
    // it expects 0.
    core::resetujOpcije();
    core::state().PutanjaPodataka = m_dir->path();
    Money::setDefaultLocale(QLocale(QLocale::C));
    // From here on message boxes are recorded and answered from the script. Tests that check
    // records() count from this call, so it has to come before the first load.
    DialogScript::start();
}

void TstOptions::cleanup()
{
    DialogScript::stop();
    core::podesavanjaServisi() = core::PodesavanjaServisi();
    core::resetState();
}

void TstOptions::emptyFile()
{
    core::UcitajOpcije();
    // A reference to the live options, not a copy, so it also shows whatever a later load changes.
    const core::Opcije &o = core::opcije();
    // [OPD1] takes its defaults without writing, except StvarnoNeto (by StazNaBruto).
    QVERIFY(o.bKumulativ1 && o.bKumulativ2 && o.bKumulativ3 && o.bSkalaFiksna && o.bPorezOdbiNovim);
    QVERIFY(!o.bUkljuciOPDN1);
    QCOMPARE(o.sOdGodina, QStringLiteral("2004"));
    QCOMPARE(o.sOdMesec, QStringLiteral("01"));
    QVERIFY(get("OPD1", "Kumulativ1").isEmpty());
    QVERIFY(get("OPD1", "OdGodina").isEmpty());
    QCOMPARE(get("OPD1", "StvarnoNeto"), QStringLiteral("True"));
    QVERIFY(o.bStvarnoNeto);
    // These checks compare exact text: this key has to be written as 1, while the two after it are
    // written as the word False. Changing how a value is formatted breaks them even if it reads
    // back the same.
    QCOMPARE(get("IOPPD", "RekapitulacijaIzIOPPDa"), QStringLiteral("1"));
    QCOMPARE(get("IOPPD", "IoppdDozvoliIzmene"), QStringLiteral("False"));
    QCOMPARE(get("IOPPD", "IoppdPopuniStari"), QStringLiteral("False"));
    QCOMPARE(get("IOPPD", "OsnovIdStatus9"), QStringLiteral("1"));
    for (const char *k : {"ProcBolDo60", "ProcBolOd60", "ProcPraznik", "ProcRadNocu", "ProcDezurstvo", "ProcPrekovr",
                          "ProcPrinudni", "ProcPlaceno", "ProcSlozeni"})
        QCOMPARE(get("PROCENTI", k), QStringLiteral("100"));
    // The loop above checked the text in the file; these two check that the same default also
    // reached the numbers in memory.
    QCOMPARE(o.iProcBolDo60, 100);
    QCOMPARE(o.iProcSlozeni, 100);
    QCOMPARE(get("PROCENTI", "Osiguranje"), QStringLiteral("0"));
    QCOMPARE(get("PROCENTI", "ProsecanBrutoPrGod"), QStringLiteral("766"));
    QCOMPARE(get("Krizni", "OsnovicaBrutoKrizni"), QStringLiteral("766"));
    QCOMPARE(get("Minimalac", "MinimalnaZarada"), QStringLiteral("532.54"));
    QCOMPARE(get("Minimalac", "Minimalac"), QStringLiteral("532.54"));
    QCOMPARE(get("Minimalac", "MinimalacEvropa2"), QStringLiteral("670.39"));
    QCOMPARE(get("Minimalac", "MinimalacEvropa2Visa"), QStringLiteral("915.53"));
    QCOMPARE(o.cMinimalacEvropa2Visa, m("915.53"));
    QCOMPARE(get("STAZ", "Zaokruzenje"), QStringLiteral("1"));
    QCOMPARE(get("STAZ", "StazObracunaj"), QStringLiteral("0"));
    QCOMPARE(get("STAZ", "StazNaBruto"), QStringLiteral("False"));
    QCOMPARE(get("STAZ", "StazDodaj"), QStringLiteral("False"));

    // A second load reads what the first wrote and changes nothing.
    const QByteArray before = [&] { QFile f(ini()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    core::UcitajOpcije();
    QFile f(ini());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Compares the raw bytes of the whole file, so a second load that reordered keys or wrote a
    // value in another form would fail too.
    QCOMPARE(f.readAll(), before);
    QCOMPARE(core::opcije().iProcBolDo60, 100);
}

// With part of the [PROCENTI] block present the load does not fill in the rest as it does for an
// empty file. There all nine percentages became 100; here 70 and 120 are read, a gap such as
// ProcBolOd60 stays out of the file, and ProcSlozeni gets a default of its own.
void TstOptions::procentiWithoutSlozeni()
{
    ini::writeString(ini(), QStringLiteral("PROCENTI"), QStringLiteral("ProcBolDo60"), QStringLiteral("70"));
    ini::writeString(ini(), QStringLiteral("PROCENTI"), QStringLiteral("ProcPraznik"), QStringLiteral("120"));
    ini::writeString(ini(), QStringLiteral("PROCENTI"), QStringLiteral("Osiguranje"), QStringLiteral("12,5"));
    core::UcitajOpcije();
    const core::Opcije &o = core::opcije();
    QCOMPARE(o.iProcBolDo60, 70);
    QCOMPARE(o.iProcPraznik, 120);
    QCOMPARE(o.iProcBolOd60, 0);                   // missing: keeps what it held
    QCOMPARE(o.iProcSlozeni, 10);                  // 10, not 100
    QCOMPARE(get("PROCENTI", "ProcSlozeni"), QStringLiteral("10"));
    QVERIFY(get("PROCENTI", "ProcBolOd60").isEmpty());
    QCOMPARE(o.cOsiguranje, m("12.5"));           // decimal comma, whatever the regional settings
    QCOMPARE(get("PROCENTI", "ProsecanBrutoPrGod"), QStringLiteral("766"));
}

void TstOptions::conversions_data()
{
    QTest::addColumn<QString>("zaokruzenje");
    QTest::addColumn<int>("ocekivano");
    // A half goes to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. The range is applied
    // after rounding: above 3 gives 1, below 0 gives 0. So 3.5 ends as 1 by way of 4, and 7 ends
    // as 1 directly.
    QTest::newRow("2.5 gives 2") << QStringLiteral("2.5") << 2;
    QTest::newRow("3.5 gives 1 (4 is above 3)") << QStringLiteral("3.5") << 1;
    QTest::newRow("7 gives 1") << QStringLiteral("7") << 1;
    QTest::newRow("-2 gives 0") << QStringLiteral("-2") << 0;
    QTest::newRow("0") << QStringLiteral("0") << 0;
    QTest::newRow("unreadable keeps the preset") << QStringLiteral("dva") << 1;
    // Beyond any whole number, or no number at all: the preset, never an overflow.
    QTest::newRow("1e300 keeps the preset") << QStringLiteral("1e300") << 1;
    QTest::newRow("-1e300 keeps the preset") << QStringLiteral("-1e300") << 1;
    QTest::newRow("nan keeps the preset") << QStringLiteral("nan") << 1;
    QTest::newRow("inf keeps the preset") << QStringLiteral("inf") << 1;
}

void TstOptions::conversions()
{
    QFETCH(QString, zaokruzenje);
    QFETCH(int, ocekivano);
    ini::writeString(ini(), QStringLiteral("STAZ"), QStringLiteral("Zaokruzenje"), zaokruzenje);
    // No row expects 3, so a result of 1 for unreadable text must come from the load's own preset
    // and cannot be a value left over from before.
    core::opcije().iZaokruzenje = 3;
    core::UcitajOpcije();
    QCOMPARE(core::opcije().iZaokruzenje, ocekivano);
    QCOMPARE(core::tekstUBool(QStringLiteral("TRUE")), std::optional<bool>(true));
    QCOMPARE(core::tekstUBool(QStringLiteral("false")), std::optional<bool>(false));
    QCOMPARE(core::tekstUBool(QStringLiteral("-1")), std::optional<bool>(true));
    QCOMPARE(core::tekstUBool(QStringLiteral("0")), std::optional<bool>(false));
    // Tests for an empty optional, not for false: an optional holding false would fail here. That
    // difference lets a caller tell "unreadable" from "no".
    QVERIFY(!core::tekstUBool(QStringLiteral("Da")));
}

void TstOptions::unreadableValueKeepsPreset()
{
    ini::writeString(ini(), QStringLiteral("IOPPD"), QStringLiteral("IoppdDozvoliIzmene"), QStringLiteral("Da"));
    ini::writeString(ini(), QStringLiteral("OPD1"), QStringLiteral("UkljuciOPDN1"), QStringLiteral("Da"));
    ini::writeString(ini(), QStringLiteral("OPD1"), QStringLiteral("Kumulativ2"), QStringLiteral("0"));
    // Both options start as true with the unreadable text "Da" in the file, so the two ways of
    // loading part here: one assigns its preset before reading and ends false, the other assigns
    // nothing and stays true.
    core::opcije().bIoppdDozvoliIzmene = true;
    core::opcije().bUkljuciOPDN1 = true;
    core::UcitajOpcije();
    QVERIFY(!core::opcije().bIoppdDozvoliIzmene);   // the preset set just before the read
    QVERIFY(core::opcije().bUkljuciOPDN1);          // no preset: the previous value
    // The default for this key is true, as emptyFile() shows, so false proves that the stored 0
    // was read.
    QVERIFY(!core::opcije().bKumulativ2);
    QCOMPARE(get("IOPPD", "IoppdDozvoliIzmene"), QStringLiteral("Da"));   // not overwritten
}

void TstOptions::employer()
{
    QFETCH(test::Engine, engine);
    // Null means there is no database for this engine; the row ends at the return below, before
    // anything uses it.
    auto db = test::PayrollFixture::createBlank(engine);
    if (!db)
        return;
    core::state().plateConn = std::make_unique<db::Connection>();
    // The program gets a connection of its own to the same database. What the test changes through
    // db->conn() therefore reaches the program by a fresh load, as a change from outside would.
    core::state().plateConn->open(db->connectionText());
    int firma = 0;
    QString naslov;
    app::sastaviProgram();
    // Stand-ins that count what the load asks of the windows.
    auto &sv = core::podesavanjaServisi();
    // Set after sastaviProgram(), so these two assignments are the ones in force when the load
    // runs. Moved above it, they could be replaced.
    sv.prikaziFirmu = [&] { ++firma; };
    sv.naslovGlavne = [&](const QString &t) { naslov = t; };
    QVERIFY(core::UcitajPodesavanja());
    QCOMPARE(core::poslodavac().FirmaNaziv, QStringLiteral("Naziv firme"));
    QCOMPARE(firma, 1);                 // the blank template asks for the employer
    QCOMPARE(naslov, QStringLiteral("Kovra - Naziv firme"));
    QVERIFY(core::UcitajPodesavanja());
    QCOMPARE(firma, 2);                 // once per load

    // A renamed employer and no stored flags: they are computed again.
    ini::removeKey(ini(), QStringLiteral("Opsti"), QStringLiteral("MelivantProp"));
    ini::removeKey(ini(), QStringLiteral("Kovra"), QStringLiteral("Mav"));
    db->conn().execute(QStringLiteral("UPDATE Firma SET Firma = ?, Banka = ?, Opstina = ?"),
                       {Value(QStringLiteral("Melivant Prom")), Value(QStringLiteral("CKB")), Value(QStringLiteral("Bar"))});
    QVERIFY(core::UcitajPodesavanja());
    // Still 2: with a real name in place of the template's "Naziv firme" the load no longer asks
    // for the employer.
    QCOMPARE(firma, 2);
    QCOMPARE(core::poslodavac().FirmaBanka, QStringLiteral("CKB"));
    QCOMPARE(core::poslodavac().FirmaOpstina, QStringLiteral("Bar"));
    QVERIFY(core::opcije().bMelivantProp);       // any mix of case
    // These flags are written back as 1 and 0, unlike the words True and False used for the
    // switches in [IOPPD] and [STAZ].
    QCOMPARE(get("Opsti", "MelivantProp"), QStringLiteral("1"));
    QVERIFY(!core::opcije().bMav);
    QCOMPARE(get("Kovra", "Mav"), QStringLiteral("0"));

    // Without an open database the employer part stops quietly.
    core::state().plateConn->close();
    QVERIFY(!core::UcitajPodesavanja());
    // Nothing has been recorded since init(), so this covers every load in the test, not just the
    // one on the closed connection.
    QVERIFY(DialogScript::records().isEmpty());
}

// The employer's data asked for when a new company is first loaded take the
// rates to the municipality typed there, as the menu's employer window does.
void TstOptions::firstStartEmployerMovesRates()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::createBlank(engine);
    if (!db)
        return;
    core::state().plateConn = std::make_unique<db::Connection>();
    core::state().plateConn->open(db->connectionText());
    app::sastaviProgram();
    // MAX without a matching row gives Null, so an empty result means that the municipality has no
    // rate 507 at all. It also gives one value however many rows match.
    const auto stopa = [&](const char *opstina) {
        return db->conn().scalar(QStringLiteral("SELECT MAX(Stopa) FROM Doprinosi WHERE Opstina = ? AND Doprinos = '507'"),
                                 {Value(QLatin1String(opstina))});
    };
    QVERIFY(!stopa("001").isNullOrEmpty());   // the new database's one municipality
    bool prikazan = false;
    // The hook outlasts this test and the lambda captures a local by reference, so it has to be
    // cleared before the function can return.
    companies::FrmFirma::testSkripta() = [&](companies::FrmFirma &w) {
        prikazan = true;
        w.polje(QStringLiteral("Firma"))->setText(QStringLiteral("Primer d.o.o."));
        w.polje(QStringLiteral("Opstina"))->setText(QStringLiteral("018"));
        w.cmdUpis()->click();
    };
    // Queued before the load, because the note appears while UcitajPodesavanja() is still running.
    DialogScript::answer(core::Odgovor::OK);   // the note that the rates moved
    // The result is kept and checked after the hook is cleared. QVERIFY returns from the function
    // on failure, and checking here directly could leave the hook pointing at a dead variable.
    const bool ucitano = core::UcitajPodesavanja();
    companies::FrmFirma::testSkripta() = nullptr;
    QVERIFY(ucitano);
    QVERIFY(prikazan);
    QVERIFY(stopa("001").isNullOrEmpty());
    QCOMPARE(stopa("018").toMoney(), m("15"));   // Podgorica's surtax
    // Counts every contribution of the old municipality, not just 507: the rates have to be moved,
    // and a copy left under 001 would fail.
    QCOMPARE(db->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Doprinosi WHERE Opstina = '001'")).toInt(), 0);
    bool javljeno = false;
    for (const auto &r : DialogScript::records())
        javljeno = javljeno || r.prompt.contains(QStringLiteral("u opštinu 018"));
    QVERIFY(javljeno);
}

void TstOptions::firmaUpgrade()
{
    QFETCH(test::Engine, engine);
    auto db = test::TestDb::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE Firma (Firma VARCHAR(50), Mesto VARCHAR(30))"));
    c.execute(QStringLiteral("INSERT INTO Firma (Firma, Mesto) VALUES ('Stara firma', 'Kotor')"));
    // OPD1 is left empty in this first part, so there is no row to take a name from and Direktor
    // is expected to stay empty.
    c.execute(QStringLiteral("CREATE TABLE OPD1 (Godina VARCHAR(4), Mesec VARCHAR(2), OvlasteniRadnik VARCHAR(50), PIBRadnika VARCHAR(13))"));
    core::state().plateConn = std::make_unique<db::Connection>();
    core::state().plateConn->open(db->connectionText());
    app::sastaviProgram();
    QVERIFY(core::UcitajPodesavanja());
    // Read back through the connection that changed the table.
    auto rs = core::plateConn()->query(QStringLiteral("SELECT * FROM Firma"));
    for (const char *k : {"Opstina", "Direktor", "PIBRadnika", "Banka", "ZiroRacun2", "Banka2", "email"})
        QVERIFY2(rs->hasField(QLatin1String(k)), k);
    // The new Opstina column starts with the value of Mesto.
    QCOMPARE(rs->value(QStringLiteral("Opstina")).toString(), QStringLiteral("Kotor"));
    QCOMPARE(rs->value(QStringLiteral("Direktor")).toString(), QString());
    QCOMPARE(core::poslodavac().FirmaOpstina, QStringLiteral("Kotor"));

    // Only PIBRadnika missing: the latest OPD1 row fills Direktor where it is empty.
    auto db2 = test::TestDb::create(engine);
    auto &c2 = db2->conn();
    c2.execute(QStringLiteral("CREATE TABLE Firma (Firma VARCHAR(50), Mesto VARCHAR(30), Opstina VARCHAR(30), Direktor VARCHAR(50), "
                                      "Banka VARCHAR(30), ZiroRacun2 VARCHAR(20), Banka2 VARCHAR(30))"));
    c2.execute(QStringLiteral("INSERT INTO Firma (Firma, Mesto) VALUES ('Druga', 'Bar')"));
    c2.execute(QStringLiteral("CREATE TABLE OPD1 (Godina VARCHAR(4), Mesec VARCHAR(2), OvlasteniRadnik VARCHAR(50), PIBRadnika VARCHAR(13))"));
    // The rows are out of order on purpose. Year and then month picks 2024/02, "Novi"; month alone
    // would pick 12, "Stari", and the last row inserted would give "Srednji".
    c2.execute(QStringLiteral("INSERT INTO OPD1 VALUES ('2023', '12', 'Stari', '111'), ('2024', '02', 'Novi', '222'), ('2024', '01', 'Srednji', '333')"));
    core::state().plateConn = std::make_unique<db::Connection>();
    core::state().plateConn->open(db2->connectionText());
    QVERIFY(core::UcitajPodesavanja());
    QCOMPARE(core::poslodavac().FirmaDirektor, QStringLiteral("Novi"));
    QCOMPARE(core::poslodavac().FirmaPIBRadnika, QStringLiteral("222"));
    // Read from the table as well: the value has to be stored in Firma, not just held in the
    // employer record.
    QCOMPARE(core::plateConn()->scalar(QStringLiteral("SELECT PIBRadnika FROM Firma")).toString(), QStringLiteral("222"));
}

void TstOptions::clientFlags_data()
{
    QTest::addColumn<QString>("melivant");
    QTest::addColumn<bool>("rezultat");
    QTest::addColumn<bool>("mavProcitan");
    QTest::newRow("stored 1") << QStringLiteral("1") << true << true;
    // The result says whether the load ran to its end, not what the flag is, so a stored False
    // still gives true.
    QTest::newRow("stored False") << QStringLiteral("False") << true << true;
    // Unlike the options read by UcitajOpcije(), which fall back to a preset or the previous
    // value, an unreadable flag here stops the load before Mav is written.
    QTest::newRow("unreadable ends the routine") << QStringLiteral("Da") << false << false;
}

void TstOptions::clientFlags()
{
    QFETCH(QString, melivant);
    QFETCH(bool, rezultat);
    QFETCH(bool, mavProcitan);
    auto db = test::PayrollFixture::createBlank(test::Engine::Sqlite);
    core::state().plateConn = std::make_unique<db::Connection>();
    core::state().plateConn->open(db->connectionText());
    // The blank employer asks for the employer's window, which would wait
    // for a user; a stand-in notes the call instead.
    int firma = 0;
    core::podesavanjaServisi().prikaziFirmu = [&] { ++firma; };
    ini::writeString(ini(), QStringLiteral("Opsti"), QStringLiteral("MelivantProp"), melivant);
    QCOMPARE(core::UcitajPodesavanja(), rezultat);
    // A load that gets as far as Mav writes the key, so its presence in the file shows how far the
    // routine went.
    QCOMPARE(get("Kovra", "Mav").isEmpty(), !mavProcitan);
}

void TstOptions::loader()
{
    // The columns left out matter as much as those present: without PIB and ZiroRacun1 the loader
    // has to take its fallbacks, which the checks below look for.
    auto rs = db::Recordset::createDetached({{QStringLiteral("Firma"), 202, 50}, {QStringLiteral("Mesto"), 202, 30},
                                             {QStringLiteral("MaticniBroj"), 202, 13}, {QStringLiteral("Sifra"), 202, 10},
                                             {QStringLiteral("Konfiguracija"), 202, 10}, {QStringLiteral("Id"), 3, 0}});
    rs->addNew();
    rs->setValue(QStringLiteral("Firma"), Value(QStringLiteral("Primer")));
    rs->setValue(QStringLiteral("Mesto"), Value(QStringLiteral("Bar")));
    rs->setValue(QStringLiteral("MaticniBroj"), Value(QStringLiteral("02000001")));
    rs->setValue(QStringLiteral("Sifra"), Value(QStringLiteral("01")));
    rs->setValue(QStringLiteral("Konfiguracija"), Value::null());
    rs->setValue(QStringLiteral("Id"), Value(7));
    rs->update();
    // A marker that no column supplies. If the loader cleared or overwrote the accounts, it would
    // be gone.
    core::poslodavac().FirmaBanka1 = QStringLiteral("ostaje");
    core::poslodavac().RadnaGodina = QStringLiteral("2013");
    QString panel;
    companies::statusPanelFirme() = [&](const QString &t) { panel = t; };
    companies::UcitajFirmu(rs.get());
    companies::statusPanelFirme() = nullptr;
    const auto &p = core::poslodavac();
    QCOMPARE(p.FirmaNaziv, QStringLiteral("Primer"));
    QCOMPARE(p.FirmaPIB, QStringLiteral("02000001"));      // no PIB column: the registration number
    QCOMPARE(p.FirmaBanka1, QStringLiteral("ostaje"));     // no ZiroRacun1: accounts untouched
    QCOMPARE(core::state().FirmaKonfiguracija, QStringLiteral("zeb"));   // Null keeps "zeb"
    QCOMPARE(p.FirmaIdKnj, 7);
    // Put together from name, town and code of the row, and the working year set above, which does
    // not come from the recordset.
    QCOMPARE(p.FirmaNaslov, QStringLiteral("Primer - Bar 01 / 2013"));
    QCOMPARE(panel, p.FirmaNaslov);
    companies::UcitajFirmu(nullptr);                      // nothing happens
}

void TstOptions::splashLayout()
{
    // The expected sizes are sums of the arguments. Text starts at 2685 + 180 = 2865; the frame is
    // 2865 + 3495 + 60 = 6420 wide and 3405 + 240 = 3645 high; the window adds 120 each way,
    // giving 6540 by 3765.
    const core::SplashRaspored r = core::rasporedSplash(QSize(2685, 3405), 3495);
    QCOMPARE(r.okvirSirina, 6420);
    QCOMPARE(r.okvirVisina, 3645);
    QCOMPARE(r.prozorSirina, 6540);
    QCOMPARE(r.prozorVisina, 3765);
    QCOMPARE(r.opis, QRect(2865, 120, 3495, 3405));
    core::Splash s;
    QCOMPARE(s.lblVersion()->text(), QStringLiteral("Verzija ") + core::verzijaPrograma());
    QCOMPARE(s.lblComments()->text(), QStringLiteral("Program za obracun zarada,za propise u  Crnoj Gori - Ruvove Zev 2"));
    s.show();
    // The window has to be shown first, otherwise the check that the click hid it would pass
    // without any click.
    QTest::mouseClick(&s, Qt::LeftButton);
    QVERIFY(!s.isVisible());
}

void TstOptions::serverDialog()
{
    const QString lok = core::lokalniFajl();
    // The home folder is new for each test, so the folder for the local file is made before the
    // dialog saves into it.
    QDir().mkpath(QFileInfo(lok).absolutePath());
    core::FrmServer d;
    d.optMreza(1)->setChecked(true);
    d.podrazumevano(1);
    QVERIFY(!d.txtServer(1)->isEnabled());
    d.txtServer(0)->clear();
    QVERIFY(!d.potvrdi(0));                       // box 0 cannot stay empty, in local mode too
    QVERIFY(d.lblStatus()->text().startsWith(QLatin1String("Slovo se mora uneti")));
    d.txtServer(0)->setText(QStringLiteral("C"));
    d.txtServer(1)->clear();
    QVERIFY(d.potvrdi(1));                        // local: a blank server is accepted
    // Button 0 is network mode, where the rules change: defaults are proposed over the "C" typed
    // before, and box 1, accepted blank in local mode, now needs a name. Two spaces count as
    // blank.
    d.optMreza(0)->setChecked(true);
    d.podrazumevano(0);
    QCOMPARE(d.txtServer(0)->text(), QStringLiteral("K"));
    QCOMPARE(d.txtServer(2)->text(), QStringLiteral("K:\\Program Files\\Zeb"));
    d.txtServer(1)->setText(QStringLiteral("  "));
    QVERIFY(!d.potvrdi(1));
    QCOMPARE(d.lblStatus()->text(), QStringLiteral("Morate uneti ime kompjutera koji je server baze podataka"));
    d.txtServer(1)->setText(QStringLiteral("srv"));
    QVERIFY(d.potvrdi(1));
    // A successful check also rewrites the box in capitals, and that form is what gets saved.
    QCOMPARE(d.txtServer(1)->text(), QStringLiteral("SRV"));
    // Writes the boxes to the local file; the checks that follow read the file, not the dialog.
    d.uRedu();
    const QString sek = QStringLiteral("KovraSERVER");
    QCOMPARE(ini::getString(lok, sek, QStringLiteral("ImeServera"), {}, 250), QStringLiteral("SRV"));
    QCOMPARE(ini::getString(lok, sek, QStringLiteral("Mreza"), {}, 250), QStringLiteral("True"));
    QCOMPARE(ini::getString(lok, QStringLiteral("SERVER"), QStringLiteral("MultiUser"), {}, 250), QStringLiteral("False"));
    // The defaults are not proposed again once a drive letter is set.
    core::FrmServer d2;
    d2.txtServer(2)->setText(QStringLiteral("x"));
    d2.podrazumevano(0);
    QCOMPARE(d2.txtServer(2)->text(), QStringLiteral("x"));
}

void TstOptions::passwordDialog()
{
    const QString hash = security::hashPassword(QStringLiteral("Tajna"));
    core::FrmLogin d;
    d.OK = false;
    // Wrong three times: a message each time and the window stays; the right one at the fourth try is accepted.
    QTimer::singleShot(0, &d, [&] {
        // The zero timer was queued before Login() was called and fires once the window's event
        // loop runs, so these tries happen while Login() is waiting. "tajna" and "TAJNA" are
        // refused because case counts.
        for (const char *p : {"x", "tajna", "TAJNA"}) {
            d.txtPassword()->setText(QLatin1String(p));
            d.uRedu();
        }
        d.txtPassword()->setText(QStringLiteral("Tajna"));
        d.uRedu();
    });
    DialogScript::answer(core::Odgovor::OK, 3);
    d.Login(hash);
    QVERIFY(d.OK);
    // The accepted try is counted too: three wrong and one right make 4, though just three
    // messages were shown.
    QCOMPARE(d.pokusaja(), 4);
    QCOMPARE(DialogScript::records().size(), 3);
    QCOMPARE(DialogScript::records().first().prompt, QStringLiteral("Pogrešna šifra, pokušajte ponovo!"));
    QCOMPARE(DialogScript::records().first().title, QStringLiteral("Prijava"));

    // The fourth wrong answer ends it; the counter keeps counting over calls.
    core::FrmLogin e;
    QTimer::singleShot(0, &e, [&] {
        for (int i = 0; i < 4; ++i) {
            e.txtPassword()->setText(QStringLiteral("krivo"));
            e.uRedu();
        }
    });
    // One answer for each wrong try, including the last, whose message differs from the "try
    // again" of the earlier ones.
    DialogScript::answer(core::Odgovor::OK, 4);
    e.Login(hash);
    QVERIFY(!e.OK);
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Pogrešna šifra, nemate pravo pristupa"));
}

void TstOptions::configurationName()
{
    const QString lok = core::lokalniFajl();
    QDir().mkpath(QFileInfo(lok).absolutePath());
    // The first call finds no setting: it returns the plain name and writes MultiUser as False,
    // which the next check reads.
    QCOMPARE(companies::ImeKonfiguracije(), QStringLiteral("Kovra"));
    QCOMPARE(ini::getString(lok, QStringLiteral("SERVER"), QStringLiteral("MultiUser"), {}, 250), QStringLiteral("False"));
    ini::writeString(lok, QStringLiteral("SERVER"), QStringLiteral("MultiUser"), QStringLiteral("1"));
    // In multi-user mode the name carries the user between underscores: "Kovra", "_ana", "_". The
    // variable stays changed for the process, so a test added after this one would see it.
    qputenv("USER", "ana");
    QCOMPARE(companies::ImeKonfiguracije(), QStringLiteral("Kovra_ana_"));
}

// Supplies main() with an application object, which the window tests need. The .moc include must
// follow because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstOptions)
#include "tst_options.moc"
