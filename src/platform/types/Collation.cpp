#include "Collation.h"

#include <QCollator>
#include <QLocale>

namespace kovra {

int compareText(const QString &a, const QString &b)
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
    const int r = coll.compare(a, b);
    if (r != 0)
        return r < 0 ? -1 : 1;
    const int plain = a.compare(b, Qt::CaseInsensitive);
    return plain < 0 ? -1 : (plain > 0 ? 1 : 0);
}

} // namespace kovra
