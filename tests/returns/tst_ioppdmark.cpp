// The close knows a run's return unchanged since its fill and does not fill
// it again; anything the fill reads, changed since, makes it fill again, on
// this workstation or another. Both engines, the program started as a new
// user starts it, a run of four workers filled through the program's fill.
// A server counts each row by the transaction that wrote it (a line written
// back as it was is a change there); an embedded file by the values it
// stores (the same line is no change).
//
// What the fill did is read from its outcome (`nepromijenjena`); what the
// return holds after each change is checked against the lines, the
// register and the bases as the change left them. The other workstation is
// a second process of this test (started with --drugo-mjesto).

#include "Amounts.h"
#include "DrugoRadnoMjesto.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/RowMark.h"
#include "platform/db/SqliteDirect.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "ZakljucenjeMjeseca.h"
#include "payorders/VirmaniObracuna.h"
#include "recap/Rekapitulacija.h"
#include "returns/IoppdFill.h"

#include <QProcess>
#include <QtEndian>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include <sodium.h>
#include <sqlite3.h>
#include <QtTest>

using namespace kovra;
using kovra::Money;

namespace {

using test::redovi;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kRadnik = QStringLiteral("0001");

enum class Izmjena {
    Nista,          // nothing
    Linija,         // a line corrected in the run's grid
    IstaVrijednost, // a line's value written again as it was
    Registar,       // a worker's surname in the register
    Osnov,          // a basis's booking code
    Stopa,          // the surtax rate of the code tables (the fill takes the program's rates)
    Unos,           // an item typed by hand into the return
    Stavka,         // an item of the run changed in the return
    Pravila,        // the fill's settings
    DrugoMjesto,    // a line changed at another workstation
    DrugoDrzi,      // the register changed at another workstation, committed after this one's fill
    Rekapitulacija, // the recapitulation and the orders printed between the fill and the close
    Invalidi,       // the disabled-persons fund's rate, negative at the fill, made positive
    Kolona,         // every basis's booking code given by a column added to the bases' table (no row written)
    Zaglavlje,      // the return's header (its phone)
    Firma,          // the employer's record (its phone)
    ObracunMjeseca, // the run's header taken out of the return's header
    Ispraznjen,     // the return's items deleted whole (no row named)
};

// Whether a fill after change `sta` finds the return as the last fill left it.
bool nepromijenjenPoslije(Izmjena sta, bool server)
{
    // (The fill takes the surtax rate from the rates the program read, which
    // are part of its settings, not from the code table.)
    return sta == Izmjena::Nista || sta == Izmjena::Rekapitulacija || sta == Izmjena::Stopa ||
           (!server && sta == Izmjena::IstaVrijednost);
}


Money uCentima(db::Connection &c, const QString &sql, const db::Params &p = {})
{
    return test::iznos(c, sql, p).round2();
}

// The fill's rules as text, to hand to the other workstation: it fills
// with the same settings and rates as this one.
QStringList pravilaKaoArgumenti(const returns::PravilaPopune &p)
{
    QStringList a{QString::number(p.popuniStari), QString::number(p.procBolDo60), QString::number(p.procBolOd60),
                  QString::number(p.osnovIdStatus9)};
    for (const Money &m : {p.stopa204, p.stopaPrireza, p.prosecanBrutoPrGod, p.porezOslobodjen, p.porezGornjaGranica,
                           p.porezStopa2, p.porezStopa3, p.porezDonjaGranica, p.porezStopa1})
        a << QString::number(m.raw());
    return a;
}

returns::PravilaPopune pravilaIzArgumenata(const QStringList &a)
{
    returns::PravilaPopune p;
    p.popuniStari = a.value(0).toInt() != 0;
    p.procBolDo60 = a.value(1).toInt();
    p.procBolOd60 = a.value(2).toInt();
    p.osnovIdStatus9 = a.value(3).toInt();
    Money *m[] = {&p.stopa204, &p.stopaPrireza, &p.prosecanBrutoPrGod, &p.porezOslobodjen, &p.porezGornjaGranica,
                  &p.porezStopa2, &p.porezStopa3, &p.porezDonjaGranica, &p.porezStopa1};
    for (int i = 0; i < 9; ++i)
        *m[i] = Money::fromRaw(a.value(4 + i).toLongLong());
    return p;
}

// The program started on a month of three workers (the third on code 3).
bool pokreniTriRadnika(test::PokretanjePrograma &program, test::Engine engine)
{
    return program.pokreniMjesec(engine, {{"0001", 1, Money::fromUnits(1200)}, {"0002", 1, Money::fromUnits(3000)},
                                          {"0003", 3, Money::fromUnits(1500)}});
}

// The digest of the rows `upit` gives, as the marks by value were first
// taken: each row's values (the storage class, then the whole number or
// the real's bits little-endian, or a text's or blob's length and bytes)
// under the digest library's Blake2b-160, the rows' digests in byte order
// under its Blake2b-256.
QString otisakBibliotekom(db::Connection &c, const QString &upit, const db::Params &params, const QStringList &bez)
{
    db::sqlitedirect::Cursor cur(c, upit, params);
    std::vector<std::array<unsigned char, 20>> digesti;
    while (cur.next()) {
        QByteArray red;
        for (int i = 0; i < cur.columns(); ++i) {
            if (bez.contains(cur.name(i), Qt::CaseInsensitive))
                continue;
            const db::sqlitedirect::Cursor::Stored v = cur.stored(i);
            red.append(char(v.storage));
            char le[8];
            if (v.storage == SQLITE_INTEGER) {
                qToLittleEndian(v.integer, le);
                red.append(le, 8);
            } else if (v.storage == SQLITE_FLOAT) {
                quint64 bitovi;
                std::memcpy(&bitovi, &v.real, 8);
                qToLittleEndian(bitovi, le);
                red.append(le, 8);
            } else if (v.storage != SQLITE_NULL) {
                qToLittleEndian(quint32(v.bytes.size()), le);
                red.append(le, 4);
                red.append(v.bytes.data(), v.bytes.size());
            }
        }
        std::array<unsigned char, 20> d;
        crypto_generichash_blake2b(d.data(), d.size(), reinterpret_cast<const unsigned char *>(red.constData()),
                                   size_t(red.size()), nullptr, 0);
        digesti.push_back(d);
    }
    std::sort(digesti.begin(), digesti.end(), [](const auto &a, const auto &b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](unsigned char x, unsigned char y) { return char(x) < char(y); });
    });
    std::array<unsigned char, 32> ukupno;
    crypto_generichash_blake2b(ukupno.data(), ukupno.size(), digesti.empty() ? nullptr : digesti.front().data(),
                               digesti.size() * 20, nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(ukupno.data()), 32).toHex());
}

// The other workstation: "ispravi" adds 1.00 to a line's net and commits;
// "drzi" changes a worker's surname and commits only when told (its
// standard input closes).
int drugoMjesto(const QString &sta, const QString &veza, const QString &broj, const QStringList &ostalo = {})
{
    auto c = std::make_unique<db::Connection>();
    c->open(veza);
    if (sta == QLatin1String("popuni")) {
        // The month's return filled as the close fills it, in a process
        // that never filled it: whether it found the return unchanged.
        const auto ishod = returns::PopuniIOPPD(*c, kGodina, kMesec, false, broj.toInt(), pravilaIzArgumenata(ostalo));
        std::printf(ishod.nepromijenjena ? "nepromijenjena\n" : "popunjena\n");
        std::fflush(stdout);
        return 0;
    }
    if (sta == QLatin1String("ispravi")) {
        c->execute("UPDATE Obracun SET Neto = Neto + 1 WHERE Broj = ? AND Radnik = ?", {broj.toInt(), kRadnik});
        return test::javiGotovo();
    }
    if (sta == QLatin1String("zaglavlje")) {
        // The run's header written and held a moment, then committed.
        c->beginTrans();
        c->execute("UPDATE Obracun0 SET Datum = Datum WHERE Broj = ?", {broj.toInt()});
        std::printf("drzim\n");
        std::fflush(stdout);
        QThread::msleep(2500);
        c->commitTrans();
        return 0;
    }
    c->beginTrans();
    c->execute("UPDATE Radnik SET Prezime = 'Drugić' WHERE Radnik = ?", {kRadnik});
    std::printf("drzim\n");
    std::fflush(stdout);
    char red[16];
    while (std::fgets(red, sizeof red, stdin)) {
    }
    c->commitTrans();
    return 0;
}

} // namespace

class TstIoppdMark : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup() { test::zavrsiZakljucenje(); }

    void closeFillsAgainOnlyWhatChanged_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("izmjena");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing changed", e) << int(Izmjena::Nista);
            test::newEngineRow("a line corrected", e) << int(Izmjena::Linija);
            test::newEngineRow("a line's value written again as it was", e) << int(Izmjena::IstaVrijednost);
            test::newEngineRow("a worker's surname", e) << int(Izmjena::Registar);
            test::newEngineRow("a basis's booking code", e) << int(Izmjena::Osnov);
            test::newEngineRow("the surtax rate of the code table", e) << int(Izmjena::Stopa);
            test::newEngineRow("an item typed by hand", e) << int(Izmjena::Unos);
            test::newEngineRow("an item of the run changed in the return", e) << int(Izmjena::Stavka);
            test::newEngineRow("the fill's settings", e) << int(Izmjena::Pravila);
            test::newEngineRow("a line changed at another workstation", e) << int(Izmjena::DrugoMjesto);
            // (An embedded file's writer holds the whole file: this
            // workstation's fill would wait for it.)
            if (e == test::Engine::Postgres)
                test::newEngineRow("the register changed at another workstation during the fill", e)
                    << int(Izmjena::DrugoDrzi);
            test::newEngineRow("the recapitulation and the orders printed before the close", e)
                << int(Izmjena::Rekapitulacija);
            test::newEngineRow("the disabled-persons fund's rate no longer negative", e) << int(Izmjena::Invalidi);
            test::newEngineRow("the bases' codes from a column added to their table", e) << int(Izmjena::Kolona);
            test::newEngineRow("the return's header", e) << int(Izmjena::Zaglavlje);
            test::newEngineRow("the employer's record", e) << int(Izmjena::Firma);
            test::newEngineRow("the run taken out of the return's header", e) << int(Izmjena::ObracunMjeseca);
            test::newEngineRow("the return's items deleted whole", e) << int(Izmjena::Ispraznjen);
        }
    }
    void closeFillsAgainOnlyWhatChanged();

    // Another workstation writes the run's header while this one fills the
    // return: on a server the fill, reading one snapshot, meets the row
    // changed after it began and writes nothing, saying so in the clerk's
    // words; filled again, it takes the header as committed. An embedded
    // file's fill waits for the other's commit and then fills.
    void fillMeetingAnotherWorkstationsWrite_data() { test::addEngineRows(); }
    void fillMeetingAnotherWorkstationsWrite();

    // The fill's mark is in the database: another workstation's close (a
    // process that never filled the return, as after the program was
    // started again) finds the return unchanged, and fills it again once
    // anything the fill reads changed. Also for a run filled into a header
    // that holds an earlier run of the month (whose lines the mark takes
    // too; the line written again is then that run's).
    void anotherProcessFindsTheReturnUnchanged_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("izmjena");
        QTest::addColumn<bool>("dvaObracuna");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing changed", e) << int(Izmjena::Nista) << false;
            test::newEngineRow("a line written again as it was", e) << int(Izmjena::IstaVrijednost) << false;
            test::newEngineRow("an item of the run changed in the return", e) << int(Izmjena::Stavka) << false;
            test::newEngineRow("two runs in the header, nothing changed", e) << int(Izmjena::Nista) << true;
            test::newEngineRow("two runs in the header, the earlier run's line written again as it was", e)
                << int(Izmjena::IstaVrijednost) << true;
        }
    }
    void anotherProcessFindsTheReturnUnchanged();

    // The recapitulation from the return printed before the return's window
    // was ever opened fills the return itself; the window's fill after it
    // finds the return as that fill left it (on a server no item of it
    // written again), unless a line was saved at another workstation in
    // between: then it fills again, from the line as saved.
    void windowAfterTheRecapitulationFilledTheReturn_data()
    {
        test::addEngineColumn();
        QTest::addColumn<bool>("drugoMjesto");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing changed", e) << false;
            test::newEngineRow("a line saved at another workstation in between", e) << true;
        }
    }
    void windowAfterTheRecapitulationFilledTheReturn();

    // On an embedded file the fill's mark takes every row it reads by value:
    // over a month's real rows (the run's lines, the register, the bases,
    // the return's items, the employer, the contributions) each table's
    // digest is the one the digest library the marks were first taken with
    // gives, so a mark a clerk's database keeps from then still compares.
    void valueMarkOfAMonthAsTheLibraryGave_data();
    void valueMarkOfAMonthAsTheLibraryGave();
};

void TstIoppdMark::closeFillsAgainOnlyWhatChanged()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, izmjena);
    const Izmjena sta = Izmjena(izmjena);
    const bool server = engine == test::Engine::Postgres;
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, {{"0001", 1, Money::fromUnits(1200)}, {"0002", 1, Money::fromUnits(3000)},
                                        {"0003", 3, Money::fromUnits(1500)}, {"0004", 1, Money::fromUnits(900)}}))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    const int fond = test::fondSati(kGodina.toInt(), kMesec.toInt());
    const int broj = test::noviObracun(w, kGodina, kMesec, fond, fond, QStringLiteral("250"), kGodina, kMesec);
    QVERIFY(broj > 0);

    auto popuni = [&] { return returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()); };
    // A negative rate of the fund: the fill leaves the header's headcount
    // and amount unwritten.
    const QString invalidi = QStringLiteral("SELECT COUNT(*) FROM Doprinosi WHERE Doprinos = '506' AND Stopa > 0");
    if (sta == Izmjena::Invalidi) {
        QCOMPARE(c.scalar(invalidi).toInt(), 1);
        c.execute("UPDATE Doprinosi SET Stopa = -Stopa WHERE Doprinos = '506'");
    }
    const auto prva = popuni();
    QVERIFY(prva.zaglavlje > 0);
    QVERIFY(!prva.nepromijenjena);
    const QString brojZaposlenih = QStringLiteral("SELECT UkupanBrojZaposlenih FROM IOPDobr WHERE ZaglavljeID = ?");
    if (sta == Izmjena::Invalidi)
        QCOMPARE(c.scalar(brojZaposlenih, {prva.zaglavlje}).toInt(), 0);
    const QString stavke = QStringLiteral("SELECT Radnik, OsnovID, Bruto, Porez, Prirez, Neto, KontirId, PrezimeIIme "
                                          "FROM IOPPD WHERE Broj = ? ORDER BY Radnik, OsnovID");
    const QString poPrvoj = redovi(c, stavke, {broj});
    // Filled again at once: nothing changed.
    QVERIFY(popuni().nepromijenjena);

    QProcess drugo;
    QString kontir;
    switch (sta) {
    case Izmjena::Nista:
        break;
    case Izmjena::Linija:
        QVERIFY(test::upisiUGrid(w, kRadnik, QStringLiteral("RedovanRadSati"), fond - 16));
        break;
    case Izmjena::IstaVrijednost:
        c.execute("UPDATE Obracun SET Neto = Neto WHERE Broj = ? AND Radnik = ?", {broj, kRadnik});
        break;
    case Izmjena::Registar:
        c.execute("UPDATE Radnik SET Prezime = 'Novaković' WHERE Radnik = ?", {kRadnik});
        break;
    case Izmjena::Osnov:
        kontir = c.scalar("SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = 1").toString();
        c.execute("UPDATE IOPPDOsnov SET KontirId = '777' WHERE OsnovID = 1");
        break;
    case Izmjena::Stopa:
        c.execute("UPDATE Doprinosi SET Stopa = Stopa + 1 WHERE Doprinos = '507'");
        break;
    case Izmjena::Unos:
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, Status, izvor, "
                  "Bruto, Porez, Neto) SELECT ?, ?, ?, r.Radnik, 47, r.JMBG, r.Prezime || ' ' || r.Ime, 1, 'unos', "
                  "400, 36, 364 FROM Radnik r WHERE r.Radnik = ?",
                  {prva.zaglavlje, kGodina, kMesec, kRadnik});
        break;
    case Izmjena::Stavka:
        c.execute("UPDATE IOPPD SET Neto = Neto + 5 WHERE Broj = ? AND Radnik = ? AND OsnovID = 1", {broj, kRadnik});
        break;
    case Izmjena::Pravila:
        break;   // below: the settings the close fills with
    case Izmjena::DrugoMjesto:
        QVERIFY(test::pokreniDrugoMjesto(drugo, {QStringLiteral("ispravi"), c.info().toText(), QString::number(broj)},
                                         "gotovo"));
        test::zavrsiDrugoMjesto(drugo);
        break;
    case Izmjena::DrugoDrzi:
        // The other workstation's change is made before this one fills and
        // committed after: the fill reads the register as it was.
        QVERIFY(test::pokreniDrugoMjesto(drugo, {QStringLiteral("drzi"), c.info().toText(), QString::number(broj)},
                                         "drzim"));
        c.execute("UPDATE Obracun SET Neto = Neto WHERE Broj = ? AND Radnik = ?", {broj, kRadnik});
        QVERIFY(!popuni().nepromijenjena);
        QCOMPARE(popuni().nepromijenjena, server);
        test::zavrsiDrugoMjesto(drugo);
        QCOMPARE(c.scalar("SELECT Prezime FROM Radnik WHERE Radnik = ?", {kRadnik}).toString(), QStringLiteral("Drugić"));
        break;
    case Izmjena::Rekapitulacija: {
        // They write the contributions' amounts and the fund's rate into
        // the rows whose sets and rate's sign the fill reads.
        const QString doprinosi = redovi(c, "SELECT Opstina, Doprinos, Stopa, Iznos FROM Doprinosi ORDER BY 1, 2");
        const recap::RekapIshod r = recap::PopuniRekapitulaciju(c, {broj, kGodina, kMesec});
        QVERIFY2(r.uspeh(), qPrintable(r.upozorenje()));
        QVERIFY(payorders::RegenerisiVirmane(c, broj).upisano > 0);
        QVERIFY(redovi(c, "SELECT Opstina, Doprinos, Stopa, Iznos FROM Doprinosi ORDER BY 1, 2") != doprinosi);
        break;
    }
    case Izmjena::Invalidi:
        c.execute("UPDATE Doprinosi SET Stopa = -Stopa WHERE Doprinos = '506'");
        QCOMPARE(c.scalar(invalidi).toInt(), 1);
        break;
    case Izmjena::Kolona:
        // The table's definition changes what its rows hold; no row of it
        // (nor of any other table) is written.
        kontir = c.scalar("SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = 1").toString();
        c.execute("ALTER TABLE IOPPDOsnov RENAME COLUMN KontirId TO KontirRanije");
        c.execute("ALTER TABLE IOPPDOsnov ADD COLUMN KontirId VARCHAR(3) DEFAULT '777'");
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPDOsnov WHERE KontirId IS DISTINCT FROM '777'").toInt(), 0);
        break;
    case Izmjena::Zaglavlje:
        c.execute("UPDATE IOPDobr SET Telefon = '020 111 222' WHERE ZaglavljeID = ?", {prva.zaglavlje});
        break;
    case Izmjena::Firma:
        c.execute("UPDATE Firma SET Telefon = '020 333 444'");
        break;
    case Izmjena::ObracunMjeseca:
        c.execute("UPDATE Obracun0 SET ZaglavljeID = NULL WHERE Broj = ?", {broj});
        break;
    case Izmjena::Ispraznjen:
        c.execute("DELETE FROM IOPPD");
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD").toInt(), 0);
        break;
    }
    auto pravila = returns::pravilaPrograma();
    if (sta == Izmjena::Pravila)
        pravila.stopaPrireza = pravila.stopaPrireza + Money::fromUnits(1);
    const auto ponovo = returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, pravila);
    QCOMPARE(ponovo.zaglavlje, prva.zaglavlje);
    QCOMPARE(ponovo.nepromijenjena, nepromijenjenPoslije(sta, server));
    // Filled in full anyway (its mark forgotten), the return is the same.
    if (sta == Izmjena::Stopa) {
        c.execute("DELETE FROM IOPPDOtisak");
        QVERIFY(!popuni().nepromijenjena);
        QCOMPARE(redovi(c, stavke, {broj}), poPrvoj);
    }
    // The header's headcount: the workers the run paid a gross.
    if (sta == Izmjena::Invalidi)
        QCOMPARE(c.scalar(brojZaposlenih, {prva.zaglavlje}).toInt(),
                 c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND Bruto <> 0", {broj}).toInt());

    // The return as the lines, the register and the bases stand now.
    QCOMPARE(redovi(c, "SELECT i.Radnik FROM IOPPD i INNER JOIN Radnik r ON r.Radnik = i.Radnik WHERE i.Broj = ? AND "
                       "i.PrezimeIIme NOT LIKE r.Prezime || '%'", {broj}),
             QString());
    QCOMPARE(redovi(c, "SELECT i.Radnik, i.OsnovID FROM IOPPD i LEFT JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID "
                       "WHERE i.Broj = ? AND i.KontirId IS DISTINCT FROM b.KontirId", {broj}),
             QString());
    for (auto rs = c.query("SELECT Radnik, Neto FROM Obracun WHERE Broj = ? AND Bruto <> 0 ORDER BY Radnik", {broj});
         !rs->eof(); rs->moveNext()) {
        const QString r = rs->value(0).toString();
        QCOMPARE(uCentima(c, "SELECT Neto FROM IOPPD WHERE Broj = ? AND Radnik = ? AND OsnovID = 1", {broj, r}),
                 rs->value(1).toMoney().round2());
    }
    if (sta == Izmjena::Pravila || sta == Izmjena::Stopa) {
        // The surtax of the item of the worker above the scale's limit: the
        // rate the fill was given on its tax.
        const Money stopa = sta == Izmjena::Pravila
                                ? pravila.stopaPrireza
                                : uCentima(c, "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '507' AND Opstina < '100'");
        const Money porez = uCentima(c, "SELECT Porez FROM IOPPD WHERE Broj = ? AND Radnik = '0002' AND OsnovID = 97", {broj});
        QVERIFY(porez > Money());
        if (sta == Izmjena::Pravila)
            QCOMPARE(uCentima(c, "SELECT Prirez FROM IOPPD WHERE Broj = ? AND Radnik = '0002' AND OsnovID = 97", {broj}),
                     test::procenat(porez, stopa));
    }
    // The close after it: the run closes, its return as the fill left it.
    // (Filled with other settings, the close fills it again with the
    // program's: the return of the first fill.)
    // (A code without rates the recapitulation refuses: the basis gets its
    // own back first, and the close fills the return again with it.)
    if (sta == Izmjena::Osnov)
        c.execute("UPDATE IOPPDOsnov SET KontirId = ? WHERE OsnovID = 1", {kontir});
    if (sta == Izmjena::Kolona) {
        QCOMPARE(c.scalar("SELECT KontirId FROM IOPPD WHERE Broj = ? AND OsnovID = 1 AND Radnik = ?", {broj, kRadnik})
                     .toString(),
                 QStringLiteral("777"));
        c.execute("ALTER TABLE IOPPDOsnov DROP COLUMN KontirId");
        c.execute("ALTER TABLE IOPPDOsnov RENAME COLUMN KontirRanije TO KontirId");
    }
    const QString prije = redovi(c, stavke, {broj});
    if (sta == Izmjena::Pravila)
        QVERIFY(prije != poPrvoj);
    QVERIFY(test::zakljuciIliOtvori(w, broj, true));
    QCOMPARE(redovi(c, stavke, {broj}),
             sta == Izmjena::Pravila || sta == Izmjena::Osnov || sta == Izmjena::Kolona ? poPrvoj : prije);
}

void TstIoppdMark::fillMeetingAnotherWorkstationsWrite()
{
    QFETCH(test::Engine, engine);
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, {{"0001", 1, Money::fromUnits(1200)}, {"0002", 1, Money::fromUnits(3000)}}))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    const int fond = test::fondSati(kGodina.toInt(), kMesec.toInt());
    const int broj = test::noviObracun(w, kGodina, kMesec, fond, fond, QStringLiteral("250"), kGodina, kMesec);
    QVERIFY(broj > 0);
    auto popuni = [&] { return returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()); };

    QProcess drugo;
    QVERIFY(test::pokreniDrugoMjesto(drugo, {QStringLiteral("zaglavlje"), c.info().toText(), QString::number(broj)},
                                     "drzim"));
    QString rekao;
    try {
        popuni();
    } catch (const kovra::Error &e) {
        rekao = e.description();
    }
    test::zavrsiDrugoMjesto(drugo);
    QCOMPARE(c.transactionLevel(), 0);
    const int stavki = c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt();
    if (engine == test::Engine::Postgres) {
        QVERIFY2(rekao.contains(QLatin1String("zauzeta na drugom radnom mjestu")), qPrintable(rekao));
        QVERIFY2(!rekao.contains(QLatin1String("serializ")), qPrintable(rekao));
        QCOMPARE(stavki, 0);
        QVERIFY(popuni().zaglavlje > 0);
    } else {
        QVERIFY2(rekao.isEmpty(), qPrintable(rekao));
    }
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND OsnovID = 1", {broj}).toInt(), 2);
    QCOMPARE(c.scalar("SELECT ZaglavljeID FROM Obracun0 WHERE Broj = ?", {broj}).toInt(),
             c.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr").toInt());
}

void TstIoppdMark::anotherProcessFindsTheReturnUnchanged()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, izmjena);
    QFETCH(bool, dvaObracuna);
    const Izmjena sta = Izmjena(izmjena);
    const bool server = engine == test::Engine::Postgres;
    test::PokretanjePrograma program;
    if (!pokreniTriRadnika(program, engine))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    const int fond = test::fondSati(kGodina.toInt(), kMesec.toInt());
    const auto pravila = returns::pravilaPrograma();
    int broj = test::noviObracun(w, kGodina, kMesec, fond, fond, QStringLiteral("250"), kGodina, kMesec);
    QVERIFY(broj > 0);
    const int raniji = broj;
    if (dvaObracuna) {
        // The month's first run filed, then a second run.
        QVERIFY(returns::PopuniIOPPD(c, kGodina, kMesec, false, raniji, pravila).zaglavlje > 0);
        broj = test::noviObracun(w, kGodina, kMesec, fond, fond, QStringLiteral("250"), kGodina, kMesec);
        QVERIFY(broj > raniji);
    }
    const auto prva = returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, pravila);
    QVERIFY(prva.zaglavlje > 0);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun0 WHERE ZaglavljeID = ?", {prva.zaglavlje}).toInt(),
             dvaObracuna ? 2 : 1);
    const QString stavke = QStringLiteral("SELECT Radnik, OsnovID, Bruto, Porez, Prirez, Neto FROM IOPPD "
                                          "WHERE Broj = ? ORDER BY Radnik, OsnovID");
    const QString poPrvoj = redovi(c, stavke, {broj});
    if (sta == Izmjena::IstaVrijednost)
        c.execute("UPDATE Obracun SET Neto = Neto WHERE Broj = ? AND Radnik = ?", {raniji, kRadnik});
    else if (sta == Izmjena::Stavka)
        c.execute("UPDATE IOPPD SET Neto = Neto + 5 WHERE Broj = ? AND Radnik = ? AND OsnovID = 1", {broj, kRadnik});

    QProcess drugo;
    QVERIFY(test::pokreniDrugoMjesto(
        drugo, QStringList{QStringLiteral("popuni"), c.info().toText(), QString::number(broj)} + pravilaKaoArgumenti(pravila),
        nepromijenjenPoslije(sta, server) ? "nepromijenjena" : "popunjena"));
    test::zavrsiDrugoMjesto(drugo);
    // Filled again there, the return is the lines' again.
    QCOMPARE(redovi(c, stavke, {broj}), poPrvoj);
}

void TstIoppdMark::windowAfterTheRecapitulationFilledTheReturn()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, drugoMjesto);
    const bool server = engine == test::Engine::Postgres;
    test::PokretanjePrograma program;
    if (!pokreniTriRadnika(program, engine))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = true;
    const int fond = test::fondSati(kGodina.toInt(), kMesec.toInt());
    const int broj = test::noviObracun(w, kGodina, kMesec, fond, fond, QStringLiteral("250"), kGodina, kMesec);
    QVERIFY(broj > 0);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt(), 0);

    const recap::RekapIshod r = recap::PopuniRekapitulaciju(c, {broj, kGodina, kMesec});
    QVERIFY2(r.uspeh(), qPrintable(r.upozorenje()));
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND OsnovID = 1", {broj}).toInt(), 3);
    // Where each item stands and which transaction wrote it (on an embedded
    // file its values).
    const QString verzije = server ? QStringLiteral("SELECT Radnik, OsnovID, ctid::text, xmin::text FROM IOPPD "
                                                    "WHERE Broj = ? ORDER BY Radnik, OsnovID")
                                   : QStringLiteral("SELECT Radnik, OsnovID, Bruto, Porez, Prirez, Neto FROM IOPPD "
                                                    "WHERE Broj = ? ORDER BY Radnik, OsnovID");
    const QString prije = redovi(c, verzije, {broj});

    QProcess drugo;
    if (drugoMjesto) {
        QVERIFY(test::pokreniDrugoMjesto(drugo, {QStringLiteral("ispravi"), c.info().toText(), QString::number(broj)},
                                         "gotovo"));
        test::zavrsiDrugoMjesto(drugo);
    }
    const auto prozor = returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma());
    QVERIFY(prozor.zaglavlje > 0);
    QCOMPARE(prozor.nepromijenjena, !drugoMjesto);
    if (!drugoMjesto)
        QCOMPARE(redovi(c, verzije, {broj}), prije);
    // The return as the lines stand now.
    for (auto rs = c.query("SELECT Radnik, Neto FROM Obracun WHERE Broj = ? AND Bruto <> 0 ORDER BY Radnik", {broj});
         !rs->eof(); rs->moveNext()) {
        const QString radnik = rs->value(0).toString();
        QCOMPARE(uCentima(c, "SELECT Neto FROM IOPPD WHERE Broj = ? AND Radnik = ? AND OsnovID = 1", {broj, radnik}),
                 rs->value(1).toMoney().round2());
    }
}

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--drugo-mjesto") == 0) {
        QCoreApplication app(argc, argv);
        QStringList ostalo;
        for (int i = 5; i < argc; ++i)
            ostalo << QString::fromLocal8Bit(argv[i]);
        return drugoMjesto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]), ostalo);
    }
    QApplication app(argc, argv);
    TstIoppdMark t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

void TstIoppdMark::valueMarkOfAMonthAsTheLibraryGave_data()
{
    test::addEngineColumn();
    // (A server counts rows by their places and writers: it takes no
    // digest of values.)
    test::newEngineRow("the month's return filled", test::Engine::Sqlite);
}

void TstIoppdMark::valueMarkOfAMonthAsTheLibraryGave()
{
    QFETCH(test::Engine, engine);
    QVERIFY(sodium_init() >= 0);
    test::PokretanjePrograma program;
    if (!pokreniTriRadnika(program, engine))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    const int fond = test::fondSati(kGodina.toInt(), kMesec.toInt());
    const int broj = test::noviObracun(w, kGodina, kMesec, fond, fond, QStringLiteral("250"), kGodina, kMesec);
    QVERIFY(broj > 0);
    const auto ishod = returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma());
    QVERIFY(ishod.zaglavlje > 0);
    QVERIFY(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt() >= 3);

    // Every table the fill reads, as it reads them.
    const QStringList bezIznosa{QStringLiteral("Stopa"), QStringLiteral("Iznos"), QStringLiteral("bOsnovica"),
                                QStringLiteral("Obracunato"), QStringLiteral("Isplaceno")};
    const QString linije = QStringLiteral("Broj IN (SELECT Broj FROM Obracun0 WHERE ZaglavljeID = ? UNION SELECT ?)");
    const QString stavke = QStringLiteral("ZaglavljeID = ? OR Broj = ?");
    const QList<db::OznaceniRedovi> redovi{
        {.tabela = QStringLiteral("Obracun"), .uslov = linije, .params = {ishod.zaglavlje, broj}},
        {.tabela = QStringLiteral("Obracun0")},
        {.tabela = QStringLiteral("Radnik")},
        {.tabela = QStringLiteral("IOPPDOsnov")},
        {.tabela = QStringLiteral("IOPDobr")},
        {.tabela = QStringLiteral("Firma")},
        {.tabela = QStringLiteral("Doprinosi"), .poVrednosti = true, .bezKolona = bezIznosa},
        {.tabela = QStringLiteral("IOPPD"), .uslov = stavke, .params = {ishod.zaglavlje, broj}},
    };
    const QStringList otisci = db::otisciRedova(c, redovi);
    QCOMPARE(otisci.size(), redovi.size());
    for (int i = 0; i < redovi.size(); ++i) {
        const db::OznaceniRedovi &r = redovi.at(i);
        const QString upit = QStringLiteral("SELECT * FROM %1%2").arg(
            r.tabela, r.uslov.isEmpty() ? QString() : QStringLiteral(" WHERE ") + r.uslov);
        QVERIFY2(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1%2")
                              .arg(r.tabela, r.uslov.isEmpty() ? QString() : QStringLiteral(" WHERE ") + r.uslov),
                          r.params)
                         .toInt() > 0,
                 qPrintable(r.tabela));
        QVERIFY2(otisci.at(i) == otisakBibliotekom(c, upit, r.params, r.bezKolona), qPrintable(r.tabela));
    }
}

#include "tst_ioppdmark.moc"
