#include "Collation.h"

#include <QCollator>
#include <QLocale>

namespace kovra {

namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

const QCollator &collator()
{
    // QCollator is not safe to share between threads; one per thread. The
    // collation data has no Montenegrin order of its own, and its Serbian one
    // ("sr_ME") is the Cyrillic order with Latin before it out of alphabet.
    // The Croatian order is the same Latin alphabet (C Č Ć D Dž Đ ... L Lj
    // N Nj ... S Š ... Z Ž) with Cyrillic after it in its own order.
    static thread_local const QCollator coll = [] {
        QCollator c(QLocale(QLocale::Croatian, QLocale::Croatia));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return coll;
}

} // namespace

int compareText(const QString &a, const QString &b)
{
    const int r = collator().compare(a, b);
    if (r != 0)
        return sign(r);
    return sign(a.compare(b, Qt::CaseInsensitive));
}

TextKey::TextKey(const QString &text) : m_text(text), m_key(collator().sortKey(text)) {}

int TextKey::compare(const TextKey &other) const
{
    const int r = m_key.compare(other.m_key);
    if (r != 0)
        return sign(r);
    return sign(m_text.compare(other.m_text, Qt::CaseInsensitive));
}

} // namespace kovra
