/*
 * Reads and writes program settings, kept in INI files and, when IniUBazi is set, in a table of
 * the system database. IniPodesavanje asks the table first through IniIzBaze and falls back to the
 * file when the table fails; LokalniIni goes straight to the machine's file. The table is served
 * from a copy in the core state, loaded at first use and changed together with the table. Each
 * table call that ends normally closes the system connection, so the next one needing it opens it
 * again.
 */
#include "Settings.h"
#include "Edition.h"

#include "SistemskaLozinka.h"
#include "platform/security/SecretStore.h"

#include "CoreState.h"
#include "DbUtil.h"
#include "Dialogs.h"
#include "Drives.h"
#include "platform/db/Recordset.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <exception>

namespace kovra::core {

namespace {

// Modes are compared exactly, letter case included; the file stores answer another non-empty mode
// with empty text.
const QString Get = QStringLiteral("GET");
const QString Write = QStringLiteral("WRITE");
const QString Failed = QStringLiteral("Failed");
const QString Zajednicka = QStringLiteral("zeb");

// The system drive. This system has one root folder for every drive, which is C:.
const QString SistemskiDisk = QStringLiteral("C:");

// Checks common to both file stores; empty when the arguments are fine.
QString proveriArgumente(const QString &mod, const QString &sekcija, const QString &kljuc)
{
    // The first bad argument decides the answer, which the caller gets in place of a value.
    if (mod.isEmpty()) return PogresanMod;
    if (sekcija.isEmpty()) return PogresnaSekcija;
    if (kljuc.isEmpty()) return PogresanKljuc;
    return {};
}

// Reads through a buffer of `size` characters with the missing mark as default.
QString procitaj(const QString &fajl, const QString &sekcija, const QString &kljuc, int size)
{
    // Failed stands in for a missing key, so stored text that begins with that word also reads as
    // missing.
    const QString r = kovra::ini::getString(fajl, sekcija, kljuc, Failed, size);
    if (r.startsWith(Failed))
        return {};
    return r;
}

// The text form a value is written in.
QString tekst(const kovra::Value &v) { return v.toString(); }

void porukaOGresci(const QString &opis)
{
    // Called from the catch blocks of the settings routines: an exception from the message box
    // would otherwise leave them and reach their callers.
    try {
        msgBox(QStringLiteral("Greska u ocitavanju inicijalnog fajla ") + QStringLiteral("\n") + opis, Stil::OKOnly);
    } catch (...) {
    }
}

// The program's own errors carry a description as Unicode text; for others what() is taken in the
// local 8-bit encoding.
QString opisIzuzetka(const std::exception &e)
{
    if (auto *k = dynamic_cast<const kovra::Error *>(&e))
        return k->description();
    return QString::fromLocal8Bit(e.what());
}

// ---- the settings table

bool jednako(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Index of the first row of the copy with that configuration, section and key; -1 if none.
int nadjiRed(const QList<IniRed> &rows, const QString &konf, const QString &sekcija, const QString &kljuc)
{
    // Letter case is ignored, so "Opsti" finds a row stored as "OPSTI".
    for (int i = 0; i < rows.size(); ++i) {
        const IniRed &r = rows.at(i);
        if (jednako(r.Konfiguracija, konf) && jednako(r.Sekcija, sekcija) && jednako(r.Kljuc, kljuc))
            return i;
    }
    return -1;
}

// Fills a new list and hands it to the core state only at the end. If the query or a row fails,
// iniKopija stays as it was and the next call loads again.
void ucitajKopiju(kovra::db::Connection &conn)
{
    auto rows = std::make_shared<QList<IniRed>>();
    kovra::db::RecordsetPtr rs = conn.query(QStringLiteral(
        "SELECT Konfiguracija, Sekcija, Kljuc, Vrednost FROM Ini ORDER BY Konfiguracija, Sekcija, Kljuc"));
    if (!rs->isEmptySet()) {
        rs->moveFirst();
        while (!rs->eof()) {
            IniRed r;
            r.Konfiguracija = rs->value(QStringLiteral("Konfiguracija")).toString();
            r.Sekcija = rs->value(QStringLiteral("Sekcija")).toString();
            r.Kljuc = rs->value(QStringLiteral("Kljuc")).toString();
            r.Vrednost = rs->value(QStringLiteral("Vrednost"));
            rows->append(r);
            rs->moveNext();
        }
    }
    rs->close();
    state().iniKopija = rows;
}

} // namespace

// A data folder "C:\Zeb" gives "C:\Zeb\zeb.ini", or "C:\Zeb\zebm.ini" in the client edition. Names
// stay in Windows form until mapPath turns them into paths that QFile can open.
QString fajlPodesavanja()
{
    const QString put = state().PutanjaPodataka;
    if (put.isEmpty())
        return kovra::paths::mapPath(QStringLiteral("\\vevezi.ini"));
    if (KlijentskoIzdanje()) {
        const QString m = put + QStringLiteral("\\zebm.ini");
        const QString z = put + QStringLiteral("\\zeb.ini");
        // Gives the client edition the existing settings to start from. Once zebm.ini exists the
        // copy is skipped, and the two files go their own ways.
        if (!PostojiFajl(m) && PostojiFajl(z))
            QFile::copy(kovra::paths::mapPath(z), kovra::paths::mapPath(m));   // never overwrites
        return kovra::paths::mapPath(m);
    }
    return kovra::paths::mapPath(put + QStringLiteral("\\zeb.ini"));
}

// Chosen anew at every call. While SistemskiDisk is "C:", the branches differ only in the case of
// the drive letter.
QString lokalniFajl()
{
    const QString d = SistemskiDisk;
    QString f = QStringLiteral("c:\\vudiri\\divorare.ini");
    if (!PostojiPutanja(QStringLiteral("c:\\")) || QDir(kovra::paths::mapPath(QStringLiteral("c:\\"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        f = d + QStringLiteral("\\vudiri\\divorare.ini");
    if (PostojiPutanja(d + QStringLiteral("\\vudiri")))
        f = d + QStringLiteral("\\vudiri\\divorare.ini");
    const QString mapped = kovra::paths::mapPath(f);
    // A master copy is used only while the local file is missing, so settings written on this
    // machine are kept. The one in \zebini goes before the one in the root, and the search ends at
    // the first that exists.
    if (!PostojiFajl(f)) {
        for (const QString &master : {d + QStringLiteral("\\zebini\\divorare.ini"), d + QStringLiteral("\\divorare.ini")}) {
            if (PostojiFajl(master)) {
                // Overwriting allowed; the folder is not created, so a copy into
                // a missing folder fails and leaves the file missing.
                QFile::remove(mapped);
                QFile::copy(kovra::paths::mapPath(master), mapped);
                break;
            }
        }
    }
    return mapped;
}

// Order of a read: table, file, default. A WRITE that the table accepts ends there and does not
// reach the file; it returns the replaced value, or empty text for a new row.
QString IniPodesavanje(const QString &mod, const QString &sekcija, const QString &kljuc, const kovra::Value &vrednost)
{
    const QString bad = proveriArgumente(mod, sekcija, kljuc);
    if (!bad.isEmpty())
        return bad;
    try {
        const QString fajl = fajlPodesavanja();
        bool naucitiTabelu = false;
        if (state().IniUBazi) {
            const QString r = IniIzBaze(mod, sekcija, kljuc, tekst(vrednost));
            // Only a GET is answered with IniNemaReda. The value is then taken from the file and
            // put into the table. An error or a missing table leads to the file without this.
            if (r == IniNemaReda)
                naucitiTabelu = true;
            else if (r != IniGreska && r != IniNemaTabele)
                return r;
        }
        if (mod == Get) {
            QString r = procitaj(fajl, sekcija, kljuc, 240);
            const QString def = vrednost.isNullOrEmpty() ? QString() : tekst(vrednost);
            if (r.isEmpty() && !def.isEmpty())
                r = def;
            // The default is learned too: for a key in neither place, a GET with default "5"
            // stores "5" as a common row, and a later GET with default "7" returns "5".
            if (naucitiTabelu)
                IniIzBaze(Write, sekcija, kljuc, r);
            return r;
        }
        if (mod == Write) {
            const QString v = vrednost.isNullOrEmpty() ? QString() : tekst(vrednost);
            if (v.isEmpty())
                return GreskaVrednosti;
            kovra::ini::writeString(fajl, sekcija, kljuc, v);   // a failed write is not reported
            return {};
        }
        return {};
    } catch (const std::exception &e) {
        porukaOGresci(opisIzuzetka(e));
        return {};
    }
}

QString LokalniIni(const QString &mod, const QString &sekcija, const QString &kljuc, const kovra::Value &vrednost)
{
    const QString bad = proveriArgumente(mod, sekcija, kljuc);
    if (!bad.isEmpty())
        return bad;
    try {
        if (mod == Get)
            return procitaj(lokalniFajl(), sekcija, kljuc, 250);
        if (mod == Write) {
            // Empty text is refused and the entry in the file stays as it was.
            const QString v = vrednost.isNullOrEmpty() ? QString() : tekst(vrednost);
            if (v.isEmpty())
                return GreskaVrednosti;
            kovra::ini::writeString(lokalniFajl(), sekcija, kljuc, v);
            return {};
        }
        return {};
    } catch (const std::exception &e) {
        porukaOGresci(opisIzuzetka(e));
        return {};
    }
}

// Makes the connection object at first need and returns at once when it is already open. Callers
// test sysConn after the call, since no exception gets out.
void OtvoriSistemskuKonekciju()
{
    auto &c = state().sysConn;
    try {
        if (!c) {
            c = std::make_unique<kovra::db::Connection>();
            c->setConnectionTimeout(15);
        }
        if (c->isOpen())
            return;
        // The password, when the system database has one, comes from the protected store.
        QString lozinka;
        // The password is looked up under the connection text; without an entry the opening goes
        // on with an empty password.
        auto &store = kovra::security::secretStore();
        if (!state().SysConnString.isEmpty() && store.available())
            lozinka = store.read(kljucSistemskeLozinke(state().SysConnString)).value_or(QString());
        c->open(state().SysConnString, QString(), lozinka);
    } catch (...) {
        c.reset();
    }
}

QString IniIzBaze(const QString &mod, const QString &sekcija, const QString &kljuc, const QString &vrednost)
{
    CoreState &s = state();
    if (!s.IniUBazi)
        return IniNemaTabele;
    try {
        // Loaded once. Changes made to the table by other programs are not seen until iniKopija is
        // cleared.
        if (!s.iniKopija) {
            OtvoriSistemskuKonekciju();
            if (!s.sysConn)
                return IniGreska;
            ucitajKopiju(*s.sysConn);
        }
        QList<IniRed> &rows = *s.iniKopija;
        // Ends every call that got this far: the connection is closed again.
        auto kraj = [&s](const QString &r) {
            ZatvoriKonekciju(s.sysConn);
            return r;
        };
        if (mod == Get && rows.isEmpty())
            return kraj(IniNemaReda);

        const bool zajednickaKonf = jednako(s.FirmaKonfiguracija, Zajednicka);
        // The common row decides whether a key exists. Without it a GET answers IniNemaReda even
        // if the company has a row, and a WRITE adds the common row.
        const int zajednicki = nadjiRed(rows, Zajednicka, sekcija, kljuc);
        if (zajednicki < 0 && mod == Get)
            return kraj(IniNemaReda);

        QString rezultat;
        // The change is chosen here from the copy and carried out below, once the connection is
        // open.
        enum class Upis { Nista, DodajZajednicki, IzmeniRed, DodajFirmin } upis = Upis::Nista;
        int red = -1;
        if (zajednicki < 0) {
            upis = Upis::DodajZajednicki;
        } else {
            rezultat = rows.at(zajednicki).Vrednost.toString();
            if (mod == Get) {
                // With "2" in the common row and "4" in the company's row, a GET gives "4" for
                // that company and "2" for a company without its own row.
                if (!zajednickaKonf) {
                    const int firmin = nadjiRed(rows, s.FirmaKonfiguracija, sekcija, kljuc);
                    if (firmin >= 0)
                        rezultat = rows.at(firmin).Vrednost.toString();
                }
                return kraj(rezultat);
            }
            if (mod != Write)
                return kraj(rezultat);
            if (zajednickaKonf) {
                upis = Upis::IzmeniRed;
                red = zajednicki;
            } else {
                // A company of its own configuration keeps its changes to
                // itself: its row is changed, or added when it has none yet,
                // so the next read under that configuration sees the change
                // and the other companies keep the common value.
                red = nadjiRed(rows, s.FirmaKonfiguracija, sekcija, kljuc);
                upis = red >= 0 ? Upis::IzmeniRed : Upis::DodajFirmin;
            }
        }
        if (mod != Write)
            return kraj(rezultat);

        // Needed even when the copy is in memory, because the previous call closed the connection.
        OtvoriSistemskuKonekciju();
        if (!s.sysConn)
            return IniGreska;
        kovra::db::Connection &conn = *s.sysConn;
        if (upis == Upis::IzmeniRed) {
            // The row's own spelling goes into the WHERE clause, as the caller's may differ in
            // letter case. The copy is changed after the UPDATE, so if that throws, it still holds
            // the old value.
            IniRed &r = rows[red];
            const QString staro = r.Vrednost.toString();
            conn.execute(QStringLiteral("UPDATE Ini SET Vrednost = ? WHERE Konfiguracija = ? AND Sekcija = ? AND Kljuc = ?"),
                         {kovra::Value(vrednost), kovra::Value(r.Konfiguracija), kovra::Value(r.Sekcija), kovra::Value(r.Kljuc)});
            r.Vrednost = kovra::Value(vrednost);
            return kraj(staro);
        }
        const QString konf = upis == Upis::DodajFirmin ? s.FirmaKonfiguracija : Zajednicka;
        conn.execute(QStringLiteral("INSERT INTO Ini (Konfiguracija, Sekcija, Kljuc, Vrednost) VALUES (?, ?, ?, ?)"),
                     {kovra::Value(konf), kovra::Value(sekcija), kovra::Value(kljuc), kovra::Value(vrednost)});
        // Follows the INSERT for the same reason: a row that was not stored must not appear in the
        // copy.
        rows.append({konf, sekcija, kljuc, kovra::Value(vrednost)});
        return kraj(QString());
    } catch (...) {
        // IniPodesavanje takes this answer as a sign to use the file, so a database failure shows
        // no message here.
        return IniGreska;
    }
}

// A missing key sets the number to empty text.
void UcitajTelefonPodrske()
{
    state().TelefonPodrske = LokalniIni(QStringLiteral("GET"), QStringLiteral("Opsti"), QStringLiteral("TelefonPodrske"));
}

} // namespace kovra::core
