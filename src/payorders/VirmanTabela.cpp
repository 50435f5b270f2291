#include "VirmanTabela.h"

#include "PayordersState.h"

#include "core/ErrorReport.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/SchemaBuild.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"

#include <QRegularExpression>

namespace kovra::payorders {

using kovra::db::ColType;
using kovra::db::ColumnDef;
using kovra::db::Connection;
using kovra::db::SchemaRegistry;

namespace {

const QString kTabela = QStringLiteral("Virman");

void dodajKolonu(Connection &conn, const ColumnDef &c)
{
    conn.execute(QStringLiteral("ALTER TABLE Virman ADD COLUMN %1").arg(SchemaRegistry::columnSql(c, conn.kind())));
}

void dodajTekst(Connection &conn, const char *ime, int sirina)
{
    dodajKolonu(conn, kovra::db::build::text(ime, sirina));
}

// The twelve columns re-created at their final widths, in the order the
// upgrade adds them (vFirma1 has no older copy).
struct NovaKolona {
    const char *ime;
    int sirina;
};
constexpr NovaKolona kNoveKolone[] = {
    {"vFirma", 35},  {"vFirma1", 35}, {"Sediste", 35}, {"Opis1", 35},  {"Opis2", 35},    {"Opis3", 35},
    {"Naz1", 35},    {"Naz2", 35},    {"Mest1", 35},   {"Sifra21", 2}, {"Sifra22", 20}, {"s_poziv1", 2},
    {"s_poziv2", 30},
};

} // namespace

namespace {

// The table's columns as the database has them now: every name (lower
// case) with its defined width, 0 for a column without one.
QHash<QString, int> koloneVirmana(Connection &conn)
{
    QHash<QString, int> out;
    if (conn.kind() == kovra::db::Kind::Embedded) {
        static const QRegularExpression sirina(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
        auto rs = conn.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {kTabela});
        for (; !rs->eof(); rs->moveNext()) {
            const auto m = sirina.match(rs->value(1).toString());
            out.insert(rs->value(0).toString().toLower(), m.hasMatch() ? m.captured(1).toInt() : 0);
        }
    } else {
        // From the catalog itself, the tables and columns the schema views
        // would list (the schemas searched, what the user may see), the
        // width of a character column as they give it. The views cost the
        // server more to plan and run than the orders' own statements, and
        // a statement naming only them made the data layer describe the
        // view as well. Expressions only: no table of theirs to describe.
        // A name in two schemas searched: the first one's columns, the
        // table the statements write to.
        auto rs = conn.query(QStringLiteral(
            "SELECT lower(a.attname::text) AS ime, CASE WHEN a.atttypid IN ('pg_catalog.varchar'::regtype, "
            "'pg_catalog.bpchar'::regtype) AND a.atttypmod >= 4 THEN a.atttypmod - 4 END AS sirina "
            "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relname = ? AND n.nspname = ANY (pg_catalog.current_schemas(false)) "
            "AND c.relkind IN ('r', 'v', 'f', 'p') AND a.attnum > 0 AND NOT a.attisdropped "
            "AND (pg_catalog.pg_has_role(c.relowner, 'USAGE') "
            "OR pg_catalog.has_column_privilege(c.oid, a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES')) "
            "ORDER BY array_position(pg_catalog.current_schemas(false), n.nspname) DESC, a.attnum"),
                             {kTabela.toLower()});
        for (; !rs->eof(); rs->moveNext())
            out.insert(rs->value(0).toString(), rs->value(1).isNullOrEmpty() ? 0 : int(rs->value(1).toInt()));
    }
    return out;
}

QHash<QString, int> samoSirine(const QHash<QString, int> &kolone)
{
    QHash<QString, int> out;
    for (auto it = kolone.cbegin(); it != kolone.cend(); ++it)
        if (it.value() > 0)
            out.insert(it.key(), it.value());
    return out;
}

} // namespace

QHash<QString, int> sirineVirmana(Connection &conn)
{
    return samoSirine(koloneVirmana(conn));
}

bool trebaNovaStruktura(Connection &conn)
{
    return !kovra::db::Catalog(conn).hasColumn(kTabela, QStringLiteral("DatValuta"));
}

bool ispravnaValuta(const QString &valuta)
{
    if (valuta.size() > 3)
        return false;
    for (QChar c : valuta)
        if (!c.isLetter())
            return false;
    return true;
}

void PromeniStrukturuVirmana(Connection &conn, const QString &valuta)
{
    if (!ispravnaValuta(valuta))
        throw kovra::Error(kovra::ErrNo::InvalidUse,
                           QStringLiteral("Oznaka valute mora imati najviše tri slova: \"%1\".").arg(valuta));
    kovra::db::Catalog cat(conn);
    kovra::db::inTransaction(conn, [&] {
        dodajKolonu(conn, kovra::db::build::date("DatValuta"));
        // The code is letters only (checked above) and goes in as a quoted literal.
        dodajKolonu(conn, kovra::db::build::col("Valuta", ColType::Text, 3, true, kovra::Value(valuta)));
        QStringList kopije;
        for (const NovaKolona &k : kNoveKolone) {
            const QString ime = QString::fromLatin1(k.ime);
            if (cat.hasColumn(kTabela, ime)) {
                const QString kopija = QStringLiteral("v_") + ime.toLower();
                conn.execute(QStringLiteral("ALTER TABLE Virman RENAME COLUMN %1 TO %2").arg(ime.toLower(), kopija));
                kopije << ime.toLower();
            }
            dodajTekst(conn, k.ime, k.sirina);
        }
        if (!kopije.isEmpty()) {
            QStringList dodele;
            for (const QString &k : kopije)
                dodele << QStringLiteral("%1 = v_%1").arg(k);
            conn.execute(QStringLiteral("UPDATE Virman SET ") + dodele.join(QStringLiteral(", ")));
            for (const QString &k : kopije)
                conn.execute(QStringLiteral("ALTER TABLE Virman DROP COLUMN v_%1").arg(k));
        }
    });
}

namespace {

// Widens the payee's reference of a table whose widths are `sirine`.
bool prosiriPoziv(Connection &conn, const QHash<QString, int> &sirine)
{
    const int sirina = sirine.value(QStringLiteral("s_poziv2"), 0);
    if (sirina == 0 || sirina >= 21)
        return false;
    kovra::db::inTransaction(conn, [&] {
        dodajTekst(conn, "spoziv2", 30);
        conn.execute(QStringLiteral("UPDATE Virman SET spoziv2 = s_poziv2"));
        conn.execute(QStringLiteral("ALTER TABLE Virman DROP COLUMN s_poziv2"));
        dodajTekst(conn, "s_poziv2", 30);
        conn.execute(QStringLiteral("UPDATE Virman SET s_poziv2 = spoziv2"));
        conn.execute(QStringLiteral("ALTER TABLE Virman DROP COLUMN spoziv2"));
    });
    return true;
}

} // namespace

bool prosiriPozivNaBroj(Connection &conn)
{
    return prosiriPoziv(conn, sirineVirmana(conn));
}

QHash<QString, int> pripremiTabeluVirmana(Connection &conn)
{
    // One reading of the columns says both whether the layout is older and
    // the widths; read again only after a change of the table.
    QHash<QString, int> kolone = koloneVirmana(conn);
    if (!kolone.contains(QStringLiteral("datvaluta"))) {
        auto &pitaj = payordersServisi().pitajValutu;
        const std::optional<QString> valuta = pitaj ? pitaj() : pitajValutuDijalogom();
        try {
            PromeniStrukturuVirmana(conn, valuta.value_or(QString()));
        } catch (const kovra::Error &e) {
            kovra::core::PrijaviGresku(QStringLiteral("PromeniStrukturuVirmana"), e.number(), e.description(), true,
                                       false, &conn);
        }
        kolone = koloneVirmana(conn);
    }
    const QHash<QString, int> sirine = samoSirine(kolone);
    return prosiriPoziv(conn, sirine) ? sirineVirmana(conn) : sirine;
}

} // namespace kovra::payorders
