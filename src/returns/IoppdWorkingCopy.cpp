#include "IoppdWorkingCopy.h"

#include "ReturnItems.h"

#include "schema/IoppdTableSetup.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"

namespace kovra::returns {

using kovra::db::ColType;
using kovra::db::ColumnDef;
using kovra::db::Connection;
using kovra::db::TableDef;

namespace {

const QString kKljuc = QStringLiteral("StavkaID");
// The copy's own order of rows: new items go into IOPPD in the order the fill wrote them.
const QString kRed = QStringLiteral("RedKopije");

} // namespace

bool RadnaKopijaStavki::moguca(Connection &conn)
{
    return kovra::db::Catalog(conn).hasColumn(QStringLiteral("IOPPD"), kKljuc);
}

const QString &RadnaKopijaStavki::tabela()
{
    static const QString t = QStringLiteral("IoppdRadna");
    return t;
}

RadnaKopijaStavki::RadnaKopijaStavki(Connection &conn, qint32 zaglavlje, qint32 broj)
    : m_conn(conn), m_zaglavlje(zaglavlje), m_broj(broj)
{
    // The columns, types and defaults of IOPPD as this program makes it, as
    // far as the database's table has them; none of its constraints but the
    // items' uniqueness, which a fill straight into IOPPD would also meet.
    const TableDef &def = ioppdItems();
    const QStringList postoje = kovra::db::Catalog(conn).columns(QStringLiteral("IOPPD"));
    auto ima = [&](const QString &c) { return postoje.contains(c, Qt::CaseInsensitive); };
    TableDef t;
    t.name = tabela();
    for (const ColumnDef &c : def.columns) {
        if (!ima(c.name))
            continue;
        if (c.name.compare(kKljuc, Qt::CaseInsensitive) == 0) {
            ColumnDef k = c;
            k.type = ColType::Int32;
            k.nullable = true;
            k.defaultValue = {};
            t.columns << k;
            continue;
        }
        t.columns << c;
        m_kolone << kovra::db::sql::name(c.name);
    }
    ColumnDef red;
    red.name = kRed;
    red.type = ColType::AutoId;
    red.nullable = false;
    t.columns << red;
    t.primaryKey = {kRed};
    for (const kovra::db::IndexDef &ix : def.indexes)
        if (ix.unique)
            t.indexes << kovra::db::IndexDef{tabela() + QLatin1Char('_') + ix.name, ix.columns, true};
    // The items are matched by their numbers: without an index SQLite would
    // read the whole copy once per item of the table.
    t.indexes << kovra::db::IndexDef{tabela() + QStringLiteral("_Kljuc"), {kKljuc}, false};
    QStringList ddl = kovra::db::SchemaRegistry::createTableSql(t, conn.kind());
    ddl.first().replace(0, int(qstrlen("CREATE TABLE")), QStringLiteral("CREATE TEMP TABLE"));
    for (const QString &s : ddl)
        conn.execute(s);

    const QString kolone = m_kolone.join(QStringLiteral(", "));
    conn.execute(QStringLiteral("INSERT INTO %1 (%2, %3) SELECT %2, %3 FROM IOPPD WHERE (ZaglavljeID = ? AND "
                                "(Broj IS NULL OR Broj <> ?)) OR (Broj = ? AND ZaglavljeID <> ?)")
                     .arg(tabela(), kolone, kKljuc),
                 {m_zaglavlje, m_broj, m_broj, m_zaglavlje});
}

IshodKopije RadnaKopijaStavki::upisi()
{
    IshodKopije ishod;
    const QString &t = tabela();
    const kovra::db::Params hn{m_zaglavlje, m_broj};
    // The run's items of the header were not copied: a new item of the copy
    // (no number) stands for the item of the same key (header, worker,
    // basis, run). The other items keep their numbers in the copy. The
    // copy itself is only read here: matching by key costs a join, not a
    // write of every item of the copy.
    const QString istiKljuc = QStringLiteral("k.%1 IS NULL AND k.ZaglavljeID = IOPPD.ZaglavljeID AND k.Radnik = "
                                             "IOPPD.Radnik AND k.OsnovID = IOPPD.OsnovID AND k.Broj = IOPPD.Broj")
                                  .arg(kKljuc);
    const QString istiBroj = QStringLiteral("k.%1 = IOPPD.%1").arg(kKljuc);
    const QString runa = QStringLiteral("IOPPD.ZaglavljeID = ? AND IOPPD.Broj = ?");
    const QString ostale = QStringLiteral("((IOPPD.ZaglavljeID = ? AND (IOPPD.Broj IS NULL OR IOPPD.Broj <> ?)) OR "
                                          "(IOPPD.Broj = ? AND IOPPD.ZaglavljeID <> ?))");
    const kovra::db::Params hnnh{m_zaglavlje, m_broj, m_broj, m_zaglavlje};
    // Items the fill no longer gives go: the run's old items without a new
    // one of their key, and items the fill's passes deleted.
    ishod.obrisano = m_conn.execute(
        QStringLiteral("DELETE FROM IOPPD WHERE %1 AND NOT EXISTS (SELECT 1 FROM %2 k WHERE %3)").arg(runa, t, istiKljuc),
        hn);
    ishod.obrisano += m_conn.execute(
        QStringLiteral("DELETE FROM IOPPD WHERE %1 AND NOT EXISTS (SELECT 1 FROM %2 k WHERE %3)").arg(ostale, t, istiBroj),
        hnnh);
    // Items that stay get the values the fill gave them, where they differ.
    QStringList postavi, razlike;
    for (const QString &c : std::as_const(m_kolone)) {
        postavi << QStringLiteral("%1 = k.%1").arg(c);
        razlike << QStringLiteral("IOPPD.%1 IS DISTINCT FROM k.%1").arg(c);
    }
    const QString izmijeni = QStringLiteral("UPDATE IOPPD SET %1 FROM %2 k WHERE %3 AND %4 AND (%5)")
                                 .arg(postavi.join(QStringLiteral(", ")), t, QStringLiteral("%1"), QStringLiteral("%2"),
                                      razlike.join(QStringLiteral(" OR ")));
    ishod.izmijenjeno = m_conn.execute(izmijeni.arg(runa, istiKljuc), hn);
    ishod.izmijenjeno += m_conn.execute(izmijeni.arg(ostale, istiBroj), hnnh);
    // New items, in the order the fill wrote them.
    const QString kolone = m_kolone.join(QStringLiteral(", "));
    ishod.dodato = m_conn.execute(
        QStringLiteral("INSERT INTO IOPPD (%1) SELECT %1 FROM %2 k WHERE k.%3 IS NULL AND NOT EXISTS (SELECT 1 FROM "
                       "IOPPD WHERE %4) ORDER BY k.%5")
            .arg(kolone, t, kKljuc, istiKljuc, kRed));
    m_conn.execute(QStringLiteral("DROP TABLE %1").arg(t));
    // The statements after the fill (the recapitulation, the orders) read
    // the run's items: the server plans them from the table's statistics,
    // which must know the items that came and went, and those rewritten:
    // left unanalysed, every item of the run counts as changed since.
    if (ishod.dodato + ishod.obrisano + ishod.izmijenjeno > 0)
        analizirajStavke(m_conn, kTabelaStavki);
    return ishod;
}

} // namespace kovra::returns
