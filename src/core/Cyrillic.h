#pragma once
// Latin-to-Cyrillic transliteration of Montenegrin text for printed reports.
// The result is real Unicode Cyrillic; the digraphs Lj, Nj and Dž (in the
// forms LJ/Lj/lj, NJ/Nj/nj, DŽ/Dž/dž) are taken before single letters, so a
// letter pair that forms a digraph is always read as the digraph. Characters
// that have no Cyrillic counterpart (digits, punctuation, W X Y Q, other
// scripts) pass through unchanged.

#include <QString>

namespace kovra::core {

QString LatUCir(const QString &text);

} // namespace kovra::core
