#pragma once
// The payroll calculation engine and its state: the rate set, the bracket
// table, the options it reads, the current run's year and month and the
// seniority variables of the worker being written. One Engine per program
// (engine()); tests make their own.
//
// Entry points, by what they do:
//   rates         UcitajStope, UcitajStopePoslodavca, PripremiRazrede(ZaStopu),
//                 IzmenaStopa2022, IzmenaStopa2024
//   conversions   BrutoIzNeta, NetoIzBruta and the five forwarding ones
//   one line      ObracunajRadnika (gross, tax, contributions, net),
//                 PreracunajSate (hours to amounts, then the line), ObracunajStaz
//   whole run     UpisRadnikaUObracun (one worker into a run),
//                 UpisRazlikeDoMinimalca (minimum-wage top-up)

#include "Conversions.h"
#include "EngineOptions.h"
#include "LineStages.h"
#include "LineValues.h"
#include "MonthToDate.h"
#include "RateSet.h"
#include "TaxBrackets.h"

#include "platform/db/Recordset.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace kovra::db { class Connection; }

namespace kovra::calc {

// The engine shows nothing: what its commands come to goes back to the
// window that called them, which tells the clerk.

// The notice of a rate set that could not be read, which the windows that
// load the rates show: "Stope poreza i doprinosa nisu pravilno ucitane".
QString tekstNeucitanihStopa();

// What putting one worker into a run came to.
struct IshodUpisaRadnika {
    enum class Stanje {
        Upisan,        // the line is stored and the caller's set stands on it
        NemaRadnika,   // no such worker; `tekst` "Ne postoji radnik ..."
        Odbijen,       // the database refused the line (the run was closed at
                       // another workstation); `tekst` its own words
        Greska,        // another failure; `tekst` "Greska kod upisa radnika u obracun <number> <text>"
    };
    Stanje stanje = Stanje::Upisan;
    QString tekst;
    // The rate set could not be read before the line was worked out (told
    // before anything else; the line is worked out with the rates held).
    bool stopeNeucitane = false;
    bool upisan() const { return stanje == Stanje::Upisan; }
};

// What the minimum-wage top-up came to: done, or what failed (nothing written).
struct IshodObrade {
    bool zavrsena = true;
    long broj = 0;
    QString opis;
};

// Years of service, seniority percent and the seniority amount of a line.
struct StazLinije {
    kovra::Money procenat;   // `StazProcenat`
    kovra::Money iznos;      // `StazIznos`, to the cent
    kovra::Money godina;     // `StazGodina`
};

class Engine {
public:
    using Money = kovra::Money;

    Engine();

    // ---- state the engine reads
    EngineOptions &options() { return m_options; }
    const EngineOptions &options() const { return m_options; }
    void setOptions(const EngineOptions &o) { m_options = o; }

    // The current run: set by the main window when its run header moves,
    // and by the returns that work on another run. The engine reads only the
    // run's own year and month, never the payment month.
    void setTekuciObracun(qint32 broj, const QString &godina, const QString &mesec);
    qint32 TekuciObracun() const { return m_tekuciObracun; }
    const QString &GodinaObracuna() const { return m_period.godinaText; }
    const QString &MesecObracuna() const { return m_period.mesecText; }
    const RunPeriod &period() const { return m_period; }

    // The payroll connection; without one set, the core's plateConn.
    void setConnection(kovra::db::Connection *c) { m_conn = c; }
    kovra::db::Connection *connection() const;

    // Where PreracunajSate puts its refusal for a line with no working fund
    // (the main window's status panel).
    void setStatusPanel(std::function<void(const QString &)> f) { m_statusPanel = std::move(f); }

    // ---- rate set (module state, 0 until the first load)
    const RateSet &stope() const { return m_rates; }
    // For the code that builds a rate set by other means (tests, the returns).
    void setStope(const RateSet &r) { m_rates = r; m_employerCache.clear(); m_ucitaneStope.valid = false; }
    const kovra::calc::RazrediNetoBruto &razredi() const { return m_razredi; }

    // Loads the rate set from Doprinosi and PorezGodisnji for the current run's
    // year, offers the statutory changes when due, rebuilds the bracket table.
    // False when it failed (the rates held before stay): the caller tells
    // the clerk (`tekstNeucitanihStopa`).
    bool UcitajStope();
    // Employer pension, health and unemployment rates of one municipality
    // code; a code without a row gives 0. Database errors reach the caller.
    StopePoslodavca UcitajStopePoslodavca(const QString &opstina);
    // The line calculation reads the employer rates of the pseudo-municipality
    // codes once per rate load; the code-table editor calls this after it has
    // saved Doprinosi so that the next line sees the new rates. It also
    // marks the whole rate set as to be read again by the next one-worker
    // entry (UpisRadnikaUObracun), which otherwise keeps the set it loaded.
    void zaboraviStopePoslodavca();
    // Bracket table for the rate set's employee contribution sum.
    void PripremiRazrede();
    // Bracket table for another contribution sum (percent); plain Faktor2.
    void PripremiRazredeZaStopu(Money c);

    // The statutory rate changes of 1 January 2022 and 1 October 2024 that
    // the rate load offers when the loaded rates do not fit the run. They
    // belong to the main window (its master-data menu runs them too), which
    // hands them in here at start-up; an error they throw ends the load.
    // Without them the load offers nothing.
    void setIzmeneStopa(std::function<void()> izmena2022, std::function<bool()> izmena2024)
    {
        m_izmena2022 = std::move(izmena2022);
        m_izmena2024 = std::move(izmena2024);
    }
    void IzmenaStopa2022();
    bool IzmenaStopa2024();

    // Empty hooks kept for callers that expect them.
    void PraznaProcedura(const QString &) {}
    void PraznaProcedura1(const kovra::Value &) {}
    void PraznaProcedura2() {}

    // ---- conversions under the current run's rules
    Money BrutoIzNeta(Money neto, Money isplaceno = {}) const;
    Money NetoIzBruta(Money bruto, Money isplaceno = {}) const;
    // A later payout of the month (Conversions::BrutoKasnijeIsplate).
    Money BrutoKasnijeIsplate(Money neto, Money kumulativPre, Money porezPre) const
    {
        return konverzije().BrutoKasnijeIsplate(neto, kumulativPre, porezPre);
    }
    Money BrutoIzNetaNaknada(Money neto, Money isplaceno = {}) const { return BrutoIzNeta(neto, isplaceno); }
    Money BrutoIzNetaBolovanjeDo60(Money neto, Money isplaceno = {}) const { return BrutoIzNeta(neto, isplaceno); }
    Money BrutoIzNetaBolovanjeOd60(Money neto, Money isplaceno = {}) const { return BrutoIzNeta(neto, isplaceno); }
    Money BrutoIzNetaPorodilje(Money neto, Money isplaceno = {}) const { return BrutoIzNeta(neto, isplaceno); }
    Money BrutoIzNetaKoeficijent(Money neto, Money isplaceno = {}) const { return BrutoIzNeta(neto, isplaceno); }
    // The starting gross of a worker on the contracted net `neto` (the line
    // of a new run or of a worker put into one): the gross of the net and
    // the line's seniority; when the header's gross is the basis
    // (`BrutoOsnov`), the gross of the net less the hot meal and the holiday
    // allowance the line gets besides.
    Money BrutoUgovorenogNeta(Money neto, Money stazIznos, bool brutoOsnov, Money topliObrok, Money regres) const
    {
        return brutoOsnov ? BrutoIzNeta(neto) - topliObrok - regres : BrutoIzNeta(neto + stazIznos);
    }
    Conversions konverzije() const { return Conversions(m_rates, m_razredi, m_options, m_period); }

    // ---- one run line
    // Computes the line `rsObracun` stands on in place and saves it when
    // `bUpdate`. With `rsVrsteSati` the seniority base comes from the kinds
    // of hours. Shows nothing; a failure is logged, nothing is assigned to the
    // line and the result is false.
    bool ObracunajRadnika(kovra::db::Recordset *rsObracun, bool bUpdate,
                          kovra::db::Recordset *rsVrsteSati = nullptr);

    // The columns of the kinds of hours that count toward seniority, read
    // once for work over many lines: while one lives, ObracunajRadnika given
    // the same kinds recordset takes them from here instead of reading every
    // kind's row by name on every line. The kinds must not change while it
    // lives. Kinds that cannot be read are left to each line, which fails on
    // them as it would without it.
    class VrsteSatiRuna {
    public:
        VrsteSatiRuna(Engine &e, kovra::db::Recordset *rsVrsteSati);
        ~VrsteSatiRuna();
        VrsteSatiRuna(const VrsteSatiRuna &) = delete;
        VrsteSatiRuna &operator=(const VrsteSatiRuna &) = delete;

    private:
        Engine &m_e;
        bool m_postavio = false;
    };
    // What the month's earlier payouts withheld from each worker (the tax
    // of a newly employed worker's line of a later payout is the month's
    // less theirs), read once for run `broj` while one lives, instead of
    // once for every computation of every such line: a contracted net is
    // reached by computing its line again many times. The lines of the
    // runs numbered below `broj` must not change while it lives; the runs'
    // own lines may. Read on the first line that needs it, on the
    // connection that line is computed on.
    class ObustavljenoRuna {
    public:
        ObustavljenoRuna(Engine &e, qint32 broj);
        ~ObustavljenoRuna();
        ObustavljenoRuna(const ObustavljenoRuna &) = delete;
        ObustavljenoRuna &operator=(const ObustavljenoRuna &) = delete;

    private:
        Engine &m_e;
        bool m_postavio = false;
    };
    // Turns the line's hours into amounts, saves the line and computes it.
    // Returns the line's total hours, 0 when the fund is 0 or on failure.
    float PreracunajSate(kovra::db::Recordset *rsObracun, kovra::db::Recordset *rsVrsteSati = nullptr);
    // The current line's total hours as PreracunajSate counts them, read
    // only: what a window shows before anything is typed.
    float UkupnoSati(const kovra::db::Recordset &rsObracun) const;
    // Years of service, seniority percent and a first seniority amount of the
    // line, from StazGodRadnika/StazMesRadnika and the months from `od` to
    // `do_`; written and saved. Errors while reading reach the caller.
    void ObracunajStaz(kovra::db::Recordset &rsObracun, const QDate &od, const QDate &do_);
    // The same on values: the base the seniority is a percentage of (the
    // line's `Osnovica`, else its `Bruto`, under the newer hours; else its
    // regular pay), and the line's seniority for the line's fund `fond`
    // (none when 0; an error when not a number), its own switch
    // `stazObracunaj` (false: no amount) and the worker's earlier service.
    Money osnovaStaza(Money osnovica, Money bruto, Money redovanRad) const;
    StazLinije stazLinije(Money osnova, const kovra::Value &fond, const kovra::Value &stazObracunaj, qint16 stazGod,
                          qint16 stazMes, const QDate &od, const QDate &do_) const;

    // The earlier service of the worker whose line is being written.
    qint16 StazGodRadnika = 0;
    qint16 StazMesRadnika = 0;
    qint16 StazDanRadnika = 0;

    // ---- whole run
    // Adds one worker to the run that `rsObracun` (the caller's set of run
    // lines) belongs to, computes and stores the line, and moves the set onto
    // it. The outcome says whether it did and, when not, why (a worker that
    // does not exist, a refused or failed step); the caller tells the clerk.
    // The rates are read when none were loaded for this run's period and
    // connection (or they were marked stale), not on every call. An updatable
    // caller's set gets the new line through itself, so only that line is
    // read back; a read-only one is read again whole.
    IshodUpisaRadnika UpisRadnikaUObracun(const QString &radnik, kovra::db::Recordset &rsObracun);
    // Tops every line of the current run up to the minimum wage in one
    // batch: all lines or none (the caller asks first and tells the outcome).
    IshodObrade UpisRazlikeDoMinimalca(kovra::db::Recordset *rsVrsteSati = nullptr);
    // Brings the lines of run `broj` to what the month's earlier runs hold
    // now (`KumulativPre`, `PorezPre`, MonthToDate.h) and computes each line
    // that changed, in one batch on `conn` (a worker on a contracted net
    // aimed at the month's net again); the engine stands on that run's
    // month meanwhile.
    // Returns the number of lines computed again. Errors reach the caller;
    // `stopeNeucitane` is called when the month's rates could not be read
    // (the lines are then computed with the rates held).
    int PreracunajKumulativ(kovra::db::Connection &conn, qint32 broj, kovra::db::Recordset *rsVrsteSati,
                            const std::function<void()> &stopeNeucitane);
    // A later payout of a worker on a contracted net: the line's gross
    // difference (`Razlika`) set so that the line nets `neto` under the
    // month's tax (the smallest gross netting more when no gross nets it
    // exactly), the line computed. False when the line has no `Razlika` or
    // its calculation failed.
    bool DostigniNeto(kovra::db::Recordset &rsObracun, Money neto, kovra::db::Recordset *rsVrsteSati = nullptr);
    // The line of a later payout of a worker on the contracted net
    // `ugovoren`, whose earlier payouts of the month paid `ranije`: aimed at
    // the month's net (`netoKasnijeIsplate`, from the line's hours and fund)
    // and saved. True when there is nothing to aim at (no fund).
    bool DostigniNetoMjeseca(kovra::db::Recordset &rsObracun, Money ugovoren, const IsplacenoUMesecu &ranije,
                             kovra::db::Recordset *rsVrsteSati = nullptr);
    // After one line was computed (a worker put into a run, his line typed
    // into or worked out again): a later payout of a worker on a contracted
    // net is aimed at the month's net as the run's fill and the close aim
    // it, the contract and the earlier payouts read on the engine's
    // connection. Any other line is left as it is. False when the line failed.
    bool UskladiUgovoreniNeto(kovra::db::Recordset &rsObracun, kovra::db::Recordset *rsVrsteSati = nullptr);

private:
    friend class LineCalculation;
    StopePoslodavca stopePoslodavcaZaLiniju(const char *opstina);
    const LineLayout &layoutFor(const kovra::db::Recordset &rs);
    void logFailure(const char *procedure, const std::exception &e);
    void loadRatesOnce(bool &surtaxRepaired);
    // UcitajStope unless the set held was loaded for this period and
    // connection; false when that load failed.
    bool ucitajStopeAkoTreba();
    // The worker's withholdings of the earlier payouts of run `broj`'s month:
    // from an ObustavljenoRuna of that run when one lives, else read.
    ObustavljenoUMesecu obustavljenoRanije(kovra::db::Connection &conn, qint32 broj, const QString &radnik);

    EngineOptions m_options;
    RateSet m_rates;
    kovra::calc::RazrediNetoBruto m_razredi;
    qint32 m_tekuciObracun = 0;
    RunPeriod m_period;
    kovra::db::Connection *m_conn = nullptr;
    std::function<void(const QString &)> m_statusPanel;
    std::function<void()> m_izmena2022;
    std::function<bool()> m_izmena2024;
    QHash<QString, StopePoslodavca> m_employerCache;
    LineLayout m_layout;
    // Set while a VrsteSatiRuna lives: its kinds and the seniority columns read from them.
    const kovra::db::Recordset *m_vrsteRuna = nullptr;
    QList<StaznaKolona> m_stazneKolone;
    // Set while an ObustavljenoRuna lives: its run, and once read, the
    // withholdings of every worker and the connection they were read on.
    struct ObustavljenoUnaprijed {
        qint32 broj = 0;
        const kovra::db::Connection *conn = nullptr;
        QHash<QString, ObustavljenoUMesecu> radnici;
    };
    std::optional<ObustavljenoUnaprijed> m_obustavljenoRuna;
    // What the rate set held was loaded for; `valid` false: read it again.
    struct UcitaneStope {
        bool valid = false;
        const kovra::db::Connection *conn = nullptr;
        QString godina, mesec;
    } m_ucitaneStope;
};

// The program's engine.
Engine &engine();

} // namespace kovra::calc
