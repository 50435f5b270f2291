/*
 * Opens the yearly payroll database, has a damaged file repaired, and moves the program to another
 * company or year. OpenDatabaseZEB takes the remembered name and connection template from the
 * settings, asks for a database when there is no name, and leaves the open connection in the
 * shared CoreState. A failed attempt is sorted by its SQL state: it may ask for another database,
 * go to popraviOstecenuBazu and try again, or end the opening. IzborFirmeIGodine copies that
 * shared state first, lets the user choose in the books, runs the same opening, and puts the old
 * values back when it fails.
 */
#include "WorkingDatabase.h"

#include "Books.h"
#include "FrmKorisnici.h"
#include "FrmSQLServersLogin.h"
#include "NewCompany.h"

#include "core/Dnevnik.h"
#include "core/OznakaBaze.h"
#include "core/Compaction.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "core/LozinkaUnosa.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/PravoNaBazu.h"
#include "core/ServerDialogs.h"
#include "core/Settings.h"

#include "platform/db/ConnectionString.h"
#include "platform/db/Errors.h"
#include "platform/db/SchemaBuild.h"
#include "platform/db/Schema.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"

#include <QFileInfo>

namespace kovra::companies {

using kovra::Value;
using namespace kovra::core;

namespace {

const QString GET = QStringLiteral("GET");
const QString WRITE = QStringLiteral("WRITE");

// The configuration's own section wins and the title's section is only the fallback. Both values
// are trimmed, so one made of blanks counts as missing.
QString procitaj(const QString &kljuc)
{
    QString v = LokalniIni(GET, sekcijaKonfiguracije(), kljuc).trimmed();
    if (v.isEmpty())
        v = IniPodesavanje(GET, sekcijaNaslova(), kljuc).trimmed();
    return v;
}

// Columns of the suite's Objekat that its programs expect.
void azurirajObjekat(kovra::db::Connection &c)
{
    using kovra::db::build::col;
    using kovra::db::ColType;
    // A database without this table is left as it is; nothing is created here.
    if (!PostojiTabela(QStringLiteral("Objekat"), &c))
        return;
    try {
        // The condition matches no row: only the list of columns is wanted, to see which ones are
        // missing.
        auto proba = c.query(QStringLiteral("SELECT * FROM Objekat WHERE 1 = 0"));
        const QList<kovra::db::ColumnDef> kolone = {col("Hotel", ColType::Flag, 0, true, 0), col("AnalitikaP", ColType::Text, 8),
                                                    col("CenovnikID", ColType::Text, 10)};
        for (const auto &k : kolone) {
            if (PostojiPolje(proba, k.name))
                continue;
            // Columns are added one by one and those already there are skipped, so a run that
            // stopped part-way is completed at the next opening.
            c.execute(QStringLiteral("ALTER TABLE Objekat ADD COLUMN %1").arg(kovra::db::SchemaRegistry::columnSql(k, c.kind())));
            if (k.name == QLatin1String("Hotel"))
                c.execute(QStringLiteral("UPDATE Objekat SET Hotel = ?"), {Value(false)});
        }
    } catch (const kovra::Error &e) {
        // The failure is only logged, so a database that refuses the change still opens, without
        // the new columns.
        UpisiGresku(QStringLiteral("OpenDatabaseZEB.Objekat: ") + e.description());
    }
}

// A login or connection failure opens the books once per run of the
// program: the company and year chosen there are left in the local
// settings, and the user is asked to start again. False when the books were
// opened before in this run, or not opened now.
bool otvoriKnjigeJednom()
{
    // A reference to the program-wide flag, not a copy: setting it here is seen by whoever asks
    // knjigeOtvoreneZbogGreske later.
    bool &oznaka = knjigeOtvoreneZbogGreske();
    if (oznaka)
        return false;
    // Set before the books are shown, so a cancelled attempt uses up the one chance as well.
    oznaka = true;
    if (!OtvoriKnj())
        return false;
    CoreState &st = state();
    // Only the connection text of the chosen year is put in the state; no connection is opened
    // here. The caller ends its opening on true, because the user has been told to start the
    // program again.
    st.PlateConnString = KonekcijaGodine(poslodavac().FirmaSifraKnj, poslodavac().RadnaGodina).tekst;
    msgBox(QStringLiteral("Baza podataka nije pravilno otvorena. Ponovo pokrenite program pa ako i dalje imate "
                          "problem proverite internet konekciju"),
           Stil::Critical, QStringLiteral("Otvaranje baze podataka"));
    return true;
}

const QString PorukaOstecena = QStringLiteral("Baza podataka je ostecena zbog nepravilnog izlaza iz programa ili nestanka "
                                               "struje, pokusajte da je popravite");

// SQLite finds most damage only when a damaged page is read: the opening
// reads every page once, so that a damaged file is found here, before any
// work is written into it.
void proveriCelost(kovra::db::Connection &c)
{
    if (c.kind() != kovra::db::Kind::Embedded)
        return;
    // The argument 1 stops the check at the first problem, which is enough to refuse the file. A
    // sound file gives the single word "ok"; other text is the finding and goes into the error.
    const QString nalaz = c.scalar(QStringLiteral("PRAGMA quick_check(1)")).toString().trimmed();
    if (nalaz.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0)
        return;
    // The finding is thrown as a database error with a SQL state, so the catch in OpenDatabaseZEB
    // sorts it just as it sorts an error raised by the engine itself.
    kovra::db::DbError e;
    e.number = kovra::db::AdoErr::Fail;
    e.sqlState = QString::fromLatin1(kovra::db::SqlState::Corrupt);
    e.nativeError = 11;
    e.description = QStringLiteral("Baza podataka je oštećena: ") + nalaz;
    e.source = QStringLiteral("SQLite");
    throw kovra::db::DbException(e);
}

} // namespace

// Returns true only when the file was repaired, and the caller must then open it again, because
// the connection has been dropped by that time. State "3343" asks first, with No as the default
// answer; another state only informs the user and goes on to the repair.
bool popraviOstecenuBazu(const QString &stanje)
{
    CoreState &st = state();
    if (stanje == QLatin1String("3343")) {
        if (msgBox(PorukaOstecena + QLatin1Char('\n'), Stil::YesNo | Stil::Critical | Stil::DefaultButton2, QStringLiteral("ZEB Pro"))
            != Odgovor::Yes)
            return false;
    } else {
        msgBox(PorukaOstecena, Stil::Critical);
    }
    // The repair works on a database file, so the other kinds get a message and keep their
    // connection untouched.
    if (st.VrstaBaze != 1) {
        msgBox(PorukaPopravkaNaServeru, Stil::Information, QStringLiteral("Otvaranje baze podataka"));
        return false;
    }
    // The program's own connection has to be released before the file is worked on. From here on
    // plateConn is empty even when the repair fails.
    ZatvoriKonekciju(st.plateConn);
    st.plateConn.reset();
    const QString fajl = kovra::paths::mapPath(st.TekucaBaza);
    const PopravkaFajla p = popraviFajlBaze(fajl);
    if (!p.uspela) {
        core::zapisiUDnevnik(QStringLiteral("Popravka baze"), QStringLiteral("neuspela: %1 - %2").arg(fajl, p.razlog));
        // Held at another workstation: the file is not touched, and the
        // repair waits until everybody has closed it.
        msgBox(p.uUpotrebi ? PorukaPopravkaCeka + QLatin1Char('\n') + p.razlog
                           : PorukaNijePopravljena + QLatin1Char('\n') + p.razlog,
               Stil::Critical, QStringLiteral("Otvaranje baze podataka"));
        return false;
    }
    core::zapisiUDnevnik(QStringLiteral("Popravka baze"),
                         QStringLiteral("%1 popravljena; oštećena baza sačuvana kao %2").arg(fajl, p.original));
    return true;
}

// The flag lives as long as the process and starts as false. It is handed out by reference so that
// callers can set it as well as read it.
bool &knjigeOtvoreneZbogGreske()
{
    static bool oznaka = false;
    return oznaka;
}

bool OpenDatabaseZEB()
{
    CoreState &st = state();
    const QString konf = sekcijaKonfiguracije();
    st.TekucaBaza = procitaj(QStringLiteral("ImeBaze"));
    Konekcija obrazac = procitajKonekciju(konf, QStringLiteral("Konekcija"));
    if (obrazac.prazna())
        obrazac.tekst = IniPodesavanje(GET, sekcijaNaslova(), QStringLiteral("Konekcija")).trimmed();
    // The name decides which template is right. A name such as "Firma2024.mdb" with a server
    // template gets the Jet prefix, and a server name with a Jet template gets the SQL one; the
    // correction is saved. An empty name leaves the template alone until a database is chosen.
    const bool jet = st.TekucaBaza.endsWith(QLatin1String(".MDB"), Qt::CaseInsensitive);
    if (jet && !imenujeJet(obrazac.tekst)) {
        obrazac = {prefiksJet(), {}};
        zapisiKonekciju(konf, QStringLiteral("Konekcija"), obrazac.tekst);
    } else if (!jet && !st.TekucaBaza.isEmpty() && imenujeJet(obrazac.tekst)) {
        obrazac = {prefiksSql(), {}};
        zapisiKonekciju(konf, QStringLiteral("Konekcija"), obrazac.tekst);
    }
    // Drops the word and the one character after it: "ODBC;Plate" becomes "Plate".
    if (st.TekucaBaza.startsWith(QLatin1String("ODBC"), Qt::CaseInsensitive))
        st.TekucaBaza = st.TekucaBaza.mid(5);
    if (obrazac.tekst.isEmpty())
        obrazac.tekst = prefiksJet();

    // The login dialog's own tested connection, for this opening only.
    Konekcija saPrijave;
    // A damaged file is repaired once per opening; a copy that fails again
    // is not repaired over and over.
    bool popravljena = false;
    // Each new try, whether after a refused choice, a cleared name or a repair, uses one of the 20
    // turns, so the dialogs cannot go on for ever.
    for (int pokusaj = 0; pokusaj < 20; ++pokusaj) {
        // The name is empty when the settings hold none, or when a failed turn below cleared it to
        // have the user choose again.
        if (st.TekucaBaza.isEmpty()) {
            // VrstaBaze still holds the value from before this turn; it is worked out again
            // further down, after the choice.
            if (st.VrstaBaze <= 1) {
                const QString folder = st.PutanjaPodataka.isEmpty() ? kovra::paths::programFolder()
                                                                    : kovra::paths::mapPath(st.PutanjaPodataka);
                const QString fajl = openFileName(QStringLiteral("Selektuj bazu podataka za program"), folder,
                                                  QStringLiteral("Baza podataka Kovra (*.mdb);;Svi fajlovi (*.*)"), QStringLiteral("*.mdb"));
                if (fajl.isEmpty())
                    return false;
                if (fajl.contains(QLatin1String("ZEBSYS"), Qt::CaseInsensitive)) {
                    msgBox(QStringLiteral("Selektovali ste sistemsku bazu podataka, ova baza nemože služiti za rad u programu"),
                           Stil::Information);
                    // The name is still empty, so the next turn shows the same dialog again.
                    continue;
                }
                st.TekucaBaza = QFileInfo(fajl).absoluteFilePath();
                if (!imenujeJet(obrazac.tekst))
                    obrazac = {prefiksJet(), {}};
            } else {
                FrmSQLServersLogin d(roditeljDijaloga());
                QString server = serverStanje().SqlServerBaze, baza, korisnik, lozinka;
                d.Prikaz(server, baza, korisnik, lozinka);
                if (!d.bOk || baza.trimmed().isEmpty())
                    return false;
                if (baza.contains(QLatin1String("ZEBSYS"), Qt::CaseInsensitive)) {
                    msgBox(QStringLiteral("Selektovali ste sistemsku bazu podataka, ova baza nemože služiti za rad u programu"),
                           Stil::Information);
                    continue;
                }
                serverStanje().SqlServerBaze = server;
                st.TekucaBaza = baza;
                saPrijave = {d.strConString, d.sPasswd};
            }
            // The choice is saved before the opening is tried, so it stays in the settings even if
            // the opening then fails.
            LokalniIni(WRITE, konf, QStringLiteral("ImeBaze"), Value(st.TekucaBaza));
            zapisiKonekciju(konf, QStringLiteral("Konekcija"), obrazac.tekst);
        }

        // The kind.
        QString tip = procitaj(QStringLiteral("TipKonekcije")).toUpper();
        // A kind already saved wins over the template; only a missing one is derived from it and
        // then saved in both sections.
        if (tip.isEmpty()) {
            tip = imenujeJet(obrazac.tekst) ? QStringLiteral("JET")
                  : imenujeSqlServer(obrazac.tekst) ? QStringLiteral("SQL")
                                                    : QStringLiteral("ODBC");
            LokalniIni(WRITE, konf, QStringLiteral("TipKonekcije"), Value(tip));
            IniPodesavanje(WRITE, sekcijaNaslova(), QStringLiteral("TipKonekcije"), Value(tip));
        }
        // "ODBC" gives 2 and "SQL" gives 3; "JET" and any other text give 1, the file kind.
        st.VrstaBaze = tip == QLatin1String("ODBC") ? 2 : tip == QLatin1String("SQL") ? 3 : 1;

        Konekcija k = saPrijave;
        if (k.prazna()) {
            if (imenujeSqlServer(obrazac.tekst) && st.VrstaBaze == 3) {
                // The password is looked for in order: the one that came with the built
                // connection, then the template's, then the one kept for this entry.
                k = serverskaKonekcija(obrazac.tekst, st.TekucaBaza);
                if (k.lozinka.isEmpty())
                    k.lozinka = obrazac.lozinka;
                // A year registered from the server list opens with the
                // password kept for its entry, as the list opens it.
                if (k.lozinka.isEmpty())
                    k.lozinka = lozinkaUnosa(st.TekucaBaza);
            } else {
                k.tekst = jetKonekcija(kovra::paths::mapPath(st.TekucaBaza));
            }
        }
        // The user's right to the year's database, whatever the register says.
        try {
            // Checked on every turn that has a database, before the current connection is closed.
            // A refusal ends the opening instead of offering another choice.
            proveriPravoNaBazu(st.TekucaBaza);
        } catch (const kovra::Error &e) {
            msgBox(e.description(), Stil::Exclamation, QStringLiteral("Otvaranje baze podataka"));
            return false;
        }
        if (st.VrstaBaze == 1) {
            // A repair of this file killed half-way left its copies beside it.
            ZatvoriKonekciju(st.plateConn);
            // This program must not hold the file while the leftovers in its folder are cleared.
            st.plateConn.reset();
            for (const QString &s : ocistiPrekinutePopravke(QFileInfo(kovra::paths::mapPath(st.TekucaBaza)).absolutePath()))
                core::zapisiUDnevnik(QStringLiteral("Popravka baze"), s);
        }
        try {
            ZatvoriKonekciju(st.plateConn);
            st.plateConn = std::make_unique<kovra::db::Connection>();
            st.plateConn->open(k.tekst, QString(), k.lozinka);
            proveriCelost(*st.plateConn);
            // Reached only after both the opening and the integrity check succeeded, so a failed
            // try leaves the earlier text in place.
            st.PlateConnString = k.tekst;
        } catch (const kovra::Error &e) {
            PrijaviGresku(QStringLiteral("OpenDatabaseZEB"), e.number(), e.description(), true, false);
            // A connection that opened but failed the integrity check is dropped too, so nobody
            // goes on working with it.
            st.plateConn.reset();
            // Only a DbException carries a SQL state. Other errors leave it empty, match none of
            // the cases below and end the opening.
            const auto *dbe = dynamic_cast<const kovra::db::DbException *>(&e);
            const QString stanje = dbe ? dbe->sqlState() : QString();
            if (!stanje.isEmpty())
                PrijaviGresku(QStringLiteral("OpenDatabaseZEB.SQLState"), e.number(), stanje + QStringLiteral(" Opis:") + e.description(),
                              true, false);
            // Forgotten so that the next turn does not repeat the login that has just failed.
            saPrijave = {};
            // A refused opening is kept in the audit trail with its reason.
            core::zapisiUDnevnik(QStringLiteral("Otvaranje baze"),
                                 QStringLiteral("neuspelo: %1 - %2 %3")
                                     .arg(st.TekucaBaza, stanje, kovra::db::scrubSecrets(e.description())));
            // The books are tried only for these two states. When they were opened the user has
            // been asked to restart, so the opening ends; otherwise the cases below still handle
            // the error.
            if ((stanje == QLatin1String("42000") || stanje == QLatin1String("08001")) && otvoriKnjigeJednom())
                return false;
            // Clearing the name is what makes the next turn ask for another database. States
            // "3044" and "42000" do the same after a message of their own.
            if (stanje == QLatin1String("3024")) {
                st.TekucaBaza.clear();
                continue;
            }
            if (stanje == QLatin1String("3044")) {
                msgBox(QStringLiteral("Baza podataka nije pravilno otvorena, verovatno je putanja do fajla pogresna."), Stil::Critical);
                st.TekucaBaza.clear();
                continue;
            }
            if (stanje == QLatin1String("42000")) {
                // Native error 18456 is SQL Server's failed login, so it gets the text about a
                // wrong name or password.
                msgBox((dbe && dbe->dbError().nativeError == 18456
                            ? QStringLiteral("Baza podataka nije pravilno otvorena. Pogrešno ime ili lozinka za prijavu na SQL Server ")
                            : QStringLiteral("Baza podataka nije pravilno otvorena ili niste konektovani na SQLServer"))
                           + QLatin1Char('\n') + kovra::db::scrubSecrets(e.description()),
                       Stil::Critical, QStringLiteral("Otvaranje baze podataka"));
                st.TekucaBaza.clear();
                continue;
            }
            if (stanje == QLatin1String("08001"))
                msgBox(QStringLiteral("Baza podataka nije pravilno otvorena ili niste konektovani na SQLServer") + QLatin1Char('\n')
                           + kovra::db::scrubSecrets(e.description()),
                       Stil::Critical, QStringLiteral("Otvaranje baze podataka"));
            else if (stanje == QLatin1String("3049") || stanje == QLatin1String("3343")) {
                ZatvoriKonekciju(st.plateConn);
                st.plateConn.reset();
                // Damage found after a repair in this same call ends the opening.
                if (popravljena) {
                    msgBox(PorukaNijePopravljena + QLatin1Char('\n') + e.description(), Stil::Critical,
                           QStringLiteral("Otvaranje baze podataka"));
                    return false;
                }
                if (popraviOstecenuBazu(stanje)) {
                    popravljena = true;
                    // The name is kept, so the next turn opens the repaired file under the same
                    // path.
                    continue;
                }
            }
            else if (stanje == QLatin1String("3356"))
                msgBox(QStringLiteral("Baza podataka nije pravilno otvorena, na nekoj radnoj stanici je Ekskluzivno otvorena i "
                                      "niko joj nemože pristupiti.") + QLatin1Char('\n') + e.description(),
                       Stil::Critical);
            // The end for the errors that are not tried again: no connection to the server, a
            // repair declined or failed, a file held exclusively, and states not named above.
            return false;
        }
        // The open database is now completed with what the program expects: the columns of Objekat
        // and, if missing, the Firma table.
        azurirajObjekat(*st.plateConn);
        if (!PostojiTabela(QStringLiteral("Firma"), st.plateConn.get()))
            KreirajFirmu(*st.plateConn);
        // A file made before the program marked its databases gets the mark
        // at its first opening (a file only readable goes without).
        try {
            oznaciBazuPrograma(*st.plateConn);
        } catch (const std::exception &) {
        }
        return true;
    }
    // Reached only when all the turns were used up without a database being opened.
    return false;
}

// Returns true only when the chosen database is open. On the other paths the earlier database
// name, connection text, kind and employer are put back.
bool IzborFirmeIGodine()
{
    CoreState &st = state();
    const QString baza = st.TekucaBaza, tekst = st.PlateConnString;
    const int vrsta = st.VrstaBaze;
    // Copied by value, because poslodavac() gives access to the shared record, which may change
    // before it has to be restored.
    const Poslodavac firma = poslodavac();
    // The result is false on every path, so callers can return it directly. Reopening is asked for
    // only after OpenDatabaseZEB was tried, since that may have closed the old connection; with no
    // earlier name there is nothing to reopen.
    auto vrati = [&](bool ponovoOtvori) {
        st.TekucaBaza = baza;
        st.PlateConnString = tekst;
        st.VrstaBaze = vrsta;
        poslodavac() = firma;
        if (!ponovoOtvori || baza.isEmpty())
            return false;
        try {
            // Comes after the fields above are restored, so it works with the earlier database
            // again.
            otvoriPlateConn();
            UcitajPodesavanja();
        } catch (const kovra::Error &e) {
            prijaviNeotvorenuBazu(QStringLiteral("IzborFirmeIGodine"), e);
        }
        return false;
    };
    // The company open now is in the register before the register is shown.
    try {
        upisiOtvorenuFirmu();
    } catch (const kovra::Error &e) {
        PrijaviGresku(QStringLiteral("IzborFirmeIGodine/Upis"), e.number(), e.description(), true, true);
    }
    bool izabrano = false;
    // Closing the books without a choice counts as a cancel: the fields are restored and the
    // current connection is left as it is.
    if (!OtvoriKnj(&izabrano) || !izabrano)
        return vrati(false);
    bool otvorena = false;
    try {
        // The choice arrives through the local settings, from which OpenDatabaseZEB reads the name
        // itself.
        otvorena = OpenDatabaseZEB();
    } catch (const kovra::Error &e) {
        PrijaviGresku(QStringLiteral("OpenDatabaseZEB"), e.number(), e.description(), true, true);
    }
    // An exception leaves otvorena false, so it ends here just like a refused opening. The
    // connection itself is tested as well before the new database is accepted.
    if (!otvorena || !st.plateConn || !st.plateConn->isOpen())
        return vrati(true);
    // The next start opens the chosen database.
    QString unos = st.TekucaBaza;
    // A server entry is rebuilt from the text that really opened, because the name alone does not
    // say which server or login was used. Host "srv" with port 1433 gives "srv,1433"; port 0 gives
    // just "srv". No password is set in the entry.
    if (st.VrstaBaze == 3) {
        const auto info = kovra::db::ConnectionInfo::parse(st.PlateConnString);
        ServerskiUnos u;
        u.server = info.port ? info.host + QLatin1Char(',') + QString::number(info.port) : info.host;
        u.baza = info.database;
        u.korisnik = info.user;
        u.integrisano = info.integratedSecurity;
        unos = u.tekst();
    } else {
        unos = kovra::paths::mapPath(unos);
    }
    LokalniIni(WRITE, QStringLiteral("PlateBaza"), QStringLiteral("ImeBazePlata"), Value(unos));
    // The chosen year is held while the settings are loaded and then put back, so a year set by
    // that loading cannot replace it.
    const QString godina = poslodavac().RadnaGodina;
    UcitajPodesavanja();
    poslodavac().RadnaGodina = godina;
    return true;
}

} // namespace kovra::companies
