#pragma once
// Test support: a worker written straight into the register of a database
// as "&Novi" makes it, for tests whose point is the month, not the worker
// window (that is typed through the window in the year tests).

#include "platform/db/Connection.h"
#include "platform/types/Money.h"

#include <QDate>
#include <QList>
#include <QString>

namespace kovra::test {

struct RadnikZaUpis {
    QString sifra;                 // "0001": its number also names and dates the worker
    int status = 1;
    Money plata;
    QString rj = QStringLiteral("001");
    QString nacinIsplate = QStringLiteral("1");
    bool aktivan = true;
    bool clanSindikata = false;
    int nedeljnoSati = 40;
    qint64 jmbgOsnova = 101198521000LL;   // the identity number is this plus the worker's number
    int godinaRodjenja = 1985;            // born on the first of the month of his number
};

// In the employer's municipality Podgorica ("018"), paid through bank 510.
inline void upisiRadnika(db::Connection &c, const RadnikZaUpis &r)
{
    const int n = r.sifra.toInt();
    c.execute("INSERT INTO Radnik (Radnik, Prezime, Ime, JMBG, DatumRodjenja, Koeficijent, Plata, staz_god, "
              "staz_mes, staz_dan, DatumZaposlenja, Opstina, Rj, NacinIsplate, Banka, Partija, Aktivan, Status, "
              "Sindikat, CenaKarte, StartniOsnovProcenat, Minimalna800, Beneficirani, StazObracunaj, "
              "NedeljnoRadnoVreme) "
              "VALUES (?, ?, ?, ?, ?, 1, ?, 0, 0, 0, ?, '018', ?, ?, '510', ?, ?, ?, ?, 0, 0, 0, 0, 0, ?)",
              {r.sifra, QStringLiteral("Prezime%1").arg(n), QStringLiteral("Ime%1").arg(n),
               QStringLiteral("%1").arg(r.jmbgOsnova + n, 13, 10, QLatin1Char('0')), QDate(r.godinaRodjenja, n, 1),
               r.plata, QDate(2020, 2, 1), r.rj, r.nacinIsplate,
               QStringLiteral("510-%1-00").arg(n, 13, 10, QLatin1Char('0')), r.aktivan ? 1 : 0, r.status,
               r.clanSindikata ? 1 : 0, r.nedeljnoSati});
}

// The register of a month's tests: unit "001", bank 510's account and the
// workers, in the caller's transaction when there is one.
inline void upisiRegistarMjeseca(db::Connection &c, const QList<RadnikZaUpis> &radnici)
{
    c.execute("INSERT INTO Rj (Rj, Naziv) VALUES ('001', 'Uprava')");
    c.execute("UPDATE Banke SET ZiroRacun = '510-1-37' WHERE Banka = '510'");
    for (const RadnikZaUpis &r : radnici)
        upisiRadnika(c, r);
}

} // namespace kovra::test
