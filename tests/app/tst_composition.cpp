// The program as main puts it together, on a payroll database as "&Novi"
// makes it: every table and view a code path of the program names is known
// to the data layer's schema registry, so nothing the shipped program does
// meets "nije u šemi programa" or a column spelt as the server returns it;
// a new run's header gets the same defaults on both engines; and on a month
// with a closed run every item of the main window's menus does its work: opens
// its window, prints, or asks its question, with no error box and no greyed
// item.

#include "Amounts.h"
#include "Pregled.h"
#include "TestDb.h"

#include "app/Program.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "grid/GridState.h"
#include "grid/clsGrid.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunState.h"
#include "platform/types/Money.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"
#include "registry/ParameterDialogs.h"
#include "registry/RegistryState.h"
#include "reports/FrmPrint.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kovra;

namespace {

// Names the program's texts give that are not tables of its own databases,
// each with where it lives.
const QHash<QString, QString> &izvanSeme()
{
    static const QHash<QString, QString> h = {
        // The engines' own catalogs, read to learn what a database holds.
        {QStringLiteral("sqlite_master"), QStringLiteral("SQLite catalog")},
        {QStringLiteral("pragma_table_info"), QStringLiteral("SQLite catalog")},
        // The engine's counters of commits and of schema changes (the
        // recapitulation's mark on an embedded file).
        {QStringLiteral("pragma_data_version"), QStringLiteral("SQLite counter")},
        {QStringLiteral("pragma_schema_version"), QStringLiteral("SQLite counter")},
        {QStringLiteral("information_schema"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_catalog"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_attribute"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_index"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_class"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_database"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_roles"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_stat_activity"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_namespace"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_constraint"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_db_role_setting"), QStringLiteral("PostgreSQL catalog")},
        // The server's rows of bound arrays (one statement for many items).
        {QStringLiteral("unnest"), QStringLiteral("PostgreSQL function")},
        // The grantee of a REVOKE (every role), not a table.
        {QStringLiteral("PUBLIC"), QStringLiteral("PostgreSQL role")},
        // The return's items while an older return is given its key of today
        // (the table rebuilt under a passing name).
        {QStringLiteral("IOPPD_nova"), QStringLiteral("upgrade work table")},
        // The general ledger's database, which the posting writes into.
        {QStringLiteral("tPromet"), QStringLiteral("general ledger")},
        {QStringLiteral("tPrometBr"), QStringLiteral("general ledger")},
        // The attendance system's database, which the hours import reads.
        {QStringLiteral("ta_rispcapo"), QStringLiteral("attendance system")},
        // The other programs' databases of a company's business year, which
        // the new business year resets.
        {QStringLiteral("Autoinc"), QStringLiteral("business-year database")},
        {QStringLiteral("Blagajne"), QStringLiteral("business-year database")},
        {QStringLiteral("Blagajne0"), QStringLiteral("business-year database")},
        {QStringLiteral("Godine"), QStringLiteral("company register")},
        {QStringLiteral("Objekat"), QStringLiteral("business-year database")},
        {QStringLiteral("PorezRacuniUslPDV"), QStringLiteral("invoicing database")},
        {QStringLiteral("PorezRacuniUslPDV2"), QStringLiteral("invoicing database")},
        // The shared settings table of a server installation.
        {QStringLiteral("Ini"), QStringLiteral("settings database")},
        // The rates as they stood before a statutory change, copied by the
        // change itself for the way back.
        {QStringLiteral("DoprinosiStari"), QStringLiteral("copy made by the rate change")},
        {QStringLiteral("IOPPDOsnovStari"), QStringLiteral("copy made by the rate change")},
        // The rows a statement wrote, as the server's guard of closed runs
        // sees them, and that function's own variable.
        {QStringLiteral("kovra_novi"), QStringLiteral("transition table of a trigger")},
        {QStringLiteral("kovra_stari"), QStringLiteral("transition table of a trigger")},
        {QStringLiteral("zatvoren"), QStringLiteral("variable of the guard's function")},
        // The fiscal program's table, looked for to choose the mail sender.
        {QStringLiteral("Fiskalizacija"), QStringLiteral("fiscal program's database")},
        // The annual OPD forms' work table, made and dropped by their fill.
        {QStringLiteral("OPDtmp"), QStringLiteral("work table of the fill")},
    };
    return h;
}

// SQL words that may follow FROM, INTO, TABLE and the like without naming a table.
bool rijecSql(const QString &w)
{
    static const QStringList r = {QStringLiteral("IF"),      QStringLiteral("EXISTS"), QStringLiteral("SELECT"),
                                  QStringLiteral("ONLY"),    QStringLiteral("CASCADE"), QStringLiteral("TEMP"),
                                  QStringLiteral("TEMPORARY"), QStringLiteral("VALUES"), QStringLiteral("SET"),
                                  QStringLiteral("WHERE"),   QStringLiteral("LATERAL"), QStringLiteral("NOT"),
                                  // COPY's own source: what the program sends.
                                  QStringLiteral("STDIN")};
    return r.contains(w, Qt::CaseInsensitive);
}

struct Mesto {
    QString fajl;
    int red = 0;
};

// Every table or view name the program's sources give: in the SQL texts
// (after FROM, JOIN, INTO, UPDATE, TABLE, VIEW; not the comparison IS
// DISTINCT FROM, nor a row lock's FOR UPDATE OF, which names a table of the
// statement's own FROM) and as the literal argument
// of the lookups by name.
QMultiMap<QString, Mesto> imenaIzKoda()
{
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    static const QRegularExpression sql(
        QStringLiteral("(?<!DISTINCT )(?<!FOR )\\b(?:FROM|JOIN|INTO|UPDATE|TABLE|VIEW)\\s+\\[?\"?([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trazenje(QStringLiteral(
        "\\b(?:osigurajPogled|isprazniTabelu|table|view|hasTable|hasView|PostojiTabela|postojiTabela)\\("
        "(?:[A-Za-z_]\\w*,\\s*)?(?:QStringLiteral|QLatin1String|u)?\\(?\\s*\"([A-Za-z_][A-Za-z0-9_]*)\""));
    QMultiMap<QString, Mesto> out;
    const QString src = QStringLiteral(KOVRA_SOURCE_DIR "/src");
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString put = it.next();
        // The platform's own tests of the catalog use names of their own;
        // the platform holds no payroll names.
        if (put.contains(QLatin1String("/src/platform/")))
            continue;
        QFile f(put);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QStringList redovi = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < redovi.size(); ++i) {
            const QString &red = redovi.at(i);
            if (red.trimmed().startsWith(QLatin1String("//")))
                continue;
            const Mesto m{QDir(src).relativeFilePath(put), i + 1};
            for (auto lm = literal.globalMatch(red); lm.hasNext();) {
                const QString tekst = lm.next().captured(1);
                for (auto sm = sql.globalMatch(tekst); sm.hasNext();) {
                    const QString ime = sm.next().captured(1);
                    if (!rijecSql(ime))
                        out.insert(ime, m);
                }
            }
            for (auto tm = trazenje.globalMatch(red); tm.hasNext();)
                out.insert(tm.next().captured(1), m);
        }
    }
    return out;
}

// A new user's company: the data folder the program prepares, a payroll
// database as the chooser's "&Novi" makes it (a file in the data folder, or
// the payroll tables in an empty server database), open as the program's
// payroll connection with its settings loaded.
struct NovaFirma {
    QTemporaryDir folder;
    std::unique_ptr<test::TestDb> server;
    db::Connection *veza = nullptr;

    bool napravi(test::Engine engine)
    {
        core::resetState();
        core::resetujOpcije();
        mainwin::resetujTekuciObracun();
        core::state().PutanjaPodataka = folder.path();
        core::startServisi().pripremiFolder(folder.path());
        QString tekst;
        if (engine == test::Engine::Sqlite) {
            const QString fajl = core::izborServisi().noviKorisnik(folder.path(), QStringLiteral("Prva firma"));
            tekst = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + fajl;
        } else {
            server = test::TestDb::create(engine);
            if (!server)
                return false;
            core::izborServisi().napraviPraznuBazu(server->conn());
            tekst = server->connectionText();
        }
        // The entry the chooser leaves (the file, or the server entry
        // without its password) and the connection it makes from it; the
        // report file the start-up reads from the data folder's settings.
        core::state().TekucaBaza = tekst.mid(tekst.indexOf(QLatin1String("Data Source=")) + 12);
        core::napraviKonekciju(false);
        core::otvoriPlateConn();
        core::state().FajlIzvestaja =
            core::IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Report"), QStringLiteral("ImeXml")).trimmed();
        veza = core::state().plateConn.get();
        // The employer as typed into its window at the first start.
        veza->execute(QStringLiteral("UPDATE Firma SET Firma = ?, PIB = ?, Mesto = ?, Opstina = ?, ZiroRacun = ?"),
                      {QStringLiteral("Lovćen d.o.o."), QStringLiteral("02000001"), QStringLiteral("Podgorica"),
                       QStringLiteral("Podgorica"), QStringLiteral("510-0000000000001-81")});
        return core::UcitajPodesavanja();
    }

    // The program's own main window as the start-up makes and loads it (and
    // shows it when asked), standing on a run of the three workers made by
    // "Novi obracun" twice; null when any of it fails.
    mainwin::FrmMain *glavnaSObracunom(bool prikazi)
    {
        core::startServisi().napraviGlavnu();
        core::startServisi().ucitajGlavnu();
        if (prikazi)
            core::startServisi().prikaziGlavnu();
        mainwin::FrmMain *w = app::glavnaForma();
        if (!w)
            return nullptr;
        w->NoviObracun();
        w->NoviObracun();
        return w->rsStavke && w->rsStavke->recordCount() == 3 ? w : nullptr;
    }

    // Three full-time workers, as typed into the workers' window.
    void radnici()
    {
        const struct {
            const char *sifra, *prezime, *jmbg;
            qint64 plata;
        } rr[] = {{"0001", "Petrović", "0101990210011", 1000}, {"0002", "Vuković", "1503991215022", 800},
                  {"0003", "Marković", "2207988210033", 1500}};
        for (const auto &r : rr)
            veza->execute(QStringLiteral(
                              "INSERT INTO Radnik (Radnik, Prezime, Ime, JMBG, DatumRodjenja, Koeficijent, Plata, NetoPlata, "
                              "staz_god, staz_mes, staz_dan, DatumZaposlenja, Opstina, NacinIsplate, Banka, Partija, "
                              "Aktivan, Status, Sindikat, CenaKarte, StartniOsnovProcenat, Minimalna800, Beneficirani, "
                              "StazObracunaj, NedeljnoRadnoVreme) VALUES (?, ?, 'Ana', ?, ?, 1, ?, 0, 2, 0, 0, ?, '018', "
                              "'1', '510', ?, 1, 1, 0, 0, 0, 0, 0, 1, 40)"),
                          {QString::fromUtf8(r.sifra), QString::fromUtf8(r.prezime), QString::fromUtf8(r.jmbg),
                           QDate(1990, 1, 1), Money::fromUnits(r.plata), QDate(2020, 3, 1),
                           QStringLiteral("510-00000000%1-00").arg(QString::fromUtf8(r.sifra))});
    }
};

// What the boxes said that is an error.
QStringList greskeUKutijama(qsizetype od = 0)
{
    QStringList out;
    const auto &rr = core::DialogScript::records();
    for (qsizetype i = od; i < rr.size(); ++i) {
        const auto &r = rr.at(i);
        const bool greska = r.icon == 1 || (r.style % 256) / 16 == 1 || r.prompt.contains(QLatin1String("Greska"))
                            || r.prompt.contains(QStringLiteral("Greška")) || r.prompt.contains(QStringLiteral("nije urađena"))
                            || r.prompt.contains(QStringLiteral("nije u šemi"));
        if (greska)
            out << r.title + QLatin1String(": ") + r.prompt;
    }
    return out;
}

// One item of the menu bar: its path of captions and the menus it lies in
// (a greyed submenu greys every item below it, whatever the item says).
struct StavkaMenija {
    QString put;
    QAction *akcija = nullptr;
    QList<QMenu *> meniji;

    bool dostupna() const
    {
        if (!akcija->isEnabled())
            return false;
        for (QMenu *m : meniji)
            if (!m->isEnabled() || !m->menuAction()->isEnabled())
                return false;
        return true;
    }
};

// Every visible leaf item of a menu and its submenus.
void stavkeMenija(QMenu *m, const QString &put, QList<QMenu *> lanac, QList<StavkaMenija> &out)
{
    lanac << m;
    for (QAction *a : m->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QString ime = put + QLatin1String(" > ") + a->text();
        if (a->menu())
            stavkeMenija(a->menu(), ime, lanac, out);
        else
            out.append({ime, a, lanac});
    }
}

QList<StavkaMenija> stavkeProzora(QMainWindow &w)
{
    QList<StavkaMenija> sve;
    for (QAction *m : w.menuBar()->actions())
        if (m->menu())
            stavkeMenija(m->menu(), m->text(), {}, sve);
    return sve;
}

// The item of that path in the window as it is now (a command may have made
// the main window anew).
std::optional<StavkaMenija> stavkaPoPutu(QMainWindow &w, const QString &put)
{
    for (const StavkaMenija &s : stavkeProzora(w))
        if (s.put == put)
            return s;
    return std::nullopt;
}

qint64 velicinaFajla(const QString &put)
{
    QFileInfo fi(put);
    return fi.exists() ? fi.size() : 0;
}

} // namespace

class TstComposition : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyNamedTableKnown_data() { test::addEngineRows(); }
    void everyNamedTableKnown();
    void newHeaderSameOnBothEngines();
    void everyMenuItemOnClosedRun_data() { test::addEngineRows(); }
    void everyMenuItemOnClosedRun();
    void payslipChargesLabourFund_data() { test::addEngineRows(); }
    void payslipChargesLabourFund();
    void newCompanyFromMainWindow_data();
    void newCompanyFromMainWindow();

    void init()
    {
        app::sastaviProgram();
        core::DialogScript::start();
    }
    void cleanup()
    {
        reports::FrmPrint::setDriver({});
        core::OtvoriPl::testSkripta() = nullptr;
        registry::resetState();
        core::startServisi().oslobodiGlavnu();
        core::DialogScript::stop();
        core::resetState();
    }
};

void TstComposition::everyNamedTableKnown()
{
    QFETCH(test::Engine, engine);
    app::sastaviProgram();
    // A new payroll database as the chooser's "&Novi" makes it: a file in
    // the data folder, or the payroll tables in an empty server database.
    QTemporaryDir folder;
    std::unique_ptr<test::TestDb> server;
    db::Connection veza;
    if (engine == test::Engine::Sqlite) {
        const QString fajl = core::izborServisi().noviKorisnik(folder.path(), QStringLiteral("Prva firma"));
        veza.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + fajl);
    } else {
        server = test::TestDb::create(engine);
        if (!server)
            return;
        core::izborServisi().napraviPraznuBazu(server->conn());
    }
    db::Connection &c = engine == test::Engine::Sqlite ? veza : server->conn();

    const auto imena = imenaIzKoda();
    QVERIFY2(imena.size() > 100, "the sources were not read");
    const auto &reg = db::SchemaRegistry::global();
    db::Catalog katalog(c);
    QStringList nepoznato;
    for (const QString &ime : imena.uniqueKeys()) {
        if (izvanSeme().contains(ime))
            continue;
        bool poznato = false;
        for (const QString &k : izvanSeme().keys())
            poznato = poznato || k.compare(ime, Qt::CaseInsensitive) == 0;
        if (poznato)
            continue;
        if (reg.table(ime) || reg.view(ime))
            continue;
        const Mesto m = imena.value(ime);
        nepoznato << QStringLiteral("%1 (%2:%3%4)")
                         .arg(ime, m.fajl)
                         .arg(m.red)
                         .arg(katalog.hasTable(ime) || katalog.hasView(ime) ? QStringLiteral(", in the database")
                                                                             : QString());
    }
    QVERIFY2(nepoznato.isEmpty(), qPrintable(QStringLiteral("not in the program's schema: ") + nepoznato.join(QStringLiteral("; "))));
}

void TstComposition::newHeaderSameOnBothEngines()
{
    // The first press of "&Novi obracun" on a new database: the header's
    // defaults, read from the boxes, on each engine.
    QMap<int, QStringList> poMotoru;
    for (test::Engine engine : test::engines()) {
        NovaFirma f;
        if (!f.napravi(engine))
            return;
        f.radnici();
        core::DialogScript::start();
        {
            mainwin::FrmMain w;
            w.ucitaj();
            w.NoviObracun();
            QVERIFY2(greskeUKutijama().isEmpty(), qPrintable(greskeUKutijama().join(QLatin1Char('|'))));
            QStringList polja;
            for (int i : {0, 1, 2, 3, 4, 7, 8, 9, 10, 12, 13})
                polja << QStringLiteral("%1=%2").arg(i).arg(w.txtObr(i)->text());
            polja << QStringLiteral("bruto=%1").arg(w.rs0->value(QStringLiteral("BrutoOsnov")).toBool());
            poMotoru.insert(int(engine), polja);
            w.ponistiIzmenuZaglavlja();
        }
        core::resetState();
    }
    const QStringList sqlite = poMotoru.value(int(test::Engine::Sqlite));
    QCOMPARE(poMotoru.value(int(test::Engine::Postgres)), sqlite);
    // The starting wage of a run from 2011 on and its gross base.
    QVERIFY2(sqlite.contains(QStringLiteral("7=") + Money::fromUnits(63).formatLocale(2, false)), qPrintable(sqlite.join(' ')));
    QVERIFY(sqlite.contains(QStringLiteral("bruto=1")));
    QVERIFY(sqlite.contains(QStringLiteral("2=1")));
}

void TstComposition::everyMenuItemOnClosedRun()
{
    QFETCH(test::Engine, engine);
    NovaFirma f;
    if (!f.napravi(engine))
        return;
    f.radnici();
    // The system database the start-up makes beside the payroll database
    // (the books of "Izbor firme i godine" live in it).
    // (On a server the start-up asks where it is; that question is the
    // start-up's own test, and the two items that read it are said below.)
    if (engine == test::Engine::Sqlite)
        core::startServisi().getZebSysConnString();
    // The program's own main window, as the start-up makes, loads and shows it.
    core::startServisi().napraviGlavnu();
    core::startServisi().ucitajGlavnu();
    core::startServisi().prikaziGlavnu();
    mainwin::FrmMain *w = app::glavnaForma();
    QVERIFY(w);
    // The month's run with its workers, made and closed with the default options.
    w->NoviObracun();
    w->NoviObracun();
    QCOMPARE(w->rsStavke->recordCount(), 3);
    w->ZakljuciObracun();
    QVERIFY2(greskeUKutijama().isEmpty(), qPrintable(greskeUKutijama().join(QLatin1Char('|'))));
    auto zakljucen = [&] {
        return core::state().plateConn->scalar(QStringLiteral("SELECT Zakljucen FROM Obracun0 WHERE Broj = 1")).toBool();
    };
    QVERIFY(zakljucen());

    // Every print goes to a PDF of its own through the print dialog's PDF
    // button, as a user without a printer would choose.
    QStringList pdfovi;
    reports::FrmPrint::setDriver([&](reports::FrmPrint &d) {
        const QString put = QDir(f.folder.path()).filePath(QStringLiteral("stampa%1.pdf").arg(pdfovi.size() + 1));
        pdfovi << put;
        core::DialogScript::text(put);
        d.cmdOpt()->click();
        d.dugme(3)->click();
    });
    // A window that waits for the user is noted and closed, as a user who
    // looked at it would.
    // (A dialog shown first and then run modally is not the application's
    // modal widget; any new dialog counts.)
    QStringList prozori;
    QSet<QWidget *> ranije;
    QTimer zatvarac;
    zatvarac.setInterval(20);
    QObject::connect(&zatvarac, &QTimer::timeout, [&] {
        QWidget *m = QApplication::activeModalWidget();
        for (QWidget *t : QApplication::topLevelWidgets())
            if (!m && t->isVisible() && !ranije.contains(t) && qobject_cast<QDialog *>(t))
                m = t;
        if (m) {
            prozori << m->windowTitle();
            if (auto *d = qobject_cast<QDialog *>(m))
                d->reject();
            else
                m->close();
        }
    });
    zatvarac.start();
    // The dialogs of the registers: the worker range of the payslips is
    // confirmed as offered (every worker), any other is looked at and closed.
    registry::state().modalno = [&](QDialog &d) {
        prozori << d.windowTitle();
        if (auto *o = qobject_cast<registry::FrmOdDoRadnik *>(&d))
            o->uRedu();
    };

    // Boxes that are the item's own answer on a closed run, not an error.
    const QHash<QString, QString> odbijanja = {
        {QStringLiteral("&3. Brisi obracun"), QStringLiteral("Obračun je zaključen i nije ga moguće brisati")},
        {QStringLiteral("&6. Obračun preko sati"), QStringLiteral("Obračun je zaključen i njegove stavke nije moguće menjati.")},
        {QStringLiteral("Import sati iz evidencije RIS"),
         QStringLiteral("Obračun za ovaj mjesec je zaključen i nije moguće importovati podazke.")},
        {QStringLiteral("&5. Obračunaj sindikalnu članarinu"), QStringLiteral("Ne može se upisati korekcija u zaključen obračun")},
        {QStringLiteral("&6. Preračunaj Putne troškove (obračun poreza i doprinosa na putne troškove)"),
         QStringLiteral("Ne može se upisati korekcija u zaključen obračun")},
        {QStringLiteral("&7. Dodaj razliku do minimalca"), QStringLiteral("Ne može se upisati korekcija u zaključen obračun")},
        {QStringLiteral("Import Obračuna iz Excela"), QStringLiteral("Ne može se importovati u zaključen obračun")},
    };
    // Items that change the run, the window or the program come last, in
    // this order, each checked for what it does.
    const QStringList naKraju = {QStringLiteral("&2. Zakljuci obracun"), QStringLiteral("&1. Novi Obracun"),
                                 QStringLiteral("&Kompresija i popravka baze podataka"),
                                 QStringLiteral("&Izlaz iz programa")};
    QList<StavkaMenija> sve = stavkeProzora(*w), poslednje;
    QVERIFY(sve.size() > 40);
    for (const QString &n : naKraju)
        for (qsizetype i = 0; i < sve.size(); ++i)
            if (sve.at(i).akcija->text() == n)
                poslednje << sve.takeAt(i--);
    QCOMPARE(poslednje.size(), naKraju.size());
    sve += poslednje;

    const QString dnevnik = core::fajlGresaka();
    QStringList sive, bezIshoda, greske, neodstampano, uradjeno;
    for (const StavkaMenija &p : std::as_const(sve)) {
        w = app::glavnaForma();
        QVERIFY(w);
        const auto nadjena = stavkaPoPutu(*w, p.put);
        if (!nadjena) {
            bezIshoda << p.put + QStringLiteral(" (gone from the menus)");
            continue;
        }
        const StavkaMenija &s = *nadjena;
        // The company register lives in the system database, which the
        // start-up finds (or is told) on a server; not made here.
        if (engine != test::Engine::Sqlite
            && (s.akcija->text() == QLatin1String("Izbor firme i &godine")
                || s.akcija->text() == QLatin1String("Knjizi obracun u &finansijsko")))
            continue;
        if (!s.dostupna()) {
            sive << s.put;
            continue;
        }
        const qsizetype kutije = core::DialogScript::records().size();
        const qsizetype stampe = pdfovi.size(), modalni = prozori.size();
        const qint64 dnevnikPre = velicinaFajla(dnevnik);
        const QString status = w->StatusPanel()->text() + w->statusBar()->currentMessage();
        ranije.clear();
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible())
                ranije.insert(t);
        const QString tekst = s.akcija->text();
        // The table commands act on the grid the user clicked into: the
        // run lines.
        const bool tabela = s.put.contains(QLatin1String(" > Tabela > "));
        if (tabela)
            Q_EMIT w->grid()->gridFocusIn();
        // Reopening a closed run asks first; the operator answers Yes.
        if (tekst == naKraju.at(0))
            core::DialogScript::answer(core::Odgovor::Yes);
        s.akcija->trigger();
        // Queued work (the compaction runs after its handler) and the
        // windows' first paint.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        w = app::glavnaForma();
        bool ishod = pdfovi.size() > stampe || prozori.size() > modalni
                     || core::DialogScript::records().size() > kutije
                     || (w && w->StatusPanel()->text() + w->statusBar()->currentMessage() != status);
        for (QWidget *t : QApplication::topLevelWidgets()) {
            if (t->isVisible() && !ranije.contains(t) && !qobject_cast<QMenu *>(t) && t != w) {
                ishod = true;
                t->close();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();

        // What the item said: an error, or the refusal that is its answer.
        QStringList g = greskeUKutijama(kutije);
        if (odbijanja.contains(tekst)) {
            const QString ocekivano = odbijanja.value(tekst);
            bool rekao = false;
            for (qsizetype i = kutije; i < core::DialogScript::records().size(); ++i)
                rekao = rekao || core::DialogScript::records().at(i).prompt == ocekivano;
            g.removeIf([&](const QString &t) { return t.endsWith(ocekivano); });
            if (!rekao)
                g << QStringLiteral("expected \"%1\"").arg(ocekivano);
        }
        if (velicinaFajla(dnevnik) > dnevnikPre)
            g << QStringLiteral("the error log grew");
        if (!g.isEmpty())
            greske << s.put + QLatin1String(": ") + g.join(QLatin1Char('|'));
        // A list with no rows this month says so instead of printing.
        bool nemaPodataka = false;
        for (qsizetype i = kutije; i < core::DialogScript::records().size(); ++i)
            nemaPodataka = nemaPodataka
                           || core::DialogScript::records().at(i).prompt.contains(QLatin1String("Nema podataka za izve"));
        for (qsizetype i = stampe; i < pdfovi.size(); ++i)
            if (!nemaPodataka && test::pdfText(pdfovi.at(i)).trimmed().isEmpty())
                neodstampano << s.put;

        // What the items at the end do; the month's only run has no run
        // before or after it, so moving leaves it shown.
        if (tabela) {
            const auto &a = grid::state().AktivniGrid;
            ishod = ishod || (a && a->grdTabela() == w->grid());
        } else if (tekst == QLatin1String("&4. Prethodni obracun") || tekst == QLatin1String("&5. Naredni obracun")) {
            ishod = w && w->txtObr(2)->text() == QLatin1String("1") && w->rsStavke && w->rsStavke->recordCount() == 3;
        } else if (tekst == naKraju.at(0)) {
            // A closed run is opened again (asked first), and closed again by
            // a second press.
            bool pitao = false;
            for (qsizetype i = kutije; i < core::DialogScript::records().size(); ++i)
                pitao = pitao || core::DialogScript::records().at(i).prompt
                                     == QStringLiteral("Obračun 1 je zaključen. Otvoriti ga za izmene?");
            ishod = !zakljucen() && pitao;
            if (const auto opet = stavkaPoPutu(*app::glavnaForma(), s.put))
                opet->akcija->trigger();
            QCoreApplication::processEvents();
            ishod = ishod && zakljucen() && greskeUKutijama(kutije).isEmpty();
        } else if (tekst == naKraju.at(1)) {
            // The next run's header, waiting to be stored.
            ishod = ishod || (w && w->txtObr(2)->text() == QLatin1String("2"));
            if (w)
                w->ponistiIzmenuZaglavlja();
        } else if (tekst == naKraju.at(2)) {
            // The main window is back on the same database, its run shown.
            ishod = w && w->isVisible() && core::state().plateConn && core::state().plateConn->isOpen() && w->rs0
                    && w->rs0->recordCount() == 1;
        } else if (tekst == naKraju.at(3)) {
            ishod = w && !w->isVisible();
        }
        if (!ishod)
            bezIshoda << s.put;
        else
            uradjeno << s.put;
    }
    zatvarac.stop();
    qInfo().noquote() << "items done:" << uradjeno.size() << "printed:" << pdfovi.size() << "windows:" << prozori.join(QLatin1String(", "));
    QVERIFY2(sive.isEmpty(), qPrintable(QStringLiteral("greyed: ") + sive.join(QStringLiteral("; "))));
    QVERIFY2(greske.isEmpty(), qPrintable(QStringLiteral("errors: ") + greske.join(QStringLiteral("; "))));
    QVERIFY2(neodstampano.isEmpty(), qPrintable(QStringLiteral("empty print: ") + neodstampano.join(QStringLiteral("; "))));
    QVERIFY2(bezIshoda.isEmpty(), qPrintable(QStringLiteral("nothing happened: ") + bezIshoda.join(QStringLiteral("; "))));
    // The lists and payslips are among the items reached.
    QVERIFY(std::any_of(uradjeno.cbegin(), uradjeno.cend(),
                        [](const QString &p) { return p.contains(QStringLiteral("&3. Spiskovi / listići")); }));
}

void TstComposition::payslipChargesLabourFund()
{
    QFETCH(test::Engine, engine);
    NovaFirma f;
    if (!f.napravi(engine))
        return;
    f.radnici();
    mainwin::FrmMain *w = f.glavnaSObracunom(false);
    QVERIFY(w);
    w->ZakljuciObracun();
    QVERIFY2(greskeUKutijama().isEmpty(), qPrintable(greskeUKutijama().join(QLatin1Char('|'))));
    db::Connection &c = *core::state().plateConn;

    // The labour fund's rate of the municipalities, in percent (one rate in
    // a new database).
    const Money stopa = c.scalar(QStringLiteral("SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '204' AND Opstina < '100'"))
                            .toMoney();
    QCOMPARE(c.scalar(QStringLiteral("SELECT MIN(Stopa) FROM Doprinosi WHERE Doprinos = '204' AND Opstina < '100'")).toMoney(),
             stopa);
    QVERIFY(stopa > Money());
    // Each line's fund: its gross times the rate, to the cent (halves up).
    auto fond = [&](Money bruto) {
        const qint64 p = bruto.round2().raw() / 100 * stopa.round2().raw() / 100;   // cents × hundredths of a percent
        return Money::fromRaw((p + (p >= 0 ? 5000 : -5000)) / 10000 * 100);
    };
    struct Red {
        QString radnik;
        Money bruto, poslodavac, fondRada, prirez;
    };
    // The surtax the employer pays on the tax: the rate of code 507 of the
    // first municipality of the code table (the employer's, in a new
    // database).
    const Money stopaPrireza = c.scalar(QStringLiteral("SELECT Stopa FROM Doprinosi WHERE Doprinos = '507' AND "
                                                       "Opstina < '100' ORDER BY Opstina"))
                                   .toMoney();
    QList<Red> redovi;
    Money ukupno;
    auto rs = c.query(QStringLiteral("SELECT Radnik, Bruto, PIO_posl_Izn, Zdravstvo_posl_izn, Nezaposleni_posl_izn, "
                                     "FondRada, FondRada_izn, Porez - COALESCE(UplacenPorez, 0) FROM Obracun "
                                     "WHERE Broj = 1 ORDER BY Radnik"));
    for (; !rs->eof(); rs->moveNext()) {
        Red r{rs->value(0).toString(), rs->value(1).toMoney(),
              rs->value(2).toMoney() + rs->value(3).toMoney() + rs->value(4).toMoney(), {},
              test::procenat(rs->value(7).toMoney(), stopaPrireza)};
        r.fondRada = fond(r.bruto);
        QCOMPARE(rs->value(6).toMoney(), r.fondRada);
        QCOMPARE(rs->value(5).toMoney(), stopa);
        ukupno += r.fondRada;
        redovi << r;
    }
    QCOMPARE(redovi.size(), 3);
    // The recapitulation charges the same fund.
    QCOMPARE(c.scalar(QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '204'")).toMoney(), ukupno);

    // The payslips, printed from the menu to a PDF.
    const QString pdf = QDir(f.folder.path()).filePath(QStringLiteral("listici.pdf"));
    reports::FrmPrint::setDriver([&](reports::FrmPrint &d) {
        core::DialogScript::text(pdf);
        d.cmdOpt()->click();
        d.dugme(3)->click();
    });
    registry::state().modalno = [](QDialog &d) {
        if (auto *o = qobject_cast<registry::FrmOdDoRadnik *>(&d))
            o->uRedu();
    };
    const auto listici = stavkaPoPutu(*w, QStringLiteral("Iz&vestaji > &3. Spiskovi / listići > &4. Isplatni listići za radnike"));
    QVERIFY(listici);
    listici->akcija->trigger();
    test::sacuvajZaPregled(pdf);
    const QString tekst = test::pdfText(pdf).simplified();
    QVERIFY2(!tekst.isEmpty(), "no payslips printed");
    for (const Red &r : std::as_const(redovi)) {
        const QString ocekivano =
            QStringLiteral("Fond rada %1; prirez na porez %2; ukupni trošak zarade (bruto, doprinosi i prirez poslodavca) %3")
                .arg(r.fondRada.formatLocale(2, true), r.prirez.formatLocale(2, true),
                     (r.bruto + r.poslodavac + r.fondRada + r.prirez).formatLocale(2, true));
        QVERIFY2(tekst.contains(ocekivano), qPrintable(ocekivano + QStringLiteral(" not in ") + tekst));
    }
}

void TstComposition::newCompanyFromMainWindow_data()
{
    // Whether the clerk presses "Odustani" in the chooser that follows the
    // new file (on a server there is no chooser: the new database opens).
    QTest::addColumn<test::Engine>("engine");
    QTest::addColumn<bool>("odustani");
    QTest::newRow("sqlite") << test::Engine::Sqlite << false;
    QTest::newRow("sqlite, chooser cancelled") << test::Engine::Sqlite << true;
    QTest::newRow("postgres: made on the server") << test::Engine::Postgres << false;
}

void TstComposition::newCompanyFromMainWindow()
{
    // "&Novi korisnik" while a company's run is shown, then a header change
    // and "Novi obracun": the window works on the new company's database and
    // never on the connection the new company replaced. With the payroll on
    // a server the new database is made on that server, never as a file of
    // this workstation; "Odustani" in the chooser leaves the first company,
    // its name in the title as its connection.
    QFETCH(test::Engine, engine);
    QFETCH(bool, odustani);
    NovaFirma f;
    if (!f.napravi(engine))
        return;
    f.radnici();
    mainwin::FrmMain *w = f.glavnaSObracunom(true);
    QVERIFY(w);
    // The first company's runs as they stand, read on a connection of the test's own.
    auto zaglavlja = [](db::Connection &c) {
        QStringList out;
        for (auto rs = c.query(QStringLiteral("SELECT * FROM Obracun0 ORDER BY Broj")); !rs->eof(); rs->moveNext())
            for (int i = 0; i < rs->fieldCount(); ++i)
                out << rs->value(i).toString();
        return out;
    };
    const QString prvaVeza = core::state().PlateConnString;
    const QString prvaBaza = core::state().TekucaBaza;
    const QStringList prvaPre = zaglavlja(*core::state().plateConn);

    // The user names the new company, picks its file in the chooser and
    // presses "Otvori" (or "Odustani"); the employer's window that follows is closed.
    const QString ime = QStringLiteral("Druga firma %1").arg(QCoreApplication::applicationPid());
    const QString naServeru = QStringLiteral("druga_firma_%1").arg(QCoreApplication::applicationPid());
    core::DialogScript::text(ime);
    bool izabrana = false, chooser = false;
    core::OtvoriPl::testSkripta() = [&](core::OtvoriPl &p) {
        chooser = true;
        if (!p.chkAccess()->isChecked()) {
            p.chkAccess()->setChecked(true);
            p.klikAccess(true);
        }
        const auto nadjeni = p.lista()->findItems(ime + QStringLiteral(".mdb"), Qt::MatchFixedString);
        if (!nadjeni.isEmpty()) {
            p.lista()->setCurrentItem(nadjeni.first());
            izabrana = true;
        }
        p.klikDugmeta(odustani ? 1 : 0);
    };
    QTimer zatvarac;
    zatvarac.setInterval(20);
    QObject::connect(&zatvarac, &QTimer::timeout, [&] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && t != app::glavnaForma() && qobject_cast<QDialog *>(t))
                qobject_cast<QDialog *>(t)->reject();
    });
    zatvarac.start();
    const auto novi = stavkaPoPutu(*w, QStringLiteral("&Sistem > &Novi korisnik"));
    QVERIFY(novi && novi->dostupna());
    const qsizetype kutije = core::DialogScript::records().size();
    novi->akcija->trigger();
    QCoreApplication::processEvents();
    core::OtvoriPl::testSkripta() = nullptr;
    w = app::glavnaForma();
    QVERIFY(w);
    if (engine == test::Engine::Postgres) {
        // No chooser of files, no file: the new database on the same server, open.
        QVERIFY(!chooser);
        QVERIFY(!QFileInfo::exists(QDir(f.folder.path()).filePath(ime + QStringLiteral(".mdb"))));
        QCOMPARE(core::state().plateConn->kind(), db::Kind::Server);
        QCOMPARE(core::state().plateConn->info().database, naServeru);
        QCOMPARE(core::ServerskiUnos::parse(core::state().TekucaBaza).baza, naServeru);
        QCOMPARE(core::ServerskiUnos::parse(core::state().TekucaBaza).server,
                 core::ServerskiUnos::parse(prvaBaza).server);
        QVERIFY2(w->windowTitle().contains(naServeru), qPrintable(w->windowTitle()));
    } else if (odustani) {
        // The file was made; the first company stays open under its own name.
        QVERIFY(izabrana);
        QVERIFY(QFileInfo::exists(QDir(f.folder.path()).filePath(ime + QStringLiteral(".mdb"))));
        QCOMPARE(core::state().TekucaBaza, prvaBaza);
        QCOMPARE(core::state().PlateConnString, prvaVeza);
        QVERIFY2(!w->windowTitle().contains(ime), qPrintable(w->windowTitle()));
        zatvarac.stop();
        QVERIFY2(greskeUKutijama(kutije).isEmpty(), qPrintable(greskeUKutijama(kutije).join(QLatin1Char('|'))));
        QCOMPARE(zaglavlja(*core::state().plateConn), prvaPre);
        return;
    } else {
        QVERIFY(izabrana);
        QVERIFY2(core::state().TekucaBaza.endsWith(ime + QStringLiteral(".mdb")), qPrintable(core::state().TekucaBaza));
    }

    // A header change on what the window shows, then the button: the new
    // company's first run.
    w->txtObr(7)->setText(Money::fromUnits(50).formatLocale(2, false));
    w->potvrdiPolje(7);
    w->NoviObracun();
    if (w->rs0->editMode() != db::EditMode::None) {
        w->txtObr(7)->setText(Money().formatLocale(2, false));
        QVERIFY(w->potvrdiPolje(7));
        w->NoviObracun();
    }
    zatvarac.stop();
    QVERIFY2(greskeUKutijama(kutije).isEmpty(), qPrintable(greskeUKutijama(kutije).join(QLatin1Char('|'))));
    db::Connection &nova = *core::state().plateConn;
    QCOMPARE(nova.scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun0")).toInt(), 1);
    QCOMPARE(nova.scalar(QStringLiteral("SELECT MAX(Broj) FROM Obracun0")).toInt(), 1);
    QCOMPARE(w->txtObr(2)->text(), QStringLiteral("1"));
    // The first company's runs are as they were.
    db::Connection prva;
    prva.open(prvaVeza);
    QCOMPARE(zaglavlja(prva), prvaPre);
    if (engine == test::Engine::Postgres) {
        // The new database goes with the test.
        w->close();
        if (core::state().plateConn)
            core::state().plateConn->close();
        prva.execute(QStringLiteral("SELECT 1"));
        db::ConnectionInfo i = prva.info();
        prva.close();
        i.database = QStringLiteral("postgres");
        db::Connection admin;
        admin.open(i.toText(), QString(), f.server->conn().database().password());
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(naServeru));
    }
}

QTEST_MAIN(TstComposition)
#include "tst_composition.moc"
