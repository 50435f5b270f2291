/*
 * Helpers for entry boxes and for texts shown in them: sizing, moving on by a sent Tab, selecting,
 * and formatting months and account numbers. The formatting functions answer unusable input with
 * empty text or the input itself, while selecting text in an unsuitable widget throws. Sending
 * keys ends in MySendKey whichever function is called.
 */
#include "UiUtil.h"
#include "VelicinaProzora.h"

#include "Keystrokes.h"
#include "platform/types/Error.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextEdit>

namespace kovra::core {

void SirinaPoSadrzaju(QLineEdit *polje, const QString &uzorak)
{
    if (!polje)
        return;
    // The style's font and frame must be applied before measuring, or the width would be worked
    // out from the unpolished look.
    polje->ensurePolished();
    const int w = sirinaZaTekst(polje, uzorak);
    polje->setFixedWidth(w);
}

void SledecePolje()
{
    // Events already waiting are handled first, so the Tab acts on the focus they leave behind.
    QApplication::processEvents();
    const QString tab = QStringLiteral("{TAB}");
    // A failed send is tried again, three attempts in all, and the last failure is swallowed too.
    // Each success returns at once, since a further Tab would skip a field.
    try {
        MySendKey(tab, true);
        return;
    } catch (...) {
    }
    try {
        MySendKey(tab, true);
        return;
    } catch (...) {
    }
    try {
        PosaljiTastere(tab, true);
    } catch (...) {
    }
}

void PosaljiTastere(const QString &tasteri, bool cekaj)
{
    // This system has one keystroke sender; the second way in uses it too.
    MySendKey(tasteri, cekaj);
}

void OznaciTekst(QWidget *kontrola, bool oznaci)
{
    // A combo box without a line edit matches no branch and ends at the error, as does a null
    // pointer.
    if (auto *le = qobject_cast<QLineEdit *>(kontrola))
        le->setSelection(0, int(le->text().size()));
    else if (auto *cb = qobject_cast<QComboBox *>(kontrola); cb && cb->lineEdit())
        cb->lineEdit()->setSelection(0, int(cb->lineEdit()->text().size()));
    else if (auto *sb = qobject_cast<QAbstractSpinBox *>(kontrola))
        sb->selectAll();
    else if (auto *te = qobject_cast<QTextEdit *>(kontrola))
        te->selectAll();
    else if (auto *pe = qobject_cast<QPlainTextEdit *>(kontrola))
        pe->selectAll();
    else
        throw kovra::Error(438, QStringLiteral("Object doesn't support this property or method"));
    // With false the palette is left as it stands; a cyan set earlier is not taken back.
    if (oznaci) {
        QPalette p = kontrola->palette();
        p.setColor(QPalette::Base, QColor(0x00, 0xFF, 0xFF));   // cyan
        kontrola->setPalette(p);
        kontrola->setAutoFillBackground(true);
    }
}

namespace {

// A text that reads as a date (it must name a year).
QDate datumIzTeksta(const QString &t)
{
    const QString s = t.trimmed();
    // The first pattern that fits the whole text wins, and days come before months: "5/3/2024" is
    // 5 March. A bare "3" fits none, which lets ImeMeseca read it as a month number.
    for (const char *f : {"d.M.yyyy", "d.M.yyyy.", "d.M.yyyy H:mm", "d.M.yyyy H:mm:ss", "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss",
                          "yyyy-MM-ddTHH:mm:ss", "d/M/yyyy"}) {
        const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(f));
        if (dt.isValid())
            return dt.date();
        const QDate d = QDate::fromString(s, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return {};
}

} // namespace

QString ImeMeseca(const kovra::Value &vrednost)
{
    static const char *const imena[] = {"januar", "februar", "mart",     "april",   "maj",      "jun",
                                        "jul",    "avgust",  "septembar", "oktobar", "novembar", "decembar"};
    try {
        if (vrednost.isNullOrEmpty())
            return {};
        long long mesec = 0;
        if (vrednost.isDate()) {
            mesec = vrednost.toDate().month();
        } else if (vrednost.isText() && datumIzTeksta(vrednost.toString()).isValid()) {
            mesec = datumIzTeksta(vrednost.toString()).month();
        } else {
            mesec = vrednost.toInt();   // halves to even; a text that is no number throws
        }
        // Keeps the index below within the twelve names: 3 gives imena[2], "mart", while 0 and 13
        // give empty text.
        if (mesec < 1 || mesec > 12)
            return {};
        return QString::fromLatin1(imena[mesec - 1]);
    } catch (...) {
        // Text that is neither date nor number lands here, so the caller gets empty text and no
        // error.
        return {};
    }
}

QString FormatRacuna(const QString &racun)
{
    if (racun.isEmpty())
        return {};
    QString s = racun;
    // Dashes go first, so an account gives the same result typed with or without them.
    s.remove(QLatin1Char('-'));
    // The bank takes three characters and the check digits two. With exactly five the middle is
    // empty and becomes thirteen zeros.
    if (s.size() < 5)
        return racun;
    const QString banka = s.left(3);
    const QString kontrolni = s.right(2);
    // "510-1234-56" is nine characters without dashes, so the middle is the four from position 3,
    // "1234". A full account of 18 has a middle of 13 and passes unchanged.
    QString sredina = s.mid(3, s.size() - 5);
    if (sredina.size() > 13)
        sredina = sredina.right(13);
    else
        sredina = sredina.rightJustified(13, QLatin1Char('0'));
    return banka + QLatin1Char('-') + sredina + QLatin1Char('-') + kontrolni;
}

} // namespace kovra::core
