/*
 * Writes and reads the lines of an archive's comment that tie a database name to its mark. Reading
 * goes through the whole comment, and a malformed line is passed over as if it were not there.
 */
#include "KomentarArhive.h"

#include <QList>
#include <QStringView>

namespace kovra::core {

namespace {
const QString Prefiks = QStringLiteral("Kovra oznaka ");
constexpr qsizetype DuzinaOznake = 64;
// A zip comment holds at most 65535 bytes; anything longer is not one.
constexpr qsizetype NajduziKomentar = 65535;

// Small letters only, as oznakaSadrzaja writes its digits: a mark in capitals is not taken.
bool heks(QStringView t)
{
    if (t.size() != DuzinaOznake)
        return false;
    for (const QChar c : t)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}
} // namespace

QString redOznakeArhive(const QString &ime, const QString &oznaka)
{
    return Prefiks + ime + QLatin1Char(' ') + oznaka;
}

QString oznakaIzKomentara(const QString &komentar, const QString &ime)
{
    if (komentar.size() > NajduziKomentar || ime.isEmpty())
        return {};
    QString nadjena;
    for (const QStringView red : QStringView(komentar).split(u'\n')) {
        // The exact length keeps the cuts below in range and lets a name hold blanks: for a name
        // of 10 characters, 13 + 10 + 1 + 64 = 88. A line with a carriage return left at its end
        // is one too long and is skipped.
        if (!red.startsWith(Prefiks) || red.size() != Prefiks.size() + ime.size() + 1 + DuzinaOznake)
            continue;
        const QStringView sredina = red.mid(Prefiks.size(), ime.size() + 1);
        if (sredina.left(ime.size()) != ime || sredina.back() != u' ')
            continue;
        const QStringView oznaka = red.right(DuzinaOznake);
        if (!heks(oznaka))
            continue;
        // A database marked twice is no mark: which one would be meant?
        if (!nadjena.isEmpty())
            return {};
        nadjena = oznaka.toString();
    }
    return nadjena;
}

} // namespace kovra::core
