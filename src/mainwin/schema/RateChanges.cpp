/*
 * Rewrites the contribution rates, the payment bases and, for 2022, the tax scale in place with
 * fixed SQL. Both entry points check the run's period, ask the operator, then write in one
 * transaction. They meet in the tables DoprinosiStari and IOPPDOsnovStari: the 2024 change creates
 * them, and the 2022 change, when it finds both, copies rates back from them instead of writing
 * its own figures. Neither drops them, so later 2022 calls restore as well.
 */
#include "RateChanges.h"

#include "core/StopeObracuna.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"

namespace kovra::mainwin {

using kovra::db::Catalog;
using kovra::db::Connection;
using kovra::db::inTransaction;

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }


bool ask(const RateChangeHooks &hooks, const QString &q)
{
    return hooks.askYesNo && hooks.askYesNo(q);
}

} // namespace

RateChange2022 izmenaStopa2022(Connection &conn, int runYear, const RateChangeHooks &hooks)
{
    if (runYear < 2022) {
        if (hooks.showError)
            hooks.showError(u("Dozvoljeno samo u za obračune za 2022 godinu. Morate uraditi novi obračun za "
                              "januar 2022 godine"));
        return RateChange2022::NotAllowed;
    }
    if (!ask(hooks, u("Izmena stopa poreza i doprinosa posle 1.1.2022 - RUVOVE ZEV")))
        return RateChange2022::Declined;

    Catalog cat(conn);
    if (cat.hasTable("DoprinosiStari") && cat.hasTable("IOPPDOsnovStari")) {
        // Put back the rates saved before the change of October 2024.
        try {
            inTransaction(conn, [&] {
                conn.execute("DELETE FROM Doprinosi");
                // SELECT * pairs columns by position, so both tables must have the same columns in
                // the same order; otherwise the insert fails and the call ends in RestoreFailed.
                conn.execute("INSERT INTO Doprinosi SELECT * FROM DoprinosiStari");
                QStringList sets;
                for (const char *c : {"PIO", "PIO_posl", "Porez", "Zdravstvo", "Skaliran"})
                    sets << QStringLiteral("%1 = (SELECT s.%1 FROM IOPPDOsnovStari s WHERE s.OsnovID = "
                                           "IOPPDOsnov.OsnovID)")
                                .arg(QLatin1String(c));
                // The WHERE keeps bases absent from the saved copy as they are; without it their
                // subqueries would find no row and write NULL.
                conn.execute(QStringLiteral("UPDATE IOPPDOsnov SET %1 WHERE OsnovID IN "
                                            "(SELECT OsnovID FROM IOPPDOsnovStari)")
                                 .arg(sets.join(", ")));
                kovra::core::oznaciIzmenuStopa(conn);
            });
        } catch (const kovra::Error &) {
            return RateChange2022::RestoreFailed;
        }
        return RateChange2022::Restored;
    }

    inTransaction(conn, [&] {
        conn.execute("UPDATE PorezGodisnji SET Stopa1 = 0, Stopa2 = 9, Stopa3 = 15, Oslobodjen = 700, "
                     "DonjaGranica = 700.01, GornjaGranica = 1000");
        conn.execute("UPDATE Doprinosi SET Stopa = 0 WHERE Doprinos IN ('202', '102')");
        conn.execute("UPDATE IOPPDOsnov SET Zdravstvo = 0, Zdravstvo_posl = 0");
        conn.execute("UPDATE IOPPDOsnov SET Skaliran = 0");
        // Relies on the flag having just been cleared for every base, and must precede the Porez
        // update, which reads it: at 0.09, base 38 keeps its rate while base 40 goes to 0.15.
        conn.execute("UPDATE IOPPDOsnov SET Skaliran = 1 WHERE OsnovID < 39 OR OsnovID = 41 OR OsnovID = 81");
        conn.execute("UPDATE IOPPDOsnov SET Porez = 0.15 WHERE Skaliran = 0 AND Porez = 0.09");
        kovra::core::oznaciIzmenuStopa(conn);
    });
    return RateChange2022::Applied;
}

bool izmenaStopa2024(Connection &conn, int runYear, int runMonth, const RateChangeHooks &hooks)
{
    // The month counts only within 2024: September 2024 is refused, January 2025 passes.
    if (runYear < 2024 || (runYear == 2024 && runMonth < 10)) {
        if (hooks.showError)
            hooks.showError(u("Dozvoljeno samo u za obračune za mjesece veće ili jednake od oktobra 2024 "
                              "godine. Morate uraditi novi obračun za oktobar 2024 godine"));
        return false;
    }
    if (!ask(hooks, u("Izmena stopa doprinosa posle 1.10.2024 - RUVOVE ZEV 2")))
        return false;

    inTransaction(conn, [&] {
        Catalog cat(conn);
        // The rates as they stood before the change, kept once for the way back.
        if (!cat.hasTable("DoprinosiStari"))
            conn.execute("CREATE TABLE DoprinosiStari AS SELECT * FROM Doprinosi");
        // Each copy is tested on its own and made before the updates below, or it would hold the
        // new rates. A repeated change keeps the first copy.
        if (!cat.hasTable("IOPPDOsnovStari"))
            conn.execute("CREATE TABLE IOPPDOsnovStari AS SELECT * FROM IOPPDOsnov");
        conn.execute("UPDATE Doprinosi SET Stopa = 0 WHERE Doprinos IN ('201')");
        // Percent here, a fraction in IOPPDOsnov: 10 matches the 0.1 written next.
        conn.execute("UPDATE Doprinosi SET Stopa = 10 WHERE Doprinos IN ('101')");
        conn.execute("UPDATE IOPPDOsnov SET PIO = 0.1, PIO_posl = 0 WHERE PIO = 0.15 OR PIO_posl = 0.055");
        // Catches the bases the previous update did not match: PIO 0.2 with PIO_posl 0.03 keeps
        // its 0.2 and loses only the 0.03.
        conn.execute("UPDATE IOPPDOsnov SET PIO_posl = 0 WHERE PIO <> 0 OR PIO_posl <> 0");
        conn.execute("UPDATE IOPPDOsnov SET Zdravstvo = 0, Zdravstvo_posl = 0");
        conn.execute("UPDATE IOPPDOsnov SET Porez = 0.15 WHERE Skaliran = 0 AND Porez = 0.09");
        // Base 81 is inserted only when missing, so a repeated change adds no second row.
        if (conn.scalar("SELECT OsnovID FROM IOPPDOsnov WHERE OsnovID = 81").isNullOrEmpty()) {
            conn.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis, Osnovica, Porez, Skaliran, PIO, Zdravstvo, "
                         "Nezaposleni, PIO_posl, Zdravstvo_posl, Nezaposleni_posl, FondRada) "
                         "VALUES (81, ?, 1, 0.15, 1, 0, 0, 0, 0, 0, 0, 0)",
                         {u("Ostale naknade na koje se plaća samo porez na dohodak fizičkih lica")});
        }
        kovra::core::oznaciIzmenuStopa(conn);
    });
    return true;
}

} // namespace kovra::mainwin
