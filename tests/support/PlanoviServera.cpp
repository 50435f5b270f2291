/*
 * Listens in on one PostgreSQL session: while the object lives, auto_explain reports each
 * statement's plan as a JSON notice, and a libpq notice receiver hands it to napomena, which
 * parses and stores it. The two queries then search the stored plans by statement text, ignoring
 * case. On a connection of another driver nothing is switched on and the list stays empty.
 */
#include "PlanoviServera.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <libpq-fe.h>

namespace kovra::test {

namespace {

// Walks the plan tree depth first, adding a node's row count before those of its children, so an
// InitPlan nested inside another one is found too.
void initPlanoviU(const QJsonObject &cvor, QList<qint64> &out)
{
    if (cvor.value(QStringLiteral("Parent Relationship")).toString() == QLatin1String("InitPlan"))
        out << qint64(cvor.value(QStringLiteral("Actual Rows")).toDouble());
    for (const QJsonValue &p : cvor.value(QStringLiteral("Plans")).toArray())
        initPlanoviU(p.toObject(), out);
}

// libpq passes back the pointer given at registration, here the PlanoviServera object;
// auto_explain puts the whole plan in the primary message.
void primi(void *ovaj, const PGresult *rezultat)
{
    if (const char *poruka = PQresultErrorField(rezultat, PG_DIAG_MESSAGE_PRIMARY))
        static_cast<PlanoviServera *>(ovaj)->napomena(QByteArray(poruka));
}

} // namespace

PlanoviServera::PlanoviServera(db::Connection &c) : m_c(c)
{
    const QVariant h = c.database().driver()->handle();
    const QByteArray tip = h.isValid() ? QByteArray(h.typeName()) : QByteArray();
    if (!tip.startsWith("PGconn") && !tip.startsWith("pg_conn"))
        return;
    // The variant stores the connection pointer itself, so constData() is a pointer to that
    // pointer.
    m_pg = *static_cast<PGconn *const *>(h.constData());
    c.execute("LOAD 'auto_explain'");
    c.execute("SET auto_explain.log_min_duration = 0");
    c.execute("SET auto_explain.log_analyze = on");
    c.execute("SET auto_explain.log_timing = off");
    c.execute("SET auto_explain.log_format = json");
    c.execute("SET auto_explain.log_level = notice");
    // At warning level the server would hold the plans back, as they are sent as notices.
    c.execute("SET client_min_messages = notice");
    // libpq's own receiver (Qt's driver sets a processor, which it calls)
    // takes no argument of its own.
    m_prije = reinterpret_cast<void *>(PQsetNoticeReceiver(static_cast<PGconn *>(m_pg), &primi, this));
}

PlanoviServera::~PlanoviServera()
{
    if (!m_pg)
        return;
    // The former receiver returns before the RESET below, so no later notice reaches an object
    // being destroyed.
    PQsetNoticeReceiver(static_cast<PGconn *>(m_pg), reinterpret_cast<PQnoticeReceiver>(m_prije), nullptr);
    m_c.execute("RESET auto_explain.log_min_duration");
    m_c.execute("SET client_min_messages TO warning");
}

void PlanoviServera::napomena(const QByteArray &t)
{
    // The message reads like "duration: 0.120 ms  plan:" followed by the JSON, so parsing starts
    // at the first brace; other notices are ignored.
    const qsizetype od = t.indexOf('{');
    if (!t.startsWith("duration:") || od < 0)
        return;
    const QJsonObject o = QJsonDocument::fromJson(t.mid(od)).object();
    if (o.isEmpty())
        return;
    m_planovi << Plan{o.value(QStringLiteral("Query Text")).toString(),
                            o.value(QStringLiteral("Plan")).toObject()};
}

QList<qint64> PlanoviServera::initPlanovi(const QString &dioUpita) const
{
    QList<qint64> out;
    for (const Plan &p : m_planovi)
        if (p.upit.contains(dioUpita, Qt::CaseInsensitive))
            initPlanoviU(p.plan, out);
    return out;
}

int PlanoviServera::upita(const QString &dioUpita) const
{
    int n = 0;
    for (const Plan &p : m_planovi)
        n += p.upit.contains(dioUpita, Qt::CaseInsensitive) ? 1 : 0;
    return n;
}

} // namespace kovra::test
