#pragma once
// What the monthly form fills share: the run header they work on, one row
// of a form table read and written by its key, and amounts read from SQL.

#include "Obrasci.h"

#include "platform/db/Connection.h"
#include "recap/RekapPomoc.h"
#include "platform/types/Amounts.h"
#include "platform/types/Money.h"
#include "platform/types/Value.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kovra::forms_monthly::detail {

struct Zaglavlje {
    qint32 broj = 0;
    QString godina, mesec;        // the run's year and month
    QString uGodini, uMesecu;     // payment year and month
    bool zakljucen = false;       // an empty value counts as open
    kovra::Value od, doDana, datum;
    kovra::Money osnovica, minimalac;
    kovra::Value isplata;
};
// Throws kovra::Error when the run does not exist or has no payment month.
Zaglavlje ucitajZaglavlje(kovra::db::Connection &conn, qint32 broj);

// One row of a form table, found by its key columns. Values set are kept
// until snimi() writes them: an insert when the row was missing, else an
// update. Columns the table lacks (an older database) are left out.
class RedTabele {
public:
    RedTabele(kovra::db::Connection &conn, const QString &tabela, const QStringList &kljuc,
              const kovra::db::Params &vrednostiKljuca);
    bool postoji() const { return m_postoji; }
    kovra::Value get(const QString &kolona) const;
    kovra::Money novac(const QString &kolona) const { return amountOrZero(get(kolona)); }
    void set(const QString &kolona, const kovra::Value &v);
    bool imaKolonu(const QString &kolona) const;
    void snimi();

private:
    kovra::db::Connection &m_conn;
    QString m_tabela;
    QStringList m_kljuc;
    kovra::db::Params m_vrednostiKljuca;
    QStringList m_kolone;                       // the table's columns, lower case
    QMap<QString, kovra::Value> m_vrednosti;    // by lower-case name
    QMap<QString, QString> m_imena;             // lower case -> spelling written
    QStringList m_izmijenjene;                  // lower case, in order of setting
    bool m_postoji = false;
};

// The lines a query takes: of the run, or of every run paid in the month.
struct Linije {
    QString uslov;      // over Obracun aliased o
    kovra::db::Params parametri;
};
Linije linijeObracuna(const Zaglavlje &z, bool zbirno);
// The runs paid in the header's payment month, one line each for the
// operator: number, run month, payment date.
QStringList isplateMeseca(kovra::db::Connection &conn, const Zaglavlje &z);
// Asks (pitajZbirno) only when the month has several payouts.
bool odluciZbirno(kovra::db::Connection &conn, const Zaglavlje &z);
// The employer totals of the recapitulation; in IOPPD mode the sums per code
// of what it wrote into Doprinosi, and with `zbirno` those of every run paid
// in the payment month (each recapitulated in turn, the current run last).
struct Poslodavac {
    kovra::Money p201, p202, p203, p204, p507, p506;
};
Poslodavac doprinosiPoslodavca(kovra::db::Connection &conn, const Zaglavlje &z, const OpcijeObrazaca &o,
                               bool zbirno = false);
struct PrethodnaIsplata {
    QString mesec;       // "MM.yyyy"
    kovra::Money iznos;
};
// The latest earlier OPD1 row of the same payment year.
PrethodnaIsplata prethodnaIsplata(kovra::db::Connection &conn, const Zaglavlje &z);
// The payment month lies after the cumulation start (a start that is no
// date counts as before every month).
bool posleKumulacije(const Zaglavlje &z, const OpcijeObrazaca &o);
// No previous payment is shown in or before the cumulation start month.
bool bezPrethodne(const Zaglavlje &z, const OpcijeObrazaca &o);
// The OPD1-N totals from this month's stored row, or 0.
void ucitajPredaju(kovra::db::Connection &conn, const Zaglavlje &z);
// Runs the OPD1-N fill inside an OPD1 fill; its failures join `neuspeli`.
void spojiOPDN1(kovra::db::Connection &conn, const Zaglavlje &z, bool zbirnoN1, const OpcijeObrazaca &o,
                QStringList &neuspeli);

// What both OPD1 layouts do alike.
// The recapitulation of the run, or of every run paid in the month, as a step.
void korakRekapitulacije(kovra::recap::detail::Koraci &korak, kovra::db::Connection &conn, const Zaglavlje &z,
                         bool zbirno, const OpcijeObrazaca &o);
// The tax columns: the whole tax, what earlier payouts paid of it, the rest due.
void upisiPorez(RedTabele &red, kovra::Money ukupno, kovra::Money ranije = kovra::Money());
// The employees' contributions; merged with OPD1-N, its hand-over totals
// (contributions and wages) are added.
void upisiDoprinoseZaposlenih(RedTabele &red, kovra::Money pio, kovra::Money zdravstvo, kovra::Money nezaposleni,
                              bool saOPDN1);
void upisiBolovanja(RedTabele &red, kovra::Money do60, kovra::Money od60, kovra::Money porodilje);
struct OvlascenoLice {
    QString pib, ime;
};
// The authorised person of the latest stored OPD1 row that names one.
std::optional<OvlascenoLice> ovlascenoIzRanijeg(kovra::db::Connection &conn);
// The columns every layout ends with (surtax on the tax, the authorised
// person, the previous payout), then the row is written as a step.
// `prirez`: the surtax the lines pay, each worker's rounded on his line;
// without it the rate on the row's tax.
void zavrsiRed(kovra::recap::detail::Koraci &korak, RedTabele &red, const QString &tabela, const Zaglavlje &z,
               const OpcijeObrazaca &o, const OvlascenoLice &lice, const PrethodnaIsplata &prethodna,
               std::optional<kovra::Money> prirez = std::nullopt);
// The fill of one layout: the run's header read, the payment month's mode
// decided (for OPD1-N too when it is merged) before one transaction runs it.
using PopunaOPD1 = std::function<IshodObrasca(const Zaglavlje &z, bool zbirno, bool zbirnoN1)>;
IshodObrasca popuniUTransakciji(kovra::db::Connection &conn, qint32 broj, const OpcijeObrazaca &o,
                                const PopunaOPD1 &popuni);

} // namespace kovra::forms_monthly::detail
