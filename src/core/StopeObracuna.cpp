/*
 * Keeps a mark on the run headers in Obracun0 telling that rates changed after the lines were
 * computed. One function sets it in bulk, one clears it for a single run, and the refusal reads it
 * and throws with the text built here. Each access to the column first asks the catalog whether it
 * exists, so a database without it acts as if no run were marked.
 */
#include "StopeObracuna.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/types/Error.h"

namespace kovra::core {

namespace {

bool imaOznaku(kovra::db::Connection &conn)
{
    return kovra::db::Catalog(conn).hasColumn(QStringLiteral("Obracun0"), QStringLiteral("StopeIzmenjene"));
}

} // namespace

int oznaciIzmenuStopa(kovra::db::Connection &conn)
{
    if (!imaOznaku(conn))
        return 0;
    // COALESCE makes a NULL in either column count as 0. Runs already marked are left out of the
    // count, so a second call straight after the first returns 0.
    return int(conn.execute(QStringLiteral("UPDATE Obracun0 SET StopeIzmenjene = 1 WHERE COALESCE(Zakljucen, 0) = 0 "
                                           "AND COALESCE(StopeIzmenjene, 0) = 0 AND EXISTS "
                                           "(SELECT 1 FROM Obracun o WHERE o.Broj = Obracun0.Broj)")));
}

bool stopeIzmenjene(kovra::db::Connection &conn, qint32 broj)
{
    if (!imaOznaku(conn))
        return false;
    const kovra::Value v = conn.scalar(QStringLiteral("SELECT StopeIzmenjene FROM Obracun0 WHERE Broj = ?"), {broj});
    // A NULL mark reads as not marked.
    return !v.isNullOrEmpty() && v.toInt() != 0;
}

void skiniIzmenuStopa(kovra::db::Connection &conn, qint32 broj)
{
    // A mark of 0 or NULL fails the condition, so such a row is not written.
    if (imaOznaku(conn))
        conn.execute(QStringLiteral("UPDATE Obracun0 SET StopeIzmenjene = 0 WHERE Broj = ? AND StopeIzmenjene <> 0"),
                     {broj});
}

QString odbijenoZbogStopa(qint32 broj)
{
    return QStringLiteral("Stope poreza ili doprinosa su promijenjene poslije obračuna %1, a njegove stavke nisu "
                          "preračunate. Obrazac IOPPD, rekapitulacija, virmani i zaključenje obračuna rade se tek "
                          "kada se obračun preračuna (glavni prozor, pitanje \"%2\").")
        .arg(broj)
        .arg(PitanjeIzmeneStopa);
}

void odbijAkoSuStopeIzmenjene(kovra::db::Connection &conn, qint32 broj)
{
    if (stopeIzmenjene(conn, broj))
        throw kovra::Error(0, odbijenoZbogStopa(broj));
}

} // namespace kovra::core
