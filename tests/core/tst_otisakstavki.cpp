// The mark of a run's lines (and of its return's rows) is compared with
// marks stored in users' databases: whatever way the program reads the
// lines, it must give the text it always gave for every value. Here the
// mark is worked out as the lines' recordset reads them (every value as
// Value::toString gives it, empty values as \x01) and compared with the
// program's, for a month made as the program makes it, its return filled,
// its lines then holding every kind of value a line can hold. Both engines;
// on an embedded file also values its columns hold in another class than
// their type (a text in a column of amounts, a fraction in one of whole
// numbers, an amount beyond the amounts, bytes that are no UTF-8); on the
// server also the forms only its types write (amounts at the edge of what a
// plain amount reads, doubles in more than fifteen digits, a negative zero,
// NaN and the infinities) and columns of types the program does not make.

#include "Amounts.h"
#include "CitanjeTabela.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/OtisakObracuna.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/PgRows.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "returns/IoppdFill.h"

#include <QCryptographicHash>

#include <algorithm>
#include <optional>
#include <QtTest>

using namespace kovra;
using kovra::Money;

namespace {

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");

enum class Stavke {
    Izracunate,   // as the program computed them
    SveVrste,     // every kind of value of the columns' own types
    DrugeKlase,   // values of another class than their column's type (embedded file)
    PrviBezNeta,  // the first line without its net, a later one with one beyond fifteen digits
    TipoviServera,  // values only the server's types write so (server)
    TekstoviServera,  // each common value's texts in all their forms, line after line (server)
    KlaseRedom,   // each column's class changing line by line, amounts a hair from a half (embedded file)
};

// Every row of `upit` for run `broj` as the recordset reads it, but the
// field `izuzmi`: each value as its text, \x1f after each; the rows sorted,
// \x1e after each.
QByteArray redoviKaoSkup(db::Connection &c, const QString &upit, int broj, const QString &izuzmi)
{
    auto rs = c.query(upit, {broj});
    const int preskoci = rs->fieldIndex(izuzmi);
    QList<QByteArray> redovi;
    for (; !rs->eof(); rs->moveNext()) {
        QByteArray red;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            if (i == preskoci)
                continue;
            const Value v = rs->value(i);
            red += v.isNullOrEmpty() ? QByteArray("\x01") : v.toString().toUtf8();
            red += '\x1f';
        }
        redovi << red;
    }
    std::sort(redovi.begin(), redovi.end());
    QByteArray sve;
    for (const QByteArray &r : std::as_const(redovi))
        sve += r + '\x1e';
    return sve;
}

// The mark as the lines' recordset gives it: the lines with their net to
// the cent in place of the net, and with `iPovrat` the return's rows but
// their row numbers.
QString otisakKaoSkup(db::Connection &c, int broj, bool iPovrat)
{
    QByteArray sve = redoviKaoSkup(c, QStringLiteral("SELECT o.*, ROUND(o.Neto, 2) AS kovra_neto FROM Obracun o "
                                                     "WHERE o.Broj = ?"),
                                   broj, QStringLiteral("Neto"));
    if (iPovrat && db::Catalog(c).hasTable(QStringLiteral("IOPPD")))
        sve += '\x1d' + redoviKaoSkup(c, QStringLiteral("SELECT * FROM IOPPD WHERE Broj = ?"), broj,
                                      QStringLiteral("StavkaID"));
    return QString::fromLatin1(QCryptographicHash::hash(sve, QCryptographicHash::Sha256).toHex());
}

// What the embedded file holds in `kolona` of the line of `radnik`.
QString klasa(db::Connection &c, const char *tabela, const char *kolona, int broj, const QString &radnik)
{
    return c.scalar(QStringLiteral("SELECT typeof(%1) FROM %2 WHERE Broj = ? AND Radnik = ? LIMIT 1")
                        .arg(QLatin1String(kolona), QLatin1String(tabela)),
                    {broj, radnik})
        .toString();
}

// The month started as the program starts it for `radnici`, its run made
// through the main window: the run's number (0 when it was not made), or
// nothing where the engine is not there (the test is then skipped or has
// failed with the reason).
std::optional<int> obracunMjeseca(test::PokretanjePrograma &program, test::Engine engine,
                                  const QList<test::RadnikZaUpis> &radnici)
{
    if (!program.pokreniMjesec(engine, radnici))
        return std::nullopt;
    const int fond = test::fondSati(kGodina.toInt(), kMesec.toInt());
    return test::noviObracun(*program.glavna(), kGodina, kMesec, fond, fond, QStringLiteral("250"), kGodina, kMesec);
}

} // namespace

class TstOtisakStavki : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameMarkAsTheLinesRecordset_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("stavke");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("lines as computed", e) << int(Stavke::Izracunate);
            test::newEngineRow("every kind of value", e) << int(Stavke::SveVrste);
            if (e == test::Engine::Sqlite)
            {
                test::newEngineRow("values of another class than their column", e) << int(Stavke::DrugeKlase);
                test::newEngineRow("a column's class changing line by line", e) << int(Stavke::KlaseRedom);
            }
            test::newEngineRow("first line without its net", e) << int(Stavke::PrviBezNeta);
            if (e == test::Engine::Postgres) {
                test::newEngineRow("values as the server's types write them", e) << int(Stavke::TipoviServera);
                test::newEngineRow("the common texts in every form, line after line", e)
                    << int(Stavke::TekstoviServera);
            }
        }
    }
    void sameMarkAsTheLinesRecordset();

    // The return keeps the mark of the lines it was filled from: any value
    // of a line changed since, a line taken away, says the return is older
    // than the lines; the net rounded to the cent, as the recapitulation
    // stores it, does not. Each change is made to the lines as the fill
    // left them, and the return is filled again before the next one.
    void returnOlderThanTheLinesAfterEveryChange_data();
    void returnOlderThanTheLinesAfterEveryChange();

    // Whether a run has items in the return (the close fills a filled
    // return again): its items wherever they are, under the header its
    // fill tied it to or another one; items of no run there are not its.
    void runHasItemsInTheReturn_data();
    void runHasItemsInTheReturn();
    // The answer reads neither the other months' items nor all of the
    // run's: no whole scan of the items on an embedded file; on the server
    // no more than a few of the items' rows and index entries, with an
    // earlier month of 300 items there and 300 more items of the run.
    void runHasItemsReadsOneItem_data() { test::addEngineRows(); }
    void runHasItemsReadsOneItem();
};

namespace {

struct IzmjenaLinija {
    const char *ime;
    const char *postavi;   // UPDATE Obracun SET ... of worker 0001's line; empty: the line deleted
    bool starija;
};

const IzmjenaLinija kIzmjeneLinija[] = {
    {"nothing written", "Neto = Neto", false},
    {"the net rounded to the cent", "Neto = ROUND(Neto, 2)", false},
    {"the net by a cent", "Neto = Neto + 0.01", true},
    {"the net within its cent", "Neto = Neto + 0.0001", false},
    {"the tax's sign", "Porez = -Porez", true},
    {"an amount by a ten-thousandth", "Bruto = Bruto + 0.0001", true},
    {"hours by a quarter", "RedovanRadSati = RedovanRadSati + 0.25", true},
    {"a whole number", "Status = Status + 1", true},
    {"a text", "Rj = 'X9'", true},
    {"a text emptied", "Rj = ''", true},
    {"a text made null", "Rj = NULL", true},
    {"an amount made null", "Sindikat = NULL", true},
    {"the line deleted", "", true},
};

} // namespace

void TstOtisakStavki::returnOlderThanTheLinesAfterEveryChange_data()
{
    test::addEngineColumn();
    QTest::addColumn<int>("izmjena");
    for (test::Engine e : test::engines())
        for (int i = 0; i < int(std::size(kIzmjeneLinija)); ++i)
            test::newEngineRow(kIzmjeneLinija[i].ime, e) << i;
}

void TstOtisakStavki::returnOlderThanTheLinesAfterEveryChange()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, izmjena);
    const IzmjenaLinija &sta = kIzmjeneLinija[izmjena];
    test::PokretanjePrograma program;
    const std::optional<int> run = obracunMjeseca(program, engine, {{"0001", 1, Money::fromUnits(1200)},
                                                                  {"0002", 1, Money::fromUnits(3000)},
                                                                  {"0003", 3, Money::fromUnits(1500)}});
    if (!run)
        return;
    const int broj = *run;
    QVERIFY(broj > 0);
    db::Connection &c = *core::plateConn();
    // A net below the cent and a text in the line, so that rounding and
    // emptying change something.
    c.execute("UPDATE Obracun SET Neto = Neto + 0.0037, Rj = 'A1' WHERE Broj = ? AND Radnik = '0001'", {broj});
    QVERIFY(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND Radnik = '0001' AND Neto <> ROUND(Neto, 2) "
                     "AND Sindikat IS NOT NULL AND Status IS NOT NULL AND RedovanRadSati IS NOT NULL",
                     {broj})
                .toInt() == 1);
    const auto popuna = returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma());
    QVERIFY(popuna.zaglavlje > 0);
    const QString kept = c.scalar("SELECT OtisakIoppd FROM Obracun0 WHERE Broj = ?", {broj}).toString();
    QVERIFY(!kept.isEmpty());
    QVERIFY(!core::ioppdStarijiOdStavki(c, broj));

    if (*sta.postavi)
        QCOMPARE(c.execute(QStringLiteral("UPDATE Obracun SET %1 WHERE Broj = ? AND Radnik = '0001'")
                               .arg(QLatin1String(sta.postavi)),
                           {broj}),
                 1L);
    else
        QCOMPARE(c.execute("DELETE FROM Obracun WHERE Broj = ? AND Radnik = '0001'", {broj}), 1L);
    QCOMPARE(core::ioppdStarijiOdStavki(c, broj), sta.starija);
    // The mark kept is where the check reads it, unchanged by the check.
    QCOMPARE(c.scalar("SELECT OtisakIoppd FROM Obracun0 WHERE Broj = ?", {broj}).toString(), kept);
}

namespace {

enum class StavkeObracuna {
    BezPovrata,        // no return filled
    Popunjene,         // the return filled
    PodDrugimZaglavljem,   // its items moved under another month's header
    BezVeze,           // the run's tie to its header cleared
    BezObracuna,       // its items made items of no run (typed by hand)
};

// A header of October with `n` items of no run, workers R000 on.
void ranijiMjesec(db::Connection &c, int n)
{
    c.execute("INSERT INTO IOPDobr (Mjesec, Godina, Iznos) VALUES ('10', ?, 0)", {kGodina});
    const Value z = c.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr WHERE Mjesec = '10'");
    db::inTransaction(c, [&] {
        for (int i = 0; i < n; ++i)
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, Neto, Broj, "
                      "Status) VALUES (?, ?, '10', ?, 1, 1000, 50, 845, NULL, 1)",
                      {z, kGodina, QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'))});
    });
}

} // namespace

void TstOtisakStavki::runHasItemsInTheReturn_data()
{
    test::addEngineColumn();
    QTest::addColumn<int>("stanje");
    QTest::addColumn<bool>("ima");
    for (test::Engine e : test::engines()) {
        test::newEngineRow("no return filled", e) << int(StavkeObracuna::BezPovrata) << false;
        test::newEngineRow("return filled", e) << int(StavkeObracuna::Popunjene) << true;
        test::newEngineRow("items under another header", e) << int(StavkeObracuna::PodDrugimZaglavljem) << true;
        test::newEngineRow("run not tied to its header", e) << int(StavkeObracuna::BezVeze) << true;
        test::newEngineRow("items of no run", e) << int(StavkeObracuna::BezObracuna) << false;
    }
}

void TstOtisakStavki::runHasItemsInTheReturn()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, stanje);
    QFETCH(bool, ima);
    const StavkeObracuna sta = StavkeObracuna(stanje);
    test::PokretanjePrograma program;
    const std::optional<int> run = obracunMjeseca(program, engine, {{"0001", 1, Money::fromUnits(1200)},
                                                                  {"0002", 1, Money::fromUnits(3000)}});
    if (!run)
        return;
    const int broj = *run;
    QVERIFY(broj > 0);
    db::Connection &c = *core::plateConn();
    ranijiMjesec(c, 3);
    if (sta != StavkeObracuna::BezPovrata) {
        const auto popuna = returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma());
        QVERIFY(popuna.zaglavlje > 0);
        QCOMPARE(c.scalar("SELECT ZaglavljeID FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), popuna.zaglavlje);
    }
    const int stavki = c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt();
    QCOMPARE(stavki > 0, sta != StavkeObracuna::BezPovrata);
    switch (sta) {
    case StavkeObracuna::BezPovrata:
    case StavkeObracuna::Popunjene:
        break;
    case StavkeObracuna::PodDrugimZaglavljem:
        QCOMPARE(c.execute("UPDATE IOPPD SET ZaglavljeID = (SELECT MAX(ZaglavljeID) FROM IOPDobr WHERE Mjesec = '10') "
                           "WHERE Broj = ?",
                           {broj}),
                 long(stavki));
        break;
    case StavkeObracuna::BezVeze:
        c.execute("UPDATE Obracun0 SET ZaglavljeID = 0 WHERE Broj = ?", {broj});
        break;
    case StavkeObracuna::BezObracuna:
        QCOMPARE(c.execute("UPDATE IOPPD SET Broj = NULL WHERE Broj = ?", {broj}), long(stavki));
        break;
    }
    QCOMPARE(core::imaStavkiUPovratu(c, broj), ima);
}

void TstOtisakStavki::runHasItemsReadsOneItem()
{
    QFETCH(test::Engine, engine);
    test::PokretanjePrograma program;
    const std::optional<int> run = obracunMjeseca(program, engine, {{"0001", 1, Money::fromUnits(1200)},
                                                                  {"0002", 1, Money::fromUnits(3000)}});
    if (!run)
        return;
    const int broj = *run;
    QVERIFY(broj > 0);
    db::Connection &c = *core::plateConn();
    const auto popuna = returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma());
    QVERIFY(popuna.zaglavlje > 0);
    constexpr int ranijih = 300;
    ranijiMjesec(c, ranijih);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj IS NULL").toInt(), ranijih);
    // More items of the run, under its header: basis 1 of workers D000 on.
    db::inTransaction(c, [&] {
        for (int i = 0; i < ranijih; ++i)
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, Neto, Broj, "
                      "Status) VALUES (?, ?, ?, ?, 1, 100, 5, 85, ?, 1)",
                      {popuna.zaglavlje, kGodina, kMesec, QStringLiteral("D%1").arg(i, 3, 10, QLatin1Char('0')), broj});
    });
    QVERIFY(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt() > ranijih);
    if (engine == test::Engine::Postgres)
        c.execute("ANALYZE");
    // On the server: the items' rows read whole and the entries its indexes
    // gave.
    std::optional<test::CitanjeTabela> citanje(
        std::in_place, c, QStringList{QStringLiteral("IOPPD")},
        QStringLiteral("SELECT (SELECT COALESCE(seq_tup_read, 0) FROM pg_stat_user_tables WHERE relname = 'ioppd') + "
                       "(SELECT COALESCE(SUM(idx_tup_read), 0) FROM pg_stat_user_indexes WHERE relname = 'ioppd')"));
    QVERIFY(core::imaStavkiUPovratu(c, broj));
    const QString visak = citanje->procitanoPreko(10);
    QVERIFY2(visak.isEmpty(), qPrintable(visak));
    citanje.reset();
}

void TstOtisakStavki::sameMarkAsTheLinesRecordset()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, stavke);
    const Stavke sta = Stavke(stavke);
    const bool fajl = engine == test::Engine::Sqlite;
    test::PokretanjePrograma program;
    const std::optional<int> run =
        obracunMjeseca(program, engine, {{"0001", 1, Money::fromUnits(1200)}, {"0002", 1, Money::fromUnits(3000)},
                                         {"0003", 3, Money::fromUnits(1500)}, {"0004", 1, Money::fromUnits(900)}});
    if (!run)
        return;
    const int broj = *run;
    QVERIFY(broj > 0);
    db::Connection &c = *core::plateConn();
    const auto popuna = returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma());
    QVERIFY(popuna.zaglavlje > 0);
    QVERIFY(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt() >= 4);
    const QString prije = otisakKaoSkup(c, broj, true);
    // The orders made right after the fill take the lines and items as the
    // fill read them: the same text.
    db::inTransaction(c, [&] { core::zapamtiOtisakVirmana(c, broj); });
    core::virmaniPotvrdjeni(c);
    QCOMPARE(c.scalar("SELECT Otisak FROM VirmanIzvor").toString(), prije);

    auto linija = [&](const QString &radnik, const QString &postavi) {
        c.execute(QStringLiteral("UPDATE Obracun SET %1 WHERE Broj = ? AND Radnik = ?").arg(postavi), {broj, radnik});
    };
    auto stavka = [&](const QString &radnik, const QString &postavi) {
        c.execute(QStringLiteral("UPDATE IOPPD SET %1 WHERE Broj = ? AND Radnik = ? AND OsnovID = 1").arg(postavi),
                  {broj, radnik});
    };
    switch (sta) {
    case Stavke::Izracunate:
        break;
    case Stavke::SveVrste:
        // Empty values, empty and non-ASCII texts, amounts negative, below
        // a ten-thousandth, halfway and as sums land in a double, hours a
        // third, beyond fifteen digits, whole beyond 10^15; yes and no.
        linija("0001", "Rj = NULL, Isplata = NULL, Sindikat = NULL, Neto = -0.0001, Bruto = 1234.5, "
                       "Porez = 0.1 + 0.2, UcinakPr = 1.0 / 3, RedovanRadSati = 1.0 / 3, GodisnjiSati = 0.1 + 0.2, "
                       "PraznikSati = 123456789.125, PlacenoSati = 1e15, Placeno70Sati = -2.5e-7, "
                       "Koeficijent = 1.0 / 3, StazObracunaj = 0, Dodaci = 0.00001, Razlika = 0.00005, "
                       "Obustave = -1234.56785, Osiguranje = 922337203685477.5807");
        linija("0002", "Rj = '', StazObracunaj = 1, Neto = 123456789012345.67, Ukupno = -0.0000001, "
                       "Regres = 999999999.9999");
        linija("0003", "Rj = 'Čž đŠ', Status = 0, Isplata = -7, PorodiljeSati = -0.5, Neto = 0.1 + 0.2");
        // Doubles exactly halfway at their sixteenth digit: fifteen digits
        // round them away from zero, not to the even digit.
        linija("0004", "RedovanRadSati = 763287067388048.5, GodisnjiSati = -2294047562687.125, "
                       "PraznikSati = 51325282643717.25, PlacenoSati = -270813859163442.5");
        stavka("0001", "PrezimeIIme = 'Đurđević Čožić', PeriodOd = NULL, PeriodDo = '2026-11-30', "
                       "DatumIsplate = '2026-12-10 14:30:00', Bruto = 1234.5, Neto = -0.0001, Porez = 0.1 + 0.2, "
                       "Prirez = NULL, KontirId = '', izvor = 'unos'");
        stavka("0002", "PrezimeIIme = '', PeriodOd = '2026-11-01 00:00:00', PeriodDo = '2026-11-30T08:15:00', "
                       "DatumIsplate = NULL, PIO = 1.0 / 3");
        // A text opened by a byte-order mark, and one holding it later.
        stavka("0003", "PrezimeIIme = '\xef\xbb\xbf\xc4\x8c" "abi\xc4\x87', izvor = 'u\xef\xbb\xbfnos'");
        break;
    case Stavke::DrugeKlase:
        // Texts in columns of amounts, hours, whole numbers and flags; a
        // fraction in a column of whole numbers; an amount no amount holds;
        // bytes that are no text, in a text column and as a text; a date
        // that is no date.
        linija("0001", "Bruto = 'x12', RedovanRadSati = 'abc', Status = 'tri', StazObracunaj = 'da', "
                       "Isplata = 2.5, Ukupno = 1e300, Rj = X'00FF41', Koeficijent = '1,5'");
        linija("0002", "Rj = CAST(X'C0AF41' AS TEXT), Isplata = 9223372036854775807, Neto = -1e300, "
                       "StazObracunaj = 0.25, Porez = -1e19");
        stavka("0001", "PeriodOd = 'nije datum', PeriodDo = 20261130, "
                       "PrezimeIIme = CAST(X'EDA080' AS TEXT), Bruto = 'sto', Status = 1.5");
        QCOMPARE(klasa(c, "Obracun", "Bruto", broj, "0001"), QStringLiteral("text"));
        QCOMPARE(klasa(c, "Obracun", "RedovanRadSati", broj, "0001"), QStringLiteral("text"));
        QCOMPARE(klasa(c, "Obracun", "Status", broj, "0001"), QStringLiteral("text"));
        QCOMPARE(klasa(c, "Obracun", "StazObracunaj", broj, "0001"), QStringLiteral("text"));
        QCOMPARE(klasa(c, "Obracun", "Isplata", broj, "0001"), QStringLiteral("real"));
        QCOMPARE(klasa(c, "Obracun", "Rj", broj, "0001"), QStringLiteral("blob"));
        QCOMPARE(klasa(c, "Obracun", "Rj", broj, "0002"), QStringLiteral("text"));
        QCOMPARE(klasa(c, "IOPPD", "PeriodOd", broj, "0001"), QStringLiteral("text"));
        QCOMPARE(klasa(c, "IOPPD", "Status", broj, "0001"), QStringLiteral("real"));
        break;
    case Stavke::KlaseRedom: {
        // Line after line, a column holds a real, a text, bytes, none and
        // a real again: amounts whose ten-thousandths lie a hair from a
        // half (the double's exact value decides, not its product by ten
        // thousand), at and beyond what a plain product tells, of whole
        // parts of one, two and three digits, negative zero; reals with
        // exponents; whole numbers at the limits of 64 bits and a fraction
        // among them; texts holding a zero byte, bytes that are no UTF-8,
        // plain ASCII and non-ASCII.
        const char *const vrijednosti[4] = {
            "Bruto = 256371.39665, Porez = -108301.05625, Dodaci = 10.00005, Obustave = 0.00015, "
            "Osiguranje = 43980465.11105, Ukupno = 1e12, RedovanRadSati = 1e-7, Koeficijent = 1.0 / 3, "
            "Status = 9223372036854775807, StazObracunaj = 0, Rj = CAST(X'410042' AS TEXT), Neto = 99.99995",
            "Bruto = 'x1', Porez = NULL, Dodaci = NULL, Obustave = -0.0, Osiguranje = 439804651.1104, "
            "Ukupno = -233018.40345, RedovanRadSati = -0.0, Koeficijent = 'k', "
            "Status = -9223372036854775808, StazObracunaj = 7, Rj = CAST(X'C0AF41' AS TEXT), Neto = -0.0",
            "Bruto = NULL, Porez = 'p', Dodaci = 100.00015, Obustave = 'o', Osiguranje = NULL, Ukupno = 0.0001, "
            "RedovanRadSati = 1e20, Koeficijent = NULL, Status = 2.5, StazObracunaj = 0.5, Rj = X'00FF', "
            "Neto = -0.00005",
            "Bruto = 256371.39665, Porez = -108301.05625, Dodaci = 9.99995, Obustave = 0.00015, "
            "Osiguranje = -43980465.11105, Ukupno = 1e12, RedovanRadSati = 2.5e-300, "
            "Koeficijent = 123456789012345.67, Status = 'tri', StazObracunaj = 'da', Rj = 'Čž', Neto = 12.5",
        };
        for (int i = 0; i < 4; ++i)
            linija(QStringLiteral("000%1").arg(i + 1), QString::fromUtf8(vrijednosti[i]));
        stavka("0001", "Bruto = 256371.39665, Neto = -233018.40345, Status = 9223372036854775807, "
                       "PrezimeIIme = CAST(X'41004200' AS TEXT), KontirId = X'00'");
        stavka("0002", "Bruto = 'b', Neto = 'x', Status = -9223372036854775808, PrezimeIIme = CAST(X'FF' AS TEXT), "
                       "KontirId = NULL");
        stavka("0003", "Bruto = -0.0, Neto = 99.99995, Status = 1.5, PrezimeIIme = 'Đurđa', KontirId = 'abc'");
        // The classes the lines hold, as written.
        QCOMPARE(klasa(c, "Obracun", "Bruto", broj, "0001"), QStringLiteral("real"));
        QCOMPARE(klasa(c, "Obracun", "Bruto", broj, "0002"), QStringLiteral("text"));
        QCOMPARE(klasa(c, "Obracun", "Bruto", broj, "0003"), QStringLiteral("null"));
        QCOMPARE(klasa(c, "Obracun", "Dodaci", broj, "0002"), QStringLiteral("null"));
        QCOMPARE(klasa(c, "Obracun", "Status", broj, "0001"), QStringLiteral("integer"));
        QCOMPARE(klasa(c, "Obracun", "Status", broj, "0003"), QStringLiteral("real"));
        QCOMPARE(klasa(c, "Obracun", "Status", broj, "0004"), QStringLiteral("text"));
        QCOMPARE(klasa(c, "Obracun", "Rj", broj, "0003"), QStringLiteral("blob"));
        QCOMPARE(klasa(c, "IOPPD", "Status", broj, "0003"), QStringLiteral("real"));
        QCOMPARE(klasa(c, "IOPPD", "KontirId", broj, "0001"), QStringLiteral("blob"));
        QCOMPARE(c.scalar("SELECT length(CAST(Rj AS BLOB)) FROM Obracun WHERE Broj = ? AND Radnik = '0001'", {broj})
                     .toInt(),
                 3);
        break;
    }
    case Stavke::TipoviServera:
        // Amounts at the edge of four decimals and of fourteen whole digits
        // and beyond, no number at all; doubles the server writes in more
        // than fifteen digits, a negative zero, none and the infinities;
        // columns of other types than the program makes: flags as yes and
        // no, numerics of other scales, whole numbers of 64 bits, reals,
        // dates, times of a zone, times of day, bytes, a text opened by a
        // byte-order mark.
        c.execute("ALTER TABLE Obracun ADD COLUMN kovra_da boolean, ADD COLUMN kovra_iznos numeric(19,2), "
                  "ADD COLUMN kovra_broj numeric(30,10), ADD COLUMN kovra_veliki bigint, ADD COLUMN kovra_realni real, "
                  "ADD COLUMN kovra_dan date, ADD COLUMN kovra_trenutak timestamptz, ADD COLUMN kovra_vrijeme time, "
                  "ADD COLUMN kovra_bajtovi bytea, ADD COLUMN kovra_tekst text");
        linija("0001", "Bruto = 99999999999999.9999, Porez = -99999999999999.9999, Neto = 100000000000000, "
                       "Sindikat = 'NaN', Dodaci = 0, Ukupno = 1234.5000, "
                       "RedovanRadSati = CAST(0.1 AS double precision) + CAST(0.2 AS double precision), "
                       "GodisnjiSati = CAST('-0' AS double precision), PraznikSati = 1.0e308 * 1.7, "
                       "PlacenoSati = CAST(1 AS double precision) / 3, Placeno70Sati = 5e-324, "
                       "kovra_da = true, kovra_iznos = 12.50, kovra_broj = 1.5, kovra_veliki = 9223372036854775807, "
                       "kovra_realni = 0.1, kovra_dan = '2026-11-30', kovra_trenutak = '2026-12-10 14:30:00+01', "
                       "kovra_vrijeme = '08:15:00', kovra_bajtovi = '\\x00ff41', "
                       "kovra_tekst = '\xef\xbb\xbf\xc4\x8dokolada'");
        linija("0002", "RedovanRadSati = CAST('NaN' AS double precision), GodisnjiSati = CAST('Infinity' AS double precision), "
                       "PraznikSati = CAST('-Infinity' AS double precision), PlacenoSati = 123456789012345678, "
                       "Bruto = -0.00005, kovra_da = false, kovra_iznos = -0.01, kovra_broj = -0.0000000001, "
                       "kovra_veliki = -5, kovra_realni = -3.4e38, kovra_dan = '2026-11-01', "
                       "kovra_trenutak = '2026-11-01 00:00:00+00', kovra_tekst = ''");
        stavka("0001", "PeriodOd = '2026-11-01 00:00:00', PeriodDo = '2026-11-30 23:59:59.5', Bruto = 0.0001, "
                       "Neto = 99999999999999.9999, Porez = -100000000000000");
        // Texts holding what a line of COPY writes escaped (tab, line
        // ends, backslashes, the null's own two characters) and other
        // control characters; nineteen digits with ten decimals; the
        // smallest 64-bit number; moments before 1970, with fractions.
        linija("0003", "kovra_tekst = E'a\\tb\\\\c\\nd\\re \\\\N \\x01\\x0b\\x7f \\\\', Rj = '\\N', "
                       "kovra_broj = 1234567890123456789.0123456789, kovra_veliki = -9223372036854775808, "
                       "kovra_dan = '1900-02-28', kovra_trenutak = '1969-12-31 23:59:59.25+00', "
                       "kovra_vrijeme = '23:59:59.999999', kovra_bajtovi = '\\x5c094e0a'");
        stavka("0002", "PeriodOd = '1969-12-31 23:59:59.25', PeriodDo = '1899-12-30 00:00:00', "
                       "DatumIsplate = '0044-03-15 12:00:00.000001 BC', PrezimeIIme = E'\\\\N', KontirId = E'\\t'");
        stavka("0003", "PrezimeIIme = '\\N', izvor = E'x\\ry'");
        break;
    case Stavke::TekstoviServera: {
        // A column's texts from line to line: amounts of no to four
        // decimals (trailing zeros, zero in its forms, negative, at and
        // beyond fourteen whole digits and four decimals), whole numbers
        // to 64 bits, reals with a negative zero and exponents, flags,
        // dates and moments, texts as COPY escapes them, none. Each column's
        // four lines hold texts of one length that differ, so that whatever
        // order the lines come in, a text follows another of its length.
        c.execute("ALTER TABLE Obracun ADD COLUMN kovra_n0 numeric, ADD COLUMN kovra_n1 numeric, "
                  "ADD COLUMN kovra_n2 numeric, ADD COLUMN kovra_n3 numeric, ADD COLUMN kovra_n4 numeric(19,4), "
                  "ADD COLUMN kovra_n5 numeric(19,2), ADD COLUMN kovra_i integer, ADD COLUMN kovra_s smallint, "
                  "ADD COLUMN kovra_b bigint, ADD COLUMN kovra_r double precision, "
                  "ADD COLUMN kovra_r2 double precision, ADD COLUMN kovra_f real, ADD COLUMN kovra_da boolean, "
                  "ADD COLUMN kovra_dan date, ADD COLUMN kovra_t timestamp, ADD COLUMN kovra_tz timestamptz, "
                  "ADD COLUMN kovra_tekst text");
        const char *const vrijednosti[4] = {
            "kovra_n0 = 0, kovra_n1 = 12.5, kovra_n2 = 1.0001, kovra_n3 = 99999999999999.9999, kovra_n4 = 1.1, "
            "kovra_n5 = 10.1, kovra_i = 7, kovra_s = 1, kovra_b = 9223372036854775807, kovra_r = 0, "
            "kovra_r2 = 168, kovra_f = 0.1, kovra_da = true, kovra_dan = '2026-11-01', "
            "kovra_t = '2026-11-01 00:00:00', kovra_tz = '2026-11-01 00:00:00+01', kovra_tekst = E'a\\tb'",
            "kovra_n0 = 0.0000, kovra_n1 = 12.50, kovra_n2 = 1.0010, kovra_n3 = -99999999999999, kovra_n4 = 1.2, "
            "kovra_n5 = -10.1, kovra_i = 8, kovra_s = 2, kovra_b = -9223372036854775808, "
            "kovra_r = CAST('-0' AS double precision), kovra_r2 = 169, kovra_f = 0.2, kovra_da = false, "
            "kovra_dan = '2026-11-30', kovra_t = '2026-11-30 00:00:00', kovra_tz = '2026-11-30 00:00:00+01', "
            "kovra_tekst = E'a\\\\b', Neto = 0",
            "kovra_n0 = 0.00, kovra_n1 = -12.5, kovra_n2 = 1.0100, kovra_n3 = 100000000000000.5, kovra_n4 = 2.1, "
            "kovra_n5 = 10.2, kovra_i = -7, kovra_s = 0, kovra_b = 10, kovra_r = 1e300, kovra_r2 = 0.5, "
            "kovra_f = CAST('-0' AS real), kovra_da = true, kovra_dan = '2026-12-01', "
            "kovra_t = '2026-11-30 08:15:00.5', kovra_tz = '2026-12-01 00:00:00+01', "
            "kovra_tekst = E'\xc4\x8c\xc5\xbe', Neto = 0.0001",
            "kovra_n0 = 0.0, kovra_n1 = 12.05, kovra_n2 = 0.00005, kovra_n3 = -0.0001, kovra_n4 = -1.1, "
            "kovra_n5 = 0.1, kovra_i = 0, kovra_s = -1, kovra_b = 11, kovra_r = 2.5e-7, kovra_r2 = 1.5, "
            "kovra_f = 3.4e38, kovra_da = NULL, kovra_dan = '2026-11-01', kovra_t = '2026-11-01 00:00:01', "
            "kovra_tz = NULL, kovra_tekst = E'\\\\N', Neto = -0.0001",
        };
        for (int i = 0; i < 4; ++i)
            linija(QStringLiteral("000%1").arg(i + 1), QString::fromUtf8(vrijednosti[i]));
        stavka("0001", "PeriodOd = '2026-11-01 00:00:00', Bruto = 12.5, Neto = 0, Porez = 0.1");
        stavka("0002", "PeriodOd = '2026-11-30 00:00:00', Bruto = 12.05, Neto = 0.0000, Porez = 0.2");
        stavka("0003", "PeriodOd = '2026-11-01 00:00:00', Bruto = -12.5, Neto = 1, Porez = 0.3");
        // The server writes them so, the texts the lines are read in.
        QCOMPARE(c.scalar("SELECT kovra_n1::text || ' ' || kovra_n4::text || ' ' || kovra_r::text FROM Obracun "
                          "WHERE Broj = ? AND Radnik = '0002'", {broj}).toString(),
                 QStringLiteral("12.50 1.2000 -0"));
        break;
    }
    case Stavke::PrviBezNeta:
        // The net to the cent is an expression: the recordset takes its
        // type from what the first line holds, and reads the others so.
        c.execute("UPDATE Obracun SET Neto = NULL WHERE Broj = ? AND Radnik < '0004'", {broj});
        linija("0004", "Neto = 123456789012345.67");
        break;
    }
    if (fajl && sta == Stavke::PrviBezNeta)
        QCOMPARE(c.scalar("SELECT typeof(ROUND(o.Neto, 2)) FROM Obracun o WHERE o.Broj = ? LIMIT 1", {broj}).toString(),
                 QStringLiteral("null"));

    for (bool iPovrat : {false, true}) {
        const QString ocekivan = otisakKaoSkup(c, broj, iPovrat);
        QCOMPARE(core::otisakStavki(c, broj, iPovrat), ocekivan);
    }
    // Inside a transaction, where the return's fill and the orders take
    // their marks, the server's lines come another way (COPY): the same
    // mark, and the same with that way shut.
    if (!fajl) {
        for (bool iPovrat : {false, true}) {
            const QString ocekivan = otisakKaoSkup(c, broj, iPovrat);
            for (bool kopija : {true, false}) {
                db::pgrows::Stream::setCopyEnabled(kopija);
                const quint64 prijeKopija = db::pgrows::Stream::statementsReadByCopy();
                QString otisak;
                db::inTransaction(c, [&] { otisak = core::otisakStavki(c, broj, iPovrat); });
                db::pgrows::Stream::setCopyEnabled(true);
                QCOMPARE(db::pgrows::Stream::statementsReadByCopy() - prijeKopija, quint64(kopija ? 1 : 0));
                QCOMPARE(otisak, ocekivan);
            }
        }
    }
    // The values written make another mark.
    QCOMPARE(otisakKaoSkup(c, broj, true) != prije, sta != Stavke::Izracunate);
}

QTEST_MAIN(TstOtisakStavki)
#include "tst_otisakstavki.moc"
