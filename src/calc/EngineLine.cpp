// The run-line calculation: stage 1 (gross assembly) here, stages 2 and 3
// in LineStages; read once, computed on values, written back only whole.

#include "Engine.h"
#include "MonthToDate.h"
#include "Rounding.h"
#include "Sifre.h"

#include "platform/db/Connection.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

namespace kovra::calc {

using kovra::Money;
using kovra::Value;
using kovra::db::Recordset;

namespace {

// Takes one payroll line from its hours and allowances to gross, tax, contributions and net. The
// stage order in ObracunajRadnika is fixed by the data: the running gross g goes into fUkupno,
// fUkupno into the tax, and g together with the tax into the contributions. Two guard objects park
// run-wide data on the Engine, the seniority columns and the amounts withheld by earlier payouts,
// so a loop over many lines need not read them per line. Without a guard the same data are read
// again for the call that needs them, with the same formulas.
const Money kOne = Money::fromUnits(1);

// Seniority base from the seniority columns of the kinds of hours.
Money seniorityBase(const QList<StaznaKolona> &kolone, const Recordset &line, const LineValues &v, bool newer)
{
    Money base;
    for (const StaznaKolona &k : kolone) {
        // A newer field on an older layout, or a column with a negative polje, falls to the else
        // branch and is read from the record by name.
        if (k.polje >= 0 && (k.polje < fFirstNewer || newer)) {
            // A column the calculation holds: its value as computed so far.
            base += v.get(Fld(k.polje));
        } else {
            base += requiredAmount(line.value(k.kolona), k.kolona);   // a column the line lacks throws too
        }
    }
    return base;
}

} // namespace

// Walks the recordset from its first row and leaves it at the end, so a caller must not rely on
// its position afterwards. A kind is kept only if it is active, names a gross column and has a
// nonzero Staz; two kinds naming one column give two entries, and seniorityBase adds that column
// for each.
QList<StaznaKolona> stazneKolone(Recordset &kinds)
{
    QList<StaznaKolona> kolone;
    kinds.moveFirst();
    while (!kinds.eof()) {
        const bool active = kinds.value(QStringLiteral("Aktivan")).toBool();
        const Value kol = kinds.value(QStringLiteral("KolonaBruto"));
        const QString column = kol.isNullOrEmpty() ? QString() : kol.toString().trimmed();
        const Value staz = kinds.value(QStringLiteral("Staz"));
        const bool counts = !staz.isNullOrEmpty() && staz.toDouble() != 0.0;
        if (active && !column.isEmpty() && counts)
            kolone.append({fieldByName(column), column});
        kinds.moveNext();
    }
    return kolone;
}

// Only the outermost guard takes effect: with no recordset, or with one already registered,
// m_postavio stays unset and the destructor leaves the engine alone.
Engine::VrsteSatiRuna::VrsteSatiRuna(Engine &e, Recordset *rsVrsteSati) : m_e(e)
{
    if (!rsVrsteSati || m_e.m_vrsteRuna)
        return;
    try {
        // The columns are read before the pointer is set. If reading throws, m_vrsteRuna stays
        // null, no run cache exists, and ObracunajRadnika reads the kinds itself, where the same
        // error fails the line and is logged.
        m_e.m_stazneKolone = stazneKolone(*rsVrsteSati);
        m_e.m_vrsteRuna = rsVrsteSati;
        m_postavio = true;
    } catch (const std::exception &) {
    }
}

Engine::VrsteSatiRuna::~VrsteSatiRuna()
{
    if (!m_postavio)
        return;
    m_e.m_vrsteRuna = nullptr;
    m_e.m_stazneKolone.clear();
}

Engine::ObustavljenoRuna::ObustavljenoRuna(Engine &e, qint32 broj) : m_e(e)
{
    if (m_e.m_obustavljenoRuna)
        return;
    // Only the payout number is stored here; the workers' amounts are loaded by the first
    // obustavljenoRanije call that matches it.
    m_e.m_obustavljenoRuna.emplace();
    m_e.m_obustavljenoRuna->broj = broj;
    m_postavio = true;
}

Engine::ObustavljenoRuna::~ObustavljenoRuna()
{
    if (m_postavio)
        m_e.m_obustavljenoRuna.reset();
}

ObustavljenoUMesecu Engine::obustavljenoRanije(kovra::db::Connection &conn, qint32 broj, const QString &radnik)
{
    // Outside a run, or for another payout number, just this worker is queried. Inside the run one
    // query fetches all workers, and later lines are answered from that result.
    if (!m_obustavljenoRuna || m_obustavljenoRuna->broj != broj)
        return obustavljenoUMesecu(conn, broj, radnik).value(radnik);
    ObustavljenoUnaprijed &u = *m_obustavljenoRuna;
    if (u.conn != &conn) {
        u.radnici = obustavljenoUMesecu(conn, broj);
        // Marked after the load, so a query that throws does not leave this connection looking
        // loaded, and the next call tries again.
        u.conn = &conn;
    }
    return u.radnici.value(radnik);
}

bool Engine::ObracunajRadnika(Recordset *rs, bool bUpdate, Recordset *vs)
{
    if (!rs)
        return false;
    try {
        const LineLayout &layout = layoutFor(*rs);
        LineValues v;
        readLine(*rs, layout, v);
        const bool newer = layout.newer;
        const Conversions conv = konverzije();

        // ---- stage 1: gross assembly
        if (v.fondNull)
            throw kovra::Error(94, QStringLiteral("Invalid use of Null (Fond)"));

        // Hot meal and allowances total: a failing step is stepped over.
        bool stepFailed = false;
        // With a net hot meal above zero its gross is recomputed; otherwise the stored gross stays
        // and enters the total.
        try {
            if (v.get(fTopliObrok) > Money())
                v.set(fBrutoTopliObrok, conv.BrutoIzNeta(v.get(fTopliObrok)));
        } catch (const std::exception &) {
            stepFailed = true;
        }
        // A Null among the three makes the total Null, which the gross cannot take.
        (void)v.get(fBrutoTopliObrok);
        (void)v.get(fBrutoRegres);
        (void)v.get(fUpravniOdbor);
        try {
            v.set(fNaknade, v.get(fBrutoTopliObrok) + v.get(fBrutoRegres) + v.get(fUpravniOdbor));
        } catch (const std::exception &) {
            stepFailed = true;
        }
        // One failed step zeroes the whole total, even where the sum itself went through, and the
        // connection's error list is emptied so the skipped failure does not linger there.
        if (stepFailed) {
            v.set(fNaknade, Money());
            if (auto *c = connection())
                c->errors().clear();
        }

        Money g = v.get(fRedovanRad) + v.get(fGodisnji) + v.get(fPraznik) + v.get(fNaknade);

        // Seniority.
        Money base;
        // The cached columns belong to one recordset object, hence the pointer comparison; any
        // other vs is read afresh for this line.
        if (vs && vs == m_vrsteRuna)
            base = seniorityBase(m_stazneKolone, *rs, v, newer);
        else if (vs)
            base = seniorityBase(stazneKolone(*vs), *rs, v, newer);
        else if (newer)
            base = v.get(fOsnovica);
        else
            base = v.get(fRedovanRad) + v.get(fSlozeniRad) + v.get(fDodatakPraznik);
        const Money percent = v.get(fStazProcenat);
        // Half-even rounding: a fund of 174.5 with 160 hours misses 14.5, which becomes 14. A
        // result outside the 16-bit range fails the line.
        const long long missing = roundHalfEven(v.Fond - double(v.satiUkupno));
        if (missing < -32768 || missing > 32767)
            throw kovra::Error(kovra::ErrNo::Overflow, QStringLiteral("Overflow"));
        // base × percent / 100 × (fund − missing) / fund, one exact fraction.
        Money staz = perHundredRound(percent, base);
        // Hours at or above the fund keep the full amount, and a zero fund never reaches the
        // division. Example: base 1000, 10 percent, fund 176, 16 hours missing gives 1000 × 10 ×
        // 160 / (176 × 100), about 90.91 instead of 100. Both factors are raw values, so the
        // divisor carries one extra Money::Scale.
        if (missing > 0 && v.Fond > 0) {
            const Money fund = Money::fromDouble(v.Fond);
            const Money worked = fund - Money::fromUnits(missing);
            staz = mulDivRound(base, percent.raw() * worked.raw(), fund.raw() * 100 * Money::Scale);
        }
        if (v.stazObracunajFalse || !m_options.bStazObracunaj)
            staz = Money();
        // A coefficient of exactly 1 falls under bStazDodaj, one of 0.8 under bStazNaBruto; a Null
        // coefficient is subject to neither option.
        if (!v.koeficijentNull) {
            if (v.Koeficijent < 1.0 && !m_options.bStazNaBruto)
                staz = Money();
            if (v.Koeficijent >= 1.0 && !m_options.bStazDodaj)
                staz = Money();
        }
        v.set(fStazIznos, staz);

        g += v.get(fPlaceno) + v.get(fDodaci);
        if (newer) {
            g += v.get(fIsplacenaPreraspodela) + v.get(fProduzeniRad) + v.get(fRazlikaDoMinimalca)
                 + v.get(fRazlika) + v.get(fSluzbeniPut) + v.get(fPlaceno70) + v.get(fRadOdKuce)
                 + v.get(fVanrednoOdsustvo) + v.get(fSuspenzija);
        }
        g += v.get(fStazIznos);

        // Performance bonus.
        if (!v.get(fUcinakPr).isZero()) {
            // The bonus is taken on the gross including seniority but before travel and tips: 5
            // percent of 1000 adds 50. With a zero percent the stored fUcinak is neither changed
            // nor added.
            v.set(fUcinak, perHundredRound(v.get(fUcinakPr), g));
            g += v.get(fUcinak);
        }

        // Travel costs: days × 2 × price is a net amount; its gross is what
        // lifts the worker's net by exactly that amount.
        const Money travel = (v.get(fPutniTroskoviDana) * 2) * v.get(fPutniTroskoviCena);
        if (!travel.isZero()) {
            // Example: 20 days at 1.50 give 60 net. The gross of (net of g + 60), less g, is the
            // gross travel cost, added to fNaknade as well so the allowances keep step with the
            // gross.
            const Money n0 = conv.NetoIzBruta(g);
            const Money g0 = g;
            const Money n1 = n0 + travel;
            v.set(fNeto, n1);
            const Money g1 = conv.BrutoIzNeta(n1);
            v.set(fNetoPutniTroskovi, travel);
            v.set(fBrutoPutniTroskovi, g1 - g0);
            v.set(fNaknade, v.get(fNaknade) + (g1 - g0));
            g = g1;
        } else if (v.get(fBrutoPutniTroskovi) > Money()) {
            // fBruto here is still the value the line was read with, because stage 3 sets it last;
            // moving that write up would change this net and the net of the tips.
            v.set(fNetoPutniTroskovi, conv.NetoIzBruta(v.get(fBrutoPutniTroskovi), v.get(fBruto)));
            v.set(fNaknade, v.get(fNaknade) + v.get(fBrutoPutniTroskovi));
            g += v.get(fBrutoPutniTroskovi);
        }

        // Tips.
        if (v.get(fBrutoTip) > Money()) {
            v.set(fTip, conv.NetoIzBruta(v.get(fBrutoTip), v.get(fBruto)));
            v.set(fNaknade, v.get(fNaknade) + v.get(fBrutoTip));
            g += v.get(fBrutoTip);
        }

        // Sick pay, maternity and the earlier cumulative amount join only the total handed to the
        // tax. g stays without them, and stage 3 receives them separately.
        v.set(fUkupno, g + v.get(fBolovanjeDo60) + v.get(fBolovanjeOd60) + v.get(fPorodilje)
                           + v.get(fKumulativPre));

        // ---- stage 2: income tax
        if (v.statusNull)
            throw kovra::Error(94, QStringLiteral("Invalid use of Null (Status)"));
        TaxLine t;
        t.Ukupno = v.get(fUkupno);
        t.Status = v.Status;
        if (t.Status == sifre::Novozaposleni) {
            t.BrutoPutniTroskovi = v.get(fBrutoPutniTroskovi);
            t.BolovanjeDo60 = v.get(fBolovanjeDo60);
            // A later payout of the month: what the earlier ones taxed.
            if (!v.PorezPre.isZero() || !v.get(fKumulativPre).isZero())
                if (auto *c = connection(); c && layout.broj >= 0 && layout.radnik >= 0) {
                    const QString radnik = rs->value(layout.radnik).toString();
                    const Value broj = rs->value(layout.broj);
                    if (!broj.isNullOrEmpty() && !radnik.isEmpty()) {
                        const ObustavljenoUMesecu r = obustavljenoRanije(*c, qint32(broj.toInt()), radnik);
                        t.OporezivoPre = r.oporezivoNovog;
                        t.PorezOporezivogPre = r.porezNovog;
                    }
                }
        }
        // getOrZero lets a Null in these scale fields pass as zero instead of failing the line.
        t.Granica = v.getOrZero(fGranica);
        t.StopaPoreza = v.getOrZero(fStopaPoreza);
        t.StopaPoreza2 = v.getOrZero(fStopaPoreza2);
        t.OsnovicaPorez2 = v.getOrZero(fOsnovicaPorez2);
        t.Porez2 = v.getOrZero(fPorez2);
        t.PorezFiksno = v.getOrZero(fPorezFiksno);
        t.UPlacenPorez = v.get(fUPlacenPorez);
        t.PorezPre = v.PorezPre;
        obracunajPorez(t, m_period, m_rates, m_options.cOsnovicaBrutoKrizni);
        if (!t.scaleWritten)
            (void)v.get(fPorezFiksno);   // the stored flat tax becomes the tax
        if (t.scaleWritten) {
            v.set(fGranica, t.Granica);
            v.set(fStopaPoreza, t.StopaPoreza);
            v.set(fPorezFiksno, t.PorezFiksno);
        }
        // The flags tell which fields the tax step really produced; the others keep what the line
        // already stored.
        if (t.crisisWritten) {
            v.set(fStopaPoreza2, t.StopaPoreza2);
            v.set(fOsnovicaPorez2, t.OsnovicaPorez2);
            v.set(fPorez2, t.Porez2);
        }
        v.set(fPorez, t.Porez);
        if (t.uplacenWritten)
            v.set(fUPlacenPorez, t.UPlacenPorez);

        // ---- stage 3: contributions, gross and net
        ContribLine c;
        c.Status = v.Status;
        c.G = g;
        c.Porez = v.get(fPorez);
        // For Nezaposlen the rate fields are not read at all, so a Null in them cannot fail such a
        // line.
        if (c.Status != sifre::Nezaposlen) {
            c.BolovanjeDo60 = v.get(fBolovanjeDo60);
            c.BolovanjeOd60 = v.get(fBolovanjeOd60);
            c.Porodilje = v.get(fPorodilje);
            c.PIO = v.get(fPIO);
            c.Zdravstvo = v.get(fZdravstvo);
            c.Nezaposleni = v.get(fNezaposleni);
            if (c.Status == sifre::Novozaposleni) {
                c.BrutoPutniTroskovi = v.get(fBrutoPutniTroskovi);
            } else {
                c.PIO_posl = v.get(fPIO_posl);
                c.Zdravstvo_posl = v.get(fZdravstvo_posl);
                c.Nezaposleni_posl = v.get(fNezaposleni_posl);
            }
        }
        // The callback fetches employer rates by municipality code through the engine's cache, so
        // the database is queried only for a code not yet cached since the last rate load.
        obracunajDoprinose(c, m_rates, [this](const char *code) { return stopePoslodavcaZaLiniju(code); });
        v.set(fPIOIznos, c.PIOIznos);
        v.set(fZdravstvoIznos, c.ZdravstvoIznos);
        v.set(fNezaposleniIznos, c.NezaposleniIznos);
        if (c.benefitHealthZeroed) {
            v.set(fZdravstvo1Iznos, Money());
            v.set(fZdravstvo2Iznos, Money());
            v.set(fZdravstvo3Iznos, Money());
        }
        v.set(fPIO_posl_Izn, c.PIO_posl_Izn);
        v.set(fZdravstvo_posl_izn, c.Zdravstvo_posl_izn);
        v.set(fNezaposleni_posl_izn, c.Nezaposleni_posl_izn);
        v.set(fDoprinosi, c.Doprinosi);
        if (c.employerRatesWritten) {
            v.set(fPIO_posl, c.PIO_posl);
            v.set(fZdravstvo_posl, c.Zdravstvo_posl);
            v.set(fNezaposleni_posl, c.Nezaposleni_posl);
        }
        v.set(fBruto, c.Bruto);
        v.set(fNeto, c.Neto);

        // The whole calculation succeeded: only now does the line change.
        writeLine(*rs, layout, v);
        // The labour fund the recapitulation charges for this line, so that
        // the payslip's employer cost is the cost the employer pays.
        const int iStopa = layout.fondRada;
        const int iIznos = layout.fondRadaIzn;
        // Both columns must exist in the layout, otherwise neither is written. Each is set only
        // when Null, empty or different, which avoids needless edits to the record.
        if (iStopa >= 0 && iIznos >= 0) {
            const Money stopa = m_rates.StopaDoprinosa204;
            const Money osnovica = osnovicaFondaRada(c.Status, c.Bruto, c.BrutoPutniTroskovi,
                                                     c.BolovanjeDo60 + c.BolovanjeOd60 + c.Porodilje);
            const Money iznos = fondRadaLinije(osnovica, stopa, v.Fond);
            if (rs->value(iStopa).isNullOrEmpty() || uIznos(rs->value(iStopa)) != stopa)
                rs->setValue(iStopa, Value(stopa));
            if (rs->value(iIznos).isNullOrEmpty() || uIznos(rs->value(iIznos)) != iznos)
                rs->setValue(iIznos, Value(iznos));
        }
        // Without bUpdate the edits stay pending on the recordset, and saving them is up to the
        // caller.
        if (bUpdate)
            rs->update();
        return true;
    } catch (const std::exception &e) {
        logFailure("ObracunajRadnika", e);
        return false;
    }
}

} // namespace kovra::calc
