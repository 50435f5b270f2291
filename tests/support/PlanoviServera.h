#pragma once
// Test support: the plans PostgreSQL ran the statements of a piece of the
// program with, row counts as they came out, observed (never changed) on
// the connection the piece runs on. The server's auto_explain module sends
// each statement's plan to this session as a notice while the object lives;
// the notices are taken from the driver's own libpq connection.
//
//   std::optional<PlanoviServera> planovi(std::in_place, c);
//   ... the program's work ...
//   const auto ispod = planovi->initPlanovi(QStringLiteral("UplacenPorez"));
//   planovi.reset();   // the session as it was

#include "platform/db/Connection.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kovra::test {

class PlanoviServera {
public:
    explicit PlanoviServera(db::Connection &c);   // PostgreSQL only
    ~PlanoviServera();
    PlanoviServera(const PlanoviServera &) = delete;
    PlanoviServera &operator=(const PlanoviServera &) = delete;

    struct Plan {
        QString upit;       // the statement's text
        QJsonObject plan;   // its plan, as EXPLAIN (ANALYZE, FORMAT JSON) gives it
    };
    QList<Plan> planovi() const { return m_planovi; }

    // The rows each sub-query run once for its statement (an InitPlan)
    // gave, in the statements whose text contains `dioUpita`.
    QList<qint64> initPlanovi(const QString &dioUpita) const;
    // How many statements whose text contains `dioUpita` were seen.
    int upita(const QString &dioUpita) const;

    // A notice of the session: a plan is kept.
    void napomena(const QByteArray &tekst);

private:
    db::Connection &m_c;
    void *m_pg = nullptr;     // the driver's PGconn
    void *m_prije = nullptr;  // the notice receiver before ours (libpq's own)
    QList<Plan> m_planovi;
};

} // namespace kovra::test
