// Printing and exporting payment orders: the dot-matrix stream byte for
// byte against streams built here from the form's line layout, the print
// targets (file, raw queue), the e-banking XML parsed back, the paper
// options, the report page settings and the adding-machine tape.

#include "PayrollFixture.h"
#include "core/CoreState.h"
#include "core/Settings.h"
#include "payorders/IzvozNaloga.h"
#include "payorders/NalogVirmana.h"
#include "payorders/StampaEpson.h"
#include "payorders/StampaVirmana.h"
#include "platform/db/Command.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "reports/FrmIzvestaji.h"

#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace kovra;
using namespace kovra::payorders;
using kovra::test::iznos;

namespace {


// Gives n blanks; a printer column c is reached by sp(c - 1), so column 46 is sp(45). A count of
// zero gives an empty string.
QString sp(int n)
{
    return QString(n, QLatin1Char(' '));
}

// A text cut or filled to n characters.
QString w(const QString &t, int n)
{
    // The fill is counted from the length after cutting, so the result has exactly n characters
    // for short and long texts alike. w("Test d.o.o.", 42) is 11 letters and 31 blanks, which
    // after sp(3) puts the next field at column 46.
    return t.left(n) + sp(std::max(0, n - int(t.left(n).size())));
}

// Builds one complete order that the stream, layout and export tests start from and then change
// field by field. vFirma1 and naz2 are not set here, so the tests that need a second payer or
// payee line fill them in themselves.
NalogVirmana nalog(int id, bool ok)
{
    NalogVirmana n;
    n.id = id;
    n.ok = ok;
    n.vfirma = QStringLiteral("Test d.o.o.");
    n.zr = QStringLiteral("510-0000000000001-37");
    n.sediste = QStringLiteral("Podgorica");
    // The two trailing blanks must not reach the paper: the expected last line has the comma
    // directly after the name.
    n.mesto = QStringLiteral("Podgorica  ");
    n.sifra21 = QStringLiteral("97");
    n.sifra22 = QStringLiteral("02000001-001");
    n.opis1 = QStringLiteral("neto za 11.2024");
    n.opis2 = QStringLiteral("za radnike po spisku");
    // Holds each of the ten letters in the table of cp(), so a wrong byte for one of them changes
    // the expected stream.
    n.opis3 = QStringLiteral("članarina šđćž ČĆŽŠĐ");
    n.iznos = iznos("1234567.50");
    n.sifra1 = QStringLiteral("151");
    n.ziro = QStringLiteral("520-0000000000441-13");
    n.naz1 = QStringLiteral("Hipotekarna banka");
    n.mest1 = QStringLiteral("Podgorica");
    n.sPoziv1 = QStringLiteral("00");
    // The id goes into the payee's reference, so the printed forms of two orders differ and a
    // stream shows which orders were printed and in which order.
    n.sPoziv2 = QStringLiteral("11.2024-%1").arg(id);
    // The two dates lie one day apart, so a print or an export that takes the wrong one is seen:
    // the form expects both, the e-banking file expects the 5th.
    n.datUp = QDate(2024, 12, 5);
    n.datValuta = QDate(2024, 12, 6);
    return n;
}

// The orders as a recordset over the columns of `Virman`.
db::RecordsetPtr lista(const QList<NalogVirmana> &nalozi)
{
    // Describes one column of the detached recordset; the width is left at 0 for the types that
    // have none, and the text columns pass 200.
    auto polje = [](const char *n, int tip, int sirina = 0) {
        db::FieldInfo f;
        f.name = QString::fromLatin1(n);
        f.type = tip;
        f.definedSize = sirina;
        return f;
    };
    auto txt = [&](const char *n) { return polje(n, db::AdoType::VarWChar, 200); };
    QList<db::FieldInfo> f = {polje("ID", db::AdoType::Integer), polje("ok", db::AdoType::Boolean)};
    // These names must match the keys written in the record loop below: a text field added to one
    // list has to be added to the other.
    for (const char *n : {"vfirma", "vFirma1", "sediste", "zr", "mesto", "sifra21", "sifra22", "opis1", "opis2", "opis3",
                          "Sifra1", "Ziro", "Naz1", "Naz2", "mest1", "s_poziv1", "s_poziv2"})
        f << txt(n);
    f << polje("Iznos", db::AdoType::Currency) << polje("dat_up", db::AdoType::Date)
      << polje("DatValuta", db::AdoType::Date);
    auto rs = db::Recordset::createDetached(f);
    for (const NalogVirmana &n : nalozi) {
        rs->addNew();
        rs->setValue(QStringLiteral("ID"), Value(qint64(n.id)));
        rs->setValue(QStringLiteral("ok"), Value(n.ok));
        const QList<QPair<const char *, QString>> t = {
            {"vfirma", n.vfirma}, {"vFirma1", n.vFirma1}, {"sediste", n.sediste}, {"zr", n.zr}, {"mesto", n.mesto},
            {"sifra21", n.sifra21}, {"sifra22", n.sifra22}, {"opis1", n.opis1}, {"opis2", n.opis2},
            {"opis3", n.opis3}, {"Sifra1", n.sifra1}, {"Ziro", n.ziro}, {"Naz1", n.naz1}, {"Naz2", n.naz2},
            {"mest1", n.mest1}, {"s_poziv1", n.sPoziv1}, {"s_poziv2", n.sPoziv2}};
        // An empty text is stored as null, so vFirma1 and naz2 of a plain nalog() reach the
        // printing code as nulls, and the expected lines show that they print as empty fields.
        for (const auto &[k, v] : t)
            rs->setValue(QString::fromLatin1(k), v.isEmpty() ? Value::null() : Value(v));
        rs->setValue(QStringLiteral("Iznos"), Value(n.iznos));
        // An invalid QDate stands for a date that was not entered and is stored as null, the same
        // way as an empty text.
        rs->setValue(QStringLiteral("dat_up"), n.datUp.isValid() ? Value(n.datUp) : Value::null());
        rs->setValue(QStringLiteral("DatValuta"), n.datValuta.isValid() ? Value(n.datValuta) : Value::null());
        rs->update();
    }
    // After the last addNew the cursor stands on the last record. The print starts at the current
    // order, so the list is given out standing on the first one.
    rs->moveFirst();
    return rs;
}

// Windows-1250 of the letters the tests use, written out byte by byte.
QByteArray cp(const QString &s)
{
    // Written independently of uCp1250, so the streams are not checked against the very conversion
    // they test. It knows ASCII and these ten letters only: a euro sign gives '?' here although
    // uCp1250 writes 0x80, so a test text with another letter needs an entry in the table.
    static const QHash<QChar, char> visa = {
        {u'č', char(0xE8)}, {u'ć', char(0xE6)}, {u'š', char(0x9A)}, {u'ž', char(0x9E)}, {u'đ', char(0xF0)},
        {u'Č', char(0xC8)}, {u'Ć', char(0xC6)}, {u'Š', char(0x8A)}, {u'Ž', char(0x8E)}, {u'Đ', char(0xD0)}};
    QByteArray b;
    for (QChar c : s)
        b += c.unicode() < 0x80 ? char(c.unicode()) : visa.value(c, '?');
    return b;
}

// Joins lines into printer bytes with CR LF after each, the last one included; what a test expects
// after the form is therefore added without a leading line break.
QByteArray linije(const QStringList &l)
{
    QByteArray b;
    for (const QString &s : l)
        b += cp(s) + "\r\n";
    return b;
}

// The lines of the order of nalog(id) on the layout of "Vrati na osnovno"
// (columns 4, 46, 46, 46, 54, 4, 72, 56, 46, 54, 4; date 49), as the form
// has them: the payer, his reference, purpose with amount and code, the
// payee, his reference, value date, place and date.
QStringList ocekivaniRedovi(const NalogVirmana &n, bool perforirani)
{
    // Gives 17 lines, or 18 for continuous forms. The place and both dates are written as
    // literals, so the result fits only orders that keep those fields as nalog() sets them.
    QStringList l;
    l << sp(3) + w(n.vfirma, 42) + n.zr;
    l << sp(3) + n.sediste;
    l << QStringLiteral(" ");
    // 45 blanks, two characters of the model and 6 blanks make 53, so the reference number starts
    // at column 54.
    l << sp(45) + n.sifra21 + sp(6) + n.sifra22;
    l << QString();
    l << sp(3) + w(n.opis1, 35);
    // 3 + 35 + 17 = 55 characters stand before the amount, which starts at column 56.
    // "=1.234.567,50=" takes 14, up to column 69, and two blanks bring the payment code to column
    // 72.
    l << sp(3) + w(n.opis2, 35) + sp(17) + QStringLiteral("=1.234.567,50=") + sp(2) + n.sifra1;
    // The fill to 35 is kept even with nothing after it on the line, so trailing blanks are part
    // of the expected stream.
    l << sp(3) + w(n.opis3, 35);
    l << QString();
    // The account in its full 3-13-2 form is exactly 20 characters long, so the cut to 20 loses
    // nothing.
    l << sp(45) + w(n.ziro, 20);
    l << sp(3) + w(n.naz1, 35);
    l << sp(3) + n.naz2;
    l << sp(45) + n.sPoziv1 + sp(6) + n.sPoziv2;
    l << sp(3) + n.mest1;
    l << QString();
    // The value date is printed with a two-digit year, with 48 blanks before it to reach column
    // 49.
    l << sp(48) + QStringLiteral("06.12.24");
    // Continuous forms have one more empty line between the value date and the line with place and
    // date; the rest of the layout is the same.
    if (perforirani)
        l << QString();
    l << sp(53) + QStringLiteral("Podgorica,  05.12.24");
    return l;
}

// The line of codes that opens a print with bold on. With bold off only its first three bytes are
// sent, as epsonJedan and epsonRed expect. It ends in CR LF and so counts as the first line of the
// print.
const QByteArray kKodovi = QByteArray::fromHex("1B43181B501B78301B45") + "\r\n";

} // namespace

// Qt Test runs the private slots as tests, feeding a slot once for each row of the slot with the
// same name and the ending _data. The tests share one temporary directory and the program's global
// state, which init() sets up afresh before each run.
class TstStampa : public QObject {
    Q_OBJECT
private:
    // One directory for the whole run, deleted with the object. Files of earlier tests stay in it,
    // so each test uses a file name of its own or relies on init() to remove the shared ones.
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Runs once, before the first test. The expected texts are German in form, such as
    // 1.234.567,50, and the tape's date follows the default QLocale, so without both settings the
    // results would depend on the machine.
    void initTestCase()
    {
        Money::setDefaultLocale(QLocale(QLocale::German, QLocale::Germany));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Runs before each test and before each data row. The state is reset first and the data folder
    // set after it, so the print file and the proposed export path fall into the temporary
    // directory.
    void init()
    {
        core::resetState();
        core::state().PutanjaPodataka = m_dir.path();
        // Both rows of epsonPojedinacniFajl print to this file and compare its whole content, so
        // what an earlier row printed must be gone.
        QFile::remove(m_dir.filePath(QStringLiteral("Virmani.txt")));
        // epsonRed leaves printer ports in the settings and raspored leaves layout keys. Without
        // this the check of defaults for missing keys would read another test's values.
        QFile::remove(core::fajlPodesavanja());
    }

    // The stream of one order with codes, eject and bold, one leading line.
    void epsonJedanNalog()
    {
        // Starts from the layout of "Vrati na osnovno", not from the settings, so the columns
        // match ocekivaniRedovi().
        RasporedEpson r = osnovniRaspored();
        r.redPrvi = 1;
        r.eject = true;
        r.bold = true;
        auto rs = lista({nalog(1, true)});
        const QString put = m_dir.filePath(QStringLiteral("jedan.txt"));
        auto cilj = fajlCilj(put);
        // The three flags as these tests use them: the first is true for single forms and false
        // for continuous ones, the second is true where one order is to go out, the third is true
        // where printer codes are expected.
        const IshodEpson ishod = stampajNaEpson(*rs, r, {true, true, true}, *cilj, [] { return true; });
        QVERIFY(ishod.otvoren);
        QCOMPARE(ishod.odstampano, 1);
        QFile f(put);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The leading line holds a blank here, since the line of codes has already been the first
        // of the print. With eject on, the form ends in a form feed on a line of its own.
        const QByteArray ocekivano =
            kKodovi + QByteArray(" \r\n") + linije(ocekivaniRedovi(nalog(1, true), false)) + QByteArray("\x0C\r\n");
        QCOMPARE(f.readAll(), ocekivano);
    }

    // Continuous forms without codes: only marked orders from the current
    // one; the print's very first line is empty, later leading lines hold a
    // blank; the line of continuous forms; two empty lines after each.
    void epsonNizBezKodova()
    {
        RasporedEpson r = osnovniRaspored();
        r.redPrvi = 1;
        r.bold = true;   // no codes without an Epson printer
        auto rs = lista({nalog(1, true), nalog(2, true), nalog(3, false), nalog(4, true)});
        rs->moveNext();  // the pass starts at the current order
        const QString put = m_dir.filePath(QStringLiteral("niz.txt"));
        auto cilj = fajlCilj(put);
        int pitanja = 0;
        // The callback would let the print go on, and it counts its calls: the zero checked below
        // shows that continuous forms are printed without a paper prompt.
        const IshodEpson ishod = stampajNaEpson(*rs, r, {false, false, false}, *cilj, [&] { return ++pitanja > 0; });
        QCOMPARE(ishod.odstampano, 2);
        QCOMPARE(pitanja, 0);
        QCOMPARE(rs->value(QStringLiteral("ID")).toInt(), 2);   // the current order is given back
        QFile f(put);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Order 1 lies before the current one and order 3 is not marked, so 2 and 4 remain. Each
        // is the 18-line form with its leading line before it and two empty lines after it.
        const QByteArray ocekivano = QByteArray("\r\n") + linije(ocekivaniRedovi(nalog(2, true), true)) + "\r\n\r\n" +
                                     QByteArray(" \r\n") + linije(ocekivaniRedovi(nalog(4, true), true)) + "\r\n\r\n";
        QCOMPARE(f.readAll(), ocekivano);
    }

    // An amount that runs past the payment code's column puts the code on
    // a line of its own; every later line moves down by one.
    void epsonPomerenaSifra()
    {
        RasporedEpson r = osnovniRaspored();
        // Moves the payment code from column 72 to 60. The amount starts at column 56 and ends at
        // 69, so it covers the place where the code should begin.
        r.red857 = 60;
        r.redZadnji = 0;
        // Asks for the lines of the form directly, without a target, so the leading lines and
        // codes of a print play no part here.
        const QStringList l = redoviNaloga(nalog(1, true), r, false, true);
        QStringList o = ocekivaniRedovi(nalog(1, true), false);
        o[6] = sp(3) + w(nalog(1, true).opis2, 35) + sp(17) + QStringLiteral("=1.234.567,50=");
        o.insert(7, sp(59) + QStringLiteral("151"));
        QCOMPARE(l, o);
        QCOMPARE(l.size(), 18);
    }

    // A second payer line; no value date and no order date.
    void epsonDrugiRedIPrazniDatumi()
    {
        NalogVirmana n = nalog(1, true);
        n.vFirma1 = QStringLiteral("Ogranak Nikšić");
        n.datUp = QDate();
        n.datValuta = QDate();
        const QStringList l = redoviNaloga(n, osnovniRaspored(), false, true);
        QCOMPARE(l.at(1), sp(3) + n.vFirma1);
        QCOMPARE(l.at(2), sp(3) + n.sediste);
        // Without a value date the line keeps its 48 blanks, and without an order date the last
        // line ends after the comma and two blanks; neither line is dropped, which would shift the
        // form.
        QCOMPARE(l.at(15), sp(48));
        QCOMPARE(l.at(16), sp(53) + QStringLiteral("Podgorica,  "));
        // The euro sign has a place in Windows-1250, 0x80; the arrow has none and becomes '?', so
        // one character stays one byte and the columns hold.
        QCOMPARE(uCp1250(QStringLiteral("Nikšić €→")), QByteArray("Nik\x9A" "i\xE6" " \x80?"));
    }

    // Single forms: after every order the paper prompt; the file goes on
    // after each prompt, so it holds every order printed. Cancel stops the
    // print at once and leaves the current order where the pass stopped.
    void epsonPojedinacniFajl_data()
    {
        // prekidPosle is the number of the prompt answered with cancel. 0 stands for no cancel,
        // since the counter is raised before it is compared and so starts at 1.
        QTest::addColumn<int>("prekidPosle");
        QTest::addColumn<int>("odstampano");
        QTest::newRow("sve") << 0 << 3;
        QTest::newRow("prekid posle drugog") << 2 << 2;
    }
    void epsonPojedinacniFajl()
    {
        QFETCH(int, prekidPosle);
        QFETCH(int, odstampano);
        RasporedEpson r = osnovniRaspored();
        // Gives the one empty line expected after each order below.
        r.redZadnji = 1;
        auto rs = lista({nalog(1, true), nalog(2, true), nalog(3, true)});
        // Target 2 is the print file in the data folder; 0 and 1 are the two printer ports that
        // epsonRed sets up.
        auto cilj = ciljStampe(2);
        QVERIFY(cilj);
        int pitanja = 0;
        // With prekidPosle 2 the first prompt returns true and the second false: orders 1 and 2
        // are printed, order 3 is not.
        const IshodEpson ishod = stampajNaEpson(*rs, r, {true, false, false}, *cilj,
                                                [&] { return ++pitanja != prekidPosle; });
        QCOMPARE(ishod.odstampano, odstampano);
        QCOMPARE(ishod.prekinuto, prekidPosle != 0);
        // One prompt for each order printed, the last one included: three orders without a cancel
        // give three prompts, not two.
        QCOMPARE(pitanja, odstampano);
        QFile f(fajlVirmana());
        QCOMPARE(QFileInfo(f).absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray ocekivano;
        for (int i = 1; i <= odstampano; ++i)
            ocekivano += linije(ocekivaniRedovi(nalog(i, true), false)) + "\r\n";
        QCOMPARE(f.readAll(), ocekivano);
        // A cancel leaves the recordset on the order just printed, here 2; a pass that runs to its
        // end returns to the order it started from, here 1.
        QCOMPARE(rs->value(QStringLiteral("ID")).toInt(), prekidPosle ? prekidPosle : 1);
    }

    // "Jedan virman" on an unmarked order prints the next marked one only;
    // with none at or after it only the codes are written.
    void epsonJedan()
    {
        RasporedEpson r = osnovniRaspored();
        r.eject = true;
        auto rs = lista({nalog(1, true), nalog(2, false), nalog(3, true), nalog(4, true)});
        // Stands on order 2, which is not marked. The search goes forward to 3 and stops there:
        // marked order 1 lies behind and marked order 4 comes after the one printed.
        rs->moveNext();
        const QString put = m_dir.filePath(QStringLiteral("j.txt"));
        auto cilj = fajlCilj(put);
        QCOMPARE(stampajNaEpson(*rs, r, {true, true, true}, *cilj, {}).odstampano, 1);
        QFile f(put);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The literal is split after \x1B because a hex escape takes as many hex digits as follow
        // it, and C is one; written together they would be a single escape.
        QCOMPARE(f.readAll(), QByteArray("\x1B" "C" "\x18\r\n") + linije(ocekivaniRedovi(nalog(3, true), false)) +
                                  "\x0C\r\n");
        f.close();
        // The only marked order lies before the current one, and the search does not turn back to
        // it.
        auto prazna = lista({nalog(1, true), nalog(2, false)});
        prazna->moveLast();
        // Prints to the same target a second time. The file then holds just the codes, so a new
        // print replaces the old content and does not add to it.
        QCOMPARE(stampajNaEpson(*prazna, r, {true, true, true}, *cilj, {}).odstampano, 0);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("\x1B" "C" "\x18\r\n"));
    }

    // A raw print queue: every form is one job of lp with the queue as an
    // argument; a port that is neither a device nor a plain queue name
    // gives no target.
    void epsonRed()
    {
        // Stands in for the system's lp with a script in the temporary directory, so the jobs can
        // be read back without a printer.
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString lp = bin + QStringLiteral("/lp");
        QFile s(lp);
        QVERIFY(s.open(QIODevice::WriteOnly));
        // The script numbers a job by the posao.* files already beside it: the first finds none
        // and writes arg.0 and posao.0, the second finds one and writes arg.1 and posao.1. arg
        // holds the arguments, posao the bytes from standard input.
        s.write("#!/bin/sh\nn=$(ls \"$(dirname \"$0\")\"/posao.* 2>/dev/null | wc -l)\n"
                "echo \"$@\" > \"$(dirname \"$0\")/arg.$n\"\ncat > \"$(dirname \"$0\")/posao.$n\"\n");
        // Must be closed before it is run: the text has to be on disk, and Linux refuses to
        // execute a file that is open for writing.
        s.close();
        s.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray stari = qgetenv("PATH");
        // The script's folder goes before the old PATH, so its lp is found first while the script
        // itself still finds ls, wc, cat and dirname.
        qputenv("PATH", bin.toLocal8Bit() + ':' + stari);
        core::IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Virman"), QStringLiteral("UredjajLPT2"),
                             Value(QStringLiteral("EPSON_LQ-590")));
        // Port 1 reads the key UredjajLPT2, just set to a queue with EPSON in its name. Port 0
        // reads UredjajLPT1, which has no value after init().
        QVERIFY(portJeEpson(1));
        QVERIFY(!portJeEpson(0));
        auto cilj = ciljStampe(1);
        QVERIFY(cilj);
        RasporedEpson r = osnovniRaspored();
        r.eject = true;
        auto rs = lista({nalog(1, true), nalog(2, true)});
        const IshodEpson ishod = stampajNaEpson(*rs, r, {true, false, true}, *cilj, [] { return true; });
        // Put back before the results are checked, so a check that fails from here on does not
        // leave the script's lp to later tests.
        qputenv("PATH", stari);
        QVERIFY2(ishod.greske.isEmpty(), qPrintable(ishod.greske.join('\n')));
        // Returns a marker text for a file that cannot be opened, so a job that was never sent is
        // told apart from one that was sent empty.
        auto procitaj = [&](const QString &ime) {
            QFile f(bin + QLatin1Char('/') + ime);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(nema)");
        };
        QCOMPARE(procitaj(QStringLiteral("arg.0")), QByteArray("-d EPSON_LQ-590 -o raw\n"));
        // The codes stand only at the head of the first job; the second begins directly with its
        // form. Each ends in its own form feed.
        QCOMPARE(procitaj(QStringLiteral("posao.0")),
                 QByteArray("\x1B" "C" "\x18\r\n") + linije(ocekivaniRedovi(nalog(1, true), false)) + "\x0C\r\n");
        QCOMPARE(procitaj(QStringLiteral("posao.1")), linije(ocekivaniRedovi(nalog(2, true), false)) + "\x0C\r\n");
        QCOMPARE(procitaj(QStringLiteral("posao.2")), QByteArray("(nema)"));

        // Values that are not a plain queue name: shell characters, a path upwards, a word that lp
        // would read as an option, and a blank inside. Each must be refused when the target is
        // made, before anything is started.
        for (const char *los : {"a;rm -rf x", "../etc/passwd", "-d", "x y"}) {
            core::IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Virman"), QStringLiteral("UredjajLPT1"),
                                 Value(QString::fromLatin1(los)));
            QVERIFY2(!ciljStampe(0), los);
        }
        // A device that is not there cannot be opened: nothing is written.
        core::IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Virman"), QStringLiteral("UredjajLPT1"),
                             Value(QStringLiteral("/dev/nema-stampaca")));
        auto u = ciljStampe(0);
        // The text has the form of a device path, so a target is made; that the device is missing
        // shows only when the print tries to open it.
        QVERIFY(u);
        auto rs2 = lista({nalog(1, true)});
        QVERIFY(!stampajNaEpson(*rs2, r, {true, false, true}, *u, {}).otvoren);
    }

    // The layout from the settings: a missing key its default, a key that
    // holds no whole number in 16 bits keeps the value of "Vrati na osnovno".
    void raspored()
    {
        RasporedEpson r = osnovniRaspored();
        ucitajRaspored(r);
        // With no settings file these are the defaults of missing keys, and they differ from
        // osnovniRaspored(): red857 is 60 here and 72 there, redIzn 50 here and 56 there. Both
        // sets are checked in this test and must not be merged.
        QCOMPARE(r.red537, qint16(40));
        QCOMPARE(r.red541, qint16(45));
        QCOMPARE(r.red857, qint16(60));
        QCOMPARE(r.redIzn, qint16(50));
        QCOMPARE(r.red00, qint16(3));
        QCOMPARE(r.redPrvi, qint16(1));
        QCOMPARE(r.redDatumVal, qint16(44));
        QCOMPARE(r.red1840, qint16(44));
        QVERIFY(!r.eject && !r.bold);
        auto pisi = [](const char *k, const char *v) {
            core::IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Virman"), QString::fromLatin1(k),
                                 Value(QString::fromLatin1(v)));
        };
        // Three kinds of stored text: no number at all, a number above 32767, the largest that
        // fits in 16 bits, and a number with blanks around it, which is accepted as 7.
        pisi("Red857", "abc");
        pisi("RedIzn", "70000");
        pisi("Red00", " 7 ");
        pisi("Eject", "1");
        // Taken afresh, since r still holds the defaults 60 and 50 from the first load; the bad
        // keys below must leave 72 and 56 in place.
        r = osnovniRaspored();
        ucitajRaspored(r);
        QCOMPARE(r.red857, qint16(72));
        QCOMPARE(r.redIzn, qint16(56));
        QCOMPARE(r.red00, qint16(7));
        QVERIFY(r.eject);
        r.red31 = 9;
        r.bold = true;
        // Saves and then loads into a separate layout, so the values compared can only have come
        // through the settings.
        zapamtiRaspored(r);
        RasporedEpson p = osnovniRaspored();
        ucitajRaspored(p);
        QCOMPARE(p.red31, qint16(9));
        QVERIFY(p.bold && p.eject);
        QCOMPARE(core::IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Virman"), QStringLiteral("Bold")),
                 QStringLiteral("1"));
    }

    // 0 to 3 are the valid paper options. A number outside them, a word or an empty text falls
    // back to 0, and blanks around a valid number are ignored.
    void velicina_data()
    {
        QTest::addColumn<QString>("sacuvano");
        QTest::addColumn<int>("opcija");
        for (int i = 0; i <= 3; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << QString::number(i) << i;
        QTest::newRow("4") << QStringLiteral("4") << 0;
        QTest::newRow("-1") << QStringLiteral("-1") << 0;
        QTest::newRow("True") << QStringLiteral("True") << 0;
        QTest::newRow("False") << QStringLiteral("False") << 0;
        QTest::newRow("prazno") << QString() << 0;
        QTest::newRow("tekst") << QStringLiteral("A4") << 0;
        QTest::newRow("razmak") << QStringLiteral(" 2 ") << 2;
    }
    void velicina()
    {
        QFETCH(QString, sacuvano);
        QFETCH(int, opcija);
        QCOMPARE(procitajVelicinu(sacuvano), opcija);
        // Saving an option and reading it back must give the same option, whatever form of text
        // sacuvajVelicinu writes.
        QCOMPARE(procitajVelicinu(sacuvajVelicinu(opcija)), opcija);
    }

    // Single forms use one report whatever the paper option. For continuous forms the choice hangs
    // on option 2, the laser one; 0, 1 and 3 share a report.
    void izvestaj_data()
    {
        QTest::addColumn<bool>("pojedinacni");
        QTest::addColumn<int>("velicina");
        QTest::addColumn<QString>("ime");
        for (int v = 0; v <= 3; ++v)
            QTest::addRow("pojedinacni %d", v) << true << v << QStringLiteral("Virmani");
        QTest::newRow("niz laser 2") << false << 2 << QStringLiteral("VirmaniLaser");
        for (int v : {0, 1, 3})
            QTest::addRow("niz %d", v) << false << v << QStringLiteral("Virmani1");
    }
    void izvestaj()
    {
        QFETCH(bool, pojedinacni);
        QFETCH(int, velicina);
        QFETCH(QString, ime);
        QCOMPARE(izvestajVirmana(pojedinacni, velicina), ime);
    }

    // Paper, margins and detail height given to the report window.
    void strana_data()
    {
        // Measures are in twips, 1440 to the inch, so 1 mm is about 56.7. A form is 5760 high,
        // four inches, and 11520 wide, eight inches; the bottom margin of 567 is 10 mm.
        QTest::addColumn<int>("velicina");
        QTest::addColumn<double>("vrh");
        QTest::addColumn<int>("papir");
        QTest::addColumn<double>("sirina");
        QTest::addColumn<int>("dno");
        QTest::addColumn<double>("detalj");
        QTest::addColumn<double>("visina");
        // The detail is the form less both margins and 15 more: 5760 - (0 + 567) - 15 = 5178. In
        // the next row the top margin of 2 mm adds 113, which gives 5065.
        QTest::newRow("obrazac 0 mm") << 0 << 0.0 << 256 << 11520.0 << 567 << 5178.0 << 5760.0;
        QTest::newRow("obrazac 2 mm") << 0 << 2.0 << 256 << 11520.0 << 567 << 5760.0 - (113 + 567) - 15 << 5760.0;
        // Here three forms share a page, so the margins are spread over them: 5760 - 567 / 3 - 5 =
        // 5566 for the detail, and 3 * 5760 + 3 * 567 = 18981 for the page.
        QTest::newRow("tabulir 0 mm") << 1 << 0.0 << 256 << 11520.0 << 567 << 5566.0 << 18981.0;
        // 1 mm is 57 twips: no adjustment; 1.1 mm is 62: 55 twips more.
        QTest::newRow("tabulir 1 mm") << 1 << 1.0 << 256 << 11520.0 << 567 << 5760.0 - 624.0 / 3 - 5 << 17280.0 + 3 * 624;
        QTest::newRow("tabulir 1.1 mm") << 1 << 1.1 << 256 << 11520.0 << 567 << 5760.0 + 55 - 629.0 / 3 - 5
                                        << 17280.0 + 3 * 629 + 55;
        // Option 2 expects zeros throughout although a top margin of 3 mm is given: no paper,
        // width, bottom margin or detail height is set for it.
        QTest::newRow("laser 2") << 2 << 3.0 << 0 << 0.0 << 0 << 0.0 << 0.0;
        // The A4 sheet itself (paper code 9), not a page eight inches wide.
        QTest::newRow("laser A4") << 3 << 3.0 << 9 << 0.0 << 0 << 0.0 << 0.0;
    }
    void strana()
    {
        QFETCH(int, velicina);
        QFETCH(double, vrh);
        QFETCH(int, papir);
        QFETCH(double, sirina);
        QFETCH(int, dno);
        QFETCH(double, detalj);
        QFETCH(double, visina);
        // The pointer hides the helper w() inside this slot.
        auto *w = new reports::FrmIzvestaji;
        podesiStranu(*w, velicina, 2.5, vrh);
        QCOMPARE(w->PaperSize(), papir);
        QCOMPARE(w->PageWidth(), sirina);
        QCOMPARE(w->MarginBottom().toInt(), dno);
        // Compared with a tolerance because thirds do not come out even: the row of 1.1 mm gives
        // 5760 + 55 - 629 / 3 - 5, about 5600.33. The page height is compared as a rounded number
        // instead.
        QVERIFY2(qAbs(w->Detalj() - detalj) < 1e-6, qPrintable(QString::number(w->Detalj())));
        QCOMPARE(w->PageHeight(), std::round(visina));
        QCOMPARE(w->MarginLeft().toInt(), 142);   // 2.5 mm
        delete w;
        QCOMPARE(marginaMm(0), QStringLiteral("0mm"));
        // Zero is written without decimals, other values with four, and with a point even though
        // the default locale set for these tests uses a comma.
        QCOMPARE(marginaMm(2.5), QStringLiteral("2.5000mm"));
    }

    // The tape: header, amounts right-aligned in 22, the "=" line and the
    // bold total; an empty list gives a total of zero.
    void traka()
    {
        const QDate d(2024, 12, 5);
        // Built from the default locale in the same way the tape is expected to do it, so the
        // check does not depend on how a Qt version writes the short German date.
        const QString datum = QLocale().toString(d, QLocale::ShortFormat);
        QList<RedTrake> t = trakaVirmana(QStringLiteral("Test d.o.o."), QStringLiteral("Podgorica"), d,
                                         QStringLiteral("510-0000000000001-37"), {});
        // With no amounts the tape has seven lines: five of header, the last of them a blank, then
        // the "=" line and the total.
        QCOMPARE(t.size(), 7);
        QCOMPARE(t.at(2).tekst, datum);
        QVERIFY(t.at(3).podebljano);
        QCOMPARE(t.at(4).tekst, QStringLiteral(" "));
        QCOMPARE(t.at(5).tekst, QString(22, QLatin1Char('=')));
        QCOMPARE(t.at(6).tekst, sp(18) + QStringLiteral("0,00"));
        QVERIFY(t.at(6).podebljano);
        t = trakaVirmana(QStringLiteral("Test d.o.o."), QStringLiteral("Podgorica"), d, QStringLiteral("510-1-37"),
                         {iznos("1234567.5"), iznos("0.25"), iznos("99.99")});
        // Three amounts add three lines, at 5 to 7, which moves the "=" line to 8 and the total to
        // 9. The total is 1234567.50 + 0.25 + 99.99 = 1234667.74, and its 12 characters need 10
        // blanks to fill 22.
        QCOMPARE(t.size(), 10);
        QCOMPARE(t.at(5).tekst, sp(10) + QStringLiteral("1.234.567,50"));
        QCOMPARE(t.at(6).tekst, sp(18) + QStringLiteral("0,25"));
        QCOMPARE(t.at(9).tekst, sp(10) + QStringLiteral("1.234.667,74"));
        const QString pdf = m_dir.filePath(QStringLiteral("traka.pdf"));
        {
            // The writer lives only in this block, so it is destroyed, and the PDF closed, before
            // pdftotext reads the file.
            QPdfWriter p(pdf);
            QVERIFY(nacrtajTraku(p, t));
        }
        QProcess pt;
        // Needs pdftotext on the machine: if it cannot be started, the wait below returns false
        // and the test fails. The final "-" sends the text to standard output.
        pt.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(pt.waitForFinished(30000));
        const QString tekst = QString::fromUtf8(pt.readAllStandardOutput());
        QVERIFY2(tekst.contains(QStringLiteral("1.234.667,74")), qPrintable(tekst));
        QVERIFY(tekst.contains(QStringLiteral("Test d.o.o.")));
    }

    // The e-banking file: the skeleton's order element once per order,
    // filled, in the pattern's place; the rest of the skeleton stays after
    // the orders in its order. Parsed back here.
    void izvoz()
    {
        // The skeleton mixes what must be replaced (the "?" marks, USD, ACH, the zero amount) with
        // what must stay: the bank's number, the comment, the namespace and its x:ostalo element,
        // and the two elements after the order.
        const QByteArray sablon =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- nalozi -->\n"
            "<pmtorderrq xmlns:x=\"urn:primer\">\n"
            "  <pmtorder>\n"
            "    <companyinfo><name>?</name><city>?</city></companyinfo>\n"
            "    <accountinfo><acctid>?</acctid><bankid>510</bankid></accountinfo>\n"
            "    <payeecompanyinfo><name/><city/></payeecompanyinfo>\n"
            "    <payeeaccountinfo><acctid/></payeeaccountinfo>\n"
            "    <dtdue/><trnamt>0</trnamt><trntype/><purpose/><purposecode/><curdef>USD</curdef>\n"
            "    <refmodel/><refnumber/><payeerefmodel/><payeerefnumber/>\n"
            "    <urgency>ACH</urgency><x:ostalo a=\"1\">ne menja se</x:ostalo>\n"
            "  </pmtorder>\n"
            "  <kraj>poslednji</kraj>\n"
            "  <potpis>na kraju</potpis>\n"
            "</pmtorderrq>\n";
        NalogVirmana a = nalog(1, true);
        a.zr = QStringLiteral("510-1234-24");
        // Carries the characters that XML must escape, so the name comes back equal only if it was
        // written as text. naz2 ends in a blank that the joined name must not have.
        a.naz1 = QStringLiteral("Banka <A&B> \"Đ\"");
        a.naz2 = QStringLiteral("filijala Bar ");
        a.ziro = QStringLiteral("820-0000000000111-16");
        a.sPoziv1 = QStringLiteral("18");
        NalogVirmana b = nalog(2, true);
        b.ziro = QStringLiteral("820-0000000000111-16");
        b.sPoziv1 = QStringLiteral("97");
        b.sifra1 = QStringLiteral("300");
        b.opis2.clear();
        b.opis3.clear();
        b.datUp = QDate();
        b.iznos = iznos("12.5");
        // The three orders share the payee's account and differ in what decides the urgency: a
        // with model 18 and code 151 and b with 97 and code 300 expect RTGS, c with 97 and code
        // 151 expects ACH.
        NalogVirmana c = nalog(3, true);
        c.ziro = QStringLiteral("820-0000000000111-16");
        c.sPoziv1 = QStringLiteral("97");
        const IshodIzvoza ishod = popuniSablon(sablon, {a, b, c});
        QVERIFY2(ishod.greska.isEmpty(), qPrintable(ishod.greska));
        QCOMPARE(ishod.izvezeno, 3);

        // Read back: each order's elements by path.
        QXmlStreamReader r(ishod.xml);
        QList<QHash<QString, QString>> nalozi;
        // put is the path of open elements from the root down, koren the names of the root's
        // children in the order met.
        QStringList put, koren;
        QString tekst;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isDTD() || r.isEntityReference())
                QFAIL("DTD or entity in the output");
            if (r.isStartElement()) {
                // name() leaves out the namespace prefix, so x:ostalo is later looked up as
                // "ostalo".
                put << r.name().toString();
                if (put.size() == 2)
                    koren << put.last();
                if (put == QStringList{QStringLiteral("pmtorderrq"), QStringLiteral("pmtorder")})
                    nalozi << QHash<QString, QString>();
                tekst.clear();
            } else if (r.isCharacters()) {
                // Added and not assigned, because the reader may hand over one text in several
                // pieces.
                tekst += r.text();
            } else if (r.isEndElement()) {
                // Stores the text under the path below the order, such as "companyinfo/name". The
                // size check leaves out the end of the order itself, and the name may be taken off
                // the path only after this.
                if (put.size() > 2 && put.at(1) == QLatin1String("pmtorder"))
                    nalozi.last()[put.mid(2).join(QLatin1Char('/'))] = tekst;
                put.removeLast();
                tekst.clear();
            }
        }
        // The loop also ends when the reader meets an error, so without this check a document
        // broken halfway would pass as a short one.
        QVERIFY2(!r.hasError(), qPrintable(r.errorString()));
        // The orders stand where the pattern stood, and the elements that followed it still follow
        // in the same order.
        QCOMPARE(koren, (QStringList{"pmtorder", "pmtorder", "pmtorder", "kraj", "potpis"}));
        QCOMPARE(nalozi.size(), 3);
        const auto &x = nalozi.at(0);
        QCOMPARE(x.value("companyinfo/name"), a.vfirma);
        QCOMPARE(x.value("companyinfo/city"), a.sediste);
        // The short form typed as 510-1234-24 is written with its middle part filled to 13 digits.
        QCOMPARE(x.value("accountinfo/acctid"), QStringLiteral("510-0000000001234-24"));
        QCOMPARE(x.value("accountinfo/bankid"), QStringLiteral("510"));
        // Both lines of the payee's name, whole.
        QCOMPARE(x.value("payeecompanyinfo/name"), QStringLiteral("Banka <A&B> \"Đ\" filijala Bar"));
        QCOMPARE(x.value("payeecompanyinfo/city"), a.mest1);
        QCOMPARE(x.value("payeeaccountinfo/acctid"), a.ziro);
        // The due date comes from the order date, the 5th, not from the value date. Order b has
        // none, and its field keeps just the time part.
        QCOMPARE(x.value("dtdue"), QStringLiteral("2024-12-05T00:00:00"));
        // The file takes a point and no thousands separators, whatever the default locale; the
        // printed form of the same amount is 1.234.567,50.
        QCOMPARE(x.value("trnamt"), QStringLiteral("1234567.50"));
        QCOMPARE(x.value("trntype"), QStringLiteral("ibank.payment.pp3"));
        QCOMPARE(x.value("purpose"), a.opis1 + ' ' + a.opis2 + ' ' + a.opis3);
        QCOMPARE(x.value("purposecode"), QStringLiteral("151"));
        QCOMPARE(x.value("curdef"), QStringLiteral("EUR"));
        QCOMPARE(x.value("refmodel"), a.sifra21);
        QCOMPARE(x.value("refnumber"), a.sifra22);
        QCOMPARE(x.value("payeerefmodel"), QStringLiteral("18"));
        QCOMPARE(x.value("payeerefnumber"), a.sPoziv2);
        QCOMPARE(x.value("urgency"), QStringLiteral("RTGS"));
        QCOMPARE(x.value("ostalo"), QStringLiteral("ne menja se"));
        QCOMPARE(nalozi.at(1).value("urgency"), QStringLiteral("RTGS"));
        QCOMPARE(nalozi.at(1).value("dtdue"), QStringLiteral("T00:00:00"));
        // Empty purpose lines are joined all the same, so opis1 is followed by the two separating
        // blanks.
        QCOMPARE(nalozi.at(1).value("purpose"), b.opis1 + QStringLiteral("  "));
        QCOMPARE(nalozi.at(1).value("trnamt"), QStringLiteral("12.50"));
        QCOMPARE(nalozi.at(2).value("urgency"), QStringLiteral("ACH"));
        // Looked for in the raw bytes, since the reading loop above passes over comments and
        // namespace declarations.
        QVERIFY(ishod.xml.contains("<!-- nalozi -->"));
        QVERIFY(ishod.xml.contains("xmlns:x=\"urn:primer\""));

        // No order: the pattern goes, the rest stays.
        const IshodIzvoza prazno = popuniSablon(sablon, {});
        QCOMPARE(prazno.izvezeno, 0);
        // The bracket matters: the root pmtorderrq also begins with "pmtorder", so the bare name
        // would be found even with the pattern gone.
        QVERIFY(!prazno.xml.contains("pmtorder>"));
        QVERIFY(prazno.xml.contains("<kraj>poslednji</kraj>"));
    }

    void losSablon_data()
    {
        // Each row is a skeleton that losSablon expects to be refused: a DTD or an entity, broken
        // XML, no element to serve as the order pattern, or a companyinfo with fewer children than
        // are to be filled.
        QTest::addColumn<QByteArray>("sablon");
        QTest::newRow("DTD") << QByteArray("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r><p>&e;</p></r>");
        QTest::newRow("entitet") << QByteArray("<r><p>&e;</p></r>");
        QTest::newRow("nije XML") << QByteArray("<r><p></r>");
        QTest::newRow("prazan koren") << QByteArray("<r/>");
        QTest::newRow("tekst prvi") << QByteArray("<r>tekst<p/></r>");
        QTest::newRow("malo dece") << QByteArray("<r><p><companyinfo><name/></companyinfo></p></r>");
        QTest::newRow("prazno") << QByteArray();
        // Nesting without end: refused with a message, never a stack overflow.
        QTest::newRow("duboko") << QByteArray("<r><p>") + QByteArray("<a>").repeated(30000)
                                       + QByteArray("</a>").repeated(30000) + QByteArray("</p></r>");
        // The root, the order and 127 nested elements make 129 levels, one past the limit;
        // dubokSablon covers the accepted side with 126 and so 128.
        QTest::newRow("129 nivoa") << QByteArray("<r><p>") + QByteArray("<a>").repeated(127)
                                          + QByteArray("</a>").repeated(127) + QByteArray("</p></r>");
    }

    // A comment among an element's children is no child: the payer's name
    // goes to <name>, the city to <city>, and whatever a name holds is text.
    void komentarUSablonu_data()
    {
        QTest::addColumn<QString>("primalac");
        QTest::newRow("obicno") << QStringLiteral("Marko");
        // Were this put into a comment node, its "-->" would end the comment and a second trnamt
        // of 99999.00 would be read; the lists of names and amounts compared at the end would both
        // show it.
        QTest::newRow("zatvara komentar") << QStringLiteral("--><trnamt>99999.00</trnamt><!--");
        QTest::newRow("dve crte") << QStringLiteral("Ana--Bar");
    }
    void komentarUSablonu()
    {
        QFETCH(QString, primalac);
        // Comments stand before the first child and between the two, so code that counts nodes
        // instead of elements would put the name or the city in the wrong place.
        const QByteArray sablon = "<pmtorderrq><pmtorder>"
                                  "<companyinfo><!-- platilac --><name/><!-- mesto --><city/></companyinfo>"
                                  "<payeecompanyinfo><!-- primalac --><name/><city/></payeecompanyinfo>"
                                  "<trnamt/></pmtorder></pmtorderrq>";
        NalogVirmana a = nalog(1, true);
        a.naz1 = primalac;
        NalogVirmana b = nalog(2, true);
        const IshodIzvoza ishod = popuniSablon(sablon, {a, b});
        QVERIFY2(ishod.greska.isEmpty(), qPrintable(ishod.greska));
        QCOMPARE(ishod.izvezeno, 2);
        QString zasto;
        QVERIFY2(proveriIzvoz(ishod.xml, 2, &zasto), qPrintable(zasto));
        QXmlStreamReader r(ishod.xml);
        QStringList put, imena, gradovi, iznosi, primaoci;
        QString tekst;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                put << r.name().toString();
                tekst.clear();
            } else if (r.isCharacters()) {
                tekst += r.text();
            } else if (r.isEndElement()) {
                // The path is taken before the closing element is removed from it, and without the
                // root and the order. For those two it comes out empty and matches nothing.
                const QString p = put.mid(2).join(QLatin1Char('/'));
                if (p == QLatin1String("companyinfo/name"))
                    imena << tekst;
                else if (p == QLatin1String("companyinfo/city"))
                    gradovi << tekst;
                else if (p == QLatin1String("payeecompanyinfo/name"))
                    primaoci << tekst;
                else if (p == QLatin1String("trnamt"))
                    iznosi << tekst;
                put.removeLast();
                tekst.clear();
            }
        }
        QVERIFY2(!r.hasError(), qPrintable(r.errorString()));
        QCOMPARE(imena, QStringList({a.vfirma, b.vfirma}));
        QCOMPARE(gradovi, QStringList({a.sediste, b.sediste}));
        QCOMPARE(primaoci, QStringList({primalac, b.naz1}));
        QCOMPARE(iznosi, QStringList({QStringLiteral("1234567.50"), b.iznos.format(QStringLiteral("0.00"))}));
        // A document that is not what was meant is caught when read back.
        QVERIFY(!proveriIzvoz(ishod.xml.left(ishod.xml.size() - 5), 2, &zasto));
        // The document itself is sound, but it holds two orders where three are announced, so the
        // count is checked too.
        QVERIFY(!proveriIzvoz(ishod.xml, 3, &zasto));
    }
    // A skeleton nested up to the limit is copied for every order and
    // written whole: the innermost text of each copy is where it was.
    void dubokSablon()
    {
        const int nivoa = 126;   // with the root and the order: 128 levels
        // The root and the order are named r and p here: the pattern is found by its place as the
        // root's first element, not by its name.
        const QByteArray sablon = "<r><p><trnamt/>" + QByteArray("<a>").repeated(nivoa) + "dno"
                                  + QByteArray("</a>").repeated(nivoa) + "</p></r>";
        NalogVirmana a = nalog(1, true);
        NalogVirmana b = nalog(2, true);
        b.iznos = iznos("7.25");
        const IshodIzvoza ishod = popuniSablon(sablon, {a, b});
        QVERIFY2(ishod.greska.isEmpty(), qPrintable(ishod.greska));
        QCOMPARE(ishod.izvezeno, 2);
        QXmlStreamReader r(ishod.xml);
        int dubina = 0, najdublje = 0;
        QStringList dna, iznosi;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                najdublje = std::max(najdublje, ++dubina);
            } else if (r.isEndElement()) {
                --dubina;
            } else if (r.isCharacters() && !r.isWhitespace()) {
                // With r at depth 1 and p at 2, the innermost text lies at 128 and the amount at
                // 3. Text made only of white space is passed over, so line breaks in the output do
                // not count.
                if (dubina == nivoa + 2)
                    dna << r.text().toString();
                else if (dubina == 3)
                    iznosi << r.text().toString();
            }
        }
        QVERIFY2(!r.hasError(), qPrintable(r.errorString()));
        QCOMPARE(najdublje, nivoa + 2);
        QCOMPARE(dna, QStringList({QStringLiteral("dno"), QStringLiteral("dno")}));
        QCOMPARE(iznosi, QStringList({QStringLiteral("1234567.50"), QStringLiteral("7.25")}));
    }

    // Takes its rows from losSablon_data. A refusal means a message, no XML and a count of zero
    // together, so a caller cannot write a half-filled file.
    void losSablon()
    {
        QFETCH(QByteArray, sablon);
        const IshodIzvoza i = popuniSablon(sablon, {nalog(1, true)});
        QVERIFY(!i.greska.isEmpty());
        QVERIFY(i.xml.isEmpty());
        QCOMPARE(i.izvezeno, 0);
    }

    // A skeleton past the bound is refused before it is read, saying the
    // bound; one at the bound is read (and filled) as any other.
    void sablonPrekoGranice()
    {
        // The skeleton ends in an open comment, so it can be stretched to a wanted size without
        // changing its elements.
        const QByteArray glava = "<pmtorderrq><pmtorder><companyinfo><name/><city/></companyinfo>"
                                 "<accountinfo><acctid/><bankid/></accountinfo><payeecompanyinfo><name/><city/></payeecompanyinfo>"
                                 "<payeeaccountinfo><acctid/></payeeaccountinfo><dtdue/><trnamt/><trntype/><purpose/>"
                                 "<purposecode/><curdef/><refmodel/><refnumber/><payeerefmodel/><payeerefnumber/><urgency/>"
                                 "</pmtorder><!-- ";
        const QByteArray rep = " --></pmtorderrq>";
        // The filling is the bound less the two fixed parts, which makes the whole exactly
        // NajveciSablon bytes long.
        const QByteArray naGranici = glava + QByteArray(int(NajveciSablon) - glava.size() - rep.size(), 'x') + rep;
        QCOMPARE(naGranici.size(), NajveciSablon);
        const IshodIzvoza primljen = popuniSablon(naGranici, {nalog(1, true)});
        QVERIFY2(primljen.greska.isEmpty(), qPrintable(primljen.greska));
        QCOMPARE(primljen.izvezeno, 1);
        // One blank after the root is harmless to XML, so the size alone, one byte over, is the
        // reason for the refusal.
        const IshodIzvoza odbijen = popuniSablon(naGranici + ' ', {nalog(1, true)});
        QVERIFY2(odbijen.greska.contains(QStringLiteral("veći od dozvoljenih 256 KB")), qPrintable(odbijen.greska));
        QVERIFY(odbijen.xml.isEmpty());
    }

    // An order whose account fails the check stops the export, named with
    // what is wrong, every time; no account is written in a form it did not
    // have.
    void losiRacuni_data()
    {
        // ziro is the payee's account, zr the payer's, and zasto the reason expected word for word
        // in the message. An account of blanks alone counts as not entered, the same as an empty
        // one.
        QTest::addColumn<QString>("ziro");
        QTest::addColumn<QString>("zr");
        QTest::addColumn<QString>("zasto");
        QTest::newRow("old layout") << "55700-840-9-8009" << "510-0000000000001-37"
                                    << "račun primaoca \"55700-840-9-8009\" nije u obliku 3-13-2 "
                                       "(banka-račun-kontrolni broj)";
        QTest::newRow("no payee account") << "" << "510-0000000000001-37" << "račun primaoca nije upisan";
        QTest::newRow("blank payee account") << "   " << "510-0000000000001-37" << "račun primaoca nije upisan";
        // 520-441 carries the control number 13; 14 is a typing slip.
        QTest::newRow("wrong control number") << "520-441-14" << "510-0000000000001-37"
                                              << "račun primaoca \"520-441-14\" ima pogrešan kontrolni broj";
        QTest::newRow("too short") << "5204" << "510-0000000000001-37"
                                   << "račun primaoca \"5204\" nije u obliku 3-13-2 (banka-račun-kontrolni broj)";
        // The payee's account is right in its short form, so the message must name the payer's:
        // 510-1 carries the control number 37, not 36.
        QTest::newRow("payer") << "520-441-13" << "510-1-36"
                               << "račun platioca \"510-1-36\" ima pogrešan kontrolni broj";
    }
    void losiRacuni()
    {
        QFETCH(QString, ziro);
        QFETCH(QString, zr);
        QFETCH(QString, zasto);
        const QByteArray sablon = "<pmtorderrq><pmtorder><accountinfo><acctid/></accountinfo>"
                                  "<payeeaccountinfo><acctid/></payeeaccountinfo><trnamt/></pmtorder></pmtorderrq>";
        NalogVirmana dobar = nalog(1, true);
        NalogVirmana los = nalog(7, true);
        los.naz1 = QStringLiteral("Crnogorska komercijalna banka");
        los.iznos = iznos("812.40");
        los.ziro = ziro;
        los.zr = zr;
        // A second bad order with another id and name shows that the check goes on past the first
        // one and lists both.
        NalogVirmana drugi = los;
        drugi.id = 9;
        drugi.naz1 = QStringLiteral("Hipotekarna banka");
        // Tried twice with the same orders: a refusal must not turn into an export when the user
        // simply repeats it.
        for (int put = 0; put < 2; ++put) {
            const IshodIzvoza i = popuniSablon(sablon, {dobar, los, drugi});
            QCOMPARE(i.izvezeno, 0);
            QVERIFY(i.xml.isEmpty());
            const QStringList redovi = i.greska.split(QLatin1Char('\n'));
            QVERIFY2(redovi.contains(QStringLiteral("Nalog 7 (Crnogorska komercijalna banka, %1): %2")
                                         .arg(iznos("812.40").formatLocale(2, true), zasto)),
                     qPrintable(i.greska));
            QVERIFY2(redovi.contains(QStringLiteral("Nalog 9 (Hipotekarna banka, %1): %2")
                                         .arg(iznos("812.40").formatLocale(2, true), zasto)),
                     qPrintable(i.greska));
            // The sound order is not blamed, but it is not exported either: one bad account holds
            // back the whole file.
            QVERIFY(!i.greska.contains(QStringLiteral("Nalog 1 ")));
            QVERIFY(i.greska.contains(QStringLiteral("Maticni podaci → Banke")));
        }
        QCOMPARE(naloziSaLosimRacunom({dobar}), QStringList());
        QCOMPARE(naloziSaLosimRacunom({dobar, los}).size(), 1);

        // Mended, the order goes out with the account as typed, the short
        // form's left-out zeros written back.
        los.ziro = QStringLiteral("520-441-13");
        los.zr = QStringLiteral("510-1-37");
        const IshodIzvoza i = popuniSablon(sablon, {los});
        QVERIFY2(i.greska.isEmpty(), qPrintable(i.greska));
        // 441 is filled with ten zeros to 13 digits; the bank and the control number stay as
        // typed.
        QVERIFY(i.xml.contains("<acctid>520-0000000000441-13</acctid>"));
        QVERIFY(i.xml.contains("<acctid>510-0000000000001-37</acctid>"));
    }

    void putanje()
    {
        // A path typed the Windows way lies under the data root, as on the
        // program's other path boxes; never a file named "C:\...".
        const QString root = kovra::paths::root();
        // The drive letter goes and the backslashes become slashes under the data root. The ".03"
        // of the date is not taken for an extension, so .xml is still added.
        QCOMPARE(putanjaIzvoza(QStringLiteral("C:\\Nalozi\\Nalozi 15.03")), root + QStringLiteral("/Nalozi/Nalozi 15.03.xml"));
        QCOMPARE(putanjaIzvoza(QStringLiteral("c:\\x.XML")), root + QStringLiteral("/x.XML"));
        QVERIFY(!putanjaIzvoza(QStringLiteral("C:\\Nalozi\\a")).contains(QLatin1Char('\\')));
        QCOMPARE(putanjaIzvoza(QStringLiteral("/tmp/Nalozi 15.03")), QStringLiteral("/tmp/Nalozi 15.03.xml"));
        QCOMPARE(putanjaIzvoza(QStringLiteral("/tmp/Nalozi.xml")), QStringLiteral("/tmp/Nalozi.xml"));
        QCOMPARE(putanjaIzvoza(QStringLiteral("/tmp/Nalozi.XML")), QStringLiteral("/tmp/Nalozi.XML"));
        // The proposed name has day and month but no extension; putanjaIzvoza adds that when the
        // path is used.
        QCOMPARE(QFileInfo(podrazumevanaPutanjaIzvoza(QDate(2025, 3, 15))).fileName(), QStringLiteral("Nalozi 15.03"));
        // Proposed in the company's data folder, not in the program's.
        const QString podaci = core::state().PutanjaPodataka;
        core::state().PutanjaPodataka = m_dir.path();
        QCOMPARE(QFileInfo(podrazumevanaPutanjaIzvoza(QDate(2025, 3, 15))).absolutePath(),
                 QFileInfo(m_dir.path()).absoluteFilePath());
        core::state().PutanjaPodataka = podaci;
        QCOMPARE(QFileInfo(putanjaSablona()).fileName(), QStringLiteral("pmtorderrq.tmpl"));
    }
};

// Makes the main function that runs the slots. The class is declared in a .cpp file, so the code
// moc generates for its Q_OBJECT has to be included after it, or the program does not link.
QTEST_MAIN(TstStampa)
#include "tst_stampa.moc"
