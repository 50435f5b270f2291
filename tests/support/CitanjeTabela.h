#pragma once
// Test support: what a piece of the program reads of some tables, observed
// (never changed) on the connection it runs on.
//
// On SQLite every statement run on the driver's own handle is traced; at the
// end the plan of each one that names a watched table (directly, by an alias
// or through a view) is asked for, and a plan line that scans such a table
// whole is kept. On PostgreSQL sequential scans are off for the session while
// it watches, so that small test tables are read as large ones would be, and
// a counter the caller gives (a scalar query on the server's statistics) is
// taken at the start and on demand.
//
//   std::optional<CitanjeTabela> citanje(std::in_place, c, QStringList{"Sati"}, brojilo);
//   ... the program's work ...
//   const QString visak = citanje->procitanoPreko(0);
//   QVERIFY2(visak.isEmpty(), qPrintable(visak));
//   citanje.reset();   // tracing off, enable_seqscan reset

#include "platform/db/Connection.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace kovra::test {

class CitanjeTabela {
public:
    // tabele: the tables whose whole scans count on SQLite. brojiloNaServeru:
    // on PostgreSQL, a query giving the session's count of what is watched
    // (rows read, or scans other than by the expected index).
    CitanjeTabela(db::Connection &c, QStringList tabele, QString brojiloNaServeru);
    ~CitanjeTabela();
    CitanjeTabela(const CitanjeTabela &) = delete;
    CitanjeTabela &operator=(const CitanjeTabela &) = delete;

    // SQLite: the plan lines that scan a watched table whole, each with its
    // statement. Stops the tracing.
    QStringList celaTabela();
    // PostgreSQL: the counter's growth since the start.
    qint64 procitanoOdPocetka();
    // Either engine: what the work read beyond what it may, said for the
    // test's failure; empty when it kept within. On SQLite a whole scan of
    // a watched table; on PostgreSQL a growth of the counter past najvise.
    QString procitanoPreko(qint64 najvise);

    // How many times the work read a watched table: on SQLite each run of a
    // SELECT that names one (a statement run again counts again); on
    // PostgreSQL the counter's growth since the start (give it the table's
    // scans). Tracing goes on.
    qint64 citanja();
    // SQLite: how many times each statement ran since the start (tracing on).
    QHash<QByteArray, qint64> puta() const { return m_izvrsenja; }

    // The value of a counter query once the server reports what this session
    // has done so far.
    static qint64 brojilo(db::Connection &c, const QString &upit);

private:
    static int trace(unsigned type, void *ctx, void *p, void *);

    db::Connection &m_c;
    QStringList m_tabele;
    QString m_brojilo;
    sqlite3 *m_db = nullptr;
    QSet<QByteArray> m_upiti;
    QHash<QByteArray, qint64> m_izvrsenja;   // how many times each statement was run
    qint64 m_pocetak = 0;
};

} // namespace kovra::test
