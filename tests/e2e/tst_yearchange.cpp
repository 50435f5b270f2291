// The year change of a company made the way a new user makes it: an empty
// home, the start-up main runs (the first administrator and the login in
// their dialogs, the chooser's "&Novi", the employer's window), a worker is
// typed through "F3 Radnici" > "&Novi" and December's run made in the main
// window; then "Sistem" > "Izbor firme i godine" must list the open company
// in its year, "Izbor" of the next year is refused and "Otvori &Godinu"
// makes that year's database, which must hold the worker, the code tables
// and December's run; the new year chosen there, January's run is made for
// the worker carried forward.
//
// Embedded only: a server installation's register is the server's system
// database, made by its administrator, and its year change is done on the
// server; the start-up through the server's "&Novi" leaves the register as
// it found it.
//
// Nothing of the program is wired here: the windows are driven as shown
// (tests/support/ModalDriver.h), message boxes and the input box answered by
// DialogScript; the keyring is a store in memory (no keyring service here).

#include "Amounts.h"
#include "ModalDriver.h"
#include "ProgramStart.h"
#include "RunWindowDriver.h"
#include "WorkerWindowDriver.h"
#include "app/Program.h"

#include "companies/Books.h"
#include "companies/FrmKnj.h"
#include "companies/NewYear.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Connection.h"
#include "platform/paths/Paths.h"
#include "registry/FrmRadnici.h"
#include "registry/RegistryState.h"

#include <QDate>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using core::DialogScript;

namespace {

using test::fondSati;

const QString kFirma = QStringLiteral("Primorka Đurašević d.o.o.");

// A month's run made in the main window as the clerk makes it: "Novi
// obračun", the header typed (year, month and period, fund and hours, base,
// the payment date in the month itself), "Novi obračun" again. The run's
// number, or 0 when a box refused its text.
int napraviObracun(mainwin::FrmMain &w, int godina, int mesec)
{
    const QString gg = QString::number(godina), mm = QStringLiteral("%1").arg(mesec, 2, 10, QLatin1Char('0'));
    const QString fond = QString::number(fondSati(godina, mesec));
    DialogScript::start();
    w.dugme(QStringLiteral("cmdNovi"))->click();
    if (!test::upisiMesecIPeriod(w, gg, mm) || !test::upisiUZaglavlje(w, 8, fond) || !test::upisiUZaglavlje(w, 9, fond)
        || !test::upisiUZaglavlje(w, 4, QStringLiteral("250")) || !test::upisiMesecIsplate(w, gg, mm))
        return 0;
    w.dugme(QStringLiteral("cmdNovi"))->click();
    return w.broj;
}

} // namespace

class TstYearChange : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        DialogScript::stop();
        registry::resetState();
    }

    void firstStartCompanyIntoNextYear();
};

void TstYearChange::firstStartCompanyIntoNextYear()
{
    test::PokretanjePrograma program;
    QVERIFY2(program.pokreni(test::Engine::Sqlite, kFirma, QStringLiteral("Podgorica"), QStringLiteral("02765432"),
                             QStringLiteral("Njegoševa 3"), QStringLiteral("Primorka")),
             qPrintable(program.greska()));
    test::ModalDriver v;
    mainwin::FrmMain &w = *app::glavnaForma();
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    const QString knjiga = QFileInfo(paths::mapPath(core::state().TekucaBaza)).absoluteFilePath();
    QVERIFY2(QFileInfo(knjiga).isFile(), qPrintable(knjiga));
    db::Connection &c = *core::plateConn();

    // A worker, typed through "F3 Radnici" > "&Novi".
    QStringList unos;
    {
        test::UnosRadnika u;
        auto &p = u.polja;
        p[QStringLiteral("Radnik")] = QStringLiteral("0001");
        p[QStringLiteral("Prezime")] = QStringLiteral("Vukić");
        p[QStringLiteral("Ime")] = QStringLiteral("Milena");
        p[QStringLiteral("JMBG")] = QStringLiteral("0101985210013");
        p[QStringLiteral("DatumRodjenja")] = QStringLiteral("01.01.1985");
        p[QStringLiteral("Plata")] = QStringLiteral("900,00");
        p[QStringLiteral("DatumZaposlenja")] = QStringLiteral("01.02.2020");
        p[QStringLiteral("Opstina")] = QStringLiteral("018");
        p[QStringLiteral("NacinIsplate")] = QStringLiteral("1");
        p[QStringLiteral("Banka")] = QStringLiteral("510");
        p[QStringLiteral("Partija")] = QStringLiteral("510-0000000000001-00");
        u.status = 1;
        u.aktivan = true;
        DialogScript::start();
        v.kad(QStringLiteral("FrmRadnici"), [](QWidget *d) {
            auto *l = qobject_cast<registry::FrmRadnici *>(d);
            l->dugme(QStringLiteral("cmdNovi"))->click();
            l->dugme(QStringLiteral("cmdIzlaz"))->click();
        });
        v.kad(QStringLiteral("FrmRadnik1"), [&](QWidget *d) {
            const QString g = test::upisiURadnika(d, u);
            if (!g.isEmpty())
                unos << g;
        });
        w.dugme(QStringLiteral("cmdRadnik"))->click();
        QVERIFY2(unos.isEmpty() && v.preostalo() == 0, qPrintable(unos.join(QLatin1Char('\n'))));
    }
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Radnik").toInt(), 1LL);
    // December's run of this year, the last one the next year starts from.
    const int ova = QDate::currentDate().year();
    const int decembar = napraviObracun(w, ova, 12);
    QVERIFY(decembar > 0);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND Radnik = '0001'", {decembar}).toInt(), 1LL);
    const qint64 opstine = c.scalar("SELECT COUNT(*) FROM Opstine").toInt();
    const qint64 doprinosi = c.scalar("SELECT COUNT(*) FROM Doprinosi").toInt();
    QVERIFY(opstine > 0 && doprinosi > 0);

    // "Izbor firme i godine": the open company in its year; the next year
    // refused by "Izbor", then opened by "Otvori &Godinu" under the name
    // proposed for it.
    const QString sledeca = QString::number(ova + 1);
    const QFileInfo staraKnjiga(knjiga);
    const QString nova = staraKnjiga.absolutePath() + QLatin1Char('/') + sledeca + QLatin1Char('/') + staraKnjiga.fileName();
    QStringList vidjeno;
    DialogScript::start();
    v.kad(QStringLiteral("FrmKnj"), [&](QWidget *d) {
        auto *f = qobject_cast<companies::FrmKnj *>(d);
        const auto l = f->lista();
        if (!l || l->isEmptySet() || f->sifraReda().isEmpty()) {
            vidjeno << QStringLiteral("the register lists no company");
            f->cmdCancel()->click();
            return;
        }
        if (l->value(QStringLiteral("Firma")).toString() != kFirma)
            vidjeno << QStringLiteral("company listed: ") + l->value(QStringLiteral("Firma")).toString();
        if (f->godine() != QStringList{QString::number(ova)})
            vidjeno << QStringLiteral("its years: ") + f->godine().join(QLatin1Char(' '));
        f->txtGodina()->setText(sledeca);
        DialogScript::answer(core::Odgovor::OK);    // "Godina nije otvorena, pritisnite dugme Otvori Godinu …"
        f->cmdOk()->click();
        if (!f->cmdGodina()->isEnabled())
            vidjeno << QStringLiteral("\"Otvori Godinu\" is not offered");
        DialogScript::answer(core::Odgovor::Yes);   // "Otvaranje knjigovodstva za novu … poslovnu godinu …"
        DialogScript::text(nova);                   // the name proposed, accepted
        DialogScript::answer(core::Odgovor::OK);    // "Otvorena je nova poslovna godina …"
        f->cmdGodina()->click();
        if (f->godine() != (QStringList{sledeca, QString::number(ova)}) && f->godine() != (QStringList{QString::number(ova), sledeca}))
            vidjeno << QStringLiteral("years after: ") + f->godine().join(QLatin1Char(' '));
        // The working database stays the open one: the chooser is left, and
        // the main window, back on it, says there is no run yet.
        DialogScript::answer(core::Odgovor::OK);    // "Nemate ni jedan obracun uradjen za ovu firmu …"
        f->cmdCancel()->click();
    });
    w.meni(QStringLiteral("Izbor firme i &godine"))->trigger();
    for (const auto &r : DialogScript::records()) {
        vidjeno << r.title + QStringLiteral(": ") + r.prompt;
        if (r.kind == core::DialogRecord::Kind::InputBox && r.defaultText != nova)
            vidjeno << QStringLiteral("proposed: ") + r.defaultText;
    }
    QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(vidjeno.join(QLatin1String(" / "))));
    QVERIFY2(QFileInfo(nova).isFile(), qPrintable(nova + QLatin1String(" / ") + vidjeno.join(QLatin1String(" / "))));
    QVERIFY2(!vidjeno.join(QLatin1Char('\n')).contains(QLatin1String("the register lists no company")),
             qPrintable(vidjeno.join(QLatin1String(" / "))));

    // The new year's database is the company's book carried forward.
    db::Connection n;
    n.open(companies::jetKonekcija(nova));
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Radnik").toInt(), 1LL);
    QCOMPARE(n.scalar("SELECT Prezime FROM Radnik WHERE Radnik = '0001'").toString(), QStringLiteral("Vukić"));
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Opstine").toInt(), opstine);
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Doprinosi").toInt(), doprinosi);
    QCOMPARE(n.scalar("SELECT Firma FROM Firma").toString(), kFirma);
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Obracun0 WHERE Godina = ? AND Mesec = '12'", {QString::number(ova)}).toInt(), 1LL);
    QCOMPARE(n.scalar("SELECT COUNT(*) FROM Obracun WHERE Radnik = '0001'").toInt(), 1LL);
    n.close();
    // The open book is untouched and still the working database.
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    QCOMPARE(core::plateConn()->scalar("SELECT COUNT(*) FROM Radnik").toInt(), 1LL);
    QCOMPARE(core::poslodavac().FirmaNaziv, kFirma);

    // January: the new year chosen through "Izbor firme i godine", its first
    // run made in the main window, for the worker carried forward.
    vidjeno.clear();
    DialogScript::start();
    v.kad(QStringLiteral("FrmKnj"), [&](QWidget *d) {
        auto *f = qobject_cast<companies::FrmKnj *>(d);
        f->txtGodina()->setText(sledeca);
        f->cmdOk()->click();
        if (!f->OK)
            vidjeno << QStringLiteral("the new year is not chosen");
    });
    w.meni(QStringLiteral("Izbor firme i &godine"))->trigger();
    for (const auto &r : DialogScript::records())
        vidjeno << r.title + QStringLiteral(": ") + r.prompt;
    QVERIFY2(v.preostalo() == 0 && v.neocekivani().isEmpty(), qPrintable(vidjeno.join(QLatin1String(" / "))));
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    QCOMPARE(QFileInfo(paths::mapPath(core::state().TekucaBaza)).absoluteFilePath(), nova);
    db::Connection &j = *core::plateConn();
    const int januar = napraviObracun(w, ova + 1, 1);
    QVERIFY(januar > 0);
    QCOMPARE(j.scalar("SELECT Godina FROM Obracun0 WHERE Broj = ?", {januar}).toString().trimmed(), sledeca);
    QCOMPARE(j.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND Radnik = '0001'", {januar}).toInt(), 1LL);
    // Last year's book has no run of the new year.
    db::Connection s;
    s.open(companies::jetKonekcija(knjiga));
    QCOMPARE(s.scalar("SELECT COUNT(*) FROM Obracun0 WHERE Godina = ?", {sledeca}).toInt(), 0LL);
}

QTEST_MAIN(TstYearChange)
#include "tst_yearchange.moc"
