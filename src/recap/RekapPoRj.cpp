// The recapitulation by organisational unit (`DoprinosiRJ`), from the run
// lines or from the month's IOPPD return.

#include "RecapState.h"
#include "RekapIoppd.h"
#include "RekapPomoc.h"

#include "core/ZakljuceniObracun.h"
#include "returns/Udeo97.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Amounts.h"

#include <QHash>
#include <QMap>
#include <algorithm>

namespace kovra::recap {

using namespace detail;

RekapIshod PopuniRekapitulacijuRJ(kovra::db::Connection &conn, const RekapObracun &obracun, const RekapOpcije &opcije)
{
    RekapIshod ishod = PopuniRekapitulaciju(conn, obracun, {}, {}, opcije);
    const RekapIshod poRj = rezimIoppd(obracun, opcije) ? rekapitulacijaRjIzIoppda(conn, obracun, opcije)
                                                        : rekapitulacijaRjIzObracuna(conn, obracun, opcije);
    ishod.neuspeliKoraci += poRj.neuspeliKoraci;
    ishod.prekinuto = ishod.prekinuto || poRj.prekinuto;
    return ishod;
}

namespace detail {

namespace {

// One line of `DoprinosiRJ`.
struct RedRj {
    Money stopa, iznos, osnovica, isplaceno, neto;
    QString k2, k4;
    bool neto000 = false;
};
using KljucRj = std::tuple<QString, QString, QString>;   // unit, municipality code, contribution code

void pripremiTabeleRj(kovra::db::Connection &conn, qint32 broj)
{
    isprazniTabelu(conn, QStringLiteral("DoprinosiRJ"));
    isprazniTabelu(conn, QStringLiteral("RekapRj"));
    // A line of the run without a unit belongs to unit "000". Only this
    // run's lines: the other runs are not recapitulated here, and going
    // through every run's lines would make each month slower than the last
    // and write into closed runs for nothing. The run itself may be closed
    // (an older month printed again): only its unit is named, no amount.
    kovra::core::uzDozvoluZaZakljucene(conn, [&] {
        const QString bezJedinice(sifre::BezJedinice);
        conn.execute(QStringLiteral("UPDATE Obracun SET Rj = ? WHERE Broj = ? AND Rj IS NULL"), {bezJedinice, broj});
        conn.execute(QStringLiteral("UPDATE Obracun SET Rj = ? WHERE Broj = ? AND RTRIM(Rj) = ''"), {bezJedinice, broj});
    });
}

// The units' rows of a code add up to the company-wide row the journal
// credits. Each unit's amount is the rate on that unit's base, rounded on
// its own, so the units together may miss the company-wide amount by a
// cent per unit; those cents go to the unit with the largest amount of the
// code. A larger difference is no rounding: it is left for the posting to
// refuse and show.
void uskladiSaUkupnim(kovra::db::Connection &conn, QMap<KljucRj, RedRj> &redovi)
{
    QStringList jedinice;
    for (auto it = redovi.cbegin(); it != redovi.cend(); ++it)
        if (!jedinice.contains(std::get<0>(it.key())))
            jedinice << std::get<0>(it.key());
    const Money granica = Money::fromRaw(qint64(100) * jedinice.size());   // a cent per unit
    auto rs = conn.query(QStringLiteral("SELECT Opstina, Doprinos, Iznos FROM Doprinosi"));
    for (; !rs->eof(); rs->moveNext()) {
        const QString o = rs->value(0).toString().trimmed(), d = rs->value(1).toString().trimmed();
        const Money ukupno = amountOrZero(rs->value(2));
        Money zbir;
        RedRj *najveci = nullptr;
        for (auto it = redovi.begin(); it != redovi.end(); ++it) {
            if (it.value().neto000 || std::get<1>(it.key()) != o || std::get<2>(it.key()) != d)
                continue;
            zbir += it.value().iznos;
            if (!najveci || it.value().iznos > najveci->iznos)
                najveci = &it.value();
        }
        const Money razlika = ukupno - zbir;
        if (!najveci || razlika.isZero() || razlika > granica || Money() - razlika > granica)
            continue;
        najveci->iznos += razlika;
    }
    // A code may be split over rows the units do not have: the company-wide
    // recapitulation books the tax and surtax of sick and maternity pay under
    // "150", "160" and "164", the units under their municipality with the
    // rest of their tax. The journal debits the units' rows and credits the
    // company-wide ones, so each code's total must agree too; the cents each
    // row rounded on its own go, as above, to the unit with the largest
    // amount of the code.
    QMap<QString, Money> ukupnoKoda;
    QMap<QString, int> redovaKoda;
    auto sve = conn.query(QStringLiteral("SELECT Doprinos, Iznos FROM Doprinosi"));
    for (; !sve->eof(); sve->moveNext()) {
        const QString d = sve->value(0).toString().trimmed();
        ukupnoKoda[d] += amountOrZero(sve->value(1));
        ++redovaKoda[d];
    }
    for (auto k = ukupnoKoda.cbegin(); k != ukupnoKoda.cend(); ++k) {
        Money zbir;
        RedRj *najveci = nullptr;
        for (auto it = redovi.begin(); it != redovi.end(); ++it) {
            if (it.value().neto000 || std::get<2>(it.key()) != k.key())
                continue;
            zbir += it.value().iznos;
            if (!najveci || it.value().iznos > najveci->iznos)
                najveci = &it.value();
        }
        const Money razlika = k.value() - zbir;
        const Money granicaKoda = Money::fromRaw(qint64(100) * (jedinice.size() + redovaKoda.value(k.key())));
        if (!najveci || razlika.isZero() || razlika > granicaKoda || Money() - razlika > granicaKoda)
            continue;
        najveci->iznos += razlika;
    }
}

void upisiRedove(kovra::db::Connection &conn, Koraci &korak, QMap<KljucRj, RedRj> redovi)
{
    uskladiSaUkupnim(conn, redovi);
    for (auto it = redovi.cbegin(); it != redovi.cend(); ++it) {
        // Named references, not a structured binding: clang 14 cannot capture those.
        const QString &rj = std::get<0>(it.key());
        const QString &opstina = std::get<1>(it.key());
        const QString &doprinos = std::get<2>(it.key());
        const RedRj &r = it.value();
        korak(QStringLiteral("Red %1/%2 jedinice %3").arg(opstina, doprinos, rj), [&] {
            if (r.neto000)
                conn.execute(QStringLiteral("INSERT INTO DoprinosiRJ (RJ, Opstina, Doprinos, Neto, Stopa, Iznos, "
                                            "bOsnovica, Isplaceno) VALUES (?, ?, ?, ?, 0, 0, 0, ?)"),
                             {rj, opstina, QString(DoprinosNeto), r.neto, r.isplaceno});
            else
                conn.execute(QStringLiteral("INSERT INTO DoprinosiRJ (RJ, Opstina, Doprinos, Stopa, Iznos, bOsnovica, "
                                            "K2, K4) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                             {rj, opstina, doprinos, r.stopa, r.iznos, r.osnovica, r.k2, r.k4});
        });
    }
}

// Figures of one unit and status from the run lines.
struct Status {
    Money redovanBruto, do60, od60, porodilje, porez, neto, prevozBruto;
    // Each line's tax, its month's tax of the earlier payouts and its tax
    // paid before: its surtax is rounded per worker.
    struct PorezLinije { int status; Money porez, porezPre, uplaceno, uplacenoPre; };
    QList<PorezLinije> poreziLinija;
};
struct Jedinica {
    Status s[sifre::Nerezident + 1];   // by status: employed, newly employed, non-resident (index 0 unused)
    Money prevozNeto;     // travel net of every line of the unit
};

// The disabled-persons fund is the employer's, not a unit's: the line of
// the company-wide recapitulation (made just before) goes to one unit, "100"
// when the run has it, else the first, so the journal by unit credits what
// the company-wide one does.
QString jedinicaFonda(const QStringList &jedinice)
{
    if (jedinice.contains(QStringLiteral("100")))
        return QStringLiteral("100");
    return jedinice.isEmpty() ? QString() : jedinice.first();
}

struct Fond506 {
    Money iznos, osnovica;
};
Fond506 fond506(kovra::db::Connection &conn, const QString &opstina)
{
    auto rs = conn.query(QStringLiteral("SELECT Iznos, bOsnovica FROM Doprinosi WHERE Opstina = ? AND Doprinos = '506'"),
                         {opstina});
    if (rs->eof())
        return {};
    return {rs->value(0).toMoney(), rs->value(1).toMoney()};
}

} // namespace

RekapIshod rekapitulacijaRjIzObracuna(kovra::db::Connection &conn, const RekapObracun &obracun,
                                      const RekapOpcije & /*opcije*/)
{
    return uTransakciji(conn, QStringLiteral("PopuniRekapitulacijuRJ"), [&](Koraci &korak) {
        pripremiTabeleRj(conn, obracun.broj);

        QMap<QString, Jedinica> jedinice;
        auto rs = conn.query(QStringLiteral(
                                 "SELECT o.Rj, o.Status, o.Bruto, o.Neto, o.Porez, o.UplacenPorez, o.BolovanjeDo60, "
                                 "o.BolovanjeOd60, o.Porodilje, o.BrutoPutniTroskovi, o.NetoPutniTroskovi, o.PorezPre, "
                                 "%1 AS UplacenoPre FROM Obracun o WHERE o.Broj = ?")
                                 .arg(kovra::returns::uplacenoPreSql(QStringLiteral("o"))),
                             {obracun.broj});
        for (; !rs->eof(); rs->moveNext()) {
            auto m = [&](const char *k) { return rs->value(QLatin1String(k)).toMoney(); };
            Jedinica &j = jedinice[rs->value("Rj").toString()];
            j.prevozNeto += m("NetoPutniTroskovi");
            const kovra::Value sv = rs->value("Status");
            const int st = sv.isNullOrEmpty() ? 0 : int(sv.toInt());
            if (st < sifre::Zaposlen || st > sifre::Nerezident)
                continue;
            Status &s = j.s[st];
            const Money bolovanje = m("BolovanjeOd60") + m("BolovanjeDo60") + m("Porodilje");
            s.redovanBruto += m("Bruto") - bolovanje - (st == sifre::Novozaposleni ? m("BrutoPutniTroskovi") : Money());
            s.do60 += m("BolovanjeDo60");
            s.od60 += m("BolovanjeOd60");
            s.porodilje += m("Porodilje");
            // Tax already paid is not owed again, as in the recapitulation by municipality.
            s.porez += m("Porez") - m("UplacenPorez");
            auto ili0 = [&](const char *k) {
                const kovra::Value v = rs->value(QLatin1String(k));
                return amountOrZero(v);
            };
            s.poreziLinija.append({st, m("Porez"), ili0("PorezPre"), m("UplacenPorez"), ili0("UplacenoPre")});
            s.neto += m("Neto");
            if (st == sifre::Novozaposleni)
                s.prevozBruto += m("BrutoPutniTroskovi");
        }
        if (jedinice.isEmpty())
            return;

        const QList<DoprinosRed> doprinosi = ucitajDoprinose(conn);
        const QString rjFonda = jedinicaFonda(jedinice.keys());
        QMap<KljucRj, RedRj> redovi;
        for (auto it = jedinice.cbegin(); it != jedinice.cend(); ++it) {
            const QString &rj = it.key();
            const Jedinica &j = it.value();
            const Status &s1 = j.s[sifre::Zaposlen], &s2 = j.s[sifre::Novozaposleni], &s3 = j.s[sifre::Nerezident];
            for (const DoprinosRed &r : doprinosi) {
                const QString &o = r.opstina, &d = r.doprinos;
                auto red = [&](Money iznos, Money osnovica) {
                    redovi.insert({rj, o, d}, {r.stopa, iznos, osnovica, {}, {}, r.k2, r.k4, false});
                };
                if (d == QLatin1String("999"))
                    continue;
                if (d == QLatin1String("001") || d == QLatin1String("507")) {
                    // The non-residents' tax and surtax are withheld in the
                    // units too: the company-wide recapitulation books them
                    // under "180", and the journal by unit credits those rows
                    // against these, so each unit carries its own share.
                    const bool porez = d == QLatin1String("001");
                    const Status *s = realna(o) ? &s1 : o == QLatin1String("172") ? &s2
                                                      : o == QLatin1String("180") ? &s3 : nullptr;
                    if (!s)
                        continue;
                    if (porez && realna(o))
                        redovi.insert({rj, o, QString(DoprinosNeto)},
                                      {{}, {}, {}, j.prevozNeto, s1.neto + s2.neto + s3.neto, {}, {}, true});
                    const Money osnovica = porez ? (s == &s2 ? s2.prevozBruto : s->redovanBruto) : s->porez;
                    Money iznos = s->porez;
                    if (!porez) {
                        // Each worker's surtax rounded on his line, as by municipality.
                        iznos = Money();
                        for (const Status::PorezLinije &l : s->poreziLinija)
                            iznos += kovra::returns::prirezLinije(r.stopa, l.status, l.porez, l.porezPre, l.uplaceno,
                                                                  l.uplacenoPre);
                    }
                    if (!iznos.isZero())
                        red(iznos, osnovica);
                    continue;
                }
                if (d == QLatin1String("506")) {
                    if (!realna(o) || rj != rjFonda)
                        continue;
                    const Fond506 f = fond506(conn, o);
                    if (!f.iznos.isZero())
                        red(f.iznos, f.osnovica);
                    continue;
                }
                if (realna(o)) {
                    red(naStopu(r.stopa, s1.redovanBruto), s1.redovanBruto);
                } else if (o == QLatin1String("150") || o == QLatin1String("160") || o == QLatin1String("164")) {
                    const Money B = o == QLatin1String("150")   ? s1.do60 + s2.do60 + s3.do60
                                    : o == QLatin1String("160") ? s1.od60 + s2.od60 + s3.od60
                                                                : s1.porodilje + s2.porodilje + s3.porodilje;
                    red(naStopu(r.stopa, B), B);
                } else if (o == QLatin1String("170")) {
                    // As by municipality: the newly employed owe no employer share here.
                    if (d.startsWith(QLatin1Char('2')) || d == QLatin1String("501"))
                        red(Money(), Money());
                    else
                        red(naStopu(r.stopa, s2.redovanBruto), s2.redovanBruto);
                } else if (o == QLatin1String("172")) {
                    // The newly employed's travel costs, as the company-wide
                    // recapitulation from the lines books them: the rate on
                    // the travel gross for every code, the employer's too
                    // (the lines owe them; the relief covers pay only). Not
                    // the return's items: a return filled before the lines
                    // changed, or without the travel item, would give the
                    // units other amounts than the rows the journal credits.
                    red(naStopu(r.stopa, s2.prevozBruto), s2.prevozBruto);
                } else if (o == QLatin1String("180")) {
                    red(naStopu(r.stopa, s3.redovanBruto), s3.redovanBruto);
                }
            }
        }
        upisiRedove(conn, korak, redovi);
    });
}


RekapIshod rekapitulacijaRjIzIoppda(kovra::db::Connection &conn, const RekapObracun &obracun,
                                    const RekapOpcije &opcije)
{
    return uTransakciji(conn, QStringLiteral("PopuniRekapitulacijuRJIzIOPPD"), [&](Koraci &korak) {
        const qint32 broj = obracun.broj;
        // Emptied first: a run without lines would otherwise leave another
        // run's rows for the report by unit to print as this run's.
        pripremiTabeleRj(conn, broj);
        const int n = brojRadnika(conn, broj);
        if (n < 0)
            return;
        osigurajPogled(conn, QStringLiteral("IOPPDRekapRj"));
        osigurajPogled(conn, QStringLiteral("IOPPDRekapRjOsnov"));

        // Travel costs (basis 11) per booking code, unit and status. The
        // code is the one the return's rows are booked under (read below):
        // the employer's municipality for an item without a code of its own,
        // "172" for the newly employed's under a real municipality, so each
        // unit's net line holds its own travel costs whatever code the
        // travel basis carries.
        QHash<QString, Money> putni;
        auto kljucPutni = [](const QString &kod, const QString &rj, int status) {
            return kod + QLatin1Char('|') + rj + QLatin1Char('|') + QString::number(status);
        };
        korak(QStringLiteral("Putni troškovi iz obrasca IOPPD"), [&] {
            const QString glavna = glavnaOpstina(conn);
            auto rs = conn.query(QStringLiteral("SELECT KontirId, Rj, Status, SUM(Neto) AS Neto FROM IOPPDRekapRjOsnov "
                                                "WHERE OsnovID = ? AND Broj = ? GROUP BY KontirId, Rj, Status"),
                                 {sifre::OsnovPutniTroskovi, broj});
            for (; !rs->eof(); rs->moveNext()) {
                QString kod = rs->value("KontirId").toString().trimmed();
                if (kod.isEmpty())
                    kod = glavna;
                const kovra::Value sv = rs->value("Status");
                const int status = sv.isNullOrEmpty() ? 0 : int(sv.toInt());
                if (status == sifre::Novozaposleni && realna(kod))
                    kod = QStringLiteral("172");
                putni[kljucPutni(kod, rs->value("Rj").toString(), status)] += rs->value("Neto").toMoney();
            }
        });

        QList<RedPovrata> povrat = citajPovrat(conn, QStringLiteral("IOPPDRekapRj"), broj);
        if (povrat.isEmpty() && popuniIoppd()) {
            korak(QStringLiteral("Popunjavanje obrasca IOPPD za %1/%2").arg(obracun.mesec, obracun.godina),
                  [&] { popuniIoppd()(conn, obracun.godina, obracun.mesec, obracun.broj); });
            povrat = citajPovrat(conn, QStringLiteral("IOPPDRekapRj"), broj);
        }
        if (povrat.isEmpty())
            return;

        QStringList jedinice;
        for (const RedPovrata &v : povrat)
            if (!jedinice.contains(v.rj))
                jedinice << v.rj;
        std::sort(jedinice.begin(), jedinice.end());
        const QString rjFonda = jedinicaFonda(jedinice);
        RekapStanje novo = stanje();
        Money T = opcije.porezStopa1;
        QMap<KljucRj, RedRj> redovi;
        DoprinosiKoda doprinosiKoda(conn);
        Money stopaGlavne;
        const QString glavna = glavnaSaPrirezom(conn, &stopaGlavne);
        for (const RedPovrata &v : povrat) {
            const Money G = v.bruto;
            novo.BrutoRedovan = G;
            // Two return rows of one unit and code (two statuses) add up.
            // A negative amount (a correction of the month) is booked too, so
            // that the units add up to the company-wide rows.
            auto dodaj = [&](const DoprinosRed &r, Money iznos, Money osnovica) {
                if (iznos.isZero())
                    return;
                RedRj &x = redovi[{v.rj, v.kod, r.doprinos}];
                x.stopa = r.stopa;
                x.iznos += iznos;
                x.osnovica += osnovica;
                x.k2 = r.k2;
                x.k4 = r.k4;
            };
            for (const DoprinosRed &r : doprinosiKoda(v.kod)) {
                const QString &d = r.doprinos;
                if (d == QLatin1String("999") || d == QLatin1String("006"))
                    continue;
                if (d == QLatin1String("001")) {
                    RedRj &x = redovi[{v.rj, v.kod, QString(DoprinosNeto)}];
                    x.neto000 = true;
                    x.neto += v.neto;
                    // Taken once: two return rows may fall under one code.
                    x.isplaceno += putni.take(kljucPutni(v.kod, v.rj, v.status));
                    dodaj(r, v.porez, G);
                    T = r.stopa;
                } else if (d == QLatin1String("101") || d == QLatin1String("102") || d == QLatin1String("103")) {
                    dodaj(r, d == QLatin1String("101") ? v.pio : d == QLatin1String("102") ? v.zdravstvo : v.nezaposleni, G);
                } else if (d == QLatin1String("201") || d == QLatin1String("202") || d == QLatin1String("203")) {
                    dodaj(r, d == QLatin1String("201") ? v.ppio : d == QLatin1String("202") ? v.pzdravstvo : v.pnezaposleni, G);
                } else if (d == QLatin1String("204")) {
                    // The labour fund the items carry, as the company-wide
                    // recapitulation books it: a contract fee carries none,
                    // and the rate on a unit's gross would round otherwise.
                    dodaj(r, v.pfondRada.round2(), G);
                } else if (d == QLatin1String("507")) {
                    if (v.kod == QLatin1String("170")) {
                        const Money S = naStopu(T, G) + (v.imaKrizni ? v.porezKrizni.round2() : Money());
                        dodaj(r, naStopu(r.stopa, S), S);
                        continue;
                    }
                    // As the company-wide recapitulation books it.
                    const KodPrireza kp = kodPrireza(v.kod, glavna);
                    const Money x = prirezPovrata(v, kp.glavna ? stopaGlavne : r.stopa);
                    if (!kp.glavna) {
                        dodaj(r, x, v.porez);
                    } else if (!x.isZero()) {
                        RedRj &y = redovi[{v.rj, kp.kod, d}];
                        y.stopa = stopaGlavne;
                        y.iznos += x;
                        y.osnovica += v.porez;
                        for (const DoprinosRed &g : doprinosiKoda(kp.kod))
                            if (g.doprinos == d) {
                                y.k2 = g.k2;
                                y.k4 = g.k4;
                            }
                    }
                } else if (d == QLatin1String("506")) {
                    if (!realna(v.kod) || v.rj != rjFonda || redovi.contains({v.rj, v.kod, d}))
                        continue;
                    const Fond506 f = fond506(conn, v.kod);
                    dodaj(r, f.iznos, f.osnovica);
                } else if (d == QLatin1String("800")) {
                    dodaj(r, naStopu(r.stopa, v.neto), v.neto);
                } else if (d == QLatin1String("502")) {
                    if (v.sindikatBruto)
                        dodaj(r, naStopu(r.stopa, *v.sindikatBruto), *v.sindikatBruto);
                } else if (r.stopa > Money()) {
                    dodaj(r, naStopu(r.stopa, G), G);
                }
            }
        }
        upisiRedove(conn, korak, redovi);
        stanje() = novo;
    });
}

} // namespace detail
} // namespace kovra::recap
