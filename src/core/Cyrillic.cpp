/*
 * Turns Latin text into Cyrillic in two passes: combining marks are first folded into precomposed
 * letters, then pairs and single letters are looked up in tables built once, on first use. The
 * order matters, because the tables hold only precomposed forms.
 */
#include "Cyrillic.h"

#include <QHash>

namespace kovra::core {

namespace {

struct Tables {
    QHash<QString, QChar> digraphs;   // two-letter groups
    QHash<QChar, QChar> letters;
    Tables()
    {
        // The two strings run in parallel, position by position, so a new letter goes into both at
        // the same place.
        const QString lat = QStringLiteral("ABVGDĐEŽZIJKLMNOPRSTĆUFHCČŠ");
        const QString cyr = QStringLiteral("АБВГДЂЕЖЗИЈКЛМНОПРСТЋУФХЦЧШ");
        for (int i = 0; i < lat.size(); ++i) {
            letters.insert(lat.at(i), cyr.at(i));
            letters.insert(lat.at(i).toLower(), cyr.at(i).toLower());
        }
        const QChar Lj(0x0409), Nj(0x040A), Dz(0x040F);
        // LJ and Lj both give the capital, since the Cyrillic letter is a single character.
        digraphs.insert(QStringLiteral("LJ"), Lj);
        digraphs.insert(QStringLiteral("Lj"), Lj);
        digraphs.insert(QStringLiteral("lj"), Lj.toLower());
        digraphs.insert(QStringLiteral("NJ"), Nj);
        digraphs.insert(QStringLiteral("Nj"), Nj);
        digraphs.insert(QStringLiteral("nj"), Nj.toLower());
        digraphs.insert(QStringLiteral("DŽ"), Dz);
        digraphs.insert(QStringLiteral("Dž"), Dz);
        digraphs.insert(QStringLiteral("dž"), Dz.toLower());
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

// A Latin letter written as a base letter and a combining mark (Z + caron)
// is read as the precomposed letter when the pair composes to one of the
// letters above; every other character is taken exactly as it stands.
QString slozeno(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // D, Z, caron becomes D, Ž here, which LatUCir can then match as one pair.
        if (i + 1 < s.size() && s.at(i + 1).category() == QChar::Mark_NonSpacing) {
            const QString par = s.mid(i, 2).normalized(QString::NormalizationForm_C);
            if (par.size() == 1 && tables().letters.contains(par.at(0))) {
                out += par.at(0);
                ++i;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

} // namespace

QString LatUCir(const QString &text)
{
    const Tables &t = tables();
    const QString s = slozeno(text);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Njegoš gives Његош: Nj matches as a pair and the extra increment steps over the j.
        if (i + 1 < s.size()) {
            const auto d = t.digraphs.constFind(s.mid(i, 2));
            if (d != t.digraphs.constEnd()) {
                out += *d;
                ++i;
                continue;
            }
        }
        const auto l = t.letters.constFind(s.at(i));
        out += l != t.letters.constEnd() ? *l : s.at(i);
    }
    return out;
}

} // namespace kovra::core
