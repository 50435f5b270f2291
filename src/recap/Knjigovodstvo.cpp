/*
 * Leads from a company code and year to an open ledger connection in three steps that the caller
 * strings together. The register lookup gives a location and perhaps a provider prefix, the next
 * step joins them into a connection text, and the last parses that text, settles the password and
 * opens the database. Only passwords outlast a call, in the secret store.
 */
#include "Knjigovodstvo.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/Recordset.h"
#include "platform/security/SecretStore.h"

namespace kovra::recap {

namespace {
const QString UgradjeniPrefiks =
    QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;");
const QString PrefiksFajla = QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;");
// The whole text without its password is the key, so another server, catalog or user has its own
// entry.
QString kljucLozinke(const QString &tekstBezLozinke) { return QStringLiteral("knjigovodstvo:") + tekstBezLozinke; }
} // namespace

NadjenoKnjigovodstvo NadjiKnjigovodstvo(kovra::db::Connection &sis, const QString &sifra, const QString &godina2)
{
    NadjenoKnjigovodstvo n;
    // Checked first, since naming a missing column in the SELECT would fail the whole query.
    n.imaKonekciju = kovra::db::Catalog(sis).hasColumn(QStringLiteral("Godine"), QStringLiteral("Konekcija"));
    auto rs = sis.query(QStringLiteral("SELECT g.Baza, %1f.Firma FROM Godine g INNER JOIN Firma f ON f.Sifra = g.Sifra "
                                       "WHERE g.Sifra = ? AND g.Godina = ?")
                            .arg(n.imaKonekciju ? QStringLiteral("g.Konekcija, ") : QString()),
                        {sifra, QStringLiteral("20") + godina2});
    if (rs->eof())
        return n;
    n.nadjeno = true;
    n.baza = rs->value("Baza").toString();
    n.firma = rs->value("Firma").toString();
    if (n.imaKonekciju)
        n.konekcija = rs->value("Konekcija").toString();
    return n;
}

QString KonekcijaKnjigovodstva(const QString &lokacija, bool imaKonekciju, const QString &konekcijaFin,
                               const QString &konekcijaPlateSQL)
{
    if (!lokacija.toUpper().contains(QLatin1String("INITIAL CATALOG")))
        return PrefiksFajla + QStringLiteral("Data Source=") + lokacija;
    // The register's prefix must end with a semicolon, as the text is simply joined: location
    // "srv;Initial Catalog=Fin" yields "...;Data Source=srv;Initial Catalog=Fin".
    if (imaKonekciju && !konekcijaFin.isEmpty())
        return konekcijaFin + QStringLiteral("Data Source=") + lokacija;
    // Nothing is put between the two here, so the local setting itself has to end with "Data
    // Source=".
    if (!konekcijaPlateSQL.isEmpty())
        return konekcijaPlateSQL + lokacija;
    return UgradjeniPrefiks + QStringLiteral("Data Source=") + lokacija;
}

void OtvoriKnjigovodstvo(kovra::db::Connection &fin, const QString &tekst,
                         const std::function<std::optional<QString>(const QString &)> &pitaj)
{
    // Only the keys the data layer knows are taken from the text.
    const kovra::db::ConnectionInfo info = kovra::db::ConnectionInfo::parse(tekst);
    if (!info.valid)
        throw kovra::Error(0, QStringLiteral("Neispravna putanja finansijskog knjigovodstva."));
    const QString bez = info.toText();
    QString lozinka = info.password;
    auto &store = kovra::security::secretStore();
    if (!lozinka.isEmpty()) {
        if (store.available())
            store.write(kljucLozinke(bez), lozinka);
    } else if (info.kind != kovra::db::Kind::Embedded && !info.integratedSecurity && !info.user.isEmpty()) {
        // Reached only for a server login with a user name; files and integrated security open
        // without a stored or asked password.
        std::optional<QString> l;
        if (store.available())
            l = store.read(kljucLozinke(bez));
        if (!l && pitaj) {
            l = pitaj(bez);
            if (!l)
                throw kovra::Error(0, QStringLiteral("Otvaranje finansijskog knjigovodstva je otkazano."));
            // An empty answer is used but not stored, so the question comes again next time.
            if (!l->isEmpty() && store.available())
                store.write(kljucLozinke(bez), *l);
        }
        lozinka = l.value_or(QString());
    }
    fin.open(bez, QString(), lozinka);
}

} // namespace kovra::recap
