#pragma once
// The marks an archive's comment carries: one line per database whose exact
// bytes this installation vouches for, "Kovra oznaka <ime> <mark>", the
// mark 64 hexadecimal digits at the line's end. The comment is outside input
// (anyone may write any comment into a zip): it is read by these functions
// alone, bounded, and a mark read from it is only ever compared with the one
// made of the bytes actually taken out.

#include <QString>

namespace kovra::core {

// The comment's line that marks database `ime` with `oznaka`.
QString redOznakeArhive(const QString &ime, const QString &oznaka);
// The mark the comment gives database `ime` (names compared exactly), empty
// when it gives none or gives it more than once.
QString oznakaIzKomentara(const QString &komentar, const QString &ime);

} // namespace kovra::core
