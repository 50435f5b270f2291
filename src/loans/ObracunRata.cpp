#include "ObracunRata.h"

#include "core/Dnevnik.h"
#include "core/Settings.h"
#include "core/ZakljuceniObracun.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace kovra::loans {

using kovra::Money;
using kovra::Value;

namespace {

// One line of the run as the pass keeps it while it works.
struct Linija {
    Money bruto, neto, obustave, sindikat, osiguranje;
};

// The instalment a loan owes now: its regular instalment, or the whole rest
// when the rest is smaller or within 1.00 of it (a last instalment is never
// left at a few cents).
Money rataZaOstatak(Money rata, Money ostatak)
{
    Money razlika = rata - ostatak;
    if (razlika < Money())
        razlika = -razlika;
    return (ostatak < rata || razlika < Money::fromUnits(1)) ? ostatak : rata;
}

} // namespace

QString PorukaRate::tekst() const
{
    switch (vrsta) {
    case NemaObracuna:
        return QStringLiteral("Radniku ") + radnik +
               QStringLiteral(" NEMATE ODAKLE DA ODBIJETE RATU JER NEMATE OBRAČUN za njega. Rata za ovaj obračun "
                              "će biti preskočena");
    case NedovoljanNeto:
        return QStringLiteral("Radniku ") + radnik +
               QStringLiteral(" NEMATE ODAKLE DA ODBIJETE RATU!!! Neto plata je manja od iznosa rata. Dajte mi "
                              "razliku u plusu ili deaktivirajte neki njegov kredit");
    case NemaZaSindikat:
        return QStringLiteral("Radnik ") + radnik + QStringLiteral(" nema dovoljan Neto iznos plate da mu se odbije sindikat");
    }
    return {};
}

QString IzostavljenKredit::tekst() const
{
    QString razlogTekst;
    switch (razlog) {
    case Neaktivan:
        razlogTekst = QStringLiteral("nije aktivan — upišite A u kolonu Tip");
        break;
    case NemaObracuna:
        razlogTekst = QStringLiteral("radnik %1 nema obračun, rata je preskočena").arg(radnik);
        break;
    case NedovoljanNeto:
        razlogTekst = QStringLiteral("neto plata radnika %1 je manja od rate, rata je preskočena").arg(radnik);
        break;
    }
    const QString ko = prezime.trimmed().isEmpty() ? radnik : prezime.trimmed();
    return QStringLiteral("Kredit %1 (%2): %3").arg(kredit).arg(ko, razlogTekst);
}

QString IshodRata::izvestaj() const
{
    QString t = QStringLiteral("Završena obrada kredita\n\n");
    t += rata == 0 ? QStringLiteral("Nije obračunata nijedna rata.")
                   : QStringLiteral("Obračunato rata: %1, ukupno %2.").arg(rata).arg(ukupno.formatLocale(2));
    if (!izostavljeni.isEmpty()) {
        t += QStringLiteral("\n\nIzostavljeni krediti (%1):").arg(izostavljeni.size());
        for (const IzostavljenKredit &k : izostavljeni)
            t += QLatin1Char('\n') + k.tekst();
    }
    return t;
}

Money procenatIznosa(Money iznos, Money procenat)
{
    // raw x raw is in units of 1e-8; a cent of the result is 1e-2 x 100 %,
    // so the product is divided by 1e8 to give cents.
    const __int128 proizvod = static_cast<__int128>(iznos.raw()) * procenat.raw();
    const __int128 delilac = static_cast<__int128>(100'000'000);
    __int128 centi = proizvod / delilac;
    __int128 ostatak = proizvod % delilac;
    if (ostatak < 0)
        ostatak = -ostatak;
    const __int128 pola = delilac / 2;
    if (ostatak > pola || (ostatak == pola && (centi % 2 != 0)))
        centi += proizvod < 0 ? -1 : 1;
    return Money::fromRaw(static_cast<std::int64_t>(centi * 100));
}

Money clanarinaNaBruto(Money bruto, Money procenat)
{
    // The rate is held to four decimals of a fraction (1.5 % is 0.015).
    const Money stopa = Money::fromDouble(procenat.toDouble() / 100.0);
    return (stopa * bruto).round2();
}

std::optional<Money> procitajStopuSindikata(const QString &tekst)
{
    QString t = tekst.trimmed();
    if (t.isEmpty() || t.count(QLatin1Char(',')) + t.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const auto m = Money::parse(t, QLocale::c());
    if (!m || *m < Money())
        return std::nullopt;
    return m;
}

Money stopaSindikataIzPodesavanja()
{
    const QString s = QStringLiteral("Sindikat"), k = QStringLiteral("Stopa");
    const QString t = kovra::core::IniPodesavanje(QStringLiteral("GET"), s, k);
    if (t.trimmed().isEmpty()) {
        kovra::core::IniPodesavanje(QStringLiteral("WRITE"), s, k, Value(QStringLiteral("1")));
        return Money::fromUnits(1);
    }
    if (const auto m = procitajStopuSindikata(t))
        return *m;
    throw kovra::Error(kovra::ErrNo::TypeMismatch,
                       QStringLiteral("Stopa sindikalne članarine u podešavanjima ([Sindikat] Stopa) nije broj: \"%1\". "
                                      "Rate nisu obračunate.")
                           .arg(t));
}

QStringList NaplatiClanarine(kovra::db::Connection &conn, qint32 broj, Money stopaSindikata)
{
    QStringList bezNeta;
    struct Naplata {
        QString radnik;
        Money clanarina, osnovica;
    };
    QList<Naplata> naplata;
    {
        // A line without dues, and a line whose gross changed since its dues
        // were charged (a correction of the payout): the dues follow the gross.
        auto rs = conn.query(QStringLiteral("SELECT o.Radnik, o.Bruto, o.Neto, o.Obustave, o.Osiguranje, "
                                            "COALESCE(o.Sindikat, 0) AS Sindikat FROM Obracun o "
                                            "INNER JOIN Radnik r ON r.Radnik = o.Radnik WHERE o.Broj = ? AND r.Sindikat <> 0 "
                                            "AND o.Bruto > 0 AND (COALESCE(o.Sindikat, 0) = 0 OR (o.SindikatOsnovica "
                                            "IS NOT NULL AND o.SindikatOsnovica <> o.Bruto)) ORDER BY o.Radnik"),
                             {int(broj)});
        for (; !rs->eof(); rs->moveNext()) {
            const Money bruto = amountOrZero(rs->value(1));
            const Money clanarina = clanarinaNaBruto(bruto, stopaSindikata);
            const bool imao = !amountOrZero(rs->value(5)).isZero();
            if (clanarina > amountOrZero(rs->value(2)) - amountOrZero(rs->value(3)) - amountOrZero(rs->value(4))) {
                bezNeta << rs->value(0).toString();
                if (imao)   // dues of a gross the line no longer has
                    naplata << Naplata{rs->value(0).toString(), Money(), bruto};
            } else if (!clanarina.isZero() || imao) {
                naplata << Naplata{rs->value(0).toString(), clanarina, bruto};
            }
        }
    }
    for (const Naplata &n : std::as_const(naplata))
        conn.execute(QStringLiteral("UPDATE Obracun SET Sindikat = ?, SindikatOsnovica = ? WHERE Broj = ? AND Radnik = ?"),
                     {n.clanarina, n.osnovica, int(broj), n.radnik});
    return bezNeta;
}

IshodRata ObracunajRate(kovra::db::Connection &conn, const ObracunZaRate &o, Money stopaSindikata, Money osiguranje)
{
    IshodRata ishod;
    const QString kljuc = o.mesecKljuc();
    const Value broj(int(o.broj));
    // The pass charges the run the main window stands on whether it is
    // closed or not: a closed run gets its instalments and deductions as an
    // open one does, under the permit of the program's own writes.
    kovra::core::uzDozvoluZaZakljucene(conn, [&] {
        conn.execute(QStringLiteral("DELETE FROM Rate WHERE Obracun = ? AND Mesec = ?"), {broj, kljuc});
        conn.execute(QStringLiteral("UPDATE Obracun SET Obustave = 0 WHERE Broj = ?"), {broj});

        // The run's lines, in code order (the order of message 3).
        QHash<QString, Linija> linije;
        QStringList redosled;
        {
            auto rs = conn.query(QStringLiteral("SELECT Radnik, Bruto, Neto, Sindikat, Osiguranje FROM Obracun WHERE Broj = ? "
                                                "ORDER BY Radnik"),
                                 {broj});
            for (; !rs->eof(); rs->moveNext()) {
                const QString r = rs->value(0).toString();
                linije.insert(r, {amountOrZero(rs->value(1)), amountOrZero(rs->value(2)), Money(), amountOrZero(rs->value(3)),
                                  amountOrZero(rs->value(4))});
                redosled << r;
            }
        }

        // Surnames name the loans left out.
        QHash<QString, QString> prezimena;
        {
            auto rs = conn.query(QStringLiteral("SELECT Radnik, Prezime FROM Radnik"));
            for (; !rs->eof(); rs->moveNext())
                prezimena.insert(rs->value(0).toString(),
                                 rs->value(1).isNullOrEmpty() ? QString() : rs->value(1).toString());
        }
        const auto izostavi = [&](qint32 kredit, const QString &radnik, IzostavljenKredit::Razlog razlog) {
            ishod.izostavljeni << IzostavljenKredit{kredit, radnik, prezimena.value(radnik), razlog};
        };

        // Every active loan with what it was charged so far. A worker's loans
        // are taken in loan-number order: the older loan is charged first when
        // the net pay does not cover them all.
        auto krediti = conn.query(
            QStringLiteral("SELECT k.Kredit, k.Radnik, k.Iznos, k.Rata, k.BrojRata, SUM(r.Iznos) AS Placeno, "
                           "MIN(r.Rata) AS NajmanjaRata, COUNT(r.Kredit) AS BrojUplata "
                           "FROM Kredit k LEFT JOIN Rate r ON r.Kredit = k.Kredit "
                           "WHERE k.Tip = 'A' AND COALESCE(k.Zatvoren, 0) = 0 "
                           "GROUP BY k.Kredit, k.Radnik, k.Iznos, k.Rata, k.BrojRata ORDER BY k.Radnik, k.Kredit"));
        for (; !krediti->eof(); krediti->moveNext()) {
            const qint32 kredit = qint32(krediti->value(0).toInt());
            const QString radnik = krediti->value(1).isNullOrEmpty() ? QString() : krediti->value(1).toString();
            const Money iznosKredita = amountOrZero(krediti->value(2));
            const Money placeno = amountOrZero(krediti->value(5));
            const int brojRata = krediti->value(4).isNullOrEmpty() ? 0 : int(krediti->value(4).toInt());
            const int najmanja = krediti->value(7).toInt() == 0 ? brojRata : int(krediti->value(6).toInt());
            if (!(iznosKredita > placeno))
                continue;   // paid off: the operator closes it
            const Money rata = rataZaOstatak(amountOrZero(krediti->value(3)), iznosKredita - placeno);
            if (!rata.isZero()) {
                auto l = linije.find(radnik);
                if (l == linije.end()) {
                    ishod.poruke << PorukaRate{PorukaRate::NemaObracuna, radnik};
                    izostavi(kredit, radnik, IzostavljenKredit::NemaObracuna);
                    continue;
                }
                if (l->neto < l->obustave + rata) {
                    ishod.poruke << PorukaRate{PorukaRate::NedovoljanNeto, radnik};
                    izostavi(kredit, radnik, IzostavljenKredit::NedovoljanNeto);
                    continue;
                }
                l->obustave += rata;
            }
            conn.execute(QStringLiteral("INSERT INTO Rate (Kredit, Rata, Mesec, Iznos, Ostatak, Obracun) "
                                        "VALUES (?, ?, ?, ?, ?, ?)"),
                         {int(kredit), najmanja - 1, kljuc, rata, iznosKredita - (placeno + rata), broj});
            ++ishod.rata;
            ishod.ukupno += rata;
        }

        // Open loans the pass does not charge: only "A" is charged, and a
        // loan typed without it would otherwise be passed over in silence.
        {
            auto rs = conn.query(QStringLiteral("SELECT Kredit, Radnik FROM Kredit WHERE COALESCE(Tip, '') <> 'A' "
                                                "AND COALESCE(Zatvoren, 0) = 0 AND COALESCE(Arhiva, 0) = 0"));
            for (; !rs->eof(); rs->moveNext())
                izostavi(qint32(rs->value(0).toInt()), rs->value(1).isNullOrEmpty() ? QString() : rs->value(1).toString(),
                         IzostavljenKredit::Neaktivan);
        }
        std::sort(ishod.izostavljeni.begin(), ishod.izostavljeni.end(),
                  [](const IzostavljenKredit &a, const IzostavljenKredit &b) { return a.kredit < b.kredit; });

        // The loan's remaining debt as the register shows it: its amount less
        // every instalment charged.
        {
            auto rs = conn.query(QStringLiteral("SELECT k.Kredit, k.Iznos, k.Ostatak, SUM(r.Iznos) FROM Kredit k "
                                                "LEFT JOIN Rate r ON r.Kredit = k.Kredit WHERE COALESCE(k.Arhiva, 0) = 0 "
                                                "GROUP BY k.Kredit, k.Iznos, k.Ostatak"));
            QList<QPair<qint32, Money>> ostaci;
            for (; !rs->eof(); rs->moveNext()) {
                const Money ostatak = amountOrZero(rs->value(1)) - amountOrZero(rs->value(3));
                if (rs->value(2).isNullOrEmpty() || amountOrZero(rs->value(2)) != ostatak)
                    ostaci << qMakePair(qint32(rs->value(0).toInt()), ostatak);
            }
            rs.reset();
            for (const auto &[k, ostatak] : std::as_const(ostaci))
                conn.execute(QStringLiteral("UPDATE Kredit SET Ostatak = ? WHERE Kredit = ?"), {ostatak, int(k)});
        }

        // Union membership as the register holds it now.
        QHash<QString, bool> clanovi;
        {
            auto rs = conn.query(QStringLiteral("SELECT Radnik, Sindikat FROM Radnik"));
            for (; !rs->eof(); rs->moveNext())
                clanovi.insert(rs->value(0).toString(), !rs->value(1).isNullOrEmpty() && rs->value(1).toBool());
        }
        for (const QString &radnik : redosled) {
            Linija &l = linije[radnik];
            if (!l.neto.isZero()) {
                const auto c = clanovi.constFind(radnik);
                if (c == clanovi.constEnd()) {
                    l.sindikat = Money();
                } else if (!*c) {
                    l.sindikat = Money();
                    l.osiguranje = Money();
                } else {
                    // The same rule as the clerk's dues command: a percentage of
                    // the gross, so that a repeated pass never re-bases them.
                    const Money clanarina = clanarinaNaBruto(l.bruto, stopaSindikata);
                    if (clanarina > l.neto - l.obustave) {
                        l.sindikat = Money();
                        l.osiguranje = Money();
                        ishod.poruke << PorukaRate{PorukaRate::NemaZaSindikat, radnik};
                    } else {
                        l.sindikat = clanarina;
                        l.osiguranje = osiguranje;
                    }
                }
            }
            // A line without net pay keeps its dues, and the gross they were charged on.
            if (l.neto.isZero())
                conn.execute(QStringLiteral("UPDATE Obracun SET Obustave = ?, Sindikat = ?, Osiguranje = ? "
                                            "WHERE Broj = ? AND Radnik = ?"),
                             {l.obustave, l.sindikat, l.osiguranje, broj, radnik});
            else
                conn.execute(QStringLiteral("UPDATE Obracun SET Obustave = ?, Sindikat = ?, Osiguranje = ?, "
                                            "SindikatOsnovica = ? WHERE Broj = ? AND Radnik = ?"),
                             {l.obustave, l.sindikat, l.osiguranje, l.bruto, broj, radnik});
        }
    });
    kovra::core::zapisiUDnevnik(QStringLiteral("Obračun rata kredita"),
                                QStringLiteral("obračun %1 (%2.%3): %4 rata, ukupno %5, izostavljeno kredita %6")
                                    .arg(o.broj)
                                    .arg(o.mesec, o.godina)
                                    .arg(ishod.rata)
                                    .arg(ishod.ukupno.format())
                                    .arg(ishod.izostavljeni.size()));
    return ishod;
}

} // namespace kovra::loans
