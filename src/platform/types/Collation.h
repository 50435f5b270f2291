#pragma once
// The program's one text order: Montenegrin Latin (A B C Č Ć D Dž Đ E ... S Š
// T U V Z Ž), case ignored, Cyrillic after Latin in its own alphabet order.
// Recordset sorts and criteria, report sorting and grouping all compare texts
// here, so a list sorts alike on screen and on paper.

#include <QCollatorSortKey>
#include <QString>

namespace kovra {

// <0, 0 or >0. Texts the collation holds equal but that differ beyond case
// fall back to a plain case-insensitive compare, so the order is total.
int compareText(const QString &a, const QString &b);

// A text prepared for many comparisons (sorting): compare() gives the same
// answer as compareText, faster.
class TextKey {
public:
    explicit TextKey(const QString &text);
    int compare(const TextKey &other) const;

private:
    QString m_text;
    QCollatorSortKey m_key;
};

} // namespace kovra
