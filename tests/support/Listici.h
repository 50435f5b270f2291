#pragma once
// Test support: reading printed payslips back from a PDF's text.

#include "Amounts.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace kovra::test {

// The amount printed right after `oznaka` in `tekst` (one payslip's text).
inline std::optional<Money> iznosPosle(const QString &tekst, const QString &oznaka)
{
    const QRegularExpression re(QRegularExpression::escape(oznaka) + QStringLiteral("\\s+(-?\\d{1,3}(?:\\.\\d{3})*,\\d{2})"));
    const auto m = re.match(tekst);
    if (!m.hasMatch())
        return std::nullopt;
    return procitajIznos(m.captured(1));
}

// A PDF's text cut into payslips by worker: "Zaposleni: 0001 - ...".
inline QMap<QString, QString> listiciPoRadniku(const QString &tekst)
{
    QMap<QString, QString> l;
    const QString t = tekst.simplified();
    static const QRegularExpression re(QStringLiteral("Zaposleni: (\\d{4}) - "));
    QList<QPair<QString, qsizetype>> pocetci;
    for (auto it = re.globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        pocetci << qMakePair(m.captured(1), m.capturedStart());
    }
    for (int i = 0; i < pocetci.size(); ++i) {
        const qsizetype kraj = i + 1 < pocetci.size() ? pocetci[i + 1].second : t.size();
        l.insert(pocetci[i].first, t.mid(pocetci[i].second, kraj - pocetci[i].second));
    }
    return l;
}

} // namespace kovra::test
