/*
 * Reads a run's header and gives the form fills one table row to work on. The constructor of the
 * row object loads the stored row by its key, set() changes values in memory only, and snimi()
 * writes the changed ones in a single statement. Names are compared in lower case throughout,
 * while the SQL keeps the caller's spelling. Until snimi() runs, get() already returns what was
 * set, so a later step can build on an earlier one.
 */
#include "ObrasciPomoc.h"

#include "platform/db/Catalog.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

namespace kovra::forms_monthly::detail {

using kovra::Value;

Zaglavlje ucitajZaglavlje(kovra::db::Connection &conn, qint32 broj)
{
    auto rs = conn.query(QStringLiteral("SELECT Broj, Godina, Mesec, UGodini, UMesecu, Zakljucen, Od, %1 AS DoDana, "
                                        "Datum, Osnovica, Minimalac, Isplata FROM Obracun0 WHERE Broj = ?")
                             .arg(kovra::db::sql::name(QStringLiteral("Do"))),
                         {int(broj)});
    if (rs->eof())
        throw kovra::Error(kovra::ErrNo::NoCurrentRecord, QStringLiteral("Ne postoji obračun %1").arg(broj));
    Zaglavlje z;
    z.broj = broj;
    z.godina = rs->value("Godina").toString();
    z.mesec = rs->value("Mesec").toString();
    z.uGodini = rs->value("UGodini").toString();
    z.uMesecu = rs->value("UMesecu").toString();
    // These two values are the key of the OPD1 and OPDN1 rows, so a run without them is refused
    // before a fill writes anything.
    if (z.uGodini.isEmpty() || z.uMesecu.isEmpty())
        throw kovra::Error(0, QStringLiteral("Obračun %1 nema godinu i mjesec isplate").arg(broj));
    const Value zak = rs->value("Zakljucen");
    z.zakljucen = !zak.isNullOrEmpty() && zak.toBool();
    z.od = rs->value("Od");
    z.doDana = rs->value("DoDana");
    z.datum = rs->value("Datum");
    z.osnovica = amountOrZero(rs->value("Osnovica"));
    z.minimalac = amountOrZero(rs->value("Minimalac"));
    z.isplata = rs->value("Isplata");
    return z;
}

RedTabele::RedTabele(kovra::db::Connection &conn, const QString &tabela, const QStringList &kljuc,
                     const kovra::db::Params &vrednostiKljuca)
    : m_conn(conn), m_tabela(tabela), m_kljuc(kljuc), m_vrednostiKljuca(vrednostiKljuca)
{
    for (const QString &k : kovra::db::Catalog(conn).columns(tabela))
        m_kolone.append(k.toLower());
    QStringList uslov;
    for (const QString &k : kljuc)
        uslov.append(k + QStringLiteral(" = ?"));
    auto rs = conn.query(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(tabela, uslov.join(QStringLiteral(" AND "))),
                         vrednostiKljuca);
    // Only the first matching row is read, so the key columns must identify a single row.
    m_postoji = !rs->eof();
    if (m_postoji)
        for (int i = 0; i < rs->fieldCount(); ++i)
            m_vrednosti.insert(rs->fieldInfo(i).name.toLower(), rs->value(i));
}

Value RedTabele::get(const QString &kolona) const
{
    // A missing row, or a column neither read nor set, gives null rather than an error.
    return m_vrednosti.value(kolona.toLower(), Value::null());
}

bool RedTabele::imaKolonu(const QString &kolona) const
{
    return m_kolone.contains(kolona.toLower());
}

void RedTabele::set(const QString &kolona, const Value &v)
{
    const QString k = kolona.toLower();
    m_vrednosti.insert(k, v);
    m_imena.insert(k, kolona);
    // Listing a column once keeps it from appearing twice in the statement; when Bruto is set to 0
    // and later to its sum, the last value is written.
    if (!m_izmijenjene.contains(k))
        m_izmijenjene.append(k);
}

void RedTabele::snimi()
{
    QStringList kolone;
    kovra::db::Params vrednosti;
    for (const QString &k : m_izmijenjene) {
        if (!m_kolone.contains(k))
            continue;
        kolone.append(m_imena.value(k));
        vrednosti.append(m_vrednosti.value(k));
    }
    if (!m_postoji) {
        // An insert needs the whole key, so key columns the caller did not set are added from the
        // constructor's values, paired by index.
        for (int i = 0; i < m_kljuc.size(); ++i)
            if (!m_izmijenjene.contains(m_kljuc.at(i).toLower())) {
                kolone.append(m_kljuc.at(i));
                vrednosti.append(m_vrednostiKljuca.at(i));
            }
        m_conn.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(m_tabela, kolone.join(QStringLiteral(", ")), kovra::db::sql::placeholders(kolone.size())),
                       vrednosti);
        // Another snimi() on this object must update the row, not insert it again.
        m_postoji = true;
    } else if (!kolone.isEmpty()) {
        QStringList dodjele, uslov;
        for (const QString &k : kolone)
            dodjele.append(k + QStringLiteral(" = ?"));
        for (const QString &k : m_kljuc)
            uslov.append(k + QStringLiteral(" = ?"));
        // Parameters bind by position: the SET values first, then the key.
        m_conn.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                           .arg(m_tabela, dodjele.join(QStringLiteral(", ")), uslov.join(QStringLiteral(" AND "))),
                       vrednosti + m_vrednostiKljuca);
    }
    // Not reached when the statement throws, so the changes stay pending.
    m_izmijenjene.clear();
}

} // namespace kovra::forms_monthly::detail
