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

QHash<QString, int> sirineVirmana(Connection &conn)
{
    QHash<QString, int> out;
    if (conn.kind() == kovra::db::Kind::Embedded) {
        static const QRegularExpression sirina(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
        auto rs = conn.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {kTabela});
        for (; !rs->eof(); rs->moveNext()) {
            const auto m = sirina.match(rs->value(1).toString());
            if (m.hasMatch())
                out.insert(rs->value(0).toString().toLower(), m.captured(1).toInt());
        }
    } else {
        auto rs = conn.query(QStringLiteral("SELECT column_name, character_maximum_length FROM information_schema.columns "
                                            "WHERE table_name = ? AND table_schema = ANY (current_schemas(false)) "
                                            "AND character_maximum_length IS NOT NULL"),
                             {kTabela.toLower()});
        for (; !rs->eof(); rs->moveNext())
            out.insert(rs->value(0).toString().toLower(), rs->value(1).toInt());
    }
    return out;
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
    if (trebaNovaStruktura(conn)) {
        auto &pitaj = payordersServisi().pitajValutu;
        const std::optional<QString> valuta = pitaj ? pitaj() : pitajValutuDijalogom();
        try {
            PromeniStrukturuVirmana(conn, valuta.value_or(QString()));
        } catch (const kovra::Error &e) {
            kovra::core::PrijaviGresku(QStringLiteral("PromeniStrukturuVirmana"), e.number(), e.description(), true,
                                       false, &conn);
        }
    }
    // Read once (on a server a read of the catalog's views costs more than
    // a statement of orders), again only after a widening.
    const QHash<QString, int> sirine = sirineVirmana(conn);
    return prosiriPoziv(conn, sirine) ? sirineVirmana(conn) : sirine;
}

} // namespace kovra::payorders
