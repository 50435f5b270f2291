/*
 * Checks the control digit of one identity number, and finds numbers that several workers share
 * among the rows of a query. odbijIstiJmbg ties the second part together: it collects the shared
 * numbers with istiJmbg, shows them through javiIstiJmbg and tells its caller whether to stop. The
 * two checks are independent, so istiJmbg also groups numbers whose control digit is wrong.
 */
#include "Jmbg.h"

namespace kovra::core {

bool ispravanJmbg(const QString &jmbg)
{
    const QString t = jmbg.trimmed();
    if (t.size() != 13)
        return false;
    int cifre[13];
    for (int i = 0; i < 13; ++i) {
        // Compared with the ASCII digits because QChar::isDigit also accepts those of other
        // scripts, for which subtracting '0' would not give 0 to 9.
        const QChar c = t.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        cifre[i] = c.unicode() - '0';
    }
    // For 1234567890125 the sum is 56+60+60+16+18+16 = 226, the remainder by 11 is 6, and 11-6 = 5
    // matches the last digit.
    int zbir = 0;
    for (int i = 0; i < 6; ++i)
        zbir += (7 - i) * (cifre[i] + cifre[i + 6]);
    int k = 11 - zbir % 11;
    if (k > 9)
        k = 0;
    return cifre[12] == k;
}

} // namespace kovra::core

#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <map>
#include <set>

namespace kovra::core {

QStringList istiJmbg(kovra::db::Connection &c, const QString &sql, const kovra::db::Params &params)
{
    std::map<QString, std::map<QString, QString>> poBroju;
    for (auto rs = c.query(sql, params); !rs->eof(); rs->moveNext()) {
        const QString jmbg = rs->value(0).isNullOrEmpty() ? QString() : rs->value(0).toString().trimmed();
        if (jmbg.isEmpty())
            continue;
        const QString radnik = rs->value(1).toString().trimmed();
        const QString ime = (rs->value(2).toString().trimmed() + QLatin1Char(' ') + rs->value(3).toString().trimmed())
                                .trimmed();
        // Keyed by worker code, so a worker with several rows counts once and the first name read
        // stays.
        poBroju[jmbg].emplace(radnik, ime);
    }
    QStringList out;
    for (const auto &[jmbg, radnici] : poBroju) {
        if (radnici.size() < 2)
            continue;
        QStringList ko;
        for (const auto &[radnik, ime] : radnici)
            ko << (ime.isEmpty() ? radnik : radnik + QLatin1Char(' ') + ime);
        out << jmbg + QStringLiteral(": ") + ko.join(QStringLiteral(", "));
    }
    return out;
}

bool odbijIstiJmbg(kovra::db::Connection &c, const QString &sql, const kovra::db::Params &params, const QString &sta,
                   const QString &naslov, const QString &procedura)
{
    QStringList parovi;
    try {
        parovi = istiJmbg(c, sql, params);
    } catch (const kovra::Error &e) {
        // A failed reading also stops the caller, since shared numbers could not be ruled out.
        PrijaviGresku(procedura, e.number(), e.description(), true, true, &c);
        return true;
    }
    if (parovi.isEmpty())
        return false;
    javiIstiJmbg(parovi, sta, naslov);
    return true;
}

void javiIstiJmbg(const QStringList &parovi, const QString &sta, const QString &naslov)
{
    // Both values go into one arg call, so a "%1" inside a worker's name is not taken for a
    // placeholder.
    msgBox(QStringLiteral("%1: nije moguće napraviti dok dva radnika imaju isti JMBG. Jedna osoba ima jedan JMBG, a "
                          "obrazac bi sabrao zarade različitih osoba.\n\n%2\n\nIspravite JMBG u podacima o radniku "
                          "(F3 Radnici).")
               .arg(sta, parovi.join(QLatin1Char('\n'))),
           Stil::Exclamation, naslov);
}

} // namespace kovra::core
