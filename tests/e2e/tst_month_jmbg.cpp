// One person, one identity number, through to the year's M4, started as a
// new user starts the program (the employer in Podgorica): a worker typed
// with another worker's JMBG is paid in November, the month closed with its
// return. The M4 window opened on the year (no rows yet, so it builds them)
// and its "Popuni" alike refuse, naming both workers, and leave no row that
// adds the two up, also one an earlier build left. The clerk then corrects
// the number in the worker form: asked, naming the return, the return's
// items take it too, and the M4 window builds each worker's own row, his
// gross and pension contributions those of his run line.

#include "Amounts.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "ZakljucenjeMjeseca.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "forms_annual/FrmM4Ioppd.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "registry/FrmRadnik1.h"
#include "returns/IoppdFill.h"

#include <QLineEdit>
#include <QPointer>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::iznos;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kPrvi = QStringLiteral("0001"), kDrugi = QStringLiteral("0002");
constexpr int kRadnika = 3;

// The twelve digits and the control digit of a JMBG.
QString jmbg(const QString &dvanaest)
{
    const int tezine[12] = {7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int zbir = 0;
    for (int i = 0; i < 12; ++i)
        zbir += tezine[i] * dvanaest.at(i).digitValue();
    const int k = 11 - zbir % 11;
    return dvanaest + QChar(u'0' + (k > 9 ? 0 : k));
}

QString tekst(db::Connection &c, const QString &sql, const db::Params &p = {})
{
    const Value v = c.scalar(sql, p);
    return v.isNullOrEmpty() ? QString() : v.toString().trimmed();
}

} // namespace

class TstMonthJmbg : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup() { test::zavrsiZakljucenje(); }
    void throughM4_data() { test::addEngineRows(); }
    void throughM4();
};

void TstMonthJmbg::throughM4()
{
    QFETCH(test::Engine, engine);
    test::PokretanjePrograma program;
    const QString prviJmbg = jmbg(QStringLiteral("010198521000"));
    const QString drugiJmbg = jmbg(QStringLiteral("020298621000"));
    QList<test::RadnikZaUpis> radnici;
    for (int i = 1; i <= kRadnika; ++i)
        radnici.append({QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), 1, Money::fromUnits(900 + 400 * i)});
    if (!program.pokreniMjesec(engine, radnici, [&](db::Connection &c) {
            // The second worker typed with the first one's number.
            c.execute("UPDATE Radnik SET JMBG = ? WHERE Radnik IN (?, ?)", {prviJmbg, kPrvi, kDrugi});
        }))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();

    const int fond = test::fondSati(kGodina.toInt(), kMesec.toInt());
    const int broj = test::noviObracun(w, kGodina, kMesec, fond, fond, QStringLiteral("250"), kGodina, kMesec,
                                       QDate(2026, 11, 30));
    QVERIFY(broj > 0);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt(), qint64(kRadnika));
    QVERIFY(returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).obracun == broj);
    QVERIFY(test::zakljuciIliOtvori(w, broj, true));
    QCOMPARE(tekst(c, "SELECT MIN(PIB) FROM IOPPD WHERE Radnik = ?", {kDrugi}), prviJmbg);

    auto m4Prozor = [&]() {
        forms_annual::FrmM4Ioppd::testSkripta() = [](forms_annual::FrmM4Ioppd &) {};
        QPointer<forms_annual::FrmM4Ioppd> p = forms_annual::FrmM4Ioppd::Prikaz(QStringLiteral("M4"));
        forms_annual::FrmM4Ioppd::testSkripta() = {};
        p->txtGodina()->setText(kGodina);
        p->OsveziPrikaz();
        return p;
    };
    auto redovaM4 = [&] { return c.scalar("SELECT COUNT(*) FROM M4 WHERE Godina = ?", {kGodina}).toInt(); };
    auto odbijenoNavodeci = [&](const QString &poruka) {
        return poruka.startsWith(QStringLiteral("Obrazac M4: nije moguće napraviti dok dva radnika imaju isti JMBG")) &&
               poruka.contains(prviJmbg + QStringLiteral(": ") + kPrvi + QLatin1Char(' ')) &&
               poruka.contains(QStringLiteral(", ") + kDrugi + QLatin1Char(' '));
    };

    // The window opened on the year: its build refuses, naming both.
    {
        DialogScript::start();
        QPointer<forms_annual::FrmM4Ioppd> m4 = m4Prozor();
        QVERIFY(m4);
        QVERIFY2(!DialogScript::records().isEmpty() && odbijenoNavodeci(DialogScript::records().first().prompt),
                 qPrintable(DialogScript::records().isEmpty() ? QString() : DialogScript::records().first().prompt));
        QCOMPARE(redovaM4(), 0LL);
        QCOMPARE(m4->rsPodaci()->recordCount(), 0);

        // A row that adds both up, as an earlier build left it: "Popuni"
        // refuses too and the row goes.
        c.execute("INSERT INTO M4 (Godina, Radnik, PrezimeIIme, PIB, Meseci, Dana, Bruto, Doprinos) "
                  "VALUES (?, ?, 'Prezime1 Ime1', ?, 1, 0, 2000, 400)",
                  {kGodina, kPrvi, prviJmbg});
        DialogScript::start();
        DialogScript::answer(core::Odgovor::Yes);   // "Da li želite popunjavanje obrasca M4"
        m4->Popuni();
        QVERIFY2(odbijenoNavodeci(DialogScript::last().prompt), qPrintable(DialogScript::last().prompt));
        QCOMPARE(redovaM4(), 0LL);
        DialogScript::stop();
        delete m4;
    }

    // The number corrected in the worker form: the return's items take it,
    // when the clerk agrees to the question naming the return.
    {
        auto rs = db::Recordset::create();
        rs->open(QStringLiteral("SELECT * FROM Radnik ORDER BY Radnik"), &c, db::LockType::Optimistic);
        rs->moveFirst();
        while (!rs->eof() && rs->value(QStringLiteral("Radnik")).toString().trimmed() != kDrugi)
            rs->moveNext();
        QVERIFY(!rs->eof());
        registry::FrmRadnik1 f;
        f.pripremi(rs, false);
        QLineEdit *box = f.polje(QStringLiteral("JMBG"));
        QVERIFY(box);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, drugiJmbg);
        DialogScript::start();
        DialogScript::answer(core::Odgovor::Yes);
        QVERIFY(f.Upis());
        QCOMPARE(DialogScript::records().size(), 1);
        const QString pitanje = DialogScript::records().first().prompt;
        QVERIFY2(pitanje.contains(kDrugi) && pitanje.contains(prviJmbg) && pitanje.contains(drugiJmbg) &&
                     pitanje.contains(QStringLiteral("11/2026")),
                 qPrintable(pitanje));
        DialogScript::stop();
    }
    QCOMPARE(tekst(c, "SELECT JMBG FROM Radnik WHERE Radnik = ?", {kDrugi}), drugiJmbg);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Radnik = ? AND PIB <> ?", {kDrugi, drugiJmbg}).toInt(), 0LL);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Radnik = ? AND PIB <> ?", {kPrvi, prviJmbg}).toInt(), 0LL);

    // The year's M4 now: one row a worker, under his own number, with his
    // line's gross and pension contributions (the worker's and employer's).
    {
        DialogScript::start();
        QPointer<forms_annual::FrmM4Ioppd> m4 = m4Prozor();
        QVERIFY2(DialogScript::records().isEmpty(),
                 qPrintable(DialogScript::records().isEmpty() ? QString() : DialogScript::records().first().prompt));
        DialogScript::stop();
        QCOMPARE(redovaM4(), qint64(kRadnika));
        test::Razlike r;
        for (const QString &radnik : {kPrvi, kDrugi}) {
            const QString ko = QStringLiteral("worker %1: ").arg(radnik);
            QCOMPARE(tekst(c, "SELECT PIB FROM M4 WHERE Godina = ? AND Radnik = ?", {kGodina, radnik}),
                     radnik == kPrvi ? prviJmbg : drugiJmbg);
            const Money bruto = iznos(c, "SELECT Bruto FROM Obracun WHERE Broj = ? AND Radnik = ?", {broj, radnik});
            const Money pio = test::procenat(bruto, iznos(c, "SELECT PIO FROM Obracun WHERE Broj = ? AND Radnik = ?",
                                                          {broj, radnik})) +
                              test::procenat(bruto, iznos(c, "SELECT PIO_posl FROM Obracun WHERE Broj = ? AND Radnik = ?",
                                                          {broj, radnik}));
            r.uporedi(ko + QStringLiteral("M4 gross"),
                      iznos(c, "SELECT Bruto FROM M4 WHERE Godina = ? AND Radnik = ?", {kGodina, radnik}), bruto);
            r.uporedi(ko + QStringLiteral("M4 pension contributions"),
                      iznos(c, "SELECT Doprinos FROM M4 WHERE Godina = ? AND Radnik = ?", {kGodina, radnik}), pio);
        }
        QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
        delete m4;
    }
}

QTEST_MAIN(TstMonthJmbg)
#include "tst_month_jmbg.moc"
