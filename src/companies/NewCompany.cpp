#include "NewCompany.h"

#include "Books.h"
#include "FrmKnj.h"
#include "FrmKorisnici.h"
#include "NewYearServer.h"

#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/OznakaBaze.h"
#include "core/PravoNaBazu.h"
#include "core/Settings.h"
#include "core/Startup.h"

#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/paths/Paths.h"
#include "platform/db/EmbeddedFile.h"
#include "platform/types/Error.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace kovra::companies {

using kovra::Value;
using namespace kovra::core;

bool jeIspravnaSifra(const QString &sifra)
{
    static const QRegularExpression re(QStringLiteral("^[A-Z0-9_-]+$"));
    return re.match(sifra).hasMatch();
}

bool jeIspravnoImeBaze(const QString &ime)
{
    if (ime.trimmed().isEmpty())
        return false;
    for (QChar c : ime)
        if (!c.isLetterOrNumber() && c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return false;
    return true;
}

QString predlogImenaPlata(const QString &sifra, const QString &naziv)
{
    QString ime;
    for (QChar c : sifra + QLatin1Char('_') + naziv)
        if (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_'))
            ime += c;
    for (int prolaz = 0; prolaz < 2; ++prolaz)
        ime.replace(QLatin1String("  "), QLatin1String(" "));
    return ime.trimmed();
}

QString bazaNoveFirme(const QString &folderPodataka, const QString &godina, const QString &sifra)
{
    return QDir(QDir(folderPodataka).filePath(godina)).filePath(sifra + godina + QStringLiteral(".mdb"));
}

bool uFolderu(const QString &putanja, const QString &folder)
{
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(putanja).absoluteFilePath());
    return p.startsWith(f + QLatin1Char('/'));
}

void kopirajPraznuBazu(const QString &izvor, const QString &cilj)
{
    if (!QFileInfo(izvor).isFile())
        throw kovra::Error(kovra::ErrNo::FileNotFound, QStringLiteral("Ne postoji prazna baza %1.").arg(izvor));
    if (QFileInfo::exists(cilj))
        throw kovra::Error(kovra::ErrNo::PermissionDenied, QStringLiteral("Baza podataka %1 već postoji.").arg(cilj));
    if (!QDir().mkpath(QFileInfo(cilj).absolutePath()) || !QFile::copy(izvor, cilj))
        throw kovra::Error(kovra::ErrNo::PathNotFound, QStringLiteral("Baza %1 nije napravljena.").arg(cilj));
    kovra::paths::makePrivate(cilj);
}

namespace {

QString folderPodataka()
{
    return putanjaPodataka().isEmpty() ? QString() : kovra::paths::mapPath(putanjaPodataka());
}

// The blank payroll database of the data folder ("Kovra" subfolder first).
QString praznaBazaPlata(const QString &folder)
{
    for (const QString &p : {QStringLiteral("Kovra/PlataBlanko.mdb"), QStringLiteral("PlataBlanko.mdb")}) {
        const QString f = QDir(folder).filePath(p);
        if (QFileInfo(f).isFile())
            return f;
    }
    return {};
}

// The employer row of a payroll database from the register row.
void upisiPoslodavca(const QString &baza, const kovra::db::Recordset &red)
{
    kovra::db::Connection c;
    c.open(jetKonekcija(baza));
    upisiRedFirme(c, red, true, true);
    c.close();
}

void ukloniFirmu(kovra::db::Connection &sys, const QString &sifra, const QString &godina)
{
    kovra::db::inTransaction(sys, [&] {
        sys.execute(QStringLiteral("DELETE FROM Godine WHERE Sifra = ? AND Godina = ?"), {Value(sifra), Value(godina)});
        sys.execute(QStringLiteral("DELETE FROM Firma WHERE Sifra = ?"), {Value(sifra)});
    });
}

// The server entry of the payroll database open now ("server,port;Initial
// Catalog=db;User ID=user", no password); empty when it is not on a server.
QString serverskiUnosPlata()
{
    const CoreState &st = state();
    if (!st.plateConn || !st.plateConn->isOpen() || st.plateConn->kind() != kovra::db::Kind::Server
        || !st.TekucaBaza.contains(QLatin1String("Initial Catalog"), Qt::CaseInsensitive))
        return {};
    return ServerskiUnos::parse(st.TekucaBaza).tekst();
}

struct Odustato {};   // the server refused or the clerk declined; already said

// Why a code typed for a new company cannot be taken although the chooser
// did not find it: its company is in the register, but not in this list (put
// away as inactive, or not among the companies this user may open).
QString porukaZauzeteSifre(kovra::db::Connection &sys, const QString &sifra)
{
    // Nothing of a company she may not open is told, not even its name.
    if (!zastoFirmaNijeDozvoljena(sifra).isEmpty())
        return QStringLiteral("Šifru knjigovodstva \"%1\" već ima firma iz registra koja nije među firmama koje smete "
                              "da otvorite. Unesite drugu šifru za novu firmu; pravo na postojeću firmu daje "
                              "administrator programa u meniju \"Sistem\" > \"Korisnici programa\".").arg(sifra);
    QString naziv;
    bool aktivna = true;
    sys.tolerant([&] {
        auto r = sys.query(QStringLiteral("SELECT Firma, Aktivno FROM Firma WHERE Sifra = ?"), {Value(sifra)});
        if (!r->eof()) {
            naziv = r->value(0).toString().trimmed();
            aktivna = r->value(1).isNull() || r->value(1).toBool();
        }
    });
    const QString firma = naziv.isEmpty() || naziv == QLatin1String(".") ? QString() : QStringLiteral(" (\"%1\")").arg(naziv);
    if (!aktivna)
        return QStringLiteral("Šifru knjigovodstva \"%1\" već ima firma iz registra%2 koja je označena kao neaktivna, pa "
                              "se ne vidi u spisku. Pritisnite \"Sve\" da je vidite i izaberete, ili unesite drugu šifru za "
                              "novu firmu.").arg(sifra, firma);
    return QStringLiteral("Šifru knjigovodstva \"%1\" već ima firma iz registra%2. Izaberite je u spisku, ili unesite "
                          "drugu šifru za novu firmu.").arg(sifra, firma);
}

} // namespace

bool jeNasaBazaPlata(const QString &putanja)
{
    if (putanja.trimmed().isEmpty() || !QFileInfo(putanja).isFile())
        return false;
    try {
        kovra::db::Connection c;
        c.open(jetKonekcija(putanja));
        const bool nasa = c.kind() == kovra::db::Kind::Embedded && imaOznakuPrograma(c)
                          && PostojiTabela(QStringLiteral("Radnik"), &c) && PostojiTabela(QStringLiteral("Obracun0"), &c)
                          && PostojiTabela(QStringLiteral("Obracun"), &c);
        c.close();
        return nasa;
    } catch (const kovra::Error &) {
        return false;
    }
}

QString sifraIzImena(const QString &ime)
{
    QString s;
    for (QChar c : ime.toUpper()) {
        switch (c.unicode()) {
        case 0x010C: case 0x0106: s += QLatin1Char('C'); continue;   // Č Ć
        case 0x0160: s += QLatin1Char('S'); continue;                // Š
        case 0x017D: s += QLatin1Char('Z'); continue;                // Ž
        case 0x0110: s += QStringLiteral("DJ"); continue;            // Đ
        default: break;
        }
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('_') || c == QLatin1Char('-'))
            s += c;
    }
    return s.left(16);
}

namespace {

// A server entry in one spelling (its own order, no password), to compare.
QString unosBaze(const QString &unos)
{
    if (unos.trimmed().isEmpty() || !unos.contains(QLatin1String("Initial Catalog"), Qt::CaseInsensitive))
        return {};
    return ServerskiUnos::parse(unos).tekst();
}

QString cistaPutanja(const QString &p)
{
    return p.trimmed().isEmpty() ? QString() : QDir::cleanPath(QFileInfo(kovra::paths::mapPath(p.trimmed())).absoluteFilePath());
}

// The year a payroll database keeps: that of its latest run, the current
// year when it has none.
QString godinaBaze(kovra::db::Connection &c)
{
    static const QRegularExpression cetiriCifre(QStringLiteral("^[0-9]{4}$"));
    QString g;
    c.tolerant([&] { g = c.scalar(QStringLiteral("SELECT MAX(Godina) FROM Obracun0")).toString().trimmed(); });
    return cetiriCifre.match(g).hasMatch() ? g : QString::number(QDate::currentDate().year());
}

} // namespace

namespace {

// Registers the payroll database `plate` names as `baza` (a file, or a
// server entry), when no register row names it; see upisiOtvorenuFirmu.
// A blank database just made (`prazna`) has only the blank copy's employer
// row, whose placeholder name is no company's: the file names it instead.
QString upisiFirmu(const std::unique_ptr<kovra::db::Connection> &plate, const QString &baza, const QString &dogadjaj,
                   bool prazna)
{
    CoreState &st = state();
    if (!plate || !plate->isOpen()
        || (plate->kind() != kovra::db::Kind::Embedded && plate->kind() != kovra::db::Kind::Server))
        return {};
    const bool naServeru = plate->kind() == kovra::db::Kind::Server;
    // The book: an embedded file, or the server entry the chooser opened
    // ("server,port;Initial Catalog=db;User ID=user", never a password).
    const QString fajl = naServeru ? unosBaze(baza) : cistaPutanja(baza);
    if (fajl.isEmpty() || (!naServeru && !QFileInfo(fajl).isFile()))
        return {};
    auto ista = [&](const QString &baza) { return naServeru ? unosBaze(baza) == fajl : cistaPutanja(baza) == fajl; };
    // The register's place, as opening the books finds it.
    if (st.SysConnString.isEmpty())
        sistemskaKonekcija();
    OtvoriSistemskuKonekciju();
    auto &sys = st.sysConn;
    if (!sys || !PostojiTabela(QStringLiteral("Firma"), sys.get()) || !PostojiTabela(QStringLiteral("Godine"), sys.get()))
        return {};
    azurirajRegistar(*sys);
    // A register row naming the file, as a year's or as a payroll database.
    for (const char *upit : {"SELECT Baza FROM Godine", "SELECT Baza FROM Firma", "SELECT BazaPlate FROM Firma"}) {
        for (auto rs = sys->query(QLatin1String(upit)); !rs->eof(); rs->moveNext())
            if (ista(rs->value(0).toString()))
                return {};
    }
    // The employer's own row: its code and name, and what the register keeps of it.
    QString naziv, sopstvena;
    QList<QPair<QString, Value>> podaci;
    if (!prazna && PostojiTabela(QStringLiteral("Firma"), plate.get())) {
        auto red = plate->query(QStringLiteral("SELECT * FROM Firma"));
        auto registar = sys->query(QStringLiteral("SELECT * FROM Firma WHERE 1 = 0"));
        static const QStringList svoje = {QStringLiteral("Id"), QStringLiteral("Sifra"), QStringLiteral("Firma"), QStringLiteral("Baza"),
                                          QStringLiteral("BazaPlate"), QStringLiteral("Konfiguracija"), QStringLiteral("Aktivno")};
        if (!red->eof()) {
            if (red->hasField(QStringLiteral("Sifra")))
                sopstvena = red->value(QStringLiteral("Sifra")).toString();
            if (red->hasField(QStringLiteral("Firma")))
                naziv = red->value(QStringLiteral("Firma")).toString().trimmed();
            for (const QString &k : red->fieldNames()) {
                if (svoje.contains(k, Qt::CaseInsensitive) || !registar->hasField(k))
                    continue;
                const Value v = red->value(k);
                if (!v.isNullOrEmpty())
                    podaci.append({registar->fieldNames().at(registar->fieldIndex(k)), v});
            }
        }
    }
    const QString imeKnjige = naServeru ? plate->info().database : QFileInfo(fajl).completeBaseName();
    if (naziv.isEmpty())
        naziv = imeKnjige;
    QString osnova = sifraIzImena(sopstvena);
    if (osnova.isEmpty())
        osnova = sifraIzImena(imeKnjige);
    if (osnova.isEmpty())
        osnova = QStringLiteral("FIRMA");
    QString sifra = osnova;
    for (int n = 2; sys->scalar(QStringLiteral("SELECT COUNT(*) FROM Firma WHERE Sifra = ?"), {Value(sifra)}).toInt() > 0; ++n)
        sifra = osnova + QString::number(n);
    const QString godina = godinaBaze(*plate);
    kovra::db::inTransaction(*sys, [&] {
        QStringList kolone = {QStringLiteral("Sifra"), QStringLiteral("Firma"), QStringLiteral("Baza"), QStringLiteral("BazaPlate"),
                              QStringLiteral("Konfiguracija"), QStringLiteral("Aktivno")};
        kovra::db::Params p = {Value(sifra), Value(naziv), Value(fajl), Value(fajl), Value(QStringLiteral("zeb")), Value(true)};
        for (const auto &d : podaci) {
            kolone << kovra::db::sql::name(d.first);
            p << d.second;
        }
        sys->execute(QStringLiteral("INSERT INTO Firma (%1) VALUES (%2)")
                         .arg(kolone.join(QStringLiteral(", ")), kovra::db::sql::placeholders(kolone.size())),
                     p);
        const Value id = sys->scalar(QStringLiteral("SELECT Id FROM Firma WHERE Sifra = ?"), {Value(sifra)});
        // A year on the server opens with the login of its entry.
        sys->execute(QStringLiteral("INSERT INTO Godine (FirmaId, Sifra, Godina, Baza, Konekcija, Aktivno) VALUES (?, ?, ?, ?, ?, ?)"),
                     {id, Value(sifra), Value(godina), Value(fajl),
                      naServeru ? Value(obrazacServerskogUnosa(fajl)) : Value::null(), Value(true)});
    });
    core::zapisiUDnevnik(dogadjaj, fajl, sifra, godina);
    // The chooser opens on the company being worked on.
    const QString konf = sekcijaKonfiguracije();
    LokalniIni(QStringLiteral("WRITE"), konf, QStringLiteral("Knj"), Value(sifra));
    LokalniIni(QStringLiteral("WRITE"), konf, QStringLiteral("Godina"), Value(godina));
    return sifra;
}

} // namespace

QString upisiOtvorenuFirmu()
{
    if (auto *u = sigurnost().SigurnostKorisnici.get(); u && !u->isAdministrator())
        return {};
    return upisiFirmu(state().plateConn, state().TekucaBaza, QStringLiteral("Upis otvorene firme"), false);
}

QString upisiNovuFirmu(const QString &fajl)
{
    auto plate = std::make_unique<kovra::db::Connection>();
    plate->open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + kovra::paths::mapPath(fajl));
    const QString sifra = upisiFirmu(plate, fajl, QStringLiteral("Nova firma"), true);
    plate->close();
    return sifra;
}

QString NoviKorisnikPlate(const QString &blanko, QString &naziv, const QString &sifra, const kovra::db::Recordset &red)
{
    if (msgBox(QStringLiteral("Otvaranje baze podataka za KOVRA"), Stil::YesNo | Stil::Question,
               QStringLiteral("Korisnik za Kovra"))
        != Odgovor::Yes)
        return {};
    for (QChar c : {QLatin1Char('\''), QLatin1Char('"'), QLatin1Char('?'), QLatin1Char('*'), QLatin1Char('<'), QLatin1Char('>')})
        naziv.remove(c);
    for (int prolaz = 0; prolaz < 2; ++prolaz)
        naziv.replace(QLatin1String("  "), QLatin1String(" "));
    const QString odgovor = inputBox(QStringLiteral("Unesite naziv baze podataka za novog korisnika - KOVRA"),
                                     QStringLiteral("Otvaranje novog korisnika ZA KOVRA"), predlogImenaPlata(sifra, naziv))
                                .trimmed();
    if (odgovor.isEmpty())
        return {};
    if (!jeIspravnoImeBaze(odgovor)) {
        msgBox(QStringLiteral("Naziv baze podataka može da sadrži samo slova, cifre, razmak, - i _."), Stil::Exclamation);
        return {};
    }
    const QString cilj = QDir(QFileInfo(blanko).absolutePath()).filePath(odgovor + QStringLiteral(".mdb"));
    try {
        kopirajPraznuBazu(blanko, cilj);
    } catch (const kovra::Error &e) {
        msgBox(e.description(), Stil::Exclamation, QStringLiteral("Kovra"));
        return {};
    }
    msgBox(kovra::core::porukaNovogKorisnika(cilj), Stil::Information, QStringLiteral("Kovra"));
    try {
        upisiPoslodavca(cilj, red);
    } catch (const kovra::Error &e) {
        msgBox(QStringLiteral("Greska kod otvaranja novog korisnika U MODULU KOVRA ") + QString::number(e.number())
                   + QLatin1Char('\n') + e.description(),
               Stil::Information);
    }
    return cilj;
}

void NoviKorisnik(FrmKnj &w)
{
    const QString sifra = w.txtKnj()->text().trimmed().toUpper();
    const QString godina = w.txtGodina()->text().trimmed();
    if (!jeIspravnaSifra(sifra)) {
        msgBox(QStringLiteral("Šifra knjigovodstva može da sadrži samo velika slova A-Z, cifre, _ i -."), Stil::Information);
        return;
    }
    static const QRegularExpression cetiriCifre(QStringLiteral("^[0-9]{4}$"));
    if (!cetiriCifre.match(godina).hasMatch()) {
        msgBox(QStringLiteral("Godina mora imati četiri cifre."), Stil::Information);
        return;
    }
    auto lista = w.lista();
    if (lista && !lista->isEmptySet()) {
        for (lista->moveFirst(); !lista->eof(); lista->moveNext())
            if (lista->value(QStringLiteral("Sifra")).toString() == sifra) {
                msgBox(QStringLiteral("Šifra knjigovodstva već postoji"), Stil::Information);
                return;
            }
    }
    OtvoriSistemskuKonekciju();
    auto &sys = state().sysConn;
    if (!sys) {
        msgBox(QStringLiteral("Sistemska baza podataka nije otvorena."), Stil::Exclamation);
        return;
    }
    const QString folder = folderPodataka();
    // The office's payroll on a server: the new company's database is made
    // there too, on the same server with the same login, never as a file of
    // this workstation that the others cannot see.
    const QString unosPlata = serverskiUnosPlata();
    QString naServeru;
    if (!unosPlata.isEmpty()) {
        ServerskiUnos u = ServerskiUnos::parse(unosPlata);
        u.baza = imeBazeGodineNaServeru(sifra, godina);
        if (u.baza.isEmpty()) {
            msgBox(QStringLiteral("Od šifre knjigovodstva \"%1\" ne može se napraviti ime baze na serveru: najviše 16 "
                                  "znakova, slova bez kvačica, cifre, _ i -.").arg(sifra),
                   Stil::Information);
            return;
        }
        naServeru = u.tekst();
    }
    QString baza;
    try {
        if (sys->scalar(QStringLiteral("SELECT COUNT(*) FROM Firma WHERE Sifra = ?"), {Value(sifra)}).toInt() > 0) {
            msgBox(porukaZauzeteSifre(*sys, sifra), Stil::Information, QStringLiteral("Novi korisnik"));
            return;
        }
        if (!PostojiTabela(QStringLiteral("Godine"), sys.get()))
            w.KreirajGodine();
        baza = !naServeru.isEmpty() ? naServeru : folder.isEmpty() ? QString() : bazaNoveFirme(folder, godina, sifra);
        kovra::db::inTransaction(*sys, [&] {
            sys->execute(QStringLiteral("INSERT INTO Firma (Sifra, Firma, Baza, Konfiguracija, Aktivno) VALUES (?, ?, ?, ?, ?)"),
                         {Value(sifra), Value(QStringLiteral(".")), Value(baza), Value(QStringLiteral("zeb")), Value(true)});
            const Value id = sys->scalar(QStringLiteral("SELECT Id FROM Firma WHERE Sifra = ?"), {Value(sifra)});
            sys->execute(QStringLiteral("INSERT INTO Godine (FirmaId, Sifra, Godina, Baza, Aktivno) VALUES (?, ?, ?, ?, ?)"),
                         {id, Value(sifra), Value(godina), Value(baza), Value(true)});
        });
    } catch (const kovra::Error &e) {
        msgBox(QStringLiteral("Novi korisnik nije upisan: ") + e.description(), Stil::Exclamation);
        return;
    }

    // The operator completes the register data; "Odustani" there leaves
    // nothing of the new company in the register.
    if (!FrmKorisnici::Prikaz(sifra, godina, true, &w)) {
        try {
            ukloniFirmu(*sys, sifra, godina);
            w.ponovoOtvoriListu(QString());
        } catch (const kovra::Error &e) {
            msgBox(QStringLiteral("Započeta firma \"%1\" nije uklonjena iz registra: %2").arg(sifra, e.description()),
                   Stil::Exclamation, QStringLiteral("Novi korisnik"));
        }
        return;
    }

    QString plate;
    QString obrazac;   // the year's pattern on the server: its login, no password
    // The files made here go with the register rows when a later step fails,
    // so that the same company can be made again.
    QStringList napravljeni;
    try {
        w.ponovoOtvoriListu(sifra);
        auto l = w.lista();
        if (l->isEmptySet() || l->value(QStringLiteral("Sifra")).toString() != sifra)
            return;
        const QString cilj = kovra::paths::mapPath(l->value(QStringLiteral("Baza")).toString());
        // A payroll database typed in the register that is one of ours is the
        // company's book: it is kept, never replaced by a blank one.
        const QString upisanaPlata =
            l->hasField(QStringLiteral("BazaPlate")) ? cistaPutanja(l->value(QStringLiteral("BazaPlate")).toString()) : QString();
        const bool postojecaPlata = jeNasaBazaPlata(upisanaPlata);
        if (!unosPlata.isEmpty()) {
            // The year's database is the company's payroll database, on the server.
            const QString unos = napraviFirmuNaServeru(sifra, godina, unosPlata, [&](kovra::db::Connection &c) {
                upisiRedFirme(c, *l, true, true);
            });
            if (unos.isEmpty())
                throw Odustato{};
            baza = unos;
            plate = unos;
            obrazac = obrazacServerskogUnosa(unos);
            msgBox(kovra::core::porukaNovogKorisnika(unos), Stil::Information, QStringLiteral("Kovra"));
        } else if (postojecaPlata && (folder.isEmpty() || !QFileInfo(QDir(folder).filePath(QStringLiteral("BazaBlanko.mdb"))).isFile())) {
            // Without the suite's year database the payroll database is the year's.
            baza = upisanaPlata;
            plate = upisanaPlata;
        } else if (!folder.isEmpty()) {
            // Only a database inside the data folder is made.
            if (!uFolderu(cilj, folder) || !cilj.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive)
                || !jeCistoImeFajla(QFileInfo(cilj).fileName()))
                throw kovra::Error(kovra::ErrNo::PathNotFound,
                                   QStringLiteral("Baza podataka mora biti fajl .mdb u folderu sa podacima %1.").arg(folder));
            const QString blankoGodine = QDir(folder).filePath(QStringLiteral("BazaBlanko.mdb"));
            const QString blankoPlata = praznaBazaPlata(folder);
            if (QFileInfo(blankoGodine).isFile()) {
                kopirajPraznuBazu(blankoGodine, cilj);
                napravljeni << cilj;
                if (postojecaPlata) {
                    plate = upisanaPlata;
                } else if (!blankoPlata.isEmpty()) {
                    QString naziv = l->value(QStringLiteral("Firma")).toString();
                    plate = NoviKorisnikPlate(blankoPlata, naziv, sifra, *l);
                }
            } else {
                // Without the suite's blank year database the year's database
                // is the company's payroll database.
                if (blankoPlata.isEmpty())
                    throw kovra::Error(kovra::ErrNo::FileNotFound,
                                       QStringLiteral("U folderu sa podacima nema prazne baze podataka (PlataBlanko.mdb)."));
                kopirajPraznuBazu(blankoPlata, cilj);
                napravljeni << cilj;
                upisiPoslodavca(cilj, *l);
                plate = cilj;
            }
            baza = cilj;
        }
    } catch (const Odustato &) {
        // Refused or declined on the server (already said): nothing stays registered.
        try {
            ukloniFirmu(*sys, sifra, godina);
            w.ponovoOtvoriListu(QString());
        } catch (const kovra::Error &) {
        }
        return;
    } catch (const kovra::Error &e) {
        // Nothing half made stays registered, nor on disk.
        try {
            ukloniFirmu(*sys, sifra, godina);
        } catch (const kovra::Error &) {
        }
        for (const QString &f : napravljeni) {
            QFile::remove(f);
            for (const QString &pratilac : kovra::db::embeddedCompanions(f))
                QFile::remove(pratilac);
        }
        msgBox(QStringLiteral("Baza podataka za novog korisnika nije napravljena, korisnik nije upisan.") + QLatin1Char('\n')
                   + e.description(),
               Stil::Exclamation);
        try {
            w.ponovoOtvoriListu(QString());
        } catch (const kovra::Error &) {
        }
        return;
    }
    // From here a failing step is passed over.
    sys->tolerant([&] {
        sys->execute(QStringLiteral("UPDATE Firma SET Baza = ?, BazaPlate = ? WHERE Sifra = ?"),
                     {Value(baza), plate.isEmpty() ? Value(QString()) : Value(plate), Value(sifra)});
    });
    sys->tolerant([&] {
        sys->execute(QStringLiteral("UPDATE Godine SET Baza = ? WHERE Sifra = ? AND Godina = ?"),
                     {Value(baza), Value(sifra), Value(godina)});
    });
    if (!obrazac.isEmpty()) {
        // A year on the server opens with the login of its entry.
        sys->tolerant([&] {
            sys->execute(QStringLiteral("UPDATE Godine SET Konekcija = ? WHERE Sifra = ? AND Godina = ?"),
                         {Value(obrazac), Value(sifra), Value(godina)});
        });
    }
    core::zapisiUDnevnik(QStringLiteral("Nova firma"), baza + (plate.isEmpty() || plate == baza ? QString() : QStringLiteral(", plate ") + plate),
                         sifra, godina);
    try {
        w.ponovoOtvoriListu(sifra);
    } catch (const kovra::Error &) {
    }
    w.txtKnj()->setText(sifra);
    w.PrikazGodina();
    w.cmdOk()->setEnabled(true);
}

void IzmenaPodatakaFirme(FrmKnj &w)
{
    const QString sifra = w.sifraReda();
    if (sifra.isEmpty())
        return;
    FrmKorisnici::Prikaz(sifra, w.txtGodina()->text(), false, &w);
    try {
        w.ponovoOtvoriListu(sifra);
    } catch (const kovra::Error &) {
    }
}

} // namespace kovra::companies
