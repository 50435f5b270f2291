// Form OZ (coefficient groups of a run), the monthly wage recap rekgod and
// form UZ (this month beside the month before).

#include "FormsState.h"
#include "Obrasci.h"
#include "ObrasciPomoc.h"

#include "core/ErrorReport.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <QHash>
#include <cmath>
#include <optional>

#include <utility>

namespace kovra::forms_monthly {

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
using namespace detail;

namespace {

// A coefficient as a whole number of ten-thousandths: groups and jobs match
// when they agree to four decimals.
std::optional<qint64> kljucKoeficijenta(const Value &v)
{
    if (v.isNullOrEmpty())
        return std::nullopt;
    return std::llround(v.toDouble() * 10000.0);
}

struct GrupaOz {
    int brojLinija = 0;      // lines with a coefficient
    double ocr = 0;          // coefficient × coefficient value
    Money neto;
};

void neuspeh(IshodObrasca &ishod, Connection &conn, const QString &procedura, const QString &korak,
             const kovra::Error &e)
{
    core::PrijaviGresku(procedura, e.number(), korak + QStringLiteral(": ") + e.description(), true, false, &conn);
    ishod.neuspeliKoraci.append(korak);
}

} // namespace

IshodObrasca PopuniKoef(Connection &conn, qint32 broj)
{
    IshodObrasca ishod;
    ObrasciStanje &st = stanje();
    st.cUkupnoOcr = st.cUkupnoNeto = st.cMinNeto = st.cMaxNeto = Money();
    st.iUkupnoRadnika = 0;
    try {
        const Zaglavlje z = ucitajZaglavlje(conn, broj);
        kovra::db::inTransaction(conn, [&] {
            QHash<qint64, GrupaOz> grupe;
            // Only the lines of a job with a coefficient make the groups:
            // they come one by one (in the order read, as the groups' sums
            // add them). The lowest and highest net pay are those of every
            // paid line of the run (a line in no group counts too): the
            // engine works them out and sends them in a row of their own,
            // marked `Zbir`, rather than every paid line to be compared here.
            // Where no job has a coefficient, the lines are not looked at
            // for the groups at all (the engines test that condition once).
            std::optional<Money> najmanji, najveci;
            auto rs = conn.query(QStringLiteral("SELECT 0 AS Zbir, o.Koeficijent, o.Neto, m.koef_zak, NULL AS Najmanji, "
                                                "NULL AS Najveci FROM Obracun o "
                                                "INNER JOIN Radnik r ON r.Radnik = o.Radnik "
                                                "INNER JOIN RadnaMesta m ON m.RadnoMesto = r.RadnoMesto "
                                                "WHERE o.Broj = ? AND o.Neto <> 0 AND m.koef_zak IS NOT NULL "
                                                "AND EXISTS (SELECT 1 FROM RadnaMesta k WHERE k.koef_zak IS NOT NULL) "
                                                "UNION ALL SELECT 1, NULL, NULL, NULL, MIN(o.Neto), MAX(o.Neto) "
                                                "FROM Obracun o WHERE o.Broj = ? AND o.Neto <> 0"),
                                 {int(broj), int(broj)});
            for (; !rs->eof(); rs->moveNext()) {
                if (rs->value("Zbir").toInt() != 0) {
                    // No paid line: no lowest nor highest.
                    const Value mn = rs->value("Najmanji"), mx = rs->value("Najveci");
                    if (!mn.isNullOrEmpty())
                        najmanji = amountOrZero(mn);
                    if (!mx.isNullOrEmpty())
                        najveci = amountOrZero(mx);
                    continue;
                }
                const auto k = kljucKoeficijenta(rs->value("koef_zak"));
                if (!k)
                    continue;
                GrupaOz &g = grupe[*k];
                g.neto += amountOrZero(rs->value("Neto"));
                const Value koef = rs->value("Koeficijent");
                if (!koef.isNullOrEmpty()) {
                    ++g.brojLinija;
                    g.ocr += koef.toDouble() * z.osnovica.toDouble();
                }
            }
            auto koef = conn.query(QStringLiteral("SELECT ID, koefic FROM Koef ORDER BY Grupa"));
            for (; !koef->eof(); koef->moveNext()) {
                const auto k = kljucKoeficijenta(koef->value("koefic"));
                if (!k)
                    continue;   // a row without a coefficient is no group
                const auto it = grupe.constFind(*k);
                int br = 0;
                Money izn;
                if (it != grupe.constEnd()) {
                    br = it->brojLinija;
                    izn = Money::fromDouble(it->ocr);
                    st.cUkupnoOcr += izn;
                    st.iUkupnoRadnika += br;
                    st.cUkupnoNeto += it->neto;
                }
                conn.execute(QStringLiteral("UPDATE Koef SET brrad = ?, izn = ? WHERE ID = ?"),
                             {br, izn, koef->value("ID")});
            }
            if (najmanji && najveci) {
                st.cMinNeto = *najmanji;
                st.cMaxNeto = *najveci;
            }
        });
    } catch (const kovra::Error &e) {
        st.cUkupnoOcr = st.cUkupnoNeto = st.cMinNeto = st.cMaxNeto = Money();
        st.iUkupnoRadnika = 0;
        neuspeh(ishod, conn, QStringLiteral("PopuniKoef"), QStringLiteral("Obrazac OZ"), e);
    }
    return ishod;
}

namespace {

struct MesecRekapa {
    Money ocr, neto, min, max;
    int radnika = 0;
};

MesecRekapa izReda(const kovra::db::Recordset &rs)
{
    MesecRekapa m;
    m.ocr = amountOrZero(rs.value("uiz_ocr"));
    m.neto = amountOrZero(rs.value("Neto"));
    const Value br = rs.value("br_radnika");
    m.radnika = br.isNullOrEmpty() ? 0 : int(br.toInt());
    m.max = amountOrZero(rs.value("max"));
    m.min = amountOrZero(rs.value("min"));
    return m;
}

// The month before a run's month, as year and month texts.
std::pair<QString, QString> prethodniMesec(const QString &godina, const QString &mesec)
{
    if (mesec == QLatin1String("01"))
        return {QStringLiteral("%1").arg(godina.toInt() - 1, 4, 10, QLatin1Char('0')), QStringLiteral("12")};
    return {godina, QStringLiteral("%1").arg(mesec.toInt() - 1, 2, 10, QLatin1Char('0'))};
}

} // namespace

IshodObrasca PopuniUZ(Connection &conn, qint32 broj)
{
    IshodObrasca ishod = PopuniKoef(conn, broj);
    ObrasciStanje &st = stanje();
    const QString procedura = QStringLiteral("PopuniUZ");
    std::optional<Zaglavlje> z;
    try {
        z = ucitajZaglavlje(conn, broj);
    } catch (const kovra::Error &e) {
        neuspeh(ishod, conn, procedura, QStringLiteral("Zaglavlje obračuna"), e);
        return ishod;
    }
    const MesecRekapa ovaj{st.cUkupnoOcr, st.cUkupnoNeto, st.cMinNeto, st.cMaxNeto, st.iUkupnoRadnika};
    try {
        RedTabele red(conn, QStringLiteral("rekgod"), {QStringLiteral("godina"), QStringLiteral("mesec")},
                      {z->godina, z->mesec});
        red.set(QStringLiteral("godina"), z->godina);
        red.set(QStringLiteral("mesec"), z->mesec);
        red.set(QStringLiteral("uiz_ocr"), ovaj.ocr);
        red.set(QStringLiteral("Neto"), ovaj.neto);
        red.set(QStringLiteral("br_radnika"), ovaj.radnika);
        red.set(QStringLiteral("max"), ovaj.max);
        red.set(QStringLiteral("min"), ovaj.min);
        red.set(QStringLiteral("minimalac"), z->osnovica);
        red.set(QStringLiteral("datum"), z->datum);
        red.set(QStringLiteral("min_ispl"), z->osnovica);
        kovra::db::inTransaction(conn, [&] { red.snimi(); });
    } catch (const kovra::Error &e) {
        neuspeh(ishod, conn, procedura, QStringLiteral("Rekapitulacija zarada (rekgod)"), e);
    }

    // The comparison month; without its row, the last earlier month of its
    // year, else this month itself. Nothing is written for a month that was
    // not paid.
    MesecRekapa preth;
    try {
        const auto [pg, pm] = prethodniMesec(z->godina, z->mesec);
        auto rs = conn.query(QStringLiteral("SELECT * FROM rekgod WHERE godina = ? AND mesec = ?"), {pg, pm});
        if (!rs->eof()) {
            preth = izReda(*rs);
        } else {
            auto ranije = conn.query(QStringLiteral("SELECT * FROM rekgod WHERE godina = ? AND mesec < ? ORDER BY mesec DESC"),
                                     {pg, pm});
            if (!ranije->eof()) {
                preth = izReda(*ranije);
                if (obavesti())
                    obavesti()(QStringLiteral("Prethodni obracun nije uradjen pa se nastavlja sa poslednjim uradjenim obracunom"), false);
            } else {
                preth = ovaj;
                if (obavesti())
                    obavesti()(QStringLiteral("Nemate ni jedan obracun prethodno uradjen, uporedni podaci za UZ obrazac ce "
                                              "biti isti kao i za ovaj mesec"), false);
            }
        }
    } catch (const kovra::Error &e) {
        neuspeh(ishod, conn, procedura, QStringLiteral("Uporedni mjesec"), e);
    }
    st.cPrethOcr = preth.ocr;
    st.cPrethNeto = preth.neto;
    st.iPrethRadnika = preth.radnika;
    st.cPrethMin = preth.min;
    st.cPrethMax = preth.max;

    auto ili = [](Money p, Money t) { return p.isZero() ? t : p; };
    try {
        kovra::db::inTransaction(conn, [&] {
            const Value id = conn.scalar(QStringLiteral("SELECT MIN(ID) FROM UZ"));
            RedTabele uz(conn, QStringLiteral("UZ"), {QStringLiteral("ID")}, {id.isNullOrEmpty() ? Value(-1) : id});
            const int radnikaP = preth.radnika == 0 ? ovaj.radnika : preth.radnika;
            uz.set(QStringLiteral("AOP1"), ovaj.ocr);
            uz.set(QStringLiteral("AOP1p"), ili(preth.ocr, ovaj.ocr));
            uz.set(QStringLiteral("AOP3"), ovaj.neto);
            uz.set(QStringLiteral("AOP3p"), ili(preth.neto, ovaj.neto));
            uz.set(QStringLiteral("AOP9"), ovaj.radnika);
            uz.set(QStringLiteral("AOP9p"), radnikaP);
            uz.set(QStringLiteral("AOP10"), ovaj.radnika);
            uz.set(QStringLiteral("AOP10p"), radnikaP);
            uz.set(QStringLiteral("AOP15"), ovaj.min);
            uz.set(QStringLiteral("AOP15p"), ili(preth.min, ovaj.min));
            uz.set(QStringLiteral("AOP16"), ovaj.max);
            uz.set(QStringLiteral("AOP16p"), ili(preth.max, ovaj.max));
            if (!uz.postoji()) {
                // The key is the table's own number: a new row leaves it to the database.
                QStringList kolone;
                kovra::db::Params v;
                for (const char *k : {"AOP1", "AOP1p", "AOP3", "AOP3p", "AOP9", "AOP9p", "AOP10", "AOP10p", "AOP15",
                                      "AOP15p", "AOP16", "AOP16p"}) {
                    kolone.append(QString::fromLatin1(k));
                    v.append(uz.get(QString::fromLatin1(k)));
                }
                conn.execute(QStringLiteral("INSERT INTO UZ (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                 .arg(kolone.join(QStringLiteral(", "))),
                             v);
            } else {
                uz.snimi();
            }
        });
    } catch (const kovra::Error &e) {
        neuspeh(ishod, conn, procedura, QStringLiteral("Obrazac UZ"), e);
    }
    return ishod;
}

namespace {

// The module's question and message hooks replaced for the length of a
// step, and given back however it ends.
class ZamjenaKuka {
public:
    ZamjenaKuka(PitanjeZbirno pitanje, Obavestenje poruka)
        : m_pitanje(std::exchange(pitajZbirno(), std::move(pitanje))),
          m_poruka(std::exchange(obavesti(), std::move(poruka)))
    {
    }
    ~ZamjenaKuka()
    {
        pitajZbirno() = std::move(m_pitanje);
        obavesti() = std::move(m_poruka);
    }
    ZamjenaKuka(const ZamjenaKuka &) = delete;
    ZamjenaKuka &operator=(const ZamjenaKuka &) = delete;
    const PitanjeZbirno &pitanje() const { return m_pitanje; }

private:
    PitanjeZbirno m_pitanje;
    Obavestenje m_poruka;
};

} // namespace

ZakljucenjeObrazaca pitajZaZakljucenje(Connection &conn, qint32 broj)
{
    ZakljucenjeObrazaca z;
    // The OPD1 fill's own decision, with the operator's answers recorded.
    PitanjeZbirno pravo = pitajZbirno();
    ZamjenaKuka k(
        [&z, pravo](const QStringList &isplate) {
            const bool odgovor = pravo && pravo(isplate);
            z.odgovori << odgovor;
            return odgovor;
        },
        obavesti());
    const detail::Zaglavlje h = detail::ucitajZaglavlje(conn, broj);
    const bool zbirno = detail::odluciZbirno(conn, h);
    if (!zbirno && OpcijeObrazaca::izPodesavanja().ukljuciOPDN1)
        detail::odluciZbirno(conn, h);
    return z;
}

void PopuniObrasceZakljucenja(Connection &conn, qint32 broj, ZakljucenjeObrazaca &z)
{
    qsizetype sledeci = 0;
    ZamjenaKuka k([&z, &sledeci](const QStringList &) { return sledeci < z.odgovori.size() && z.odgovori.at(sledeci++); },
                  [&z](const QString &tekst, bool upozorenje) { z.poruke << qMakePair(tekst, upozorenje); });
    // The UZ fill fills the OZ groups first (PopuniKoef): once is enough.
    IshodObrasca ukupno = PopuniUZ(conn, broj);
    ukupno.neuspeliKoraci += PopuniOPD1(conn, broj).neuspeliKoraci;
    ukupno.neuspeliKoraci.removeDuplicates();
    if (!ukupno.uspeh())
        z.poruke << qMakePair(QStringLiteral("Zaključenje obračuna: ") + ukupno.upozorenje(QStringLiteral("OZ, UZ, OPD1")),
                              true);
}

void javiPoruke(const ZakljucenjeObrazaca &z)
{
    if (!obavesti())
        return;
    for (const auto &p : z.poruke)
        obavesti()(p.first, p.second);
}

} // namespace kovra::forms_monthly
