#pragma once
// The one writer of payment orders: every generated order is appended to
// `Virman` through it. The payer's columns come from the employer record
// (core::poslodavac()) at the moment of writing; the texts are cut and
// split to the columns as the order form has them.
//
//   PisacVirmana pisac(conn);             // prepares the table once
//   pisac.UpisVirmana(nalog, "radnik 0001 Petrović Ana");
//   pisac.losiRacuni()                    // payees whose account fails the check
//
// Every text is checked against its column's width before the row is
// written, so a value too long fails the same way (kovra::Error 3163) on
// every engine.

#include "platform/types/Money.h"
#include "platform/types/Value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kovra::db {
class Connection;
}

namespace kovra::payorders {

// One order as a generator hands it over.
struct Nalog {
    kovra::Value datum;     // date of the order; an empty text or no value: none
    kovra::Money iznos;
    QString ziro;           // payee's account
    QString placanja;       // payment code
    QString naziv;          // payee's name (two lines of 35)
    QString mestoP;         // payee's place ("." when empty)
    QString opis;           // purpose (three lines of 35)
    QString poziv1, poziv2;     // payee's model and reference
    QString gPoziv1, gPoziv2;   // payer's model and reference
};

// Error number of a value too long for its column.
constexpr long GreskaPredugaVrednost = 3163;

class PisacVirmana {
public:
    // Brings an older table to the current layout (asking for the currency
    // through the module's hook) and widens the payee's reference when it
    // is too narrow; then reads the column widths. A failed layout upgrade
    // is logged and the writer goes on with the table as it is.
    explicit PisacVirmana(kovra::db::Connection &conn);

    // Appends one order. Throws kovra::Error (the row is not written).
    // `primalac` names the payee in the list of bad accounts (default: the
    // payee's name).
    void UpisVirmana(const Nalog &n, const QString &primalac = {});

    // Many orders: `dodaj` keeps the order (a text too long for its column
    // throws at once, after the orders kept before it are written), `zapisi`
    // writes the kept orders in the order given, many to a statement. The
    // first order the database refuses stops the writing: the orders before
    // it stay written, it and the rest are dropped, and its error is thrown
    // as a kovra::Error (inside a transaction the transaction goes on).
    void dodaj(const Nalog &n, const QString &primalac = {});
    void zapisi();

    int upisano() const { return m_upisano; }
    // "account: payee; payee" for every account that failed the check, in
    // the order first written.
    QStringList losiRacuni() const;

private:
    // One order's values in the column order of kolone(), with what the
    // list of bad accounts needs.
    struct Red {
        QList<kovra::Value> vrednosti;
        QString ziro, primalac;
    };
    Red red(const Nalog &n, const QString &primalac) const;
    static const QStringList &kolone();
    // The orders as one batch of new rows (on the server a COPY).
    void upisiSkupno(const QList<Red> &redovi);
    // On the server: the rows as one COPY (PgCopy.h). False when the
    // connection or a value does not allow it (nothing written then).
    bool kopiraj(const QList<Red> &redovi, const std::function<kovra::Value(const kovra::Value &)> &vrednost);
    void upisi(const QList<Red> &redovi);   // one statement; throws
    void upisan(const Red &r);

    // A text cut to / checked against the width of column `kolona` (its
    // place in kolone()).
    QString seci(int kolona, const QString &t) const;
    void proveriSirinu(int kolona, const QString &t) const;

    // The payer's columns as made from the employer record they stand for.
    struct Platilac {
        QString ziro, naziv, mesto;   // the record's fields they were made from
        QString kolone[5];            // sluzba, zr, vfirma, mesto, sediste
    };

    kovra::db::Connection &m_conn;
    QList<int> m_sirinaKolone;   // by the place in kolone(); 0: no width
    mutable std::optional<Platilac> m_platilac;
    QStringList m_redLosih;
    QHash<QString, QStringList> m_losiRacuni;
    int m_upisano = 0;
    QList<Red> m_cekaju;
};

} // namespace kovra::payorders
