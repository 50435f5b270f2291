#include "Compaction.h"

#include "CoreState.h"
#include "DatabaseChooser.h"
#include "Dialogs.h"
#include "Dnevnik.h"
#include "ErrorReport.h"
#include "IskljucivaBaza.h"
#include "Options.h"
#include "OutsidePrograms.h"
#include "Startup.h"
#include "platform/db/Connection.h"
#include "platform/db/EmbeddedFile.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/paths/Paths.h"

#include <algorithm>
#include <memory>
#include <sys/stat.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QWidget>

namespace kovra::core {

namespace {

void pokreniAdministraciju()
{
    const QString program = programAdministracije();
    if (program.isEmpty()) {
        msgBox(PorukaNemaAdministracije, Stil::Information);
        return;
    }
    PokreniFajl(program, QFileInfo(program).absolutePath(), 1, {state().TekucaBaza});
}

bool otvoriPonovo()
{
    if (kompresijaServisi().otvoriRadnuBazu)
        return kompresijaServisi().otvoriRadnuBazu();
    try {
        otvoriPlateConn();
        return plateConn() && plateConn()->isOpen();
    } catch (const std::exception &e) {
        UpisiGresku(QStringLiteral("KompresijaBaze: ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void prikaziGlavnu()
{
    StartServisi &sv = startServisi();
    if (sv.glavnaUcitana && !sv.glavnaUcitana() && sv.ucitajGlavnu)
        sv.ucitajGlavnu();
    if (sv.prikaziGlavnu)
        sv.prikaziGlavnu();
}

// Back to work after the compaction: the connection first, then the main
// window. False when the program ends instead.
bool povratakNaRad()
{
    if (!otvoriPonovo()) {
        ZatvoriForme(false);
        if (kompresijaServisi().krajPrograma)
            kompresijaServisi().krajPrograma();
        else
            QCoreApplication::quit();
        return false;
    }
    StartServisi &sv = startServisi();
    if (sv.napraviGlavnu && sv.glavnaUcitana && !sv.glavnaUcitana())
        sv.napraviGlavnu();
    prikaziGlavnu();
    return true;
}

// The schema and rows of `izvor` written into the new file `kopija`: the
// tables first, each filled from the old one's table pages, then the
// indexes, views and triggers made anew from their definitions, so that
// every index is built from its table and a damaged index page is never
// read (VACUUM would copy the indexes page by page).
void prepisiUNovu(const QString &izvor, const QString &kopija)
{
    auto navodnici = [](const QString &ime) { return QLatin1Char('"') + QString(ime).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };
    kovra::db::Connection c;
    c.createEmbedded(kopija);
    c.execute(QStringLiteral("PRAGMA foreign_keys=OFF"));
    c.execute(QStringLiteral("ATTACH DATABASE ? AS ostecena"), {kovra::Value(izvor)});
    struct Objekat {
        QString tip, ime, sql;
    };
    QList<Objekat> objekti;
    {
        auto rs = c.query(QStringLiteral("SELECT type, name, sql FROM %1 WHERE sql IS NOT NULL ORDER BY rowid")
                              .arg(QStringLiteral("ostecena.sqlite_master")));
        while (!rs->eof()) {
            objekti.append({rs->value(0).toString(), rs->value(1).toString(), rs->value(2).toString()});
            rs->moveNext();
        }
    }
    // An empty file reads as a database without tables: nothing to repair.
    const bool imaTabela = std::any_of(objekti.cbegin(), objekti.cend(), [](const Objekat &o) { return o.tip == QLatin1String("table"); });
    if (!imaTabela)
        throw kovra::Error(0, QStringLiteral("datoteka nije baza podataka"));
    const int verzija = c.scalar(QStringLiteral("PRAGMA ostecena.user_version")).toInt();
    kovra::db::inTransaction(c, [&] {
        bool brojaci = false;
        for (const Objekat &o : objekti) {
            if (o.tip != QLatin1String("table"))
                continue;
            if (o.ime.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) {
                brojaci = brojaci || o.ime.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0;
                continue;
            }
            c.execute(o.sql);
            // The WHERE keeps the engine from copying the table's own
            // (primary key, unique) indexes page by page with its rows.
            c.execute(QStringLiteral("INSERT INTO %1 SELECT * FROM %2 WHERE 1")
                          .arg(QStringLiteral("main.") + navodnici(o.ime), QStringLiteral("ostecena.") + navodnici(o.ime)));
        }
        if (brojaci) {
            // The AUTOINCREMENT counters, so that no number is given twice.
            const QString brojac = QStringLiteral("sqlite_sequence");
            c.execute(QStringLiteral("DELETE FROM %1").arg(QStringLiteral("main.") + brojac));
            c.execute(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(QStringLiteral("main.") + brojac, QStringLiteral("ostecena.") + brojac));
        }
        for (const Objekat &o : objekti)
            if (o.tip != QLatin1String("table"))
                c.execute(o.sql);
        c.execute(QStringLiteral("PRAGMA main.user_version = %1").arg(verzija));
    });
    c.execute(QStringLiteral("DETACH DATABASE ostecena"));
    c.close();
}

// The windows closed and the payroll connection let go, so that the file can
// be worked on whole.
void zatvoriFormeIBazu(CoreState &st)
{
    ZatvoriForme(true);
    try {
        if (st.plateConn) {
            if (st.plateConn->isOpen())
                st.plateConn->close();
            st.plateConn.reset();
        }
    } catch (...) {
    }
}

} // namespace

PopravkaFajla popraviFajlBaze(const QString &putanja)
{
    PopravkaFajla r;
    const QFileInfo fi(kovra::paths::mapPath(putanja));
    const QString fajl = fi.absoluteFilePath();
    if (!fi.exists() || fi.isDir()) {
        r.razlog = QStringLiteral("datoteka '%1' ne postoji").arg(fajl);
        return r;
    }
    if (kovra::db::fileOpenInProcess(fajl)) {
        r.razlog = QStringLiteral("baza je otvorena u programu");
        return r;
    }
    const QString oznaka = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QString kopija = fajl + QStringLiteral(".popravka-") + oznaka;
    const QString original = fajl + QStringLiteral(".ostecena-") + oznaka;
    const QString izvor = fajl + QStringLiteral(".popravka-izvor-") + oznaka;
    const QString originalDeo = fajl + QStringLiteral(".ostecena-deo-") + oznaka;
    for (const QString &f : {kopija, original, izvor, originalDeo})
        if (QFileInfo::exists(f)) {
            r.razlog = QStringLiteral("datoteka '%1' već postoji").arg(f);
            return r;
        }
    // The repaired content is written into the file itself, never a new
    // file renamed into its place: a workstation that is opening the file
    // meanwhile holds a descriptor of it, and would go on writing into
    // whatever file that descriptor is of. A file only readable is made
    // writable for the repair and gets its permissions back after it.
    struct stat mod {};
    if (::stat(QFile::encodeName(fajl).constData(), &mod) != 0) {
        r.razlog = QStringLiteral("datoteka '%1' se ne može pročitati").arg(fajl);
        return r;
    }
    const mode_t dozvole = mod.st_mode & 07777;
    const bool otkljucan = (dozvole & S_IWUSR) == 0;
    if (otkljucan && ::chmod(QFile::encodeName(fajl).constData(), dozvole | S_IWUSR) != 0) {
        r.razlog = QStringLiteral("datoteku '%1' nije moguće menjati").arg(fajl);
        return r;
    }
    auto ukloni = [](const QString &f) {
        for (const QString &k : QStringList{f} + kovra::db::embeddedCompanions(f))
            if (QFileInfo::exists(k))
                QFile::remove(k);
    };
    bool zamenjena = false;
    try {
        // Nobody else has the file open while the engine's exclusive lock
        // is held (another workstation is refused, one that opens it
        // meanwhile waits), and nothing is written into it until the
        // repaired content replaces the old in one engine transaction.
        IskljucivaBaza zakljucana(fajl, 2000, true);
        // The damaged original kept byte for byte with its log, then a copy
        // of what the engine reads (the log's committed pages included)
        // rebuilt table by table.
        // Under a name of its own until it is whole, so that what a killed
        // repair leaves can tell a kept original from a part of one.
        zakljucana.sacuvajOriginal(originalDeo);
        // The log first: a kept original whose file has its final name is whole.
        for (const QString &k : {QStringLiteral("-wal"), QString()})
            if (QFileInfo::exists(originalDeo + k) && !QFile::rename(originalDeo + k, original + k))
                throw kovra::Error(0, QStringLiteral("datoteku '%1' nije moguće preimenovati").arg(originalDeo + k));
        zakljucana.sacuvajKopiju(izvor);
        prepisiUNovu(izvor, kopija);
        {
            kovra::db::Connection provera;
            provera.open(PrefiksJet + kopija);
            const QString nalaz = provera.scalar(QStringLiteral("PRAGMA integrity_check")).toString().trimmed();
            provera.close();
            if (nalaz.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
                throw kovra::Error(0, QStringLiteral("kopija nije ispravna: ") + nalaz);
        }
        zakljucana.zameniSadrzaj(kopija);
        zamenjena = true;
        // A shared-memory index the old file's last writer left: nobody
        // has it open while the lock is held.
        QFile::remove(fajl + QStringLiteral("-shm"));
    } catch (const kovra::Error &e) {
        r.razlog = e.description();
        r.uUpotrebi = e.number() == BazaUUpotrebiBroj;
    } catch (const std::exception &e) {
        r.razlog = QString::fromLocal8Bit(e.what());
    }
    ukloni(izvor);
    ukloni(kopija);
    ukloni(originalDeo);
    if (!zamenjena)
        ukloni(original);
    if (otkljucan)
        ::chmod(QFile::encodeName(fajl).constData(), dozvole);
    if (!zamenjena)
        return r;
    ::chmod(QFile::encodeName(original).constData(), dozvole);
    r.uspela = true;
    r.original = original;
    return r;
}

QStringList ocistiPrekinutePopravke(const QString &folder)
{
    // "<file>.popravka-<time>", "<file>.popravka-izvor-<time>" and
    // "<file>.ostecena-deo-<time>" (each with its engine companions) live
    // only while a repair runs; "<file>.ostecena-<time>" is the damaged
    // original a repair kept, whole once it has that name.
    static const QRegularExpression ostatak(
        QStringLiteral("^(.+)\\.(popravka-izvor|popravka|ostecena-deo|ostecena)-(\\d{8}-\\d{6})(-wal|-shm|-journal)?$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList uradjeno;
    const QDir dir(kovra::paths::mapPath(folder));
    if (folder.isEmpty() || !dir.exists())
        return uradjeno;
    struct Popravka {
        QStringList privremeni;
        QStringList sacuvani;
        bool imaOriginal = false;
    };
    QMap<QPair<QString, QString>, Popravka> popravke;
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto m = ostatak.match(fi.fileName());
        if (!m.hasMatch() || fi.isSymLink())
            continue;
        Popravka &p = popravke[{m.captured(1), m.captured(3)}];
        if (m.captured(2).compare(QLatin1String("ostecena"), Qt::CaseInsensitive) != 0)
            p.privremeni << fi.absoluteFilePath();
        else if (m.captured(4).isEmpty())
            p.imaOriginal = true;
        else
            p.sacuvani << fi.absoluteFilePath();
    }
    for (auto it = popravke.cbegin(); it != popravke.cend(); ++it) {
        const Popravka &p = it.value();
        // A kept original's log without the original is what a repair
        // killed between the two renames left: a part, like the rest.
        const QStringList suvisni = p.imaOriginal ? p.privremeni : p.privremeni + p.sacuvani;
        if (suvisni.isEmpty())
            continue;
        const QString baza = dir.filePath(it.key().first);
        // A repair still running holds its file alone: what it has beside
        // the file is its own, and stays.
        if (QFileInfo::exists(baza)) {
            if (kovra::db::fileOpenInProcess(baza))
                continue;
            try {
                IskljucivaBaza slobodna(baza, 0, true);
            } catch (const kovra::Error &e) {
                if (e.number() == BazaUUpotrebiBroj)
                    continue;
            }
        }
        for (const QString &f : suvisni)
            QFile::remove(f);
        const QString original = baza + QStringLiteral(".ostecena-") + it.key().second;
        uradjeno << (p.imaOriginal
                         ? QStringLiteral("popravka baze %1 je prekinuta; uklonjene su njene privremene kopije, "
                                          "oštećeni original je sačuvan kao %2")
                               .arg(QDir::toNativeSeparators(baza), QDir::toNativeSeparators(original))
                         : QStringLiteral("popravka baze %1 je prekinuta pre nego što je sačuvala original; uklonjene "
                                          "su njene privremene kopije, baza je ostala kakva je bila")
                               .arg(QDir::toNativeSeparators(baza)));
    }
    return uradjeno;
}

KompresijaServisi &kompresijaServisi()
{
    static KompresijaServisi s;
    return s;
}

QString programAdministracije()
{
    const QString podesen = putanjaPrograma(QStringLiteral("AdministracijaSql"));
    if (!podesen.isEmpty())
        return jeIzvrsniFajl(podesen) ? kovra::paths::mapPath(podesen) : QString();
    // The program folder, whatever the letter case of the name.
    const QDir dir(kovra::paths::programFolder());
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files))
        if (fi.fileName().compare(QLatin1String("DUDADADOZUZE.EXE"), Qt::CaseInsensitive) == 0 && fi.isExecutable())
            return fi.absoluteFilePath();
    return {};
}

void ZatvoriForme(bool kompresija)
{
    Q_UNUSED(kompresija);
    StartServisi &sv = startServisi();
    try {
        if (sv.zatvoriForme)
            sv.zatvoriForme();
    } catch (...) {
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        // The main window is only hidden here: closing it would end the program.
        if (w->objectName() == QLatin1String("frmMain")) {
            w->hide();
            continue;
        }
        w->hide();
        w->close();
    }
    try {
        if (sv.oslobodiGlavnu)
            sv.oslobodiGlavnu();
    } catch (...) {
    }
}

void KompresijaBaze(const QString &imeBaze)
{
    CoreState &st = state();
    if (st.VrstaBaze == 3) {
        // A server database stays open; its program does the maintenance.
        pokreniAdministraciju();
        prikaziGlavnu();
        return;
    }
    const QString ime = imeBaze.isEmpty() ? st.TekucaBaza : imeBaze;
    zatvoriFormeIBazu(st);
    bool uspela = false;
    QString nalaz;   // what the full check found, when the file is damaged
    try {
        kovra::db::Connection c;
        const QString tekst = ime == st.TekucaBaza && !st.PlateConnString.isEmpty() ? st.PlateConnString : PrefiksJet + ime;
        c.open(tekst);
        if (c.kind() == kovra::db::Kind::Embedded) {
            // The whole file is read first (every index against its table):
            // damage the quick check at opening misses is found here, and a
            // damaged file is repaired, never compacted.
            const QString r = c.scalar(QStringLiteral("PRAGMA integrity_check")).toString().trimmed();
            if (r.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
                nalaz = r.isEmpty() ? QStringLiteral("?") : r;
            else
                c.execute(QStringLiteral("VACUUM"));
        }
        c.close();
        uspela = nalaz.isEmpty();
    } catch (const std::exception &e) {
        // The compaction is all or nothing: a failure leaves the file as it was.
        UpisiGresku(QStringLiteral("KompresijaBaze: ") + QString::fromLocal8Bit(e.what()));
    }
    QString poruka = uspela ? PorukaKompresijaZavrsena : porukaKompresijaNeuspela();
    if (nalaz.isEmpty()) {
        zapisiUDnevnik(QStringLiteral("Kompresija baze"),
                       (uspela ? QStringLiteral("završena: ") : QStringLiteral("neuspela: ")) + QFileInfo(ime).fileName());
    } else {
        const PopravkaFajla p = popraviFajlBaze(ime);
        poruka = p.uspela ? porukaOstecenaPopravljena(nalaz, p.original) : porukaOstecenaNijePopravljena(nalaz, p.razlog);
        UpisiGresku(QStringLiteral("KompresijaBaze: ") + poruka);
        zapisiUDnevnik(QStringLiteral("Popravka baze"), (p.uspela ? QStringLiteral("popravljena: ") : QStringLiteral("neuspela: "))
                                                            + QFileInfo(ime).fileName() + QStringLiteral(" - ")
                                                            + (p.uspela ? p.original : p.razlog));
        msgBox(poruka, p.uspela ? Stil::Exclamation : Stil::Critical, QStringLiteral("Kompresija i popravka baze podataka"));
    }
    if (povratakNaRad()) {
        // The main window was made again: its status line gets the employer
        // back, and says how the compaction ended.
        if (kompresijaServisi().statusGlavne)
            kompresijaServisi().statusGlavne(poslodavac().FirmaNaslov, poruka);
    }
}

void RadSaZatvorenomBazom(const std::function<QString()> &posao)
{
    CoreState &st = state();
    zatvoriFormeIBazu(st);
    QString poruka;
    try {
        poruka = posao();
    } catch (const std::exception &e) {
        poruka = QString::fromLocal8Bit(e.what());
    }
    if (povratakNaRad()) {
        if (kompresijaServisi().statusGlavne)
            kompresijaServisi().statusGlavne(poslodavac().FirmaNaslov, poruka.section(QLatin1Char('\n'), 0, 0));
        if (!poruka.isEmpty())
            msgBox(poruka, Stil::Information, QStringLiteral("Vraćanje iz arhive"));
    }
}

QString zastoNijeAdministratorServera()
{
    auto *c = plateConn();
    if (!c || !c->isOpen() || c->kind() != kovra::db::Kind::Server)
        return {};
    QString korisnik, vlasnik, baza;
    bool nadzornik = false;
    c->tolerant([&] {
        auto r = c->query(QStringLiteral("SELECT current_user, r.rolsuper, pg_get_userbyid(d.datdba), current_database() "
                                         "FROM pg_roles r, pg_database d WHERE r.rolname = current_user "
                                         "AND d.datname = current_database()"));
        if (!r->eof()) {
            korisnik = r->value(0).toString();
            nadzornik = r->value(1).toBool();
            vlasnik = r->value(2).toString();
            baza = r->value(3).toString();
        }
    });
    if (korisnik.isEmpty() || nadzornik || korisnik == vlasnik)
        return {};
    return QStringLiteral("Snimanje i vraćanje baze podataka \"%1\" na serveru traži prijavu administratora servera "
                          "(vlasnika baze, \"%2\"), a ova radna stanica je na server prijavljena kao \"%3\". Bazu "
                          "snima i vraća administrator, na radnoj stanici koja se na server prijavljuje tom prijavom.")
        .arg(baza, vlasnik, korisnik);
}

void BackupBaze()
{
    switch (state().VrstaBaze) {
    case 1:
        if (kompresijaServisi().backupProzor)
            kompresijaServisi().backupProzor();
        else
            msgBox(PorukaNemaBackupa, Stil::Information);
        break;
    case 3:
        if (const QString zasto = zastoNijeAdministratorServera(); !zasto.isEmpty()) {
            msgBox(zasto, Stil::Information, QStringLiteral("Snimanje podataka"));
            break;
        }
        pokreniAdministraciju();
        break;
    default:
        break;
    }
}

QString porukaOstecenaPopravljena(const QString &nalaz, const QString &original)
{
    return QStringLiteral("Provera je našla oštećenje baze podataka (%1). Baza je popravljena; oštećena je sačuvana "
                          "kao %2. Snimite podatke (\"Snimanje podataka\") pre daljeg rada.")
        .arg(nalaz.left(200), QDir::toNativeSeparators(original));
}

QString porukaOstecenaNijePopravljena(const QString &nalaz, const QString &razlog)
{
    return QStringLiteral("Provera je našla oštećenje baze podataka (%1), a popravka nije uspela (%2); baza je ostala "
                          "kakva je bila. Vratite je iz arhive (\"Snimanje podataka\", \"Vrati iz arhive\").")
        .arg(nalaz.left(200), razlog);
}

QString porukaKompresijaNeuspela()
{
    return QStringLiteral("Kompresija baze podataka nije uspela; baza je ostala kakva je bila (vidi %1).")
        .arg(QDir::toNativeSeparators(fajlGresaka()));
}

} // namespace kovra::core
