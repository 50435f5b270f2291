#pragma once
// The monthly surtax return: one record of table Prirez per payment month,
// with the employer, the authorised person and four lines of income tax
// with the municipal surtax on each (employment, self-employment, property,
// capital), computed from the runs paid in the month or from the month's
// IOPPD return.

#include "platform/types/Money.h"
#include "platform/types/Value.h"

#include <QString>
#include <array>
#include <optional>

namespace kovra::core {
struct Poslodavac;
}
namespace kovra::db {
class Connection;
}

namespace kovra::returns {

// The old surtax code 002 becomes 507 in both code tables; the table Prirez
// is made when missing and given the columns of lines 2 to 4; every
// municipality gets its row of code 507. One transaction.
void pripremiPrirez(kovra::db::Connection &conn);
// Code 507 in DoprinosiSifre and, for every municipality with code 001, in
// Doprinosi (rate 13 on the tax): rows that are missing only.
void DodajDoprinos507(kovra::db::Connection &conn);

// Which of the two windows the record serves: the return of four lines, or
// the older one of a single line.
enum class VrstaPrireza { CetiriLinije, JednaLinija };

// The ID of the month's record; with `dodat` it is added when missing, from
// the employer record (four lines: the authorised person's address from the
// latest record; one line: the latest earlier month of the same year when
// there is one). Texts are cut to their columns. Null when the month has
// no record and none was to be added.
struct ZapisMeseca {
    kovra::Value id;
    bool dodat = false;
};
ZapisMeseca zapisMeseca(kovra::db::Connection &conn, const QString &godina, const QString &mesec,
                        const kovra::Value &isplata, const kovra::core::Poslodavac &firma, VrstaPrireza vrsta);

// The amounts of a month's return.
struct IznosiPrireza {
    kovra::Money stopa;                       // percent, one rate for every line
    std::array<kovra::Money, 4> porez{}, prirez{};
    bool izIoppda = false;                    // all four lines were computed
};
// Computes the month's amounts; nullopt when no run line counts (for the
// four-line return status 1 from the return, 1, 2 or 3 from the lines, whose
// surtax the orders pay; 1 or 3 for the single line).
// Throws kovra::Error when the database fails.
std::optional<IznosiPrireza> izracunajPrirez(kovra::db::Connection &conn, const QString &godina, const QString &mesec,
                                            bool izIoppda, VrstaPrireza vrsta);
// Computes and writes the amounts into the record `id` at once (the lines
// the run mode leaves alone keep their values). False when there was
// nothing to compute. Throws kovra::Error when the write fails.
bool ObracunajPrirez(kovra::db::Connection &conn, const kovra::Value &id, const QString &godina, const QString &mesec,
                     bool izIoppda, VrstaPrireza vrsta);

// The report proposed for the employer's municipality: "PRIREZOP" when the
// setting names the beginning of it (any case), else "PRIREZ".
QString predlogIzvestaja(const QString &opstinaFirme, const QString &opstinaPosebnogPrireza);

} // namespace kovra::returns
