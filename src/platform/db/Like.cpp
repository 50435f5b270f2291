/*
 * Turns a Like pattern into an anchored regular expression in one pass over its characters:
 * literal text is gathered and escaped as a whole, wildcards become regex parts between those
 * pieces, and a count of wildcard runs guards the cost of matching.
 */
#include "Like.h"

#include "platform/types/Error.h"

namespace kovra::db {

QRegularExpression likeRegex(const QString &pattern, bool oneCharWildcards)
{
    // With \A and \z the whole text must match: "Ab*" gives \AAb.*\z, which takes "abc" but not
    // "xab".
    QString re = QStringLiteral("\\A");
    QString lit;
    int runs = 0;
    bool inRun = false;
    for (const QChar c : pattern) {
        const bool anyRun = c == QLatin1Char('%') || c == QLatin1Char('*');
        const bool one = oneCharWildcards && (c == QLatin1Char('_') || c == QLatin1Char('?'));
        if (!anyRun && !one) {
            lit += c;
            inRun = false;
            continue;
        }
        re += QRegularExpression::escape(lit);
        lit.clear();
        if (one) {
            re += QLatin1Char('.');
            continue;   // "%_%" stays two runs: the one character sits between them
        }
        if (inRun)
            continue;
        if (++runs > MaxLikeWildcards)
            throw kovra::Error(3001, QStringLiteral("Uzorak \"%1\" ima previše džokera (% ili *): najviše %2")
                                         .arg(pattern.left(100))
                                         .arg(MaxLikeWildcards));
        re += QStringLiteral(".*");
        inRun = true;
    }
    // Literal text after the last wildcard is still unwritten here.
    re += QRegularExpression::escape(lit) + QStringLiteral("\\z");
    return QRegularExpression(re, QRegularExpression::CaseInsensitiveOption
                                      | QRegularExpression::DotMatchesEverythingOption
                                      | QRegularExpression::UseUnicodePropertiesOption);
}

} // namespace kovra::db
