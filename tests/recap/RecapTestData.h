#pragma once
// A run with worker lines of every status, sick and maternity pay, travel
// costs of a newly employed worker, tax already paid, a line without a
// working-hours fund and units with and without a code, for the
// recapitulation tests. Only two real municipalities keep their rates:
// "001" (surtax 13 %, the disabled-persons row "506" at rate 1) and "018"
// (surtax 15 %); both with employee 10 % + 0.5 % and employer 0.5 % + 0.2 %.

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Money.h"

#include <QLocale>
#include <QString>

namespace kovra::test {

inline kovra::Money m(const char *s) { return *kovra::Money::parse(QString::fromLatin1(s), QLocale::c()); }

// The rows of a query as "a/b/c d/e/f": numbers with two decimals, texts
// trimmed, "null" for an empty value.
inline QString rows(kovra::db::Connection &c, const QString &sql, const kovra::db::Params &p = {})
{
    auto rs = c.query(sql, p);
    QStringList out;
    for (; !rs->eof(); rs->moveNext()) {
        QStringList r;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const kovra::Value v = rs->value(i);
            r << (v.isNullOrEmpty() ? QStringLiteral("null")
                  : v.isNumber()    ? v.toMoney().format()
                                    : v.toString().trimmed());
        }
        out << r.join('/');
    }
    return out.join(' ');
}

struct Linija {
    const char *radnik;
    kovra::Value rj;
    int status;
    const char *bruto, *neto, *doprinosi, *porez, *uplacen, *do60, *od60, *porodilje, *prevozB, *prevozN;
    double satiDo60, satiOd60, satiPorodilje, fond;
};

// The lines of run 2 (replacing the fixture's):
//   0001 unit 001  status 1  gross 1000, sick pay to 60 days 100 (16 h of 160)
//   0002 unit 0'2  status 1  gross 2000, maternity 400 (32 h), tax paid before 20
//   0003 unit 0'2  status 2  gross 850 with travel 50 (net 40)
//   0004 unit 001  status 3  gross 1500, sick pay over 60 days 300 (32 h)
//   0005 no unit   status 5  gross 300, fund 0 with 8 sick hours
//   0006 blank     status 0  nothing paid
inline void upisiLinije(kovra::db::Connection &c, int broj)
{
    const Linija linije[] = {
        {"0001", QStringLiteral("001"), 1, "1000", "700", "105", "50", "0", "100", "0", "0", "0", "0", 16, 0, 0, 160},
        {"0002", QStringLiteral("0'2"), 1, "2000", "1500", "210", "200", "20", "0", "0", "400", "0", "0", 0, 0, 32, 160},
        {"0003", QStringLiteral("0'2"), 2, "850", "640", "80", "30", "0", "0", "0", "0", "50", "40", 0, 0, 0, 160},
        {"0004", QStringLiteral("001"), 3, "1500", "1100", "157.5", "150", "0", "0", "300", "0", "0", "0", 0, 32, 0, 160},
        {"0005", kovra::Value::null(), 5, "300", "250", "0", "10", "0", "0", "0", "0", "0", "0", 8, 0, 0, 0},
        {"0006", QStringLiteral("  "), 0, "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", 0, 0, 0, 160},
    };
    c.execute("DELETE FROM Obracun WHERE Broj = ?", {broj});
    // Each line's own contributions, as the engine rounds them on the line:
    // the employee's 10 % + 0.5 % of the gross (sick pay included), the
    // employer's 0.5 % (of the newly employed on the travel costs only);
    // statuses 1 to 3 only.
    auto dio = [](kovra::Money osnovica, qint64 stotiProcenta) {
        return kovra::Money::fromRaw(osnovica.raw() * stotiProcenta / 10000).round2();
    };
    for (const Linija &l : linije) {
        const bool osiguran = l.status >= 1 && l.status <= 3;
        const kovra::Money bruto = m(l.bruto);
        const kovra::Money poslodavac = l.status == 2 ? m(l.prevozB) : bruto;
        c.execute("INSERT INTO Obracun (Broj, Radnik, Rj, Status, Bruto, Neto, Doprinosi, Porez, UplacenPorez, "
                  "BolovanjeDo60, BolovanjeOd60, Porodilje, BrutoPutniTroskovi, NetoPutniTroskovi, "
                  "BolovanjeDo60Sati, BolovanjeOd60Sati, PorodiljeSati, Fond, RedovanRadSati, PIOIznos, ZdravstvoIznos, "
                  "NezaposleniIznos, PIO_posl_Izn, Zdravstvo_posl_izn, Nezaposleni_posl_izn) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, 0, ?)",
                  {broj, QString::fromLatin1(l.radnik), l.rj, l.status, bruto, m(l.neto), m(l.doprinosi),
                   m(l.porez), m(l.uplacen), m(l.do60), m(l.od60), m(l.porodilje), m(l.prevozB), m(l.prevozN),
                   l.satiDo60, l.satiOd60, l.satiPorodilje, l.fond,
                   // a whole month's line: the rest of its fund regular work
                   qMax(0.0, l.fond - l.satiDo60 - l.satiOd60 - l.satiPorodilje),
                   osiguran ? dio(bruto, 1000) : kovra::Money(), osiguran ? dio(bruto, 50) : kovra::Money(),
                   osiguran ? dio(poslodavac, 50) : kovra::Money()});
    }
}

// Two real municipalities: the new database's "001" and "018" (Podgorica)
// with the same rows, surtax 15 %; the accounts are set so that every line
// of a journal has one. The IOPPD return books each item under its basis's
// code, so both may hold rates there.
inline void dvijeOpstine(kovra::db::Connection &c)
{
    c.execute("DELETE FROM Doprinosi WHERE Opstina < '100' AND Opstina NOT IN ('001', '018')");
    c.execute("DELETE FROM Doprinosi WHERE Opstina = '018'");
    c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Osnovica, bOsnovica, Iznos, ziro_rac, VOP, k2, k4) "
              "SELECT '018', Doprinos, Stopa, Osnovica, 0, 0, ziro_rac, VOP, k2, k4 FROM Doprinosi WHERE Opstina = '001'");
    c.execute("UPDATE Doprinosi SET Stopa = 15 WHERE Opstina = '018' AND Doprinos = '507'");
    c.execute("UPDATE Doprinosi SET k2 = '45' || Doprinos, k4 = '52' || Doprinos");
}

// The run lines carry no municipality: the recapitulation from them needs
// the rates of one real municipality only, the employer's.
inline void samoOpstina(kovra::db::Connection &c, const char *opstina)
{
    c.execute("DELETE FROM Doprinosi WHERE Opstina < '100' AND Opstina <> ?", {QString::fromLatin1(opstina)});
}

} // namespace kovra::test
