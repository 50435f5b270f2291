#include "SystemDatabase.h"

#include "core/OznakaBaze.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/SistemskaLozinka.h"
#include "companies/schema/SystemDatabase.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/Errors.h"
#include "platform/paths/Paths.h"
#include "platform/db/ConnectionText.h"
#include "platform/security/SecretStore.h"
#include "platform/types/Value.h"

#include <QDir>
#include <QRegularExpression>

namespace kovra::companies {

using kovra::Value;
using namespace kovra::core;

namespace {
const QString Sekcija = QStringLiteral("Zeb ProBaza");
const QString PrefiksSistemskeJet = QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Data source=");

QString kljuc(const QString &tekstBezLozinke) { return kljucSistemskeLozinke(tekstBezLozinke); }
} // namespace

QString ImeKonfiguracije()
{
    const QString mu = LokalniIni(QStringLiteral("GET"), QStringLiteral("SERVER"), QStringLiteral("MultiUser")).trimmed();
    bool multi = false;
    if (mu.isEmpty())
        LokalniIni(QStringLiteral("WRITE"), QStringLiteral("SERVER"), QStringLiteral("MultiUser"), Value(QStringLiteral("False")));
    else
        multi = tekstUBool(mu).value_or(false);
    const QString naslov = state().NaslovAplikacije;
    if (!multi)
        return naslov;
    QString korisnik = QString::fromLocal8Bit(qgetenv("USER"));
    if (korisnik.isEmpty())
        korisnik = QString::fromLocal8Bit(qgetenv("USERNAME"));
    return naslov + QLatin1Char('_') + korisnik + QLatin1Char('_');
}

namespace {

// A system database made before the program marked its databases gets the
// mark here (a file only readable, or one that cannot be opened now, goes
// without; the user store says why it cannot be opened).
void oznaciSistemsku(const QString &fajl)
{
    try {
        kovra::db::Connection c;
        c.open(PrefiksSistemskeJet + fajl);
        oznaciBazuPrograma(c);
        c.close();
    } catch (const std::exception &) {
    }
}

} // namespace

QString fajlSistemskeBaze(const QString &tekst)
{
    QString t = tekst.trimmed();
    if (t.isEmpty())
        t = LokalniIni(QStringLiteral("GET"), Sekcija, QStringLiteral("SisBaza")).trimmed();
    if (t == QLatin1String("N"))
        return {};
    if (t.isEmpty()) {
        if (state().VrstaBaze == 3)
            return {};
        QString folder = state().PutanjaPodataka;
        if (folder.isEmpty())
            folder = kovra::paths::programFolder();
        return QDir(kovra::paths::mapPath(folder)).filePath(systemDatabaseFileName());
    }
    const kovra::db::ConnectionInfo ci = kovra::db::ConnectionInfo::parse(t);
    if (!ci.valid || ci.kind != kovra::db::Kind::Embedded)
        return {};
    return kovra::paths::mapPath(ci.database);
}

QString GetZebSysConnString()
{
    const QString GET = QStringLiteral("GET"), WRITE = QStringLiteral("WRITE");
    QString tekst = LokalniIni(GET, Sekcija, QStringLiteral("SisBaza")).trimmed();
    if (tekst == QLatin1String("N"))
        return {};
    bool unet = false;
    bool upisan = false;   // typed by the operator just now (not yet the machine's store)
    if (tekst.isEmpty() && state().VrstaBaze != 3) {
        // Payroll on the embedded engine: the system database is the file
        // beside it, made blank the first time. Nothing to ask a new user.
        QString folder = state().PutanjaPodataka;
        if (folder.isEmpty())
            folder = kovra::paths::programFolder();
        try {
            const QString fajl = ensureSystemDatabase(kovra::paths::mapPath(folder));
            tekst = PrefiksSistemskeJet + fajl;
            oznaciSistemsku(fajl);
        } catch (const kovra::Error &e) {
            // The store of this machine cannot be had: never the local one in its place.
            UpisiGresku(QStringLiteral("GetZebSysConnString: ") + e.description());
            throw kovra::Error(e.number(), QStringLiteral("Sistemska baza podataka nije dostupna: ") + e.description());
        }
        unet = true;
    } else if (tekst.isEmpty()) {
        const int odgovor = Poruka(QStringLiteral("Koji je tip Sistemske (ZebSys) baze Access ili SqlServer?"),
                                   Stil::YesNoCancel, QStringLiteral("Izbor tipa baze"), QStringLiteral("Access;Sql Server"));
        if (odgovor != Odgovor::Yes && odgovor != Odgovor::No) {
            LokalniIni(WRITE, Sekcija, QStringLiteral("SisBaza"), Value(QStringLiteral("N")));
            return {};
        }
        QString predlog;
        if (odgovor == Odgovor::No) {
            predlog = QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;")
                      + QStringLiteral("Data Source=") + PodrazumevaniServer + QStringLiteral(";Initial Catalog=ZebSys");
        } else {
            QString folder = state().PutanjaPodataka;
            if (folder.isEmpty())
                folder = kovra::paths::programFolder();
            predlog = PrefiksSistemskeJet + QDir(kovra::paths::mapPath(folder)).filePath(QStringLiteral("ZEBSys.mdb"));
        }
        tekst = inputBox(QStringLiteral("Unesite Konekcioni string za sistemsku bazu podataka (N ako nemate VudIri)"),
                         QStringLiteral("Zeb Pro"), predlog).trimmed();
        if (tekst.isEmpty() || tekst.startsWith(QLatin1Char('N'), Qt::CaseInsensitive)) {
            LokalniIni(WRITE, Sekcija, QStringLiteral("SisBaza"), Value(QStringLiteral("N")));
            return {};
        }
        unet = true;
        upisan = true;
    }
    // The password never stays in the settings: it is kept in the protected store.
    QString lozinka;
    const QString bez = kovra::db::withoutPassword(tekst, &lozinka).trimmed();
    auto &store = kovra::security::secretStore();
    if (lozinka.isEmpty() && store.available())
        lozinka = store.read(kljuc(bez)).value_or(QString());
    try {
        auto &sys = state().sysConn;
        if (sys)
            sys->close();
        sys = std::make_unique<kovra::db::Connection>();
        sys->open(bez, QString(), lozinka);
        sys->close();
    } catch (const kovra::Error &e) {
        if (!upisan) {
            // The configured store does not open: the users are there, so
            // no other store may stand in for it (the caller refuses the login).
            UpisiGresku(QStringLiteral("GetZebSysConnString: ") + kovra::db::scrubSecrets(e.description()));
            throw kovra::Error(e.number(), QStringLiteral("Sistemska baza podataka nije dostupna: ")
                                               + kovra::db::scrubSecrets(e.description()));
        }
        if (e.number() == kovra::db::AdoErr::Fail)
            msgBox(QStringLiteral("Nije moguće otvoriti sistemsku bazu podataka."), Stil::Critical);
        else
            PrijaviGresku(QStringLiteral("GetZebSysConnString"), e.number(), e.description(), true, false);
        return {};
    }
    if (unet) {
        LokalniIni(WRITE, Sekcija, QStringLiteral("SisBaza"), Value(bez));
        if (!lozinka.isEmpty() && store.available())
            store.write(kljuc(bez), lozinka);
    } else if (bez != tekst) {
        // A stored text that still held a password is written back without it.
        if (store.available())
            store.write(kljuc(bez), lozinka);
        LokalniIni(WRITE, Sekcija, QStringLiteral("SisBaza"), Value(bez));
    }
    // The user store takes one text; the password goes in as a quoted value,
    // so nothing in it can add a key of its own.
    return lozinka.isEmpty() ? bez : bez + QStringLiteral(";Password=") + kovra::db::connectionValue(lozinka);
}

} // namespace kovra::companies
