/*
 * Watches one connection and tells what was read of the given tables through it. The constructor
 * chooses between two ways: with the embedded engine a callback collects statement texts in
 * m_upiti and celaTabela later asks for their plans; otherwise a counter is read at the start and
 * subtracted from a later reading. m_db is set only in the embedded case, and the destructor goes
 * by it to undo what the constructor switched on. The connection is held by reference and used in
 * the destructor, so it must outlive this object.
 */
#include "CitanjeTabela.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace kovra::test {

CitanjeTabela::CitanjeTabela(db::Connection &c, QStringList tabele, QString brojiloNaServeru)
    : m_c(c), m_tabele(std::move(tabele)), m_brojilo(std::move(brojiloNaServeru))
{
    if (c.kind() == db::Kind::Embedded) {
        const QVariant h = c.database().driver()->handle();
        // The variant holds a sqlite3 pointer, so its data is the address of that pointer and is
        // read through one more level.
        m_db = *static_cast<sqlite3 *const *>(h.constData());
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &CitanjeTabela::trace, this);
    } else {
        c.execute("SET enable_seqscan = off");
        m_pocetak = brojilo(m_c, m_brojilo);
    }
}

CitanjeTabela::~CitanjeTabela()
{
    // The callback carries a raw pointer to this object, so it has to be removed before the object
    // goes away.
    if (m_db)
        sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
    else
        m_c.execute("RESET enable_seqscan");
}

QStringList CitanjeTabela::celaTabela()
{
    // The queries below run on the same handle; still traced, they would be added to m_upiti while
    // the loop walks it.
    sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
    QStringList out;
    // A watched table and the alias a statement gives it, if any.
    const QRegularExpression alias(
        QStringLiteral("\\b(%1)\\b(?:\\s+(?:AS\\s+)?(?!ON\\b|WHERE\\b|INNER\\b|LEFT\\b|GROUP\\b|ORDER\\b)(\\w+))?")
            .arg(m_tabele.join(QLatin1Char('|'))),
        QRegularExpression::CaseInsensitiveOption);
    // A view's own text counts as part of the statement that names it.
    QHash<QString, QString> pogledi;
    {
        sqlite3_stmt *v = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT name, sql FROM sqlite_master WHERE type = 'view'", -1, &v, nullptr);
        while (v && sqlite3_step(v) == SQLITE_ROW)
            pogledi.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(v, 0))),
                           QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(v, 1))));
        sqlite3_finalize(v);
    }
    for (const QByteArray &sql : std::as_const(m_upiti)) {
        // The view texts are added only for finding names; the plan is asked for the statement
        // itself.
        QString tekst = QString::fromUtf8(sql);
        for (auto v = pogledi.cbegin(); v != pogledi.cend(); ++v)
            if (tekst.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(v.key()),
                                                  QRegularExpression::CaseInsensitiveOption)))
                tekst += QLatin1Char(' ') + v.value();
        QStringList imena;
        // "FROM Sati s" yields "Sati" and "s", while "FROM Sati WHERE" yields "Sati" alone, since
        // the pattern does not take a keyword for an alias.
        for (auto it = alias.globalMatch(tekst); it.hasNext();) {
            const auto m = it.next();
            imena << m.captured(1) << m.captured(2);
        }
        imena.removeAll(QString());
        if (imena.isEmpty())
            continue;
        sqlite3_stmt *st = nullptr;
        // The traced text keeps its placeholders, and a plan can be had without binding them.
        const QByteArray q = "EXPLAIN QUERY PLAN " + sql;
        if (sqlite3_prepare_v2(m_db, q.constData(), int(q.size()), &st, nullptr) != SQLITE_OK)
            continue;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Column 3 is the detail text. For "Sati" the character at 5 + 4 must be a blank or
            // the end, so "SCAN Sati" counts and "SCAN SatiArhiva" does not.
            const QString d = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
            for (const QString &ime : std::as_const(imena))
                if (d.startsWith(QStringLiteral("SCAN ") + ime, Qt::CaseInsensitive)
                    && (d.size() == 5 + ime.size() || d.at(5 + ime.size()) == QLatin1Char(' ')))
                    out << d + QStringLiteral(" in: ") + QString::fromUtf8(sql.left(160));
        }
        sqlite3_finalize(st);
    }
    return out;
}

qint64 CitanjeTabela::procitanoOdPocetka()
{
    return brojilo(m_c, m_brojilo) - m_pocetak;
}

QString CitanjeTabela::procitanoPreko(qint64 najvise)
{
    // Here najvise plays no part, and the call ends the tracing.
    if (m_c.kind() == db::Kind::Embedded)
        return celaTabela().join(QLatin1Char('\n'));
    const qint64 procitano = procitanoOdPocetka();
    // Growth equal to najvise still passes: with 0 allowed, 0 gives an empty text and 1 gives "1".
    return procitano > najvise ? QString::number(procitano) : QString();
}

qint64 CitanjeTabela::brojilo(db::Connection &c, const QString &upit)
{
    // The server counts what this session did once it reports it.
    c.scalar("SELECT pg_stat_force_next_flush()");
    // One more statement after the request lets the pending counts go out before upit reads them;
    // the server reports them only outside a transaction.
    c.scalar("SELECT 1");
    return c.scalar(upit).toInt();
}

int CitanjeTabela::trace(unsigned type, void *ctx, void *p, void *)
{
    if (type == SQLITE_TRACE_STMT)
        if (const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p))) {
            // The text belongs to the statement, so it is copied; the set keeps one entry however
            // often the same text runs.
            static_cast<CitanjeTabela *>(ctx)->m_upiti.insert(QByteArray(sql));
            ++static_cast<CitanjeTabela *>(ctx)->m_puta[QByteArray(sql)];
        }
    return 0;
}

} // namespace kovra::test
