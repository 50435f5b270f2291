#pragma once
// What the recapitulations by municipality and by unit share: the rate
// arithmetic, the contribution rows, the disabled-persons rule, steps that
// may fail and be stepped over, and the work tables.

#include "Rekapitulacija.h"

#include "calc/Sifre.h"
#include "platform/types/Error.h"
#include "platform/types/Money.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

namespace kovra::recap::detail {

using kovra::Money;
namespace sifre = kovra::calc::sifre;

// Stopa × base / 100, rounded to cents (halves to even).
inline Money naStopu(Money stopa, Money osnovica) { return Money::percentOf(osnovica, stopa).round2(); }
// rate / 100 × base, computed in double, rounded to cents.
inline Money procenatOd(Money procenat, Money osnovica) { return Money::perHundredTimes(procenat, osnovica).round2(); }
// Codes are three-character texts compared as texts: below "100" a real municipality.
inline bool realna(const QString &opstina) { return opstina < QLatin1String("100"); }

// The contribution code of a unit's net row in `DoprinosiRJ` (the net and
// the travel costs paid of a unit and municipality, no contribution).
inline constexpr QLatin1StringView DoprinosNeto{"000"};

struct DoprinosRed {
    QString opstina, doprinos;
    Money stopa;
    QString k2, k4;
};
// The rows of `Doprinosi` (of one code, or all when `opstina` is null),
// ordered by `Opstina`, `Doprinos` as texts.
QList<DoprinosRed> ucitajDoprinose(kovra::db::Connection &conn, const QString &opstina = QString());

// The rows of each code, read once per recapitulation.
class DoprinosiKoda {
public:
    explicit DoprinosiKoda(kovra::db::Connection &conn) : m_conn(conn) {}
    const QList<DoprinosRed> &operator()(const QString &opstina)
    {
        auto it = m_redovi.find(opstina);
        if (it == m_redovi.end())
            it = m_redovi.insert(opstina, ucitajDoprinose(m_conn, opstina));
        return *it;
    }

private:
    kovra::db::Connection &m_conn;
    QHash<QString, QList<DoprinosRed>> m_redovi;
};

struct Invalidi {
    Money stopa;
    Money osnovica;
    Money iznos() const { return procenatOd(stopa, osnovica); }
};
// The disabled-persons fund "506" of a month: the rate and base by
// headcount. Both recapitulations pay what the return declares, so both take
// the return's scale (`returns::obracunInvalida`).
Invalidi pravilo506(int brojRadnika, const QString &godina, const QString &mesec, Money prosecanBruto);

// Number of lines of one run (the headcount of the "506" rule); -1 when the
// run has no lines.
int brojRadnika(kovra::db::Connection &conn, qint32 broj);

// A line (`o`) whose net is not yet to the cent, and the statement that
// stores the run's nets to the cent (only those lines: a line is wide).
QString netoNezaokruzen(const QString &o);
void zaokruziNeto(kovra::db::Connection &conn, qint32 broj);
// A line (`o`) that records tax paid before its run, which the booked tax
// leaves out (a newly employed worker's holds his relief there instead).
QString uplacenPre(const QString &o);

// What the recapitulation from the return needs of the run's lines, read in
// one pass: the lines are wide, and every further pass reads each of them
// whole again.
struct ZbirLinija {
    int linija = -1;            // as `brojRadnika`
    Money sindikat;             // the union dues the lines deduct
    bool nezaokruzen = false;   // a line's net not yet to the cent (`netoNezaokruzen`)
    bool uplacenPre = false;    // a line with tax paid before (`uplacenPre`)
};
ZbirLinija zbirLinija(kovra::db::Connection &conn, qint32 broj);

// The fund "506" is owed once a month, however many runs pay the month: the
// first run of the month pays it, a later one only what its workers change
// of it (the month's amount with it less the month's amount before it), so
// that the month's runs together pay the month's amount once.
// From the run lines: the month is the run's year and month; its amount the
// rule on the workers paid a gross in the month's runs numbered up to the
// one paying, as the return counts them.
// `mesec` receives the month's rate and base with the run.
Money fond506Obracuna(kovra::db::Connection &conn, qint32 broj, Money prosecanBruto, Invalidi *mesec = nullptr);
// From the return: the month is the run's return header, whose amount the
// return declares; an earlier run of the header owed the rule on the workers
// with a gross of the header's runs up to it (as the header said then).
Money fond506Povrata(kovra::db::Connection &conn, qint32 broj, Money iznosZaglavlja, Money prosecanBruto);

// Runs a step that may fail without spoiling the others: under a savepoint
// of the open transaction; a failure is logged through the error report
// (not shown) and listed in the result.
class Koraci {
public:
    Koraci(kovra::db::Connection &conn, QString procedura, RekapIshod &ishod)
        : Koraci(conn, std::move(procedura), ishod.neuspeliKoraci) {}
    // Failed steps listed in any list (the monthly forms keep their own result).
    Koraci(kovra::db::Connection &conn, QString procedura, QStringList &neuspeli)
        : m_conn(conn), m_procedura(std::move(procedura)), m_neuspeli(neuspeli) {}
    bool operator()(const QString &opis, const std::function<void()> &fn);
    // Logs and lists a failure caught by the caller.
    void neuspeh(const QString &opis, const kovra::Error &e);

private:
    kovra::db::Connection &m_conn;
    QString m_procedura;
    QStringList &m_neuspeli;
};

// Empties a work table of the recapitulation, creating it from the schema
// when the database lacks it.
void isprazniTabelu(kovra::db::Connection &conn, const QString &tabela);
// Creates a view of the schema when the database lacks it, or replaces one
// whose definition differs from today's.
void osigurajPogled(kovra::db::Connection &conn, const QString &pogled);

// Runs `fn` in one transaction; a failure rolls it back, is logged and ends
// the call (the result says so).
RekapIshod uTransakciji(kovra::db::Connection &conn, const QString &procedura,
                        const std::function<void(Koraci &)> &fn);

} // namespace kovra::recap::detail
