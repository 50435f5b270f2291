// Recordsets saved to and opened from the persisted rowset XML that the
// exchange files use: round trips from both engines, pending batch changes,
// a file written by another program, and files that must be refused.

#include "recordset_fixture.h"
#include "platform/db/Command.h"
#include "platform/db/PersistXml.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {

// Text that breaks naive writing of the format. The file puts attribute values in single quotes,
// so the apostrophe must be escaped, as must & and <. A raw line break or tab in an attribute is
// turned into a space by XML's attribute normalisation, so both survive only as character
// references.
const QString Tricky = QStringLiteral("O'Brien & <Co> \"navodnici\"\nnovi red\ttab");

// Adds the row with the awkward values. Key 6 comes after the fixture's keys 1 to 5, so with ORDER
// BY Sifra it is the last row, which is where roundTrip looks for it. Raw money counts
// ten-thousandths: 12345678 is 1234.5678. Napomena is an empty string, not null, and the two must
// stay distinct; 255 is the top of an unsigned byte, and Opis is 5000 characters long.
void addTrickyRow(Connection &c)
{
    // Values travel as parameters, so the quotes in Tricky need no SQL escaping and reach the
    // column unchanged.
    c.execute(QStringLiteral("INSERT INTO RsOsoba (Sifra, Prezime, Ime, Iznos, Sati, Datum, Aktivan, Napomena, Koef, "
                             "Stopa, Vrsta, Opis) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {6, Tricky, "Šđčćž ŠĐČĆŽ", Money::fromRaw(12345678), 3, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)),
               0, "", 1.5, 0.125, 255, QString(5000, QLatin1Char('x'))});
}

// Compares field descriptions first, then values row by row, with a as the expected set. A failing
// QCOMPARE or QVERIFY2 returns from this helper only: the test is recorded as failed, but the
// caller carries on after the call.
void compareSets(Recordset &a, Recordset &b)
{
    // Must come before the loop, which indexes b by the field count of a. The record count check
    // further down does the same for the rows.
    QCOMPARE(b.fieldCount(), a.fieldCount());
    for (int i = 0; i < a.fieldCount(); ++i) {
        const FieldInfo &fa = a.fieldInfo(i), &fb = b.fieldInfo(i);
        QCOMPARE(fb.name, fa.name);
        QCOMPARE(fb.type, fa.type);
        QCOMPARE(fb.baseTable, fa.baseTable);
        QCOMPARE(fb.baseColumn, fa.baseColumn);
        QCOMPARE(fb.nullable, fa.nullable);
        // The defined size is compared for VarWChar only; for other types a difference in size
        // goes unreported.
        if (fa.type == AdoType::VarWChar)
            QCOMPARE(fb.definedSize, fa.definedSize);
    }
    QCOMPARE(b.recordCount(), a.recordCount());
    for (int r = 0; r < a.recordCount(); ++r)
        for (int i = 0; i < a.fieldCount(); ++i) {
            const Value va = a.valueAt(r, i), vb = b.valueAt(r, i);
            // Nulls have to match first. The equality is evaluated only when neither side is null,
            // so two nulls pass without being compared as values.
            QVERIFY2(va.isNull() == vb.isNull() && (va.isNull() || va == vb),
                     qPrintable(QStringLiteral("row %1 field %2: %3 / %4")
                                    .arg(r)
                                    .arg(a.fieldInfo(i).name, va.toString(), vb.toString())));
            // The stored kind has to match as well, so a value that came back equal but as another
            // kind is still reported.
            if (!va.isNull())
                QCOMPARE(vb.kind(), va.kind());
        }
}

// Turns an expected exception into a number that QCOMPARE can check. 0 means that nothing was
// thrown; exceptions other than kovra::Error pass through to the caller.
long errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const kovra::Error &e) {
        return e.number();
    }
    return 0;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data first supplies the rows
// for its namesake. The tests share no members: each makes its own temporary directory, and its
// own database where it needs one, so they can run alone or in any order.
class TstPersistXml : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data() { kovra::test::addEngineRows(); }
    void roundTrip();
    void pendingChanges_data() { kovra::test::addEngineRows(); }
    void pendingChanges();
    void detachedList();
    void fileOfAnotherProgram();
    void badFiles_data();
    void badFiles();
    void renamedFieldsNeverClash();
    void namesFromTheFile_data();
    void namesFromTheFile();
};

void TstPersistXml::roundTrip()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    // Without a database for this engine the test ends here, before the pointer is used.
    if (!db)
        return;
    Connection &c = db->conn();
    addTrickyRow(c);
    // The order matters: compareSets pairs rows by position, and moveLast below has to land on row
    // 6.
    RecordsetPtr rs = c.query(QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("osobe.xml"));
    rs->save(path);
    RecordsetPtr back = Recordset::openFile(path);
    QVERIFY(back->isOpen());
    // A set opened from a file has no connection and uses batch locking, so edits stay in memory
    // until a connection is attached and updateBatch is called, as pendingChanges does. Rows that
    // were saved unchanged must not come back as changes.
    QVERIFY(!back->activeConnection());
    QCOMPARE(back->lockType(), LockType::BatchOptimistic);
    QVERIFY(!back->hasPendingChanges());
    compareSets(*rs, *back);
    back->moveLast();
    // Checked again by literal value, because compareSets only shows that both sets agree with
    // each other.
    QCOMPARE(back->value(QStringLiteral("Prezime")).toString(), Tricky);
    QCOMPARE(back->value(QStringLiteral("Ime")).toString(), QStringLiteral("Šđčćž ŠĐČĆŽ"));
    QCOMPARE(back->value(QStringLiteral("Iznos")), Value(Money::fromRaw(12345678)));
    // The empty string must come back as text. The file keeps it apart from null by writing
    // Napomena='' where a null would leave the attribute out.
    QVERIFY(back->value(QStringLiteral("Napomena")).isText());

    // The file speaks the rowset format.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The root element is the very start of the text, with no XML declaration before it.
    QVERIFY(text.startsWith(QStringLiteral("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00C04FB6C7CB'")));
    // Fragments are matched literally, so quote style and attribute order count too. Iznos is
    // number 4 because numbering starts at 1 and follows the column order Sifra, Prezime, Ime,
    // Iznos. The values 1234.5678 and 2024-02-29T23:59:58 come from the row added by addTrickyRow.
    for (const char *part : {"xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'",
                             "xmlns:rs='urn:schemas-microsoft-com:rowset'", "xmlns:z='#RowsetSchema'",
                             "<s:Schema id='RowsetSchema'>", "<s:ElementType name='row' content='eltOnly'",
                             "<s:AttributeType name='Iznos' rs:number='4'", "dt:type='i8' rs:dbtype='currency'",
                             "rs:basetable='RsOsoba'", "rs:keycolumn='true'", "<rs:data>",
                             "<z:row Sifra='1' Prezime='Petrović'", "Iznos='1234.5678'",
                             "Datum='2024-02-29T23:59:58'", "Napomena=''"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    // Null is an absent attribute: row 5 has no Iznos.
    const int row5 = int(text.indexOf(QStringLiteral("<z:row Sifra='5'")));
    // indexOf gives -1 when the row is missing, which would make the cut below meaningless.
    QVERIFY(row5 > 0);
    // Cuts out the text from the start of row 5 to the next line break, so this relies on the
    // writer ending each row with a newline. Searching the whole file would find the Iznos of
    // other rows.
    QVERIFY(!text.mid(row5, text.indexOf(QLatin1Char('\n'), row5) - row5).contains(QStringLiteral("Iznos=")));

    // Only the rows the filter lets through, in the current order.
    rs->setFilter(QStringLiteral("Aktivan = 1"));
    rs->setSort(QStringLiteral("Sifra DESC"));
    rs->save(path);   // replaces the file
    back = Recordset::openFile(path);
    // Aktivan = 1 leaves rows 1, 3 and 4, since row 6 was added with 0; the descending sort turns
    // them into 4, 3, 1. The reopened set has no filter of its own, so the missing rows are really
    // absent from the file.
    QCOMPARE(rsfix::keys(*back), (QList<int>{4, 3, 1}));
}

// Makes one change of each sort (edit, delete, insert), saves them unsent, and opens the file
// twice: once to write the changes to the database, once to cancel them.
void TstPersistXml::pendingChanges()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = Recordset::create();
    // With batch locking update() only closes the edit of a row and leaves the change pending,
    // which is what the file has to carry.
    rs->open(QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra"), &c, LockType::BatchOptimistic);
    rs->setValue(QStringLiteral("Iznos"), Money::fromUnits(77));   // row 1
    // Sets a field that had a value to null, so the file must tell "changed to null" from "not
    // changed".
    rs->setValue(QStringLiteral("Napomena"), Value::null());
    rs->update();
    // Edits and deletes act on the current row, so this step is what makes row 2 the deleted one.
    rs->moveNext();
    rs->deleteCurrent();                                          // row 2
    rs->addNew();
    rs->setValue(QStringLiteral("Sifra"), 6);
    rs->setValue(QStringLiteral("Prezime"), "Nova & <nova>");
    rs->update();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("izmene.xml"));
    rs->save(path);

    RecordsetPtr back = Recordset::openFile(path);
    QVERIFY(back->hasPendingChanges());
    // The deleted row 2 is hidden and the inserted row 6 stands at the end.
    QCOMPARE(rsfix::keys(*back), (QList<int>{1, 3, 4, 5, 6}));
    QCOMPARE(back->value(QStringLiteral("Iznos")).toMoney(), Money::fromUnits(77));
    // Both versions of row 1 survive: the new 77 and the original 1234.5, which is raw 12345000.
    QCOMPARE(back->originalValue(QStringLiteral("Iznos")).toMoney(), Money::fromRaw(12345000));
    QVERIFY(back->value(QStringLiteral("Napomena")).isNull());
    QCOMPARE(back->originalValue(QStringLiteral("Napomena")).toString(), QStringLiteral("a"));
    // Attached to the database, the file's changes are written like any batch.
    back->setActiveConnection(&c);
    // Needs the connection attached just above, since a set from a file starts without one.
    back->updateBatch();
    QVERIFY(!back->hasPendingChanges());
    // Read back from the database rather than from the set, to prove that the changes were really
    // written.
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 1).toMoney(), Money::fromUnits(77));
    QVERIFY(rsfix::dbValue(c, QStringLiteral("Napomena"), 1).isNull());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = 2")).toInt(), 0LL);
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Prezime"), 6).toString(), QStringLiteral("Nova & <nova>"));
    // A cancelled batch of a file goes back to what the file held as original.
    RecordsetPtr again = Recordset::openFile(path);
    // The file is untouched by the updateBatch above, so it still holds the same pending changes.
    // Cancelling brings row 2 back, drops row 6 and restores 1234.5, all without a connection.
    again->cancelBatch();
    QCOMPARE(rsfix::keys(*again), (QList<int>{1, 2, 3, 4, 5}));
    QCOMPARE(again->value(QStringLiteral("Iznos")).toMoney(), Money::fromRaw(12345000));
}

void TstPersistXml::detachedList()
{
    // A list built in memory (fields appended, then rows) and saved for exchange.
    RecordsetPtr rs = Recordset::createDetached({rsfix::field("OsnovID", AdoType::Integer, 4, false),
                                                 rsfix::field("Opis", AdoType::VarWChar, 50),
                                                 rsfix::field("Porez", AdoType::Currency, 8),
                                                 rsfix::field("Skaliran", AdoType::Boolean, 2),
                                                 rsfix::field("Ime i prezime", AdoType::VarWChar, 20)});
    rs->addNew();
    rs->setValue(0, 1);
    rs->setValue(1, "Zarada");
    rs->setValue(2, Money::fromUnits(9));
    rs->setValue(3, true);
    rs->setValue(4, "Ana Š.");
    rs->update();
    rs->addNew();
    // Only the key is set. The other fields stay null, go out as absent attributes and must be
    // read back as null.
    rs->setValue(0, 2);
    rs->update();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IOPPDOsnov.xml"));
    rs->save(path);
    RecordsetPtr back = Recordset::openFile(path);
    QCOMPARE(back->fieldNames(), rs->fieldNames());
    QCOMPARE(back->recordCount(), 2);
    QCOMPARE(back->value(QStringLiteral("Skaliran")), Value(true));
    // The name has spaces, so it is no valid XML name, yet the original must return. It is looked
    // up here in lower case, so field lookup ignores case.
    QCOMPARE(back->value(QStringLiteral("ime i prezime")).toString(), QStringLiteral("Ana Š."));
    QVERIFY(!back->fieldInfo(0).nullable);
    back->moveNext();
    QVERIFY(back->value(QStringLiteral("Opis")).isNull());
    // Saving does not create missing folders; it fails with its own error number.
    QCOMPARE(errorOf([&] { rs->save(dir.filePath(QStringLiteral("nema/folder/x.xml"))); }), ErrNo::PathNotFound);
}

void TstPersistXml::fileOfAnotherProgram()
{
    // Written the way other programs write the format: single quotes, tabs,
    // a name that is not an XML name, types on s:datatype, a pending insert.
    const QByteArray file =
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00C04FB6C7CB'\r\n"
        "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
        "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
        "\txmlns:z='#RowsetSchema'>\r\n"
        "<s:Schema id='RowsetSchema'>\r\n"
        "\t<s:ElementType name='row' content='eltOnly' rs:CommandTimeout='30' rs:updatable='true'>\r\n"
        "\t\t<s:AttributeType name='Radnik' rs:number='1' rs:writeunknown='true' rs:basetable='Sati' rs:basecolumn='Radnik' rs:keycolumn='true'>\r\n"
        "\t\t\t<s:datatype dt:type='string' dt:maxLength='4' rs:fixedlength='true' rs:maybenull='false'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:AttributeType name='c1' rs:name='Redovan rad' rs:number='2' rs:nullable='true' rs:writeunknown='true'>\r\n"
        "\t\t\t<s:datatype dt:type='float' dt:maxLength='8' rs:precision='15' rs:fixedlength='true'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:AttributeType name='Iznos' rs:number='3' rs:nullable='true'>\r\n"
        "\t\t\t<s:datatype dt:type='i8' rs:dbtype='currency' dt:maxLength='8' rs:precision='19' rs:fixedlength='true'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:AttributeType name='Dana' rs:number='4' rs:nullable='true'>\r\n"
        "\t\t\t<s:datatype dt:type='i2' dt:maxLength='2' rs:precision='5' rs:fixedlength='true'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:AttributeType name='Datum' rs:number='5' rs:nullable='true'>\r\n"
        "\t\t\t<s:datatype dt:type='dateTime' rs:dbtype='variantdate' dt:maxLength='16' rs:fixedlength='true'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:AttributeType name='Noc' rs:number='6' rs:nullable='true'>\r\n"
        "\t\t\t<s:datatype dt:type='boolean' dt:maxLength='2' rs:fixedlength='true'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:AttributeType name='Smena' rs:number='7' rs:nullable='true'>\r\n"
        "\t\t\t<s:datatype dt:type='ui1' dt:maxLength='1' rs:precision='3' rs:fixedlength='true'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:AttributeType name='Opis' rs:number='8' rs:nullable='true'>\r\n"
        "\t\t\t<s:datatype dt:type='string' rs:dbtype='str' dt:maxLength='1073741823' rs:long='true'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:extends type='rs:rowbase'/>\r\n"
        "\t</s:ElementType>\r\n"
        "</s:Schema>\r\n"
        "<rs:data>\r\n"
        "\t<z:row Radnik='0001' c1='168.5' Iznos='1234.56' Dana='21' Datum='2024-01-31T00:00:00' Noc='True' Smena='2' Opis='A &amp; B&#x0D;&#x0A;C'/>\r\n"
        "\t<z:row Radnik='0002' Iznos='-0.5' Noc='False'/>\r\n"
        "\t<rs:insert>\r\n"
        "\t\t<z:row Radnik='0003' c1='8'/>\r\n"
        "\t</rs:insert>\r\n"
        "</rs:data>\r\n"
        "</xml>\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sati.xml"));
    QFile f(path);
    // Opened without the Text flag, so the \r\n line ends are written as they stand.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    // Closing flushes the buffered bytes; openFile reads the file by its path and could otherwise
    // find it incomplete.
    f.close();
    RecordsetPtr rs = Recordset::openFile(path);
    // The second field is called c1 in the rows, but rs:name gives its real name, and that is the
    // one the set must show.
    QCOMPARE(rs->fieldNames(), (QStringList{"Radnik", "Redovan rad", "Iznos", "Dana", "Datum", "Noc", "Smena", "Opis"}));
    // The type comes from several attributes together: string with fixedlength gives WChar here,
    // while string with dbtype str and long gives LongVarChar for Opis. In the same way i8 becomes
    // Currency through its dbtype.
    QCOMPARE(rs->fieldInfo(0).type, int(AdoType::WChar));
    QCOMPARE(rs->fieldInfo(0).definedSize, 4);
    QVERIFY(!rs->fieldInfo(0).nullable);
    QCOMPARE(rs->fieldInfo(1).type, int(AdoType::Double));
    QCOMPARE(rs->fieldInfo(2).type, int(AdoType::Currency));
    QCOMPARE(rs->fieldInfo(3).type, int(AdoType::SmallInt));
    QCOMPARE(rs->fieldInfo(4).type, int(AdoType::Date));
    QCOMPARE(rs->fieldInfo(5).type, int(AdoType::Boolean));
    QCOMPARE(rs->fieldInfo(6).type, int(AdoType::UnsignedTinyInt));
    QCOMPARE(rs->fieldInfo(7).type, int(AdoType::LongVarChar));
    QCOMPARE(rs->fieldInfo(0).baseTable, QStringLiteral("Sati"));
    // Two plain rows and the one inside rs:insert, which counts as a row while still pending.
    QCOMPARE(rs->recordCount(), 3);
    QCOMPARE(rs->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0001"));
    QCOMPARE(rs->value(QStringLiteral("Redovan rad")).toDouble(), 168.5);
    // Fewer than four decimals are filled up: 1234.56 becomes raw 12345600, and -0.5 in the next
    // row becomes -5000.
    QCOMPARE(rs->value(QStringLiteral("Iznos")), Value(Money::fromRaw(12345600)));
    QCOMPARE(rs->value(QStringLiteral("Dana")).toInt(), 21LL);
    QCOMPARE(rs->value(QStringLiteral("Datum")).toDate(), QDate(2024, 1, 31));
    QCOMPARE(rs->value(QStringLiteral("Noc")), Value(true));
    // The line break was written as character references, so it comes through as \r\n instead of
    // being normalised to spaces.
    QCOMPARE(rs->value(QStringLiteral("Opis")).toString(), QStringLiteral("A & B\r\nC"));
    rs->moveNext();
    QCOMPARE(rs->value(QStringLiteral("Iznos")), Value(Money::fromRaw(-5000)));
    QVERIFY(rs->value(QStringLiteral("Dana")).isNull());
    QVERIFY(rs->hasPendingChanges());
    QVERIFY(rs->find(QStringLiteral("Radnik = '0003'")));
    QCOMPARE(rs->value(1).toDouble(), 8.0);
}

// The head is a valid opening with one integer field, Broj. Cases built on it differ from a good
// file in one point, so a refusal can be traced to that point.
void TstPersistXml::badFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<long>("number");
    const QByteArray head =
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00C04FB6C7CB' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
        "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
        "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
        "<s:AttributeType name='Broj' rs:number='1'><s:datatype dt:type='int' dt:maxLength='4'/></s:AttributeType>"
        "</s:ElementType></s:Schema>";
    // Number expected for every case here except the missing file.
    const long bad = -2147467259;
    // Empty content tells badFiles to create no file at all. That is why the "empty" case holds a
    // single space: it needs a file that exists.
    QTest::newRow("missing file") << QByteArray() << long(ErrNo::FileNotFound);
    QTest::newRow("not xml") << QByteArray("Radnik;Sati\n0001;8\n") << bad;
    QTest::newRow("empty") << QByteArray(" ") << bad;
    QTest::newRow("other xml") << QByteArray("<root><a/></root>") << bad;
    QTest::newRow("no schema") << QByteArray("<xml><rs:data xmlns:rs='urn:schemas-microsoft-com:rowset'/></xml>") << bad;
    // The row itself is complete; only the closing tags of rs:data and xml are absent, so a reader
    // that stopped after the last row would wrongly accept the file.
    QTest::newRow("truncated") << (head + "<rs:data><z:row Broj='1'/>") << bad;
    QTest::newRow("unknown field") << (head + "<rs:data><z:row Broj='1' Nema='2'/></rs:data></xml>") << bad;
    QTest::newRow("bad number") << (head + "<rs:data><z:row Broj='jedan'/></rs:data></xml>") << bad;
    const QByteArray secondSchema =
        "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
        "<s:AttributeType name='Broj'><s:datatype dt:type='int'/></s:AttributeType>"
        "<s:AttributeType name='A'><s:datatype dt:type='int'/></s:AttributeType>"
        "<s:AttributeType name='B'><s:datatype dt:type='string'/></s:AttributeType>"
        "</s:ElementType></s:Schema>";
    // Rows read under the first description would hold fewer values than the second has fields.
    QTest::newRow("second schema after the rows")
        << (head + "<rs:data><z:row Broj='1'/></rs:data>" + secondSchema + "<rs:data><z:row Broj='2' A='1' B='x'/></rs:data></xml>")
        << bad;
    // Refused even though no row has been read yet, so the rule is one schema per file, whatever
    // the row widths.
    QTest::newRow("second schema before the rows") << (head + secondSchema + "<rs:data><z:row Broj='1'/></rs:data></xml>") << bad;
    // The number exceeds the largest signed 64-bit integer, 9223372036854775807, even before
    // scaling to ten-thousandths, so it must be refused rather than wrapped or cut.
    QTest::newRow("currency of 20 digits")
        << QByteArray("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00C04FB6C7CB' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
                      "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
                      "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
                      "<s:AttributeType name='Iznos'><s:datatype dt:type='i8' rs:dbtype='currency'/></s:AttributeType>"
                      "</s:ElementType></s:Schema><rs:data><z:row Iznos='99999999999999999999'/></rs:data></xml>")
        << bad;
}

void TstPersistXml::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(long, number);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("los.xml"));
    // The inner scope also closes the file, through the QFile destructor, before openFile reads
    // it.
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QString message;
    try {
        Recordset::openFile(path);
    } catch (const kovra::Error &e) {
        QCOMPARE(e.number(), number);
        message = e.description();
    }
    // Also catches a file that was accepted: with no exception the message stays empty and this
    // check fails. A refusal has to name the file.
    QVERIFY(message.contains(QStringLiteral("los.xml")));
}

// A field whose name is no XML name is saved under a made-up one, which must
// not be the name of another field: the file would not load.
void TstPersistXml::renamedFieldsNeverClash()
{
    QList<FieldInfo> fields;
    // "a b" and "x y" need made-up names. The others are valid XML names that a made-up one could
    // hit, with C1_1 in upper case to cover a clash that differs only in case.
    for (const char *n : {"a b", "c0", "C1_1", "c1", "x y"}) {
        FieldInfo f;
        f.name = QString::fromLatin1(n);
        f.type = AdoType::Integer;
        fields.append(f);
    }
    RecordsetPtr rs = Recordset::createDetached(fields);
    rs->addNew();
    // Gives the fields 10 to 14, all different, so values swapped between two fields would show
    // up.
    for (int i = 0; i < fields.size(); ++i)
        rs->setValue(i, Value(i + 10));
    rs->update();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("imena.xml"));
    rs->save(path);
    RecordsetPtr back = Recordset::openFile(path);
    QCOMPARE(back->fieldNames(), (QStringList{"a b", "c0", "C1_1", "c1", "x y"}));
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(back->value(i).toInt(), qint64(i + 10));
}

// One case may be written: names that differ from the catalog in case only. The others must be
// refused, either because the name is not in the catalog or because it carries SQL. "Prezime =
// 'X', Ime" would add an assignment to an UPDATE, and "Sifra = Sifra OR 1" would make its
// condition match every row.
void TstPersistXml::namesFromTheFile_data()
{
    kovra::test::addEngineColumn();
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("written");
    struct Row { const char *name; const char *table, *key, *column; bool written; };
    const Row rows[] = {
        {"catalog names in another case", "rsosoba", "SIFRA", "prezime", true},
        {"table with a statement after it", "RsOsoba WHERE 1=1; --", "Sifra", "Prezime", false},
        {"column with an assignment", "RsOsoba", "Sifra", "Prezime = 'X', Ime", false},
        {"key column with a condition", "RsOsoba", "Sifra = Sifra OR 1", "Prezime", false},
        {"table not in the database", "Nema", "Sifra", "Prezime", false},
        {"column not in the table", "RsOsoba", "Sifra", "Nema", false},
    };
    // Runs every case on every engine. The streamed values must follow the order in which the
    // columns were added above, with the engine first.
    for (Engine e : kovra::test::engines())
        for (const Row &r : rows)
            kovra::test::newEngineRow(r.name, e) << QString::fromUtf8(r.table) << QString::fromUtf8(r.key)
                                                 << QString::fromUtf8(r.column) << r.written;
}

// The table and column names of a saved set come from the file: only names
// of the database's catalog ever reach a statement.
void TstPersistXml::namesFromTheFile()
{
    QFETCH(Engine, engine);
    QFETCH(QString, table);
    QFETCH(QString, keyColumn);
    QFETCH(QString, column);
    QFETCH(bool, written);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    // toHtmlEscaped handles &, <, > and the double quote but leaves apostrophes alone. The
    // attributes filled through it are therefore delimited by double quotes below, or the 'X' in
    // one case would end the value early.
    auto attr = [](const QString &s) { return s.toHtmlEscaped().toUtf8(); };
    // One pending update: rs:original holds the full old row and the row after it only the changed
    // attribute. Sifra keeps its original 1 and Prezime goes from Petrović to Izmenjen.
    const QByteArray file =
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00C04FB6C7CB' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
        "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
        "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly' rs:updatable='true'>"
        "<s:AttributeType name='Sifra' rs:writeunknown='true' rs:basetable=\"" + attr(table) + "\" rs:basecolumn=\"" + attr(keyColumn)
        + "\" rs:keycolumn='true'><s:datatype dt:type='int'/></s:AttributeType>"
          "<s:AttributeType name='Prezime' rs:writeunknown='true' rs:basetable=\"" + attr(table) + "\" rs:basecolumn=\""
        + attr(column) + "\"><s:datatype dt:type='string'/></s:AttributeType>"
          "</s:ElementType></s:Schema><rs:data>"
          "<rs:update><rs:original><z:row Sifra='1' Prezime='Petrović'/></rs:original><z:row Prezime='Izmenjen'/></rs:update>"
          "</rs:data></xml>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("izmene.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    // Stands outside the try block: loading must succeed even with foreign names, because they can
    // be checked against a catalog only once a connection is attached.
    RecordsetPtr rs = Recordset::openFile(path);
    rs->setActiveConnection(&db->conn());
    bool refused = false;
    try {
        rs->updateBatch();
    } catch (const kovra::Error &) {
        refused = true;
    }
    // An error is required exactly when nothing may be written; silently skipping the change would
    // fail here too.
    QCOMPARE(refused, !written);
    Connection &c = db->conn();
    // The error alone is not enough, so the table is checked as well: still five rows, the new
    // name in one row at most, and row 1 holding either the new or the old name, never a third
    // value such as X.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), 5LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Prezime = ?"), {Value(QStringLiteral("Izmenjen"))}).toInt(),
             written ? 1LL : 0LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Prezime FROM RsOsoba WHERE Sifra = 1")).toString(),
             written ? QStringLiteral("Izmenjen") : QStringLiteral("Petrović"));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TstPersistXml)
#include "tst_persistxml.moc"
