#pragma once
// A refill of the IOPPD return that writes only what differs. The fill works
// on a temporary table of the items' layout instead of IOPPD: it holds the
// header's items of other runs and those typed by hand, and the items of
// the run in other headers (what the fill's passes may read or change),
// and takes the run's new items. The table then gets: the run's old items
// the fill no longer gives deleted, items whose values changed updated in
// place, and only new items inserted. A run filled again unchanged writes
// nothing to IOPPD: no row, no foreign-key check, no dead row for the
// server to clean. IOPPD ends as a fill straight into it leaves it, every
// column, but for the items' own numbers (StavkaID): an item that stays
// (the same header, worker, basis and run) keeps its number.
//
// Everything runs inside the caller's transaction; the temporary table goes
// with it, or is dropped by `upisi`.

#include <QString>
#include <QStringList>

namespace kovra::db { class Connection; }

namespace kovra::returns {

struct IshodKopije {
    long obrisano = 0;     // items deleted from IOPPD
    long izmijenjeno = 0;  // items changed in place
    long dodato = 0;       // items inserted
};

class RadnaKopijaStavki {
public:
    // Whether IOPPD can be filled through a copy: its items have their own key.
    static bool moguca(kovra::db::Connection &conn);

    // The copy for a fill of run `broj` into header `zaglavlje`, without
    // the run's items of that header (the fill would delete them first).
    RadnaKopijaStavki(kovra::db::Connection &conn, qint32 zaglavlje, qint32 broj);

    // The table the fill works on.
    static const QString &tabela();

    // Writes into IOPPD what differs from the copy, then drops the copy.
    IshodKopije upisi();

private:
    kovra::db::Connection &m_conn;
    qint32 m_zaglavlje;
    qint32 m_broj;
    QStringList m_kolone;   // IOPPD's columns the copy holds, but its key
};

} // namespace kovra::returns
