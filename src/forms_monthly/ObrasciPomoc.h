#pragma once
// What the monthly form fills share: the run header they work on, one row
// of a form table read and written by its key, and amounts read from SQL.

#include "Obrasci.h"

#include "platform/db/Connection.h"
#include "platform/types/Money.h"
#include "platform/types/Value.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

namespace kovra::forms_monthly::detail {

// An empty sum or column is 0.
inline kovra::Money iznos(const kovra::Value &v) { return v.isNullOrEmpty() ? kovra::Money() : v.toMoney(); }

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
    kovra::Money novac(const QString &kolona) const { return iznos(get(kolona)); }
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
// Asks (pitajZbirno) only when the month has several payouts.
bool odluciZbirno(kovra::db::Connection &conn, const Zaglavlje &z);
// The employer totals of the recapitulation; in IOPPD mode the sums per code
// of what it wrote into Doprinosi.
struct Poslodavac {
    kovra::Money p201, p202, p203, p204, p507, p506;
};
Poslodavac doprinosiPoslodavca(kovra::db::Connection &conn, const Zaglavlje &z, const OpcijeObrazaca &o);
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

} // namespace kovra::forms_monthly::detail
