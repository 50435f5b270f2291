// Payment orders: the account check, the order writer and the table's
// layout, the orders of a closed run and of loan instalments, on both engines.

#include "PayrollFixture.h"
#include "PaymentOrderSetup.h"
#include "TestDb.h"

#include "core/Options.h"
#include "core/Settings.h"
#include "payorders/PayordersState.h"
#include "payorders/UpisVirmana.h"
#include "payorders/VirmanTabela.h"
#include "payorders/VirmaniObracuna.h"
#include "payorders/ZiroRacun.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/types/Error.h"
#include "recap/Rekapitulacija.h"

#include <QMap>
#include <QScopeGuard>
#include <QtTest>

using namespace kovra;
using namespace kovra::payorders;
using kovra::test::Engine;
using kovra::test::iznos;
using kovra::test::PayrollFixture;
using kovra::test::TestDb;

namespace {

// Checks payment orders by writing them to a test database and reading the `Virman` rows back.
// Orders reach the table by three paths: straight through a `PisacVirmana`, through
// `samoDoprinosi` with hand-made tax rows, or through `RegenerisiVirmane` for the whole closed
// run. `nalozi` then reads them in ID order, which stands for the order of writing. Most slots
// take their engine from a data row and return without a check when the fixture hands back no
// database. The employer record, the options, the settings and the `payordersServisi` callbacks
// are shared by the whole process, so what one test sets there can reach the next.
QString t(const Value &v)
{
    // NULL and empty text both come back as an empty string, so comparisons made through this
    // helper cannot tell them apart. Where the difference matters, as in `mnogoNaloga`, the test
    // asks the database with IS NULL instead.
    return v.isNullOrEmpty() ? QString() : v.toString();
}

// One row of `Virman` as the tests compare it. `sifra` is the column Sifra1; `poziv1` and `poziv2`
// come from s_poziv1 and s_poziv2, while `gPoziv1` and `gPoziv2` come from sifra21 and sifra22.
// Text fields have lost the difference between NULL and empty.
struct Red {
    QString ziro, sifra, naz1, naz2, mest1, opis1, opis2, opis3, poziv1, poziv2, gPoziv1, gPoziv2;
    Money iznos;
    // Kept as a raw `Value`, so a missing date stays null until a test converts it.
    Value datum;
};

// `uslov` goes into the WHERE clause as it stands, so it must be a complete SQL condition; the
// default `1 = 1` takes the whole table. Ordering by ID lets callers compare the result by
// position with the order of writing.
QList<Red> nalozi(db::Connection &c, const QString &uslov = QStringLiteral("1 = 1"))
{
    QList<Red> out;
    // The fields below are filled by position: a column added or moved here shifts the indices 0
    // to 13 used in the loop.
    auto rs = c.query(QStringLiteral("SELECT Ziro, Sifra1, Naz1, Naz2, mest1, opis1, opis2, opis3, s_poziv1, s_poziv2, "
                                     "sifra21, sifra22, Iznos, dat_up FROM Virman WHERE ") +
                      uslov + QStringLiteral(" ORDER BY ID"));
    for (; !rs->eof(); rs->moveNext()) {
        Red r;
        r.ziro = t(rs->value(0));
        r.sifra = t(rs->value(1));
        r.naz1 = t(rs->value(2));
        r.naz2 = t(rs->value(3));
        r.mest1 = t(rs->value(4));
        r.opis1 = t(rs->value(5));
        r.opis2 = t(rs->value(6));
        r.opis3 = t(rs->value(7));
        r.poziv1 = t(rs->value(8));
        r.poziv2 = t(rs->value(9));
        r.gPoziv1 = t(rs->value(10));
        r.gPoziv2 = t(rs->value(11));
        r.iznos = rs->value(12).toMoney();
        r.datum = rs->value(13);
        out << r;
    }
    return out;
}

} // namespace

// A slot whose name ends in `_data` supplies the rows for the slot of the same name. Where that
// body is just `addEngineRows`, the engine is the one thing that varies; the others add columns of
// their own. The account, control number and currency tests touch no database.
class TestPayorders : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each data row, not just once per test. The payer is therefore set
    // up again after a test such as `platilacKakavJeste` has overwritten the shared employer
    // record.
    void init()
    {
        test::postaviPlatioca();
    }

    void racun_data();
    void racun();
    void kontrolni();
    void valuta_data();
    void valuta();

    void pisac_data();
    void pisac();
    void predugaVrednost_data() { test::addEngineRows(); }
    void predugaVrednost();
    void platilacKakavJeste_data();
    void platilacKakavJeste();
    void mnogoNaloga_data();
    void mnogoNaloga();
    void staraStruktura_data() { test::addEngineRows(); }
    void staraStruktura();
    void uskiPozivNaBroj_data() { test::addEngineRows(); }
    void uskiPozivNaBroj();
    void sirineTabeleUKojuSePise_data();
    void sirineTabeleUKojuSePise();

    void obracun_data() { test::addEngineRows(); }
    void obracun();
    void netoIPrevoz_data();
    void netoIPrevoz();
    void novozaposleni_data();
    void novozaposleni();
    void sindikat_data();
    void sindikat();
    void greskaPosleporeza_data() { test::addEngineRows(); }
    void greskaPosleporeza();

    void krediti_data() { test::addEngineRows(); }
    void krediti();

    void sifraPlacanja_data();
    void sifraPlacanja();
};

// ---------------------------------------------------------------- accounts

void TestPayorders::racun_data()
{
    QTest::addColumn<QString>("racun");
    QTest::addColumn<bool>("ispravan");
    // The short form counts as the account padded with zeros to 13 digits: 520-441-13 is the same
    // account as 520-0000000000441-13 and 520000000000044113 in the rows below, so one control
    // number fits all three.
    QTest::newRow("short form") << "520-441-13" << true;
    QTest::newRow("short form 2") << "560-2001-32" << true;
    QTest::newRow("full form") << "520-0000000000441-13" << true;
    QTest::newRow("18 digits") << "520000000000044113" << true;
    // Blanks at either end are tolerated, so an account read from a padded column still passes.
    QTest::newRow("blanks around") << "  510-0000000000001-37 " << true;
    // Bank 510 with account 1 gives the control number 37, as `kontrolni` works out, so 81 must
    // fail although the shape is right.
    QTest::newRow("wrong control") << "510-0000000000001-81" << false;
    // Exchanging two digits changes the remainder: 520000000000041400 mod 97 is 4, which asks for
    // 94 and not 13. Catching this kind of typing slip is the point of the mod 97 check.
    QTest::newRow("swapped digits") << "520-414-13" << false;
    // From here on the shape alone is wrong: the bank needs three digits, the control number two,
    // and the account at most 13.
    QTest::newRow("bank of 2") << "52-441-13" << false;
    QTest::newRow("control of 1") << "520-441-1" << false;
    QTest::newRow("account of 14") << "520-00000000004411-13" << false;
    QTest::newRow("letter") << "520-44a-13" << false;
    // Without dashes nothing can be padded, because there is no telling where the zeros belong;
    // the number has to be the full 18 digits.
    QTest::newRow("17 digits") << "52000000000004413" << false;
    QTest::newRow("four parts") << "520-441-13-1" << false;
    // An order without an account counts as having a bad one; empty is not let through as "not
    // given".
    QTest::newRow("empty") << "" << false;
}

void TestPayorders::racun()
{
    QFETCH(QString, racun);
    QFETCH(bool, ispravan);
    QCOMPARE(ispravanRacun(racun), ispravan);
}

void TestPayorders::kontrolni()
{
    // 98 - (bank and account followed by 00) mod 97, worked out by hand:
    // 520000000000044100 mod 97 = 85 -> 13.
    QCOMPARE(kontrolniBroj(QStringLiteral("5200000000000441")), QStringLiteral("13"));
    // By the same rule: 510000000000000100 mod 97 = 61, and 98 - 61 = 37.
    QCOMPARE(kontrolniBroj(QStringLiteral("5100000000000001")), QStringLiteral("37"));
    // Fifteen digits instead of the sixteen of bank and account: the answer is an empty string,
    // not a number worked out from a shortened input, so callers must be ready for no result.
    QCOMPARE(kontrolniBroj(QStringLiteral("510000000000001")), QString());
}

// A currency is at most three letters and may be left empty. The limit matches the `valuta`
// column, whose width `staraStruktura` finds to be 3 after the upgrade.
void TestPayorders::valuta_data()
{
    QTest::addColumn<QString>("valuta");
    QTest::addColumn<bool>("ispravna");
    QTest::newRow("EUR") << "EUR" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("two") << "KM" << true;
    QTest::newRow("four") << "EURO" << false;
    // A quote, a digit or an inner blank is refused even when the length fits, so the length is
    // not the only thing checked.
    QTest::newRow("quote") << "E'R" << false;
    QTest::newRow("digit") << "EU1" << false;
    QTest::newRow("blank") << "E R" << false;
}

void TestPayorders::valuta()
{
    QFETCH(QString, valuta);
    QFETCH(bool, ispravna);
    QCOMPARE(ispravnaValuta(valuta), ispravna);
}

// ---------------------------------------------------------------- writer

void TestPayorders::pisac_data()
{
    // Each row gives the raw texts of one order and the eight values expected in the table after
    // trimming, line breaking and cutting.
    test::addEngineColumn();
    QTest::addColumn<QString>("naziv");
    QTest::addColumn<QString>("opis");
    QTest::addColumn<QString>("mesto");
    QTest::addColumn<QString>("sifra");
    QTest::addColumn<Value>("datum");
    // The order matters: `pisac` selects its first eight columns in this same sequence and
    // compares the two lists as a whole.
    QTest::addColumn<QStringList>("ocekivano");   // naz1, naz2, opis1, opis2, opis3, mest1, sifra1, date

    // Exactly one full line. The closing B differs from the rest, so a cut one character too early
    // would show.
    const QString n35 = QStringLiteral("A").repeated(34) + QLatin1Char('B');
    // Eighty characters without a blank offer no place to break, so the text is cut hard:
    // characters 1 to 35 go to the first line, 36 to 70 to the second, and the last ten are
    // dropped.
    const QString n80 = QStringLiteral("1234567890").repeated(8);
    // The first part has 13 characters and the 22 blanks fill it up to 35, so the second part
    // begins exactly on the second line. This is how a caller can place a text on a chosen line by
    // padding; the padding itself must not reach the table.
    const QString opis = QStringLiteral("obracun za 10") + QString(22, ' ') + QStringLiteral("Porez na dohodak");
    // A plain cut at 35 would fall inside "rijec": 30 characters, a blank and "rije". The break
    // has to move back to the blank, leaving 30 characters on the first line and the whole word on
    // the second.
    const QString preko = QStringLiteral("x").repeated(30) + QStringLiteral(" rijec preko granice");
    for (Engine e : test::engines()) {
        // The name fills its line exactly and must not spill into `naz2`, which stays empty.
        test::newEngineRow("name of 35", e) << n35 << opis << "Bar" << "151" << Value(QDate(2024, 11, 5))
                                             << QStringList{n35, "", "obracun za 10", "Porez na dohodak", "", "Bar",
                                                            "151", "2024-11-05"};
        // Several repairs in one row: an empty place becomes ".", the four-character code 1510 is
        // cut to 151, and a value with a time of day still yields the plain date.
        test::newEngineRow("name of 80", e) << n80 << preko << "" << "1510" << Value(QDateTime(QDate(2024, 11, 5), QTime(13, 45)))
                                             << QStringList{n80.left(35), n80.mid(35, 35), QString("x").repeated(30),
                                                            "rijec preko granice", "", ".", "151", "2024-11-05"};
        // Lines break at the blank before a word that would be cut at 35.
        test::newEngineRow("words kept whole", e)
            << "Poreska uprava Crne Gore, prirez porezu Podgorica"
            << "Doprinos za osiguranje od nezaposlenosti na teret zaposlenog za 10.2024" << "Bar" << "151"
            << Value(QDate(2024, 11, 5))
            << QStringList{"Poreska uprava Crne Gore, prirez", "porezu Podgorica", "Doprinos za osiguranje od",
                           "nezaposlenosti na teret zaposlenog", "za 10.2024", "Bar", "151", "2024-11-05"};
        // The payee's name loses its blanks on both sides, but the leading blanks of the place are
        // kept. An empty date value must end as no date in the table, not as some default day.
        test::newEngineRow("no date", e) << "  Banka  " << "" << "  Grad" << "153" << Value(QString())
                                          << QStringList{"Banka", "", "", "", "", "  Grad", "153", "null"};
    }
}

void TestPayorders::pisac()
{
    QFETCH(Engine, engine);
    QFETCH(QString, naziv);
    QFETCH(QString, opis);
    QFETCH(QString, mesto);
    QFETCH(QString, sifra);
    QFETCH(Value, datum);
    QFETCH(QStringList, ocekivano);
    // A null result means there is no database to work with for this engine; the row then ends
    // early without having compared anything. The same guard opens the other database tests.
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    auto &c = db->conn();
    PisacVirmana pisac(c);
    // The values follow the field order of `Nalog`: date, amount, account, code, payee, place,
    // purpose, then model and reference of the payee's side and of the payer's side. Account and
    // reference carry trailing blanks on purpose; the checks below expect them gone.
    pisac.UpisVirmana({datum, iznos("123.45"), QStringLiteral("520-441-13   "), sifra, naziv, mesto, opis,
                       QStringLiteral("18"), QStringLiteral("02000001-001  "), QString(), QStringLiteral("10.2024-4")});
    auto rs = c.query(QStringLiteral("SELECT Naz1, Naz2, opis1, opis2, opis3, mest1, Sifra1, dat_up, sluzba, zr, "
                                     "vfirma, mesto, sediste, ok, Iznos, Ziro, s_poziv2, sifra22 FROM Virman"));
    QCOMPARE(rs->recordCount(), 1);
    QStringList dobijeno;
    // Columns 0 to 6 are the texts of `ocekivano` in order; the date is added after them as ISO
    // text, or as "null" when the column is empty.
    for (int i = 0; i < 7; ++i)
        dobijeno << t(rs->value(i));
    dobijeno << (rs->value(7).isNullOrEmpty() ? QStringLiteral("null") : rs->value(7).toDate().toString(Qt::ISODate));
    QCOMPARE(dobijeno, ocekivano);
    // From here on the payer's side, which the order itself does not give: it comes from the
    // employer record. `sluzba` is the bank part, the first three characters, of the payer's
    // account.
    QCOMPARE(t(rs->value(8)), QStringLiteral("510"));
    QCOMPARE(t(rs->value(9)), QStringLiteral("510-0000000000001-37"));
    QCOMPARE(t(rs->value(10)), QStringLiteral("Test d.o.o."));
    // The payer's place is written twice, to `mesto` and to `sediste`.
    QCOMPARE(t(rs->value(11)), QStringLiteral("Podgorica"));
    QCOMPARE(t(rs->value(12)), QStringLiteral("Podgorica"));
    QVERIFY(rs->value(13).toBool());
    QCOMPARE(rs->value(14).toMoney(), iznos("123.45"));
    QCOMPARE(t(rs->value(15)), QStringLiteral("520-441-13"));
    QCOMPARE(t(rs->value(16)), QStringLiteral("02000001-001"));
    QCOMPARE(t(rs->value(17)), QStringLiteral("10.2024-4"));
    // 520-441-13 passes the account check once its trailing blanks are set aside, so the writer
    // has nothing to report.
    QVERIFY(pisac.losiRacuni().isEmpty());
}

// Names and purposes are broken into lines and cut, but a model that does not fit is refused: a
// shortened model would be a different model. The two cases put the long value on the payee's side
// (s_poziv1) and on the payer's side (sifra21).
void TestPayorders::predugaVrednost()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    auto &c = db->conn();
    PisacVirmana pisac(c);
    // A model of three characters is not cut: both engines refuse it alike.
    for (const auto &[p1, g1] : {std::pair{QStringLiteral("181"), QString()}, std::pair{QString(), QStringLiteral("001")}}) {
        // Both cases run through the same writer, so the second also shows that a refusal leaves
        // the writer usable.
        try {
            pisac.UpisVirmana({QDate(2024, 11, 5), iznos("1"), QStringLiteral("520-441-13"), QStringLiteral("151"),
                               QStringLiteral("X"), {}, {}, p1, {}, g1, {}});
            QFAIL("a model of three characters was written");
        } catch (const Error &e) {
            // The number is checked rather than the text, because it is what makes the refusal the
            // same on both engines.
            QCOMPARE(e.number(), GreskaPredugaVrednost);
        }
    }
    // A refused order leaves no trace: no row in the table and nothing added to the writer's
    // count.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman")).toInt(), 0);
    QCOMPARE(pisac.upisano(), 0);
}

// Each order carries the payer as the employer record stands when the
// order is made, written alone or many at once: a record changed between
// two orders of one writer shows in the second.
void TestPayorders::platilacKakavJeste_data()
{
    test::addEngineColumn();
    QTest::addColumn<bool>("skupno");   // kept and written together (else one by one)
    for (Engine e : test::engines()) {
        // With `UpisVirmana` the order is written at once, while the employer record still holds
        // the values it was made under.
        test::newEngineRow("one by one", e) << false;
        test::newEngineRow("many at once", e) << true;
    }
}

void TestPayorders::platilacKakavJeste()
{
    QFETCH(Engine, engine);
    QFETCH(bool, skupno);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    auto &c = db->conn();
    // A reference to the shared record, not a copy: assigning to its fields below changes the
    // payer the writer sees.
    auto &f = core::poslodavac();
    // Built before the first payer is set, so a writer that read the employer once in its
    // constructor would fail the very first comparison.
    PisacVirmana pisac(c);
    // Payee, amount and purpose carry the index, which lets the read loop match each row to its
    // payer.
    auto nalog = [](int i) {
        return Nalog{QDate(2024, 11, 5), iznos(QString::number(i + 1)), QStringLiteral("520-441-13"),
                     QStringLiteral("151"), QStringLiteral("Primalac %1").arg(i), {}, QStringLiteral("nalog %1").arg(i),
                     {}, {}, {}, {}};
    };
    // (name, account, place) of the employer for each order; the last
    // three in a row with the same record.
    const QList<QStringList> platioci = {{"Prva d.o.o.", "510-0000000000001-37", "Podgorica"},
                                         {"Druga a.d.  ", "530-0000000000002-65", "Bar"},
                                         {"Druga a.d.  ", "530-0000000000002-65", "Budva"},
                                         {"Treca", "510-0000000000003-31", "Kotor"},
                                         {"Treca", "510-0000000000003-31", "Kotor"},
                                         {"Treca", "510-0000000000003-31", "Kotor"}};
    c.beginTrans();
    // The payer changes before each order. In the second and third only the place differs, so
    // noticing a new name or account is not enough to tell two payers apart.
    for (int i = 0; i < platioci.size(); ++i) {
        f.FirmaNaziv = platioci[i][0];
        f.FirmaZiroRacun = platioci[i][1];
        f.FirmaMesto = platioci[i][2];
        if (skupno)
            pisac.dodaj(nalog(i));
        else
            pisac.UpisVirmana(nalog(i));
    }
    // In the "many at once" rows the orders may still be waiting here, when the shared record
    // already holds the last payer. They pass only if each order took its payer at `dodaj`. In the
    // "one by one" rows nothing was kept, and the call must do no harm.
    pisac.zapisi();
    c.commitTrans();
    auto rs = c.query(QStringLiteral("SELECT sluzba, zr, vfirma, mesto, sediste, Naz1 FROM Virman ORDER BY ID"));
    int i = 0;
    for (; !rs->eof(); rs->moveNext(), ++i) {
        // Guards the index into `platioci` against more rows than orders; the comparison after the
        // loop catches fewer.
        QVERIFY(i < platioci.size());
        QCOMPARE(t(rs->value(5)), QStringLiteral("Primalac %1").arg(i));
        QCOMPARE(t(rs->value(0)), platioci[i][1].left(3));
        QCOMPARE(t(rs->value(1)), platioci[i][1]);
        // The second payer's name ends in two blanks, which must not reach the table; hence the
        // trimmed value is expected here, while account and place are compared as given.
        QCOMPARE(t(rs->value(2)), platioci[i][0].trimmed());
        QCOMPARE(t(rs->value(3)), platioci[i][2]);
        QCOMPARE(t(rs->value(4)), platioci[i][2]);
    }
    QCOMPARE(i, int(platioci.size()));
}

// Orders kept and written together: written in the order given; the first
// order refused (by the database, or for a text too long) stops the
// writing: the orders before it are written and counted, their bad accounts
// listed, it and the rest are not, and the transaction goes on.
void TestPayorders::mnogoNaloga_data()
{
    test::addEngineColumn();
    QTest::addColumn<int>("odbijen");    // 0-based order refused; -1 none
    QTest::addColumn<bool>("baza");      // refused by the database (else too long)
    for (Engine e : test::engines()) {
        // With -1 no index matches, so the `baza` value of this row has no effect.
        test::newEngineRow("all 250", e) << -1 << true;
        // Index 179 is the 180th order: 0 to 178 must be written, which makes 179 rows.
        test::newEngineRow("database refuses 180th", e) << 179 << true;
        // The edge case where nothing comes before the refused order: the count must stay 0 and no
        // account may be listed, yet the writer must still work afterwards.
        test::newEngineRow("database refuses 1st", e) << 0 << true;
        // A text too long is the writer's own refusal, not the database's; both must stop at the
        // same place with the same state left behind.
        test::newEngineRow("too long 120th", e) << 119 << false;
    }
}

void TestPayorders::mnogoNaloga()
{
    QFETCH(Engine, engine);
    QFETCH(int, odbijen);
    QFETCH(bool, baza);
    auto db = PayrollFixture::createBlank(engine);
    if (!db)
        return;
    auto &c = db->conn();
    // The test's own trigger stands for any order the database refuses.
    if (engine == Engine::Postgres) {
        // On PostgreSQL an error makes the running transaction refuse further statements until a
        // rollback to a savepoint. The write and the commit after the failure therefore succeed
        // only if the writer contained the error itself.
        c.execute(QStringLiteral("CREATE FUNCTION odbij_nalog() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                 "IF NEW.naz1 = 'ODBIJ' THEN RAISE EXCEPTION 'nalog odbijen'; END IF; RETURN NEW; "
                                 "END $f$"));
        c.execute(QStringLiteral("CREATE TRIGGER odbij_nalog BEFORE INSERT ON Virman FOR EACH ROW EXECUTE FUNCTION "
                                 "odbij_nalog()"));
    } else {
        // RAISE(ABORT) undoes the failing statement alone and keeps the earlier work of the
        // transaction. When one statement carries several orders, its good rows go too, so the
        // writer has to see to it that those before the refused one are still written.
        c.execute(QStringLiteral("CREATE TRIGGER odbij_nalog BEFORE INSERT ON Virman WHEN NEW.naz1 = 'ODBIJ' "
                                 "BEGIN SELECT RAISE(ABORT, 'nalog odbijen'); END"));
    }
    PisacVirmana pisac(c);
    const int n = 250;
    // Makes order `i`, with the index in payee, purpose and payee reference and `i + 1` as the
    // amount. Only the order at `odbijen` is spoiled, in one of two ways.
    auto nalog = [&](int i) {
        // Orders 10 and 200 get their own index as the account, which fails the check. A bad
        // account is reported but does not stop an order, so both are still written.
        const QString ziro = i == 10 || i == 200 ? QStringLiteral("%1").arg(i) : QStringLiteral("520-441-13");
        Nalog x{QDate(2024, 11, 5), iznos(QString::number(i + 1)), ziro, QStringLiteral("151"),
                i == odbijen && baza ? QStringLiteral("ODBIJ") : QStringLiteral("Primalac %1").arg(i), {},
                QStringLiteral("nalog %1").arg(i), QStringLiteral("18"), QStringLiteral("%1").arg(i), {}, {}};
        // Replaces the valid model 18 with one character too many, so the refusal comes from the
        // writer and never needs the trigger.
        if (i == odbijen && !baza)
            x.poziv1 = QStringLiteral("181");   // a model of three characters
        return x;
    };
    // As the index is 0-based, it equals the number of orders before the refused one: refused at
    // 119 means 119 written.
    const int upisano = odbijen < 0 ? n : odbijen;
    c.beginTrans();
    // The block covers both `dodaj` and `zapisi`, so it does not matter which of the two reports
    // the refusal.
    try {
        for (int i = 0; i < n; ++i)
            pisac.dodaj(nalog(i));
        pisac.zapisi();
        // Reached only when nothing was thrown, which is right for the row without a refusal and
        // no other.
        QCOMPARE(odbijen, -1);
    } catch (const Error &e) {
        // An error in the row where all 250 should pass fails here and shows its text.
        QVERIFY2(odbijen >= 0, qPrintable(e.description()));
        if (baza)
            QVERIFY2(e.description().contains(QStringLiteral("nalog odbijen")), qPrintable(e.description()));
        else
            QCOMPARE(e.number(), GreskaPredugaVrednost);
    }
    // Compared before the extra order below, so it counts the orders of the batch alone.
    QCOMPARE(pisac.upisano(), upisano);
    // Nothing kept is written later.
    pisac.zapisi();
    // The transaction goes on.
    pisac.UpisVirmana(nalog(1000));
    c.commitTrans();

    const QList<Red> redovi = nalozi(c);
    // The orders written before the refusal plus order 1000, written alone. An order kept from the
    // failed batch and written by the second `zapisi` would make this larger.
    QCOMPARE(redovi.size(), upisano + 1);
    // Written many at once or alone, an order keeps no value where it gives
    // none (not an empty text): the last one was written alone.
    for (const char *k : {"sluzba", "zr", "vfirma", "mesto", "sediste", "naz2", "mest1", "opis2", "opis3", "s_poziv1",
                          "s_poziv2", "sifra21", "sifra22"}) {
        // Turns "is NULL" into 1 or 0. Comparing the columns directly would not do: a comparison
        // with NULL is neither true nor false in SQL, so a row differing just in that would not be
        // counted.
        const QString bez = QStringLiteral("CASE WHEN %1 IS NULL THEN 1 ELSE 0 END").arg(QLatin1String(k));
        // Takes the row with the highest ID, the order written alone, as the pattern and counts
        // the rows that differ from it. Zero means both ways of writing leave the same columns
        // empty.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman WHERE %1 <> (SELECT %1 FROM Virman WHERE ID = "
                                         "(SELECT MAX(ID) FROM Virman))")
                              .arg(bez))
                     .toInt(),
                 0LL);
    }
    // The same payer, date, flag and code as the one written alone, to the
    // stored value (a flag of 1 and one of -1 both read as yes).
    for (const char *k : {"sluzba", "zr", "vfirma", "mesto", "sediste", "CAST(ok AS INTEGER)", "dat_up", "Sifra1",
                          "s_poziv1"}) {
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman WHERE %1 <> (SELECT %1 FROM Virman WHERE ID = "
                                         "(SELECT MAX(ID) FROM Virman))")
                              .arg(QLatin1String(k)))
                     .toInt(),
                 0LL);
    }
    // Checks the stored value itself: the comparison above would also pass if every row held the
    // same other number.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman WHERE CAST(ok AS INTEGER) = 1")).toInt(),
             qint64(upisano + 1));
    QCOMPARE(redovi.last().datum.toDate(), QDate(2024, 11, 5));
    // Position and index agree only if the batch was written in the order given, with none skipped
    // or doubled.
    for (int i = 0; i < upisano; ++i) {
        QCOMPARE(redovi[i].naz1, QStringLiteral("Primalac %1").arg(i));
        QCOMPARE(redovi[i].iznos, iznos(QString::number(i + 1)));
        QCOMPARE(redovi[i].opis1, QStringLiteral("nalog %1").arg(i));
    }
    QCOMPARE(redovi.last().naz1, QStringLiteral("Primalac 1000"));
    QStringList losi;
    // Only bad accounts of orders that were written are listed. A refusal at 179 or 119 leaves
    // order 10 alone, a refusal at 0 leaves none, and without a refusal both 10 and 200 appear.
    for (int i : {10, 200})
        if (i < upisano)
            losi << QStringLiteral("%1: Primalac %1").arg(i);
    QCOMPARE(pisac.losiRacuni(), losi);
}

namespace {

// A database whose payee reference is 20 characters, in the older layout
// (no value date, currency or second payer line) or the current one.
std::unique_ptr<TestDb> uskiPoziv(Engine engine, bool staraStruktura)
{
    // The table definitions are altered before the database is created from them, so the test
    // starts from a real older table and needs no ALTER afterwards.
    return PayrollFixture::createFromSchema(engine, [staraStruktura](PayrollFixture::TableList &l) {
        if (staraStruktura)
            PayrollFixture::dropColumns(l, "Virman", {"DatValuta", "Valuta", "vFirma1"});
        // Taken by reference, since the new size has to land in the definition and not in a copy.
        for (auto &col : PayrollFixture::table(l, "Virman").columns)
            if (col.name == QLatin1String("s_poziv2"))
                col.size = 20;
    });
}

} // namespace

void TestPayorders::staraStruktura()
{
    QFETCH(Engine, engine);
    auto db = uskiPoziv(engine, true);
    if (!db)
        return;
    auto &c = db->conn();
    // A row from before the upgrade, with a reference that fills the old 20 characters. It must
    // come through the change of structure unaltered.
    c.execute(QStringLiteral("INSERT INTO Virman (vfirma, sediste, opis1, naz1, mest1, sifra21, sifra22, s_poziv1, "
                             "s_poziv2, Iznos, ok) VALUES ('Stara firma', 'Bar', 'svrha', 'Primalac', 'Kotor', '00', "
                             "'12345', '18', '12345678901234567890', 10, 1)"));
    // Confirms the starting point: without a narrow column and a missing structure the checks
    // after the upgrade would prove nothing.
    QCOMPARE(sirineVirmana(c).value("s_poziv2"), 20);
    QVERIFY(trebaNovaStruktura(c));
    int pitanja = 0;
    // Stands in for the question put to the clerk. It counts the calls and answers DIN, which the
    // new order is later expected to carry as its currency.
    payordersServisi().pitajValutu = [&] {
        ++pitanja;
        return std::optional<QString>(QStringLiteral("DIN"));
    };
    {
        PisacVirmana pisac(c);
        // The reference has 30 characters, ten more than the old column takes, so it comes through
        // whole only if the upgrade is done before the text is cut.
        pisac.UpisVirmana({QDate(2024, 11, 5), iznos("2"), QStringLiteral("520-441-13"), QStringLiteral("151"),
                           QStringLiteral("Novi"), {}, {}, {}, QStringLiteral("1").repeated(30), {}, {}});
    }
    // One question for the whole upgrade, not one per row or per order.
    QCOMPARE(pitanja, 1);
    QVERIFY(!trebaNovaStruktura(c));
    const auto sirine = sirineVirmana(c);
    // `sirineVirmana` keys its result by the column name in lower case, whatever case the layout
    // uses.
    QCOMPARE(sirine.value("s_poziv2"), 30);
    QCOMPARE(sirine.value("vfirma1"), 35);
    QCOMPARE(sirine.value("sifra22"), 20);
    QCOMPARE(sirine.value("valuta"), 3);
    auto rs = c.query(QStringLiteral("SELECT vfirma, sediste, opis1, naz1, mest1, sifra21, sifra22, s_poziv1, s_poziv2, "
                                     "Valuta FROM Virman ORDER BY ID"));
    QCOMPARE(rs->recordCount(), 2);
    QStringList stari;
    // Only the first nine columns are compared for the old row; the tenth, the currency, is read
    // for the new order further down.
    for (int i = 0; i < 9; ++i)
        stari << t(rs->value(i));
    QCOMPARE(stari, (QStringList{"Stara firma", "Bar", "svrha", "Primalac", "Kotor", "00", "12345", "18",
                                 "12345678901234567890"}));
    rs->moveNext();
    // The second row by ID is the order written after the upgrade: the existing row kept its place
    // in front.
    QCOMPARE(t(rs->value(8)), QStringLiteral("1").repeated(30));
    QCOMPARE(t(rs->value(9)), QStringLiteral("DIN"));

    // Once upgraded, the question is never asked again.
    PisacVirmana drugi(c);
    QCOMPARE(pitanja, 1);
}

// A table of the current layout whose payee reference is still 20
// characters: the writer widens it and cuts the references it writes to
// the width the column has after that, not before.
void TestPayorders::uskiPozivNaBroj()
{
    QFETCH(Engine, engine);
    auto db = uskiPoziv(engine, false);
    if (!db)
        return;
    auto &c = db->conn();
    c.execute(QStringLiteral("INSERT INTO Virman (naz1, s_poziv2, Iznos, ok) VALUES ('Stari', '12345678901234567890', 10, 1)"));
    // The column is narrow, yet no new structure is called for: that question is about columns the
    // table lacks, not about their width. Widening is a separate, silent step.
    QCOMPARE(sirineVirmana(c).value("s_poziv2"), 20);
    QVERIFY(!trebaNovaStruktura(c));
    int pitanja = 0;
    payordersServisi().pitajValutu = [&] {
        ++pitanja;
        return std::optional<QString>(QStringLiteral("EUR"));
    };
    // The callback holds a reference to the local `pitanja` and sits in an object that outlives
    // this test. Being declared after `pitanja`, the guard runs first and takes the callback out
    // while the counter still exists, also when a check returns early.
    const auto bezPitanja = qScopeGuard([] { payordersServisi().pitajValutu = {}; });
    // Three characters and 27 digits make exactly 30, the width after widening. Cut to the old 20,
    // it would lose its last ten.
    const QString poziv = QStringLiteral("97-") + QStringLiteral("4").repeated(27);
    {
        PisacVirmana pisac(c);
        pisac.UpisVirmana({QDate(2024, 11, 5), iznos("2"), QStringLiteral("520-441-13"), QStringLiteral("151"),
                           QStringLiteral("Novi"), {}, {}, {}, poziv, {}, {}});
    }
    // Widening needs no answer from the clerk, so the currency must not be asked for here.
    QCOMPARE(pitanja, 0);
    QCOMPARE(sirineVirmana(c).value("s_poziv2"), 30);
    auto rs = c.query(QStringLiteral("SELECT naz1, s_poziv2 FROM Virman ORDER BY ID"));
    QCOMPARE(rs->recordCount(), 2);
    QCOMPARE(t(rs->value(1)), QStringLiteral("12345678901234567890"));
    rs->moveNext();
    QCOMPARE(t(rs->value(0)), QStringLiteral("Novi"));
    QCOMPARE(t(rs->value(1)), poziv);
}

// The widths the writer cuts and checks texts by are those of the table
// its statements write to, each text column as the layout defines it; on a
// server also when a schema searched after the one the table is in holds
// an older, narrower table of the same name.
void TestPayorders::sirineTabeleUKojuSePise_data()
{
    test::addEngineColumn();
    QTest::addColumn<bool>("drugaShema");
    for (Engine e : test::engines()) {
        test::newEngineRow("the table alone", e) << false;
        // Schemas and a search path belong to PostgreSQL, so the second case is added for that
        // engine only.
        if (e == Engine::Postgres)
            test::newEngineRow("a narrower table of the same name searched after it", e) << true;
    }
}

void TestPayorders::sirineTabeleUKojuSePise()
{
    QFETCH(Engine, engine);
    QFETCH(bool, drugaShema);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    if (drugaShema) {
        // The current path is read and kept in front, so the plain name `Virman` still finds the
        // real table first and the older one only after it.
        const QString putanja = c.scalar(QStringLiteral("SELECT current_setting('search_path')")).toString();
        c.execute(QStringLiteral("CREATE SCHEMA kovra_stari"));
        // The widths are chosen to be noticed: 10, 20 and 12 characters against the 35, 30 and 35
        // that the order below needs. The table also lacks most columns of the real one.
        c.execute(QStringLiteral("CREATE TABLE kovra_stari.virman (ID integer, naz1 VARCHAR(10), s_poziv2 VARCHAR(20), "
                                 "opis1 VARCHAR(12), Iznos numeric(19,4), ok smallint)"));
        c.execute(QStringLiteral("SET search_path TO %1, kovra_stari").arg(putanja));
    }
    // Set right after the schema is made, so it also runs when a check below fails and returns.
    // The path is reset before the drop, so the session no longer names a schema that is gone.
    const auto bezSheme = qScopeGuard([&] {
        if (drugaShema) {
            c.execute(QStringLiteral("RESET search_path"));
            c.execute(QStringLiteral("DROP SCHEMA kovra_stari CASCADE"));
        }
    });

    // Every text column as the layout defines it, and no other.
    const auto *def = db::SchemaRegistry::global().table(QStringLiteral("Virman"));
    QVERIFY(def);
    // Built from the registered layout rather than typed in, so a column added to the layout is
    // covered here without a change. Keys are lowered to match those of `sirineVirmana`.
    QHash<QString, int> ocekivane;
    for (const auto &col : def->columns)
        if (col.type == db::ColType::Text && col.size > 0)
            ocekivane.insert(col.name.toLower(), col.size);
    // Two empty maps would compare as equal; this makes sure the comparison below has something to
    // compare.
    QVERIFY(ocekivane.size() >= 15);
    QCOMPARE(sirineVirmana(c), ocekivane);
    QVERIFY(!trebaNovaStruktura(c));

    // A payee's name of a full line and a reference of 30 characters go in
    // whole: neither cut nor refused by another table's widths.
    const QString naziv = QStringLiteral("N").repeated(35);
    const QString poziv = QStringLiteral("97-") + QStringLiteral("4").repeated(27);
    const QString opis = QStringLiteral("O").repeated(35);
    {
        PisacVirmana pisac(c);
        pisac.UpisVirmana({QDate(2024, 11, 5), iznos("2"), QStringLiteral("520-441-13"), QStringLiteral("151"), naziv,
                           {}, opis, {}, poziv, {}, {}});
        QCOMPARE(pisac.upisano(), 1);
    }
    const QList<Red> redovi = nalozi(c);
    QCOMPARE(redovi.size(), 1);
    QCOMPARE(redovi[0].naz1, naziv);
    QCOMPARE(redovi[0].opis1, opis);
    QCOMPARE(redovi[0].poziv2, poziv);
    // Shows that the order went to the real table and nothing to the one searched after it.
    if (drugaShema)
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM kovra_stari.virman")).toInt(), 0LL);
}

// ---------------------------------------------------------------- orders of a run

namespace {

// The run's banks and two ways of payment: worker 0002 is paid to a
// current account, 0004 to a bank without a payee ("000"); union dues and
// insurance are deducted from some lines.
void pripremiObracun(db::Connection &c)
{
    // One valid account for all tax and contribution rows, so they add nothing to the list of bad
    // accounts that `obracun` checks in full.
    c.execute(QStringLiteral("UPDATE Doprinosi SET ziro_rac = '520-441-13'"));
    // Fails the check on purpose: 510000000000999900 mod 97 = 82, so the control number would have
    // to be 16, not 46. It is the one bad account expected in the outcome.
    c.execute(QStringLiteral("UPDATE Banke SET ZiroRacun = ? WHERE Banka = '510'"), {QStringLiteral("510-9999-46")});
    c.execute(QStringLiteral("UPDATE Banke SET ZiroRacun = ? WHERE Banka = '520'"), {QStringLiteral("520-441-13")});
    c.execute(QStringLiteral("INSERT INTO Banke (Banka, Naziv, Mesto, ZiroRacun) VALUES ('000', 'Bez banke', 'X', '')"));
    c.execute(QStringLiteral("UPDATE Radnik SET Banka = '520' WHERE Radnik = '0003'"));
    // Payment method 5 sends the pay to the worker's own account instead of his bank's. The
    // account is valid: 520000000001234500 mod 97 = 4, and 98 - 4 = 94.
    c.execute(QStringLiteral("UPDATE Radnik SET NacinIsplate = '5', TekuciRacun = '520-0000000012345-94' WHERE Radnik = '0002'"));
    c.execute(QStringLiteral("UPDATE Radnik SET Banka = '000' WHERE Radnik = '0004'"));
    // The dues set here and below are 10, 7.50 and 2.50, together the 20.00 that `obracun` splits
    // into shares. One of the payers belongs to bank 000, which gets no net pay but whose worker
    // still owes dues.
    c.execute(QStringLiteral("UPDATE Obracun SET Sindikat = 10, Osiguranje = 5 WHERE Broj = 1 AND Radnik = '0001'"));
    // Ten days, there and back, at 1.20 make 24.00 of travel costs, and 20 is deducted besides;
    // both enter the worked figure of 703.50.
    c.execute(QStringLiteral("UPDATE Obracun SET Sindikat = 7.5, Obustave = 20, PutniTroskoviDana = 10, "
                             "PutniTroskoviCena = 1.2 WHERE Broj = 1 AND Radnik = '0002'"));
    c.execute(QStringLiteral("UPDATE Obracun SET Sindikat = 2.5 WHERE Broj = 1 AND Radnik = '0004'"));
}

} // namespace

void TestPayorders::obracun()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    pripremiObracun(c);
    c.execute(QStringLiteral("INSERT INTO Virman (naz1, Iznos, ok) VALUES ('stari nalog', 1, 1)"));

    const IshodVirmana ishod = RegenerisiVirmane(c, PayrollFixture::closedRun, test::rekapIzLinija());
    QVERIFY2(ishod.greske.isEmpty(), qPrintable(ishod.greske.join('\n')));
    // A regeneration replaces the orders in the table, so the one put in beforehand must be gone
    // and the count must equal what this run wrote.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman WHERE naz1 = 'stari nalog'")).toInt(), 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman")).toInt(), ishod.upisano);

    // Net pay per payee account, worked out here from the run lines.
    QMap<QString, QString> racunBanke;
    {
        auto rs = c.query(QStringLiteral("SELECT Banka, ZiroRacun FROM Banke"));
        for (; !rs->eof(); rs->moveNext())
            racunBanke.insert(t(rs->value(0)).trimmed(), t(rs->value(1)));
    }
    QMap<QString, Money> ocekivanoNeto;
    Money sindikat;
    auto rs = c.query(QStringLiteral("SELECT o.Neto, o.Sindikat, o.Obustave, o.Osiguranje, o.PutniTroskoviDana, "
                                     "o.PutniTroskoviCena, r.Banka, r.NacinIsplate, r.TekuciRacun "
                                     "FROM Obracun o, Radnik r WHERE o.Radnik = r.Radnik AND o.Broj = 1"));
    for (; !rs->eof(); rs->moveNext()) {
        const Money neto = rs->value(0).toMoney() - rs->value(1).toMoney() - rs->value(2).toMoney() -
                           rs->value(3).toMoney();
        // Summed before bank 000 is skipped: its worker gets no net-pay order, but his dues are
        // still paid out.
        sindikat += rs->value(1).toMoney();
        const QString banka = t(rs->value(6)).trimmed();
        if (banka == QLatin1String("000"))
            continue;
        // Method 5 groups by the worker's own account and adds the travel costs; otherwise the pay
        // is collected under the account of his bank. `netoIPrevoz` checks travel costs for both
        // ways of payment.
        if (t(rs->value(7)) == QLatin1String("5"))
            ocekivanoNeto[t(rs->value(8))] += neto + rs->value(4).toMoney() * 2 * rs->value(5).toMoney();
        else
            ocekivanoNeto[racunBanke.value(banka)] += neto;
    }
    QMap<QString, Money> netoNalozi;
    // Orders are added up per account, so it does not matter how many orders share one. Comparing
    // whole maps also exposes an account that should not have been paid at all.
    for (const Red &r : nalozi(c, QStringLiteral("Sifra1 = '151'")))
        netoNalozi[r.ziro] += r.iznos;
    QCOMPARE(netoNalozi, ocekivanoNeto);
    // Worker 0002: net 707.00 less dues 7.50 and a deduction of 20.00, plus 10 days × 2 × 1.20 travel.
    QCOMPARE(ocekivanoNeto.value(QStringLiteral("520-0000000012345-94")), iznos("703.50"));

    // Taxes and contributions: one order per recapitulation row, same
    // amount, except the newly employed's taxes and contributions (codes up
    // to "103" of "170"), which are paid in one order.
    QMap<QString, Money> rekap;
    Money ukupnoRekap, novozaposleni;
    auto rd = c.query(QStringLiteral("SELECT d.ziro_rac, d.Iznos, d.Opstina, d.Doprinos FROM Doprinosi d WHERE d.Iznos <> 0"));
    QVERIFY(rd->recordCount() > 0);
    for (; !rd->eof(); rd->moveNext()) {
        ukupnoRekap += rd->value(1).toMoney();
        // The codes are compared as text, which gives the numeric order as long as they have the
        // same three-character length.
        if (t(rd->value(2)).trimmed() == QLatin1String("170") && t(rd->value(3)).trimmed() <= QLatin1String("103")) {
            novozaposleni += rd->value(1).toMoney();
            continue;
        }
        // The map serves as a multiset: the key is account and amount, and the value counts how
        // often the pair occurs, in the smallest money units. Two rows with the same account and
        // amount therefore need two orders.
        rekap[t(rd->value(0)).trimmed() + QLatin1Char('/') + rd->value(1).toMoney().format()] += Money::fromUnits(1);
    }
    // Without an amount here the single order for the newly employed would go unchecked.
    QVERIFY(!novozaposleni.isZero());
    const auto zbirni = nalozi(c, QStringLiteral("naz1 = 'POREZI I DOPRINOSI ZA NOVOZAPOSLENE'"));
    QCOMPARE(zbirni.size(), 1);
    QCOMPARE(zbirni[0].iznos, novozaposleni);
    QMap<QString, Money> poreski;
    Money ukupnoNalozi;
    // COALESCE keeps orders without a code in the selection: NULL NOT IN (...) is not true in SQL,
    // and such rows would drop out unseen.
    const auto porezi = nalozi(c, QStringLiteral("COALESCE(Sifra1, '') NOT IN ('151', '153')"));
    for (const Red &r : porezi) {
        ukupnoNalozi += r.iznos;
        QCOMPARE(r.opis1, QStringLiteral("obracun za 10"));
        QCOMPARE(r.poziv1, QStringLiteral("18"));
        QCOMPARE(r.poziv2, QStringLiteral("02000001-001"));
        QCOMPARE(r.gPoziv2, QStringLiteral("10.2024-4"));
        QCOMPARE(r.datum.toDate(), QDate(2024, 11, 5));
        // The collected order was compared on its own above and has no single row to match. Its
        // amount still counts in the total, added before this line.
        if (r.naz1 == zbirni[0].naz1)
            continue;
        poreski[r.ziro + QLatin1Char('/') + r.iznos.format()] += Money::fromUnits(1);
    }
    QCOMPARE(poreski, rekap);
    // The totals close the gap left by the skipped order: what the recapitulation holds is paid in
    // full and nothing beyond it.
    QCOMPARE(ukupnoNalozi, ukupnoRekap);
    // The orders pay what the lines withhold, once: the income tax (less
    // tax paid before) and the employee's pension contribution of every
    // line of the employed, newly employed and non-residents.
    const QString nazivPoreza =
        t(c.scalar(QStringLiteral("SELECT Naziv FROM DoprinosiSifre WHERE Doprinos = '001'"))).trimmed();
    const QString nazivPio =
        t(c.scalar(QStringLiteral("SELECT Naziv FROM DoprinosiSifre WHERE Doprinos = '101'"))).trimmed();
    Money porezNalozi, pioNalozi;
    // Orders carry the name of the tax, not its code, so the names are looked up by code first and
    // compared trimmed.
    for (const Red &r : porezi) {
        if (r.naz1.trimmed() == nazivPoreza)
            porezNalozi += r.iznos;
        else if (r.naz1.trimmed() == nazivPio)
            pioNalozi += r.iznos;
    }
    const Money porezLinija = c.scalar(QStringLiteral("SELECT SUM(Porez - COALESCE(UplacenPorez, 0)) FROM Obracun "
                                                      "WHERE Broj = 1 AND Status IN (1, 2, 3)")).toMoney();
    Money pioLinija;   // the newly employed's is paid in the order of their own
    auto rp = c.query(QStringLiteral("SELECT PIOIznos FROM Obracun WHERE Broj = 1 AND Status IN (1, 3)"));
    for (; !rp->eof(); rp->moveNext())
        pioLinija += rp->value(0).toMoney();
    QCOMPARE(porezNalozi, porezLinija);
    QCOMPARE(pioNalozi, pioLinija);

    // Union dues of every line, the "000" bank's worker included, in three
    // shares; no insurance order without the client-firm rule.
    QCOMPARE(sindikat, iznos("20.00"));
    const auto clanarine = nalozi(c, QStringLiteral("Sifra1 = '153'"));
    // 20.00 split as 30, 50 and 20 percent. The insurance of 5.00 set for worker 0001 gives no
    // fourth order here.
    QCOMPARE(clanarine.size(), 3);
    QCOMPARE(clanarine[0].iznos, iznos("6.00"));
    QCOMPARE(clanarine[1].iznos, iznos("10.00"));
    QCOMPARE(clanarine[2].iznos, iznos("4.00"));
    QCOMPARE(clanarine[1].ziro, QStringLiteral("560-2001-32"));

    // The bank order of 510 carries the bank reference; its account fails the check.
    const auto banka510 = nalozi(c, QStringLiteral("Ziro = '510-9999-46'"));
    // The bank account with the wrong control number still gets its order; the failed check only
    // adds a line to the outcome.
    QCOMPARE(banka510.size(), 1);
    QCOMPARE(banka510[0].opis1, QStringLiteral("neto za 10.2024-1"));
    QCOMPARE(banka510[0].opis2, QStringLiteral("za radnike po spisku"));
    QCOMPARE(banka510[0].poziv2, QStringLiteral("10.2024-1"));
    QCOMPARE(banka510[0].gPoziv2, QStringLiteral("02000001"));
    QVERIFY2(ishod.losiRacuni.size() == 1 && ishod.losiRacuni[0] == QStringLiteral("510-9999-46: banka 510 Crnogorska komercijalna banka"),
             qPrintable(ishod.losiRacuni.join('|')));
    QVERIFY(ishod.upozorenje().contains(QStringLiteral("510-9999-46")));
    // The clerk is told where a bank's account is mended.
    QVERIFY2(ishod.upozorenje().contains(QStringLiteral("Račun banke upišite u šifarnik banaka (meni Maticni podaci → "
                                                        "Banke, kolona ZiroRacun)")),
             qPrintable(ishod.upozorenje()));
}

namespace {
// Declared ahead because `netoIPrevoz` calls it before its definition further down.
IshodVirmana samoDoprinosi(db::Connection &c, const QList<QStringList> &redovi);
} // namespace

// Net pay: each worker's net less deductions, with the travel costs
// (days x 2 x price) added only where the line's net does not hold them
// already; the same in the per-bank and the per-worker pass. A worker with
// no payment method falls into neither pass and is named in the warning.
void TestPayorders::netoIPrevoz_data()
{
    test::addEngineColumn();
    QTest::addColumn<QString>("nacin");      // NacinIsplate of worker 0001; "null" for none
    QTest::addColumn<bool>("uNetu");         // the line's net holds the travel costs
    for (Engine e : test::engines()) {
        test::newEngineRow("bank, travel in the net", e) << "1" << true;
        test::newEngineRow("bank, travel not in the net", e) << "1" << false;
        test::newEngineRow("current account, travel in the net", e) << "5" << true;
        test::newEngineRow("current account, travel not in the net", e) << "5" << false;
        test::newEngineRow("no payment method", e) << "null" << true;
    }
}

void TestPayorders::netoIPrevoz()
{
    QFETCH(Engine, engine);
    QFETCH(QString, nacin);
    QFETCH(bool, uNetu);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    // All banks share one valid account here, so an order to a bank cannot be recognised by its
    // account; the loop below goes by the purpose text instead.
    c.execute(QStringLiteral("UPDATE Banke SET ZiroRacun = '520-441-13'"));
    // The worker's own account is filled in for each payment method, so pay sent there by mistake
    // would show up in `tekuci`.
    c.execute(QStringLiteral("UPDATE Radnik SET NacinIsplate = ?, TekuciRacun = '520-0000000012345-94' "
                             "WHERE Radnik = '0001'"),
              {nacin == "null" ? Value::null() : Value(nacin)});
    // 20 days at 1.00 there and back: 40.00; the calculation adds it to the
    // net and keeps it in NetoPutniTroskovi.
    c.execute(QStringLiteral("UPDATE Obracun SET PutniTroskoviDana = 20, PutniTroskoviCena = 1, Obustave = 15, "
                             "NetoPutniTroskovi = ?, Neto = Neto + ? WHERE Broj = 1 AND Radnik = '0001'"),
              {uNetu ? iznos("40") : Money(), uNetu ? iznos("40") : Money()});
    // No tax rows are given, so the orders under the code for net pay can be looked at by
    // themselves.
    const IshodVirmana ishod = samoDoprinosi(c, {});
    QVERIFY(ishod.greske.isEmpty());

    const Money neto = c.scalar(QStringLiteral("SELECT Neto FROM Obracun WHERE Broj = 1 AND Radnik = '0001'")).toMoney();
    // Both cases end at the same pay: with the travel costs inside, the stored net is already 40
    // higher and only the 15 comes off; otherwise 40 is added here. Either way it is the seed's
    // net plus 25.
    const Money ocekivano = neto - iznos("15") + (uNetu ? Money() : iznos("40"));
    Money ostali;   // the other workers of bank 510, paid together
    auto rs = c.query(QStringLiteral("SELECT o.Neto - COALESCE(o.Sindikat, 0) - COALESCE(o.Obustave, 0) - "
                                     "COALESCE(o.Osiguranje, 0) FROM Obracun o JOIN Radnik r ON r.Radnik = o.Radnik "
                                     "WHERE o.Broj = 1 AND r.Radnik <> '0001' AND r.Banka = '510'"));
    for (; !rs->eof(); rs->moveNext())
        ostali += rs->value(0).toMoney();
    Money banka, tekuci;
    for (const Red &r : nalozi(c, QStringLiteral("Sifra1 = '151'"))) {
        if (r.ziro == QLatin1String("520-0000000012345-94"))
            tekuci += r.iznos;
        else if (r.opis1.startsWith(QStringLiteral("neto za 10.2024-")))
            banka += r.iznos;
    }
    // The worker must appear in exactly one of the two sums. Checking the other as well catches
    // pay that is left out of one pass or paid in both.
    if (nacin == "5") {
        QCOMPARE(tekuci, ocekivano);
        QCOMPARE(banka, ostali);
    } else if (nacin == "1") {
        QCOMPARE(tekuci, Money());
        QCOMPARE(banka, ostali + ocekivano);
    } else {
        // Without a payment method his pay is in neither sum, and the warning is the only place
        // where he shows up.
        QCOMPARE(tekuci, Money());
        QCOMPARE(banka, ostali);
        QVERIFY2(ishod.upozorenje().contains(QStringLiteral("0001")), qPrintable(ishod.upozorenje()));
    }
}

namespace {

// Writes the orders of run 1 from the given `Doprinosi` rows alone.
IshodVirmana samoDoprinosi(db::Connection &c, const QList<QStringList> &redovi)
{
    // Clears the rows the fixture brought, so the orders written come from the given rows alone.
    // `Stopa` is set to 0, as these tests compare amounts and not rates.
    c.execute(QStringLiteral("DELETE FROM Doprinosi"));
    for (const QStringList &r : redovi)
        c.execute(QStringLiteral("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Iznos, ziro_rac, VOP) "
                                 "VALUES (?, ?, 0, ?, ?, ?)"),
                  {r[0], r[1], iznos(r[2].toLatin1()), r[3], r[4]});
    IshodVirmana ishod;
    PisacVirmana pisac(c);
    // Called directly instead of through `RegenerisiVirmane`, which is handed a recapitulation of
    // its own; here the rows just inserted are to be the ones read. `ishod` is filled in by the
    // call and must exist before it.
    UpisObracunaUVirmane(c, zaglavljeObracuna(c, PayrollFixture::closedRun), pisac, ishod);
    return ishod;
}

} // namespace

void TestPayorders::novozaposleni_data()
{
    test::addEngineColumn();
    QTest::addColumn<QList<QStringList>>("redovi");   // Opstina, Doprinos, Iznos, ziro_rac, VOP
    QTest::addColumn<QStringList>("ocekivano");       // "naz1|Ziro|Sifra1|Iznos" in order

    const QString zbir = QStringLiteral("POREZI I DOPRINOSI ZA NOVOZAPOSLENE");
    for (Engine e : test::engines()) {
        // The rows 101 to 103 of group 170 add up to 10 + 20 + 30 = 60.00 and take account and
        // code from row 103. Row 104 lies past the limit and keeps its own order. Group 018 is
        // inserted last but expected first, so the orders follow the codes and not the order of
        // insertion.
        test::newEngineRow("with 103", e)
            << QList<QStringList>{{"170", "101", "10", "520-441-13", "A"},
                                  {"170", "102", "20", "520-441-13", "B"},
                                  {"170", "103", "30", "560-2001-32", "C"},
                                  {"170", "104", "5", "520-441-13", "D"},
                                  {"018", "101", "7", "520-441-13", "E"}}
            << QStringList{"|520-441-13|E|7.00", zbir + "|560-2001-32|C|60.00", "|520-441-13|D|5.00"};
        // No "103" amount: the sum still gets its order, to the last summed row's account.
        test::newEngineRow("without 103", e)
            << QList<QStringList>{{"170", "101", "10", "520-441-13", "A"},
                                  {"170", "102", "20", "560-2001-32", "B"},
                                  {"170", "103", "0", "520-441-13", "C"},
                                  {"170", "104", "5", "520-441-13", "D"},
                                  {"180", "101", "3", "520-441-13", "F"}}
            << QStringList{zbir + "|560-2001-32|B|30.00", "|520-441-13|D|5.00", "|520-441-13|F|3.00"};
        // Group 170 is the last one and ends without a row 104, so no later row signals that the
        // sum is complete; it must still be written when the rows run out.
        test::newEngineRow("last group", e)
            << QList<QStringList>{{"002", "104", "4", "520-441-13", "A"}, {"170", "101", "10", "520-441-13", "B"}}
            << QStringList{"|520-441-13|A|4.00", zbir + "|520-441-13|B|10.00"};
    }
}

void TestPayorders::novozaposleni()
{
    QFETCH(Engine, engine);
    QFETCH(QList<QStringList>, redovi);
    QFETCH(QStringList, ocekivano);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    samoDoprinosi(c, redovi);
    QStringList dobijeno;
    // Names of the codes are the seed's; only the summary's name is fixed here.
    for (const Red &r : nalozi(c, QStringLiteral("COALESCE(Sifra1, '') NOT IN ('151', '153')")))
        dobijeno << (r.naz1.startsWith(QStringLiteral("POREZI I DOPRINOSI")) ? r.naz1 : QString()) + '|' + r.ziro + '|' +
                        r.sifra + '|' + r.iznos.format();
    // Compared as a list, so the order of writing counts as well as the contents.
    QCOMPARE(dobijeno, ocekivano);
    for (const Red &r : nalozi(c, QStringLiteral("naz1 LIKE 'POREZI%'")))
        QCOMPARE(r.opis2, QStringLiteral("ZA NOVOZAPOSLENE RADNIKE"));
}

void TestPayorders::sindikat_data()
{
    test::addEngineColumn();
    QTest::addColumn<QString>("ukupno");
    QTest::addColumn<bool>("klijent");
    QTest::addColumn<QStringList>("ocekivano");   // "Ziro|Iznos" of the orders of code 153
    for (Engine e : test::engines()) {
        // Three shares of 30, 50 and 20 percent; the first and the last go to the same account but
        // remain separate orders.
        test::newEngineRow("100.00", e) << "100" << false
                                        << QStringList{"520-441-13|30.00", "560-2001-32|50.00", "520-441-13|20.00"};
        test::newEngineRow("0.10", e) << "0.1" << false
                                      << QStringList{"520-441-13|0.03", "560-2001-32|0.05", "520-441-13|0.02"};
        // 0.25 × 0.3 = 0.075 and 0.25 × 0.2 = 0.05: halves go to the even cent.
        test::newEngineRow("0.25", e) << "0.25" << false
                                      << QStringList{"520-441-13|0.08", "560-2001-32|0.12", "520-441-13|0.05"};
        // 30 % of 9.63 is 2.889 and 20 % 1.926; the 50 % share is the rest
        // (4.81, not 4.815 rounded to 4.82): the three pay 9.63, not 9.64.
        test::newEngineRow("9.63", e) << "9.63" << false
                                      << QStringList{"520-441-13|2.89", "560-2001-32|4.81", "520-441-13|1.93"};
        // Under the client-firm rule the dues are not split: they go whole to the firm's union
        // account, and the insurance of 12 gets an order of its own. 33.335 becomes 33.34, the
        // half going to the even cent.
        test::newEngineRow("client firm", e) << "33.335" << true
                                             << QStringList{"510-0000000000001-37|33.34", "520-441-13|12.00"};
    }
}

void TestPayorders::sindikat()
{
    QFETCH(Engine, engine);
    QFETCH(QString, ukupno);
    QFETCH(bool, klijent);
    QFETCH(QStringList, ocekivano);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    // Set in each row, to true or to false, because the option is shared by the process and would
    // otherwise keep the value of the row before.
    core::opcije().bMelivantProp = klijent;
    core::IniPodesavanje("WRITE", "ZiroRacuni", "SindikatRacun", Value("510-0000000000001-37"));
    core::IniPodesavanje("WRITE", "ZiroRacuni", "SindikatNaziv", Value("Sindikat firme"));
    core::IniPodesavanje("WRITE", "ZiroRacuni", "OsiguranjeRacun", Value("520-441-13"));
    core::IniPodesavanje("WRITE", "ZiroRacuni", "OsiguranjeNaziv", Value("Osiguranje a.d."));
    core::IniPodesavanje("WRITE", "ZiroRacuni", "Sindikat2", Value(""));
    c.execute(QStringLiteral("UPDATE Obracun SET Sindikat = ?, Osiguranje = 12 WHERE Broj = 1 AND Radnik = '0001'"),
              {iznos(ukupno.toLatin1())});
    const IshodVirmana ishod = samoDoprinosi(c, {});
    QVERIFY(ishod.greske.isEmpty());
    QStringList dobijeno;
    for (const Red &r : nalozi(c, QStringLiteral("Sifra1 = '153'"))) {
        dobijeno << r.ziro + '|' + r.iznos.format();
        QCOMPARE(r.poziv2, QStringLiteral("02000001-001"));
    }
    QCOMPARE(dobijeno, ocekivano);
    if (klijent) {
        // The account was just confirmed by the comparison of the whole list, so the selection
        // holds at least one order and the first element exists.
        const auto osiguranje = nalozi(c, QStringLiteral("Ziro = '520-441-13' AND Sifra1 = '153'"));
        QCOMPARE(osiguranje[0].opis1, QStringLiteral("Dopunsko životno osiguranje"));
        QCOMPARE(osiguranje[0].mest1, QStringLiteral("PODGORICA"));
    } else {
        // An empty account key takes its default, written back.
        QCOMPARE(core::IniPodesavanje("GET", "ZiroRacuni", "Sindikat2"), QStringLiteral("560-2001-32"));
    }
}

void TestPayorders::greskaPosleporeza()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    pripremiObracun(c);
    // A bank name the reader of the net pay cannot find: the net-pay part
    // fails after the taxes and contributions are written.
    c.execute(QStringLiteral("ALTER TABLE Banke RENAME COLUMN Mesto TO MestoBanke"));
    const IshodVirmana ishod = RegenerisiVirmane(c, PayrollFixture::closedRun, test::rekapIzLinija());
    // The failure is reported in the outcome and not thrown to the caller, and it is reported
    // once.
    QCOMPARE(ishod.greske.size(), 1);
    QVERIFY(ishod.upozorenje().contains(QStringLiteral("prekinut")));
    const int porezi = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman WHERE COALESCE(Sifra1, '') NOT IN ('151', '153')")).toInt();
    QVERIFY(porezi > 0);
    // The taxes written before the failure stay, and no part of the net pay or dues is left
    // behind. The table then holds exactly the orders the outcome counts.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman")).toInt(), porezi);
    QCOMPARE(ishod.upisano, porezi);
}

// ---------------------------------------------------------------- loan instalments

void TestPayorders::krediti()
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    // The view is made when a database lacks it.
    c.execute(QStringLiteral("DROP VIEW KreditiRate"));
    // `Stopa` decides how a creditor is paid: with 0 each loan has its own order, with -1 the
    // creditor gets one order for all its workers, and with NULL there is none. An empty `Svrha`
    // leaves the code at 153, while K2 brings its own 154.
    c.execute(QStringLiteral("INSERT INTO Kreditor (Kreditor, Naziv, ZiroRacun, Stopa, Svrha, Partija) "
                             "VALUES ('K1', 'Banka K1', '520-441-13', 0, '', 'PK1')"));
    c.execute(QStringLiteral("INSERT INTO Kreditor (Kreditor, Naziv, ZiroRacun, Stopa, Svrha, Partija) "
                             "VALUES ('K2', 'Zadruga', '560-2001-32', -1, '154', 'PK2')"));
    c.execute(QStringLiteral("INSERT INTO Kreditor (Kreditor, Naziv, ZiroRacun, Stopa) VALUES ('K3', 'Bez stope', '1', NULL)"));
    c.execute(QStringLiteral("INSERT INTO Kreditor (Kreditor, Naziv, ZiroRacun, Stopa, Partija) "
                             "VALUES ('K4', 'Fond', '535-77-11', -1, 'PK4')"));
    // One loan with its single instalment. `obracun` is the run the instalment was deducted in;
    // only those of run 1 may give an order.
    struct K {
        int kredit;
        const char *kreditor, *radnik, *model, *poziv, *partija;
        const char *iznos;
        int obracun;
    };
    const K krediti[] = {
        {1, "K1", "0001", "97", "", "P-1", "40", 1},        // payer's reference from the creditor
        {2, "K1", "0002", "97", "Z-2", "P-2", "15.50", 1},
        {3, "K2", "0001", "", "", "", "20", 1},
        {4, "K2", "0002", "", "", "", "30", 1},
        {5, "K2", "0003", "", "", "", "50", 1},
        {6, "K3", "0004", "", "", "", "9", 1},              // no rate: no order, listed
        {7, "K1", "0003", "", "", "", "99", 2},             // another run
        {8, "K1", "0004", "97", "", "P-8", "0", 1},         // nothing deducted while debt remains: no order
        {9, "K4", "0001", "", "", "", "0", 1},              // a collective creditor owed nothing: no order
        {10, "K4", "0002", "", "", "", "0.00", 1},
    };
    for (const K &k : krediti) {
        // The fixed "11" is the payee's model. A loan paid alone shows it in s_poziv1, with 97 on
        // the payer's side; in the collective order s_poziv1 is empty and the 11 stands on the
        // payer's side.
        c.execute(QStringLiteral("INSERT INTO Kredit (Kredit, Kreditor, Radnik, Partija, ModelZaduzenja, "
                                 "PozivNaBrojZaduzenja, ModelOdobrenja, Zatvoren) VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
                  {k.kredit, k.kreditor, k.radnik, k.partija, k.model, k.poziv, QStringLiteral("11")});
        c.execute(QStringLiteral("INSERT INTO Rate (Kredit, Rata, Mesec, Iznos, Obracun) VALUES (?, 1, '10', ?, ?)"),
                  {k.kredit, iznos(k.iznos), k.obracun});
    }
    const IshodVirmana ishod = RegenerisiVirmane(c, PayrollFixture::closedRun, test::rekapIzLinija());
    QVERIFY2(ishod.greske.isEmpty(), qPrintable(ishod.greske.join('\n')));
    // The view was dropped at the start, so finding it here shows that the regeneration made it
    // again.
    QVERIFY(db::Catalog(c).hasView(QStringLiteral("KreditiRate")));
    QStringList dobijeno;
    // Loan orders share code 153 with union dues, so they are picked by their purpose text and not
    // by code.
    for (const Red &r : nalozi(c, QStringLiteral("opis1 LIKE 'rata za%'"))) {
        QCOMPARE(r.mest1, QStringLiteral("."));
        QCOMPARE(r.datum.toDate(), QDate(2024, 11, 5));
        dobijeno << QStringList{r.ziro, r.sifra, r.iznos.format(), r.opis1, r.opis2, r.poziv1, r.poziv2, r.gPoziv1,
                                r.gPoziv2}
                        .join('|');
    }
    // K1 gives one order per loan: the first falls back on the creditor's PK1 for want of its own
    // reference, the second keeps Z-2. The three loans of K2 become one order of 20 + 30 + 50 =
    // 100.00 with a list in place of a worker's name.
    QCOMPARE(dobijeno,
             (QStringList{"520-441-13|153|40.00|rata za 10|Petrović Marko|11|P-1|97|PK1",
                          "520-441-13|153|15.50|rata za 10|Vuković Ana|11|P-2|97|Z-2",
                          "560-2001-32|154|100.00|rata za 10|za radnike po spisku||10.2024|11|PK2"}));
    // Looks at the whole table and not just the loan orders, so a zero order under another purpose
    // text is caught too.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman WHERE Iznos = 0")).toInt(), 0);
    QCOMPARE(ishod.rateBezKreditora.size(), 1);
    QVERIFY(ishod.upozorenje().contains(QStringLiteral("kreditor \"K3\"")));
}


// A tax or contribution order without a payment code goes to the bank with
// an empty code: the regeneration names every such order once, and says
// nothing when each row has its code.
void TestPayorders::sifraPlacanja_data()
{
    test::addEngineColumn();
    QTest::addColumn<bool>("saSifrom");
    for (Engine e : test::engines()) {
        test::newEngineRow("rows without a payment code", e) << false;
        test::newEngineRow("every row with its code", e) << true;
    }
}

void TestPayorders::sifraPlacanja()
{
    QFETCH(Engine, engine);
    QFETCH(bool, saSifrom);
    auto db = PayrollFixture::create(engine);
    if (!db)
        return;
    auto &c = db->conn();
    pripremiObracun(c);
    // Set before the regeneration, which must leave the codes of these rows as they are; otherwise
    // the two cases could not differ.
    c.execute(saSifrom ? QStringLiteral("UPDATE Doprinosi SET VOP = '253'") : QStringLiteral("UPDATE Doprinosi SET VOP = NULL"));
    const IshodVirmana ishod = RegenerisiVirmane(c, PayrollFixture::closedRun, test::rekapIzLinija());
    QVERIFY2(ishod.greske.isEmpty(), qPrintable(ishod.greske.join('\n')));
    // The tax and contribution orders, as the rows that gave them.
    QStringList nalozi;
    bool novozaposleni = false;
    // The outer join keeps a row whose code has no name, so it is still expected in the list, with
    // an empty name.
    auto rs = c.query(QStringLiteral("SELECT d.Opstina, d.Doprinos, s.Naziv FROM Doprinosi d LEFT JOIN DoprinosiSifre s "
                                     "ON s.Doprinos = d.Doprinos WHERE d.Iznos <> 0 ORDER BY d.Opstina, d.Doprinos"));
    for (; !rs->eof(); rs->moveNext()) {
        const QString o = t(rs->value(0)).trimmed(), d = t(rs->value(1)).trimmed();
        // The rows paid together are expected once, under the name of their common order, and not
        // row by row.
        if (o == QLatin1String("170") && d <= QLatin1String("103"))
            novozaposleni = true;
        else
            nalozi << QStringLiteral("%1 %2 %3").arg(o, d, t(rs->value(2)).trimmed());
    }
    if (novozaposleni)
        nalozi << QStringLiteral("170 POREZI I DOPRINOSI ZA NOVOZAPOSLENE");
    // Without an order to expect, the empty list in the case with codes would prove nothing.
    QVERIFY(!nalozi.isEmpty());
    if (saSifrom) {
        QVERIFY2(ishod.bezSifrePlacanja.isEmpty(), qPrintable(ishod.bezSifrePlacanja.join('\n')));
        QVERIFY(!ishod.upozorenje().contains(QStringLiteral("šifre plaćanja")));
        return;
    }
    // A copy, since `ishod` is const. Both lists are sorted because only the set of orders matters
    // here, not the sequence in which they are named.
    QStringList dobijeno = ishod.bezSifrePlacanja;
    dobijeno.sort();
    nalozi.sort();
    QCOMPARE(dobijeno, nalozi);
    // The heading stands once in the warning, however many orders are listed under it.
    QCOMPARE(ishod.upozorenje().count(QStringLiteral("bez šifre plaćanja")), 1);
}

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included here, after the class; without it the slots are not found and the program does not
// link.
QTEST_MAIN(TestPayorders)
#include "tst_payorders.moc"
