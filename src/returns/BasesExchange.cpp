/*
 * Writes the table of payment bases to an XML recordset file and merges such a file back into the
 * table. An import runs in two stages: the file is first scanned for declarations and read
 * completely into checked rows, and only then does one transaction add or update bases. A fault in
 * any row therefore stops the import before the first write. Column names in the statements come
 * from a fixed list here, while the file's values are bound as parameters.
 */
#include "BasesExchange.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/paths/Paths.h"
#include "platform/types/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace kovra::returns {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;

namespace {

// The one error number thrown directly here, whether the file cannot be opened, is faulty or
// cannot be written; only the text tells these apart.
constexpr long kLosFajl = 3709;

// The description must stay first: the import treats index 0 as the description and all later ones
// as rates. These names also go straight into the SQL.
const char *const kKolone[] = {"Opis", "Osnovica", "Porez", "PIO", "Zdravstvo", "Nezaposleni", "PIO_posl",
                               "Zdravstvo_posl", "Nezaposleni_posl", "FondRada", "Prirez"};

// Never returns, so callers may use a value right after the check that calls this.
[[noreturn]] void los(const QString &putanja, const QString &zasto)
{
    throw kovra::Error(kLosFajl, QStringLiteral("Fajl %1 nije ispravan šifarnik osnova isplate: %2")
                                     .arg(QDir::toNativeSeparators(putanja), zasto));
}

// A document type declaration could declare entities: the file is refused
// before the recordset reader sees it.
void bezDeklaracije(const QString &putanja)
{
    QFile f(putanja);
    if (!f.open(QIODevice::ReadOnly))
        throw kovra::Error(kLosFajl, QStringLiteral("Fajl %1 se ne može otvoriti: %2")
                                         .arg(QDir::toNativeSeparators(putanja), f.errorString()));
    QXmlStreamReader x(&f);
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
            los(putanja, QStringLiteral("sadrži deklaraciju tipa dokumenta"));
    }
    // The reader also reports its end after an error, so malformed XML leaves the loop quietly and
    // is caught only here.
    if (x.hasError())
        los(putanja, x.errorString());
}

// A rate is a fraction of the amount: from 0 (0 %) to 1 (100 %).
Value broj(const QString &putanja, int red, const char *kolona, const Value &v)
{
    // Null means "not given" to the import, which is different from a rate of 0.
    if (v.isNullOrEmpty())
        return Value::null();
    std::optional<Money> m;
    try {
        // Text is read with a decimal point whatever the workstation's locale. No value means it
        // is not a number.
        m = v.isNumber() ? std::optional<Money>(v.toMoney()) : Money::parse(v.toString().trimmed(), QLocale::c());
    } catch (const kovra::MoneyOverflow &) {
        m = Money::fromUnits(2);   // beyond any rate: refused below
    }
    if (!m)
        los(putanja, QStringLiteral("red %1, kolona %2 nije broj").arg(red).arg(QString::fromLatin1(kolona)));
    // Both ends are allowed: 0.255 passes, while 25.5, a percentage written as such, is refused.
    if (*m < Money() || *m > Money::fromUnits(1))
        los(putanja, QStringLiteral("red %1, kolona %2: stopa mora biti između 0 i 1 (0 do 100 %)")
                         .arg(red)
                         .arg(QString::fromLatin1(kolona)));
    return *m;
}

} // namespace

QString putanjaRazmeneOsnova()
{
    return QDir(kovra::paths::programFolder()).filePath(QStringLiteral("IOPPDOsnov.xml"));
}

void IzvozIOPPDOsnov(Connection &conn, const QString &putanja)
{
    auto rs = conn.query("SELECT * FROM IOPPDOsnov ORDER BY OsnovID");
    // The new content is written in full under a temporary name first, so an error thrown while
    // saving leaves the existing file untouched.
    const QString privremeni = putanja + QStringLiteral(".novi");
    QFile::remove(privremeni);
    rs->save(privremeni);
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    QFile::remove(putanja);
    if (!QFile::rename(privremeni, putanja)) {
        QFile::remove(privremeni);
        throw kovra::Error(kLosFajl, QStringLiteral("Fajl %1 se ne može zapisati.").arg(QDir::toNativeSeparators(putanja)));
    }
}

IshodUvoza UvozIOPPDOsnov(Connection &conn, const QString &putanja, bool prepisi)
{
    // Must come before the recordset is opened, which reads the same file again.
    bezDeklaracije(putanja);
    auto fajl = kovra::db::Recordset::openFile(putanja);
    if (fajl->fieldCount() == 0)
        los(putanja, QStringLiteral("nema kolona"));
    struct Red { int id; QList<Value> vrednosti; };
    QList<Red> redovi;
    int red = 0;
    for (fajl->moveFirst(); !fajl->eof(); fajl->moveNext()) {
        ++red;
        // The code is taken from the first column whatever its name; the other columns are found
        // by name.
        const Value idv = fajl->value(0);
        bool ok = false;
        const int id = idv.isNumber() ? int(idv.toInt()) : idv.toString().trimmed().toInt(&ok);
        // Comparing with the full value refuses fractions: 12.5 does not equal its whole-number
        // form. Text such as "12.5" already fails the conversion above.
        if (idv.isNumber())
            ok = idv.toMoney() == Money::fromUnits(id);
        if (!ok)
            los(putanja, QStringLiteral("red %1: šifra osnova nije ceo broj").arg(red));
        Red r{id, {}};
        for (const char *k : kKolone) {
            // A column missing from the file counts as an empty cell in every row.
            const int i = fajl->fieldIndex(QString::fromLatin1(k));
            const Value v = i < 0 ? Value::null() : fajl->value(i);
            if (QLatin1String(k) == QLatin1String("Opis"))
                r.vrednosti << (v.isNullOrEmpty() ? Value::null() : Value(v.toString()));
            else
                r.vrednosti << broj(putanja, red, k, v);
        }
        redovi << r;
    }
    if (redovi.isEmpty())
        los(putanja, QStringLiteral("nema nijednog osnova"));
    IshodUvoza ishod;
    kovra::db::inTransaction(conn, [&] {
        for (const Red &r : redovi) {
            // Looked up inside the loop, so a code repeated in the file finds the row its first
            // occurrence added: the repeat updates it with `prepisi` and is otherwise ignored.
            const bool ima =
                !conn.scalar("SELECT OsnovID FROM IOPPDOsnov WHERE OsnovID = ?", {r.id}).isNullOrEmpty();
            QStringList kolone;
            kovra::db::Params p;
            for (int i = 0; i < r.vrednosti.size(); ++i) {
                // A rate the file leaves empty keeps the column's default,
                // and a description it leaves out the one the table has.
                if (r.vrednosti.at(i).isNull() && (i > 0 || ima))
                    continue;
                kolone << QString::fromLatin1(kKolone[i]);
                p << r.vrednosti.at(i);
            }
            // Only a basis already in the table can get here with nothing to write, as a new one
            // always carries its description, even a null one. An UPDATE with an empty SET list
            // would be invalid.
            if (kolone.isEmpty())
                continue;
            if (!ima) {
                // The parameters follow the order of the placeholders: the code comes first in the
                // INSERT, but last in the UPDATE, where it belongs to the WHERE.
                p.prepend(r.id);
                conn.execute(QStringLiteral("INSERT INTO IOPPDOsnov (OsnovID, %1) VALUES (%2)")
                                 .arg(kolone.join(QStringLiteral(", ")), kovra::db::sql::placeholders(kolone.size() + 1)),
                             p);
                ++ishod.dodato;
            } else if (prepisi) {
                QStringList set;
                // For basis 7 with only PIO given as 0.24, this makes "SET PIO = ?" with the
                // parameters 0.24 and 7; the other columns keep their values.
                for (const QString &k : kolone)
                    set << k + QStringLiteral(" = ?");
                p << r.id;
                conn.execute(QStringLiteral("UPDATE IOPPDOsnov SET %1 WHERE OsnovID = ?").arg(set.join(QStringLiteral(", "))),
                             p);
                ++ishod.izmenjeno;
            }
        }
    });
    return ishod;
}

} // namespace kovra::returns
