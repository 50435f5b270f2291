/*
 * Moves the contribution rates and the booking codes of the payment bases to the employer's
 * municipality. The text is first resolved to a code in Opstine, then compared with the one real
 * municipality that Doprinosi holds. Only when the two differ are the tables changed, in one
 * transaction, and the audit entry follows.
 */
#include "EmployerMunicipality.h"

#include "PayrollSeed.h"

#include "mainwin/RunCycle.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"

#include <QStringList>

namespace kovra::mainwin {

IshodOpstine postaviOpstinuPoslodavca(kovra::db::Connection &conn, const QString &opstina)
{
    IshodOpstine ishod;
    const QString tekst = opstina.trimmed();
    if (tekst.isEmpty())
        return ishod;
    // The code of the municipality, by its code or its name.
    {
        auto rs = conn.query(QStringLiteral("SELECT Opstina, Naziv FROM Opstine"));
        for (; !rs->eof(); rs->moveNext()) {
            const QString kod = rs->value(0).toString().trimmed();
            // The code must match exactly, the name in any case: "podgorica" gives "018". With no
            // match `nova` stays empty and premjesteno() is false.
            if (kod == tekst || rs->value(1).toString().trimmed().compare(tekst, Qt::CaseInsensitive) == 0) {
                ishod.nova = kod;
                break;
            }
        }
    }
    if (ishod.nova.isEmpty() || ishod.nova >= QLatin1String("100"))
        return ishod;
    QStringList sadasnje;
    {
        auto rs = conn.query(QStringLiteral("SELECT DISTINCT Opstina FROM Doprinosi WHERE Opstina < '100' "
                                            "ORDER BY Opstina"));
        for (; !rs->eof(); rs->moveNext())
            sadasnje << rs->value(0).toString().trimmed();
    }
    // With no rates or those of several municipalities there is no single code to move from.
    // Setting `stara` equal to `nova` makes premjesteno() false; only the case of several gives a
    // message.
    if (sadasnje.size() != 1) {
        ishod.stara = ishod.nova;
        if (sadasnje.size() > 1)
            ishod.poruka = QStringLiteral("Stope doprinosa ima više opština (%1); ostavite samo stope opštine "
                                          "poslodavca (%2) u šifarniku doprinosa.")
                               .arg(sadasnje.join(QStringLiteral(", ")), ishod.nova);
        return ishod;
    }
    ishod.stara = sadasnje.first();
    if (!ishod.premjesteno())
        return ishod;
    // The rates move first, because the surtax update looks for them under the new code. Going
    // from "001" to "018" raises the rate of 507 from 13 to 15, there and on codes such as "150".
    kovra::db::inTransaction(conn, [&] {
        conn.execute(QStringLiteral("UPDATE Doprinosi SET Opstina = ? WHERE Opstina = ?"), {ishod.nova, ishod.stara});
        // The surtax is the municipality's, on every code whose tax it follows.
        conn.execute(QStringLiteral("UPDATE Doprinosi SET Stopa = ? WHERE Doprinos = '507' AND "
                                    "(Opstina = ? OR Opstina >= '100')"),
                     {surtaxRate(ishod.nova), ishod.nova});
        conn.execute(QStringLiteral("UPDATE IOPPDOsnov SET KontirId = ? WHERE KontirId = ?"), {ishod.nova, ishod.stara});
    });
    // Reached only when the transaction has not thrown, so a move that was undone leaves no entry.
    zapisiUDnevnik(QStringLiteral("Opstina poslodavca"),
                   QStringLiteral("Stope doprinosa i sifre knjizenja osnova premjestene iz opstine %1 u %2")
                       .arg(ishod.stara, ishod.nova));
    return ishod;
}

} // namespace kovra::mainwin
