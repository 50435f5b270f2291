#pragma once
// A year of runs over the payroll fixture, for the OPD2/OPD3 tests. Beside
// the fixture's October and November 2024 runs (paid in 2024):
//
//   run 10      December 2024, paid 5 January 2025, closed
//   runs 11-16  January to June 2025, each paid the next month, closed
//   run 17      July 2025, paid August 2025, open
//   run 18      December 2025, paid January 2026, closed
//   run 19      January 2026, paid in advance on 28 December 2025, closed
//
//   "0001", "0002", "0004"  every run from 10 to 18
//   "0003"                  leaves: runs 10 to 14 (up to April 2025)
//   "0005"                  joins in March 2025 (Đurović Šćepan): runs 13 to 18
//   "0006"                  only the advance of run 19
//   "0007"                  only the open July run
//   "0009"                  one line in run 12, no longer in the register
//
// Amounts vary by run and worker; rates are those of the lines themselves.
// The expected OPD23 rows are worked out from the stored lines by
// `ocekivaniRedovi`, line by line with the database's rules for empty
// values, never with the program's statements.

#include "PayrollFixture.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/types/Money.h"

#include <QDate>
#include <QMap>
#include <QSet>
#include <array>
#include <optional>

namespace kovra::test::opd {

using Opt = std::optional<kovra::Money>;

inline kovra::Money centi(qint64 c) { return kovra::Money::fromRaw(c * 100); }
// base × basis points ÷ 10000, to the cent.
inline kovra::Money udio(kovra::Money base, qint64 bp) { return kovra::Money::fromRaw(base.raw() * bp / 10000).round2(); }

struct RunDef {
    int broj;
    QDate od;
    QDate isplata;
    bool zakljucen;
};

inline QList<RunDef> runs()
{
    QList<RunDef> r;
    r << RunDef{10, QDate(2024, 12, 1), QDate(2025, 1, 5), true};
    for (int m = 1; m <= 6; ++m)
        r << RunDef{10 + m, QDate(2025, m, 1), QDate(2025, m + 1, 5), true};
    r << RunDef{17, QDate(2025, 7, 1), QDate(2025, 8, 5), false};
    r << RunDef{18, QDate(2025, 12, 1), QDate(2026, 1, 5), true};
    r << RunDef{19, QDate(2026, 1, 1), QDate(2025, 12, 28), true};
    return r;
}

inline QStringList radniciRuna(int broj)
{
    if (broj == 19)
        return {"0006"};
    QStringList w{"0001", "0002", "0004"};
    if (broj <= 14)
        w << "0003";
    if (broj >= 13)
        w << "0005";
    if (broj == 12)
        w << "0009";
    if (broj == 17)
        w << "0007";
    return w;
}

inline void dodajRadnika(kovra::db::Connection &c, const char *sifra, const char *prezime, const char *ime,
                         const char *jmbg)
{
    c.execute("INSERT INTO Radnik (Radnik, Prezime, Ime, JMBG, Adresa, Opstina, Rj, Aktivan, Status, Sindikat, "
              "StazObracunaj) VALUES (?, ?, ?, ?, ?, '018', '001', 1, 1, 0, 1)",
              {QString::fromUtf8(sifra), QString::fromUtf8(prezime), QString::fromUtf8(ime), QString::fromUtf8(jmbg),
               QStringLiteral("Bulevar Svetog Petra Cetinjskog %1").arg(QString::fromUtf8(sifra).toInt())});
}

// Adds the runs above to a PayrollFixture database.
inline void dodajGodinu(kovra::db::Connection &c)
{
    c.beginTrans();
    try {
        dodajRadnika(c, "0005", "Đurović", "Šćepan", "0505995210055");
        dodajRadnika(c, "0006", "Lalić", "Nina", "1111992215066");
        dodajRadnika(c, "0007", "Bošković", "Žarko", "0707970210077");
        for (const RunDef &r : runs()) {
            const QDate doDana = r.od.addMonths(1).addDays(-1);
            c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Datum, DatumIsplate, Od, "
                      + kovra::db::sql::name("Do")
                      + ", Fond, Rad, Praznik, Zakljucen) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, 168, 168, 0, ?)",
                      {r.broj, r.od.toString("yyyy"), r.od.toString("MM"), r.isplata.toString("yyyy"),
                       r.isplata.toString("MM"), r.isplata, r.isplata, r.od, doDana, r.zakljucen ? 1 : 0});
            int k = 0;
            for (const QString &w : radniciRuna(r.broj)) {
                ++k;
                // 812.25 and up, different for every run and worker.
                const kovra::Money bruto = centi(81225 + 3750 * (r.broj - 10) + 10137 * k + (w == "0004" ? 3 : 0));
                const bool osiguran = w != "0004";
                const kovra::Money pio = osiguran ? udio(bruto, 1000) : kovra::Money();
                const kovra::Money zdr = osiguran ? udio(bruto, 850) : kovra::Money();
                const kovra::Money nez = osiguran ? udio(bruto, 50) : kovra::Money();
                const kovra::Money pPio = osiguran ? udio(bruto, 550) : kovra::Money();
                const kovra::Money pZdr = osiguran ? udio(bruto, 430) : kovra::Money();
                const kovra::Money pNez = osiguran ? udio(bruto, 50) : kovra::Money();
                const kovra::Money porez = osiguran ? udio(bruto - pio - zdr - nez, 900) : kovra::Money();
                // Part of the tax of the March run was already paid.
                const kovra::Money placen = r.broj == 13 ? centi(1234) : kovra::Money();
                const kovra::Money neto = bruto - pio - zdr - nez - porez;
                c.execute("INSERT INTO Obracun (Broj, Radnik, Rj, Status, Bruto, Neto, Porez, UPlacenPorez, PIO, "
                          "PIOIznos, Zdravstvo, ZdravstvoIznos, Nezaposleni, NezaposleniIznos, PIO_posl, PIO_posl_Izn, "
                          "Zdravstvo_posl, Zdravstvo_posl_Izn, Nezaposleni_posl, Nezaposleni_posl_izn) "
                          "VALUES (?, ?, '001', 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          {r.broj, w, bruto, neto, porez, placen, kovra::Money::fromUnits(osiguran ? 10 : 0), pio,
                           kovra::Money::fromRaw(osiguran ? 85000 : 0), zdr, kovra::Money::fromRaw(osiguran ? 5000 : 0),
                           nez, kovra::Money::fromRaw(osiguran ? 55000 : 0), pPio,
                           kovra::Money::fromRaw(osiguran ? 43000 : 0), pZdr, kovra::Money::fromRaw(osiguran ? 5000 : 0),
                           pNez});
            }
        }
        c.commitTrans();
    } catch (...) {
        c.rollbackTrans();
        throw;
    }
}

// ---- the expected rows, from the stored lines

inline Opt opt(const kovra::Value &v) { return v.isNullOrEmpty() ? Opt() : Opt(v.toMoney()); }
inline Opt plus(Opt a, Opt b) { return a && b ? Opt(*a + *b) : Opt(); }
inline Opt minus(Opt a, Opt b) { return a && b ? Opt(*a - *b) : Opt(); }
// SUM: empty values add nothing; a column of empty values stays empty.
inline void saberi(Opt &s, Opt v)
{
    if (v)
        s = s ? Opt(*s + *v) : v;
}

struct Red {
    QString radnik, ime, jmbg;
    QDate od, doDana;
    // In the order of iznosiOPD23(): UBruto, UPio, Neto, Bruto, UPorez, PIO,
    // Zdravstvo, Nezaposleni, RadnikPIO, RZdravstvo, RNezaposleni, PPio, PZdravstvo, PNezaposleni.
    std::array<Opt, 14> iznosi;
};

inline QMap<QString, Red> ocekivaniRedovi(kovra::db::Connection &c, const QString &godina)
{
    QMap<QString, std::pair<QString, QString>> registar;   // code -> name, JMBG
    const auto rr = c.query("SELECT Radnik, Prezime, Ime, JMBG FROM Radnik");
    for (int i = 0; i < rr->recordCount(); ++i) {
        const kovra::Value p = rr->valueAt(i, 1), im = rr->valueAt(i, 2);
        registar.insert(rr->valueAt(i, 0).toString().trimmed(),
                        {p.isNullOrEmpty() || im.isNullOrEmpty() ? QString() : p.toString() + " " + im.toString(),
                         rr->valueAt(i, 3).toString()});
    }
    const auto h = c.query("SELECT Broj, Godina, UGodini, Od, " + kovra::db::sql::name("Do")
                           + " AS DoDana, Zakljucen FROM Obracun0");
    struct Zag { QString godina, uGodini; QDate od, doDana; bool zakljucen; };
    QMap<int, Zag> zag;
    for (int i = 0; i < h->recordCount(); ++i)
        zag.insert(int(h->valueAt(i, 0).toInt()),
                   {h->valueAt(i, 1).toString(), h->valueAt(i, 2).toString(), h->valueAt(i, 3).toDate(),
                    h->valueAt(i, 4).toDate(), !h->valueAt(i, 5).isNullOrEmpty() && h->valueAt(i, 5).toBool()});
    const auto l = c.query("SELECT Broj, Radnik, Bruto, Porez, UPlacenPorez, PIOIznos, ZdravstvoIznos, "
                           "NezaposleniIznos, PIO_posl_Izn, Zdravstvo_posl_Izn, Nezaposleni_posl_Izn, Neto FROM Obracun");
    QMap<QString, Red> out;
    QMap<QString, std::pair<Opt, std::pair<Opt, Opt>>> obracunato;   // code -> UBruto, (sum PIO, sum PIO posl)
    QSet<QString> imaObracunato;
    for (int i = 0; i < l->recordCount(); ++i) {
        const Zag &z = zag[int(l->valueAt(i, 0).toInt())];
        const QString sifra = l->valueAt(i, 1).toString().trimmed();
        auto v = [&](int f) { return opt(l->valueAt(i, f)); };
        if (z.godina == godina) {
            auto &o = obracunato[sifra];
            saberi(o.first, v(2));
            saberi(o.second.first, v(5));
            saberi(o.second.second, v(8));
            imaObracunato.insert(sifra);
        }
        if (z.uGodini != godina)
            continue;
        const bool uRegistru = registar.contains(sifra);
        const QString kljuc = uRegistru ? sifra : QString();
        const bool nov = !out.contains(kljuc);
        Red &r = out[kljuc];
        if (nov) {
            r.radnik = kljuc;
            if (uRegistru) {
                r.ime = registar[sifra].first;
                r.jmbg = registar[sifra].second;
            }
            r.od = z.od;
            r.doDana = z.doDana;
        }
        r.od = qMin(r.od, z.od);
        r.doDana = qMax(r.doDana, z.doDana);
        auto puta = [&](Opt a) { return a ? Opt(kovra::Money::fromRaw(a->raw() * (z.zakljucen ? 1 : 0))) : Opt(); };
        saberi(r.iznosi[0], v(2));                                   // UBruto, first pass
        saberi(r.iznosi[1], plus(v(5), v(8)));                       // UPio, first pass
        saberi(r.iznosi[2], puta(v(11)));                            // Neto
        saberi(r.iznosi[3], puta(v(2)));                             // Bruto
        saberi(r.iznosi[4], puta(minus(v(3), v(4))));                // UPorez
        saberi(r.iznosi[5], puta(plus(v(5), v(8))));                 // PIO
        saberi(r.iznosi[6], puta(plus(v(6), v(9))));                 // Zdravstvo
        saberi(r.iznosi[7], puta(plus(v(7), v(10))));                // Nezaposleni
        saberi(r.iznosi[8], puta(v(5)));
        saberi(r.iznosi[9], puta(v(6)));
        saberi(r.iznosi[10], puta(v(7)));
        saberi(r.iznosi[11], puta(v(8)));
        saberi(r.iznosi[12], puta(v(9)));
        saberi(r.iznosi[13], puta(v(10)));
    }
    const QDate kraj(godina.toInt(), 12, 31);
    for (auto it = out.begin(); it != out.end(); ++it) {
        Red &r = it.value();
        if (r.od > kraj)
            r.doDana = kraj;
        // The second pass: what was calculated for the year.
        if (!r.radnik.isEmpty() && imaObracunato.contains(r.radnik)) {
            const auto &o = obracunato[r.radnik];
            r.iznosi[0] = o.first;
            r.iznosi[1] = plus(o.second.first, o.second.second);
        }
    }
    return out;
}

} // namespace kovra::test::opd
