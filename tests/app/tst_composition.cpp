// The program as main puts it together, on a payroll database as "&Novi"
// makes it: every table and view a code path of the program names is known
// to the data layer's schema registry, so nothing the shipped program does
// meets "nije u šemi programa" or a column spelt as the server returns it;
// and a new run's header gets the same defaults on both engines.

#include "TestDb.h"

#include "app/Program.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "core/Startup.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunState.h"
#include "platform/types/Money.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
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
        {QStringLiteral("information_schema"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_catalog"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_attribute"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_index"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_class"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_database"), QStringLiteral("PostgreSQL catalog")},
        {QStringLiteral("pg_namespace"), QStringLiteral("PostgreSQL catalog")},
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
                                  QStringLiteral("WHERE"),   QStringLiteral("LATERAL"), QStringLiteral("NOT")};
    return r.contains(w, Qt::CaseInsensitive);
}

struct Mesto {
    QString fajl;
    int red = 0;
};

// Every table or view name the program's sources give: in the SQL texts
// (after FROM, JOIN, INTO, UPDATE, TABLE, VIEW) and as the literal argument
// of the lookups by name.
QMultiMap<QString, Mesto> imenaIzKoda()
{
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    static const QRegularExpression sql(
        QStringLiteral("\\b(?:FROM|JOIN|INTO|UPDATE|TABLE|VIEW)\\s+\\[?\"?([A-Za-z_][A-Za-z0-9_]*)"),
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
        core::state().VrstaBaze = int(engine);
        core::state().TekucaBaza = tekst;
        core::state().PlateConnString = tekst;
        core::state().plateConn = std::make_unique<db::Connection>();
        core::state().plateConn->open(tekst);
        veza = core::state().plateConn.get();
        // The employer as typed into its window at the first start.
        veza->execute(QStringLiteral("UPDATE Firma SET Firma = ?, PIB = ?, Mesto = ?, Opstina = ?, ZiroRacun = ?"),
                      {QStringLiteral("Lovćen d.o.o."), QStringLiteral("02000001"), QStringLiteral("Podgorica"),
                       QStringLiteral("Podgorica"), QStringLiteral("510-0000000000001-81")});
        return core::UcitajPodesavanja();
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
                            || r.prompt.contains(QLatin1String("Greška")) || r.prompt.contains(QLatin1String("nije urađena"))
                            || r.prompt.contains(QLatin1String("nije u šemi"));
        if (greska)
            out << r.title + QLatin1String(": ") + r.prompt;
    }
    return out;
}

} // namespace

class TstComposition : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyNamedTableKnown_data() { test::addEngineRows(); }
    void everyNamedTableKnown();
    void newHeaderSameOnBothEngines();

    void init()
    {
        app::sastaviProgram();
        core::DialogScript::start();
    }
    void cleanup()
    {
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

QTEST_MAIN(TstComposition)
#include "tst_composition.moc"
