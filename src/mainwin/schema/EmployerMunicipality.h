#pragma once
// The employer's municipality in the code tables. The run lines carry no
// municipality, so the contribution rates are held for one real
// municipality only, the employer's, and the payment bases are booked under
// it. When the employer's data name another municipality, its rates, the
// surtax rate of every code and the bases' booking codes follow.

#include <QString>

namespace kovra::db { class Connection; }

namespace kovra::mainwin {

struct IshodOpstine {
    QString stara, nova;    // codes; equal when nothing moved
    QString poruka;         // for the operator when the move could not be made; empty otherwise
    bool premjesteno() const { return !nova.isEmpty() && stara != nova; }
};

// `opstina` is what the employer's data hold: a code ("018") or a name
// ("Podgorica"). One transaction; an audit entry when the rates moved.
IshodOpstine postaviOpstinuPoslodavca(kovra::db::Connection &conn, const QString &opstina);

} // namespace kovra::mainwin
