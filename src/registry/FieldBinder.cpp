/*
 * Carries values between the boxes of a form and the current row of a recordset, in both
 * directions. Signals of the recordset lead through osvezi or poljePromenjeno to prikazi, which
 * formats the field and remembers the text it showed. A lost focus, Enter or a click on a check
 * box leads to upisi, which parses the text with procitaj and sets the field, or hands a refusal
 * to odbij. While a write runs, m_pise keeps the signals it sets off from redrawing the boxes.
 * setRecordset has to come before bind, because bind looks the field up at once.
 */
#include "FieldBinder.h"

#include "platform/types/Error.h"
#include "platform/types/Money.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QToolTip>

namespace kovra::registry {

namespace {
// The five groups do not overlap, so the order in which they are asked does not matter. Type 11 is
// in none of them and is handled by itself.
bool jeTekst(int t) { return t == 8 || t == 129 || t == 130 || t == 200 || t == 201 || t == 202 || t == 203; }
bool jeDatum(int t) { return t == 7 || t == 133 || t == 135; }
bool jeCeo(int t) { return t == 2 || t == 3 || t == 16 || t == 17 || t == 18 || t == 19 || t == 20 || t == 21; }
bool jeRealan(int t) { return t == 4 || t == 5; }
bool jeIznos(int t) { return t == 6 || t == 14 || t == 131; }

} // namespace

std::optional<kovra::Money> FieldBinder::iznos(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The regional reading comes first, so a text that both readings accept gets its regional
    // meaning.
    if (auto m = kovra::Money::parse(t))
        return m;
    // A point is taken as the decimal sign too, when the text has no comma.
    if (!t.contains(QLatin1Char(',')))
        return kovra::Money::parse(t, QLocale::c());
    return std::nullopt;
}

FieldBinder::FieldBinder(QObject *parent) : QObject(parent) {}

FieldBinder::~FieldBinder()
{
    // Cut here while the members still exist: QObject's own destructor would do it only after
    // m_veze is gone.
    for (const auto &c : m_conns)
        disconnect(c);
}

void FieldBinder::setRecordset(kovra::db::RecordsetPtr rs)
{
    // The former recordset may live on elsewhere; its signals must not redraw boxes that now show
    // another one.
    for (const auto &c : m_conns)
        disconnect(c);
    m_conns.clear();
    m_rs = std::move(rs);
    if (m_rs) {
        using R = kovra::db::Recordset;
        m_conns << connect(m_rs.get(), &R::moveComplete, this, &FieldBinder::osvezi)
                << connect(m_rs.get(), &R::rowsetReset, this, &FieldBinder::osvezi)
                << connect(m_rs.get(), &R::recordChangeComplete, this, &FieldBinder::osvezi)
                << connect(m_rs.get(), &R::fieldChanged, this, &FieldBinder::poljePromenjeno);
    }
    // The bindings outlive a change of recordset and are looked up again by name, since the same
    // field can stand at another index. A field that is not found gets -1, which prikazi shows as
    // empty and upisi skips.
    for (auto &v : m_veze) {
        v.index = m_rs ? m_rs->fieldIndex(v.field) : -1;
        v.type = v.index >= 0 ? m_rs->fieldInfo(v.index).type : 0;
    }
    osvezi();
}

bool FieldBinder::bind(QLineEdit *box, const QString &field)
{
    if (!m_rs || !m_rs->hasField(field))
        return false;
    Veza v;
    v.box = box;
    v.field = field;
    v.index = m_rs->fieldIndex(field);
    const auto &fi = m_rs->fieldInfo(v.index);
    v.type = fi.type;
    // A defined size of 6 stops the typing at six characters; a size of 0, or one of 32767 and
    // more, leaves the limit of QLineEdit itself. Ten is the full length of dd.MM.yyyy.
    if (jeTekst(v.type) && fi.definedSize > 0 && fi.definedSize < 32767)
        box->setMaxLength(fi.definedSize);
    else if (jeDatum(v.type))
        box->setMaxLength(10);
    box->installEventFilter(this);
    // The lambda holds the box and not its binding: a later append to m_veze can move the bindings
    // in memory.
    connect(box, &QLineEdit::returnPressed, this, [this, box] { upisi(box); });
    m_veze << v;
    prikazi(m_veze.last());
    return true;
}

bool FieldBinder::bind(QCheckBox *box, const QString &field)
{
    if (!m_rs || !m_rs->hasField(field))
        return false;
    Veza v;
    v.box = box;
    v.field = field;
    v.index = m_rs->fieldIndex(field);
    v.type = m_rs->fieldInfo(v.index).type;
    // clicked comes only from the user, unlike toggled, so the setChecked in prikazi does not
    // write back into the field.
    connect(box, &QCheckBox::clicked, this, [this, box] { upisi(box); });
    m_veze << v;
    prikazi(m_veze.last());
    return true;
}

QString FieldBinder::field(QWidget *box) const
{
    for (const auto &v : m_veze)
        if (v.box == box)
            return v.field;
    return {};
}

QWidget *FieldBinder::box(const QString &field) const
{
    for (const auto &v : m_veze)
        if (v.field.compare(field, Qt::CaseInsensitive) == 0)
            return v.box;
    return nullptr;
}

// The pointer holds only until the next bind, which can move the list's elements.
FieldBinder::Veza *FieldBinder::veza(QWidget *box)
{
    for (auto &v : m_veze)
        if (v.box == box)
            return &v;
    return nullptr;
}

QString FieldBinder::prikaz(const kovra::Value &v, int adoType)
{
    if (v.isNullOrEmpty())
        return {};
    if (jeDatum(adoType))
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    const QLocale loc = kovra::Money::defaultLocale();
    if (jeIznos(adoType))
        return loc.toString(v.toMoney().toDouble(), 'f', 2);
    if (jeRealan(adoType)) {
        QString s = loc.toString(v.toDouble(), 'f', 4);
        // Trailing zeros of the decimals say nothing.
        const QChar dec = loc.decimalPoint().at(0);
        // With a decimal comma 2.5 goes from "2,5000" to "2,5", and 3 from "3,0000" through "3,"
        // to "3". Without a decimal sign the zeros belong to the number and must stay.
        if (s.contains(dec)) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(dec))
                s.chop(1);
        }
        return s;
    }
    if (jeCeo(adoType))
        return QString::number(v.toInt());
    return v.toString();
}

// Sets *out only when it returns true. A blank text gives an empty text for a text field, null for
// a date, false for type 11, and is refused for a number.
bool FieldBinder::procitaj(const QString &text, int adoType, kovra::Value *out, QString *why)
{
    // Returns false so that a refusal is a single return statement; the caller may pass no place
    // for the reason.
    auto razlog = [why](const QString &r) {
        if (why)
            *why = r;
        return false;
    };
    if (jeTekst(adoType) || adoType == 0) {
        *out = kovra::Value(text);
        return true;
    }
    if (jeDatum(adoType)) {
        const QString t = text.trimmed();
        if (t.isEmpty()) {
            *out = kovra::Value::null();
            return true;
        }
        for (const char *f : {"d.M.yyyy", "dd.MM.yyyy", "d.M.yyyy.", "yyyy-MM-dd", "d/M/yyyy"}) {
            const QDate d = QDate::fromString(t, QString::fromLatin1(f));
            if (d.isValid()) {
                *out = kovra::Value(d);
                return true;
            }
        }
        return razlog(QStringLiteral("Unesite ispravan datum (dd.mm.gggg)."));
    }
    // Whatever is not "1" or "true" counts as false; nothing is refused here.
    if (adoType == 11) {
        *out = kovra::Value(text.trimmed() == QLatin1String("1") || text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        return true;
    }
    const auto m = iznos(text);
    if (!m)
        return razlog(QStringLiteral("Unesite broj."));
    if (jeCeo(adoType)) {
        // raw() counts in units of 1/Scale, so a remainder means decimals: 2.5 is refused, while
        // 2.00 goes on as 2.
        if (m->raw() % kovra::Money::Scale != 0)
            return razlog(QStringLiteral("Unesite ceo broj."));
        const qint64 n = m->raw() / kovra::Money::Scale;
        // The lower bound follows from the upper one: for type 2 it is -32767 - 1 = -32768. Type
        // 17 has no negative half and starts at 0.
        const qint64 granica = adoType == 17 ? 255 : adoType == 2 ? 32767 : 2147483647LL;
        if (n > granica || n < (adoType == 17 ? 0 : -granica - 1))
            return razlog(QStringLiteral("Broj je van dozvoljenog opsega."));
        *out = kovra::Value(static_cast<long long>(n));
        return true;
    }
    if (jeRealan(adoType)) {
        *out = kovra::Value(m->toDouble());
        return true;
    }
    *out = kovra::Value(*m);
    return true;
}

void FieldBinder::prikazi(Veza &v)
{
    if (!v.box)
        return;
    kovra::Value val;
    // Without a current row val stays empty, and so does the box; a read that throws ends the same
    // way.
    const bool ima = m_rs && m_rs->isOpen() && v.index >= 0 && !m_rs->bof() && !m_rs->eof();
    if (ima) {
        try {
            val = m_rs->value(v.index);
        } catch (const kovra::Error &) {
        }
    }
    if (auto *cb = qobject_cast<QCheckBox *>(v.box.data())) {
        cb->setChecked(!val.isNullOrEmpty() && val.toBool());
    } else if (auto *le = qobject_cast<QLineEdit *>(v.box.data())) {
        // shown must be the very text put into the box, because upisi tells by it whether the user
        // typed anything. Clearing the style takes away the colour of an earlier refusal.
        v.shown = prikaz(val, v.type);
        le->setText(v.shown);
        le->setStyleSheet(QString());
    }
}

void FieldBinder::osvezi()
{
    // A redraw in the middle of a write would replace what is typed but not yet written in the
    // other boxes.
    if (m_pise)
        return;
    for (auto &v : m_veze)
        prikazi(v);
}

void FieldBinder::poljePromenjeno(int fieldIndex)
{
    if (m_pise)
        return;
    // No stop at the first match: several boxes may show the same field.
    for (auto &v : m_veze)
        if (v.index == fieldIndex)
            prikazi(v);
}

void FieldBinder::odbij(Veza &v, const QString &why)
{
    m_greska = why;
    // The box can be destroyed before the timer fires, so it is held by a pointer that then turns
    // null.
    QPointer<QWidget> box = v.box;
    if (auto *le = qobject_cast<QLineEdit *>(box.data()))
        le->setStyleSheet(QStringLiteral("background-color: rgb(255,220,220);"));
    // Back into the box once the focus change that is under way is done.
    QTimer::singleShot(0, box, [box, why] {
        if (!box)
            return;
        box->setFocus(Qt::OtherFocusReason);
        if (auto *le = qobject_cast<QLineEdit *>(box.data()))
            le->selectAll();
        if (box->isVisible())
            QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), why, box);
    });
    Q_EMIT odbijeno(box, why);
}

// True also means that there was nothing to write: an unbound box, no current row or an unchanged
// text. Only a refusal gives false.
bool FieldBinder::upisi(QWidget *box)
{
    Veza *v = veza(box);
    if (!v || !m_rs || !m_rs->isOpen() || v->index < 0 || m_rs->bof() || m_rs->eof())
        return true;
    kovra::Value nova;
    if (auto *cb = qobject_cast<QCheckBox *>(box)) {
        nova = kovra::Value(cb->isChecked());
    } else if (auto *le = qobject_cast<QLineEdit *>(box)) {
        // This also protects decimals that are not shown: an amount of 1.2345 appears with two
        // decimals, and merely passing through the box must not store the rounded 1.23.
        if (le->text() == v->shown)
            return true;
        QString why;
        if (!procitaj(le->text(), v->type, &nova, &why)) {
            odbij(*v, why);
            return false;
        }
        // A text box emptied over a Null field leaves it Null.
        if (jeTekst(v->type) && le->text().isEmpty() && m_rs->value(v->index).isNullOrEmpty())
            return true;
    } else {
        // Neither box any more: one being destroyed while it held the focus
        // (its window closed at once after "Upis" by the key) loses it here.
        // It has no text to give; writing would empty the field of the row
        // the recordset stands on.
        return true;
    }
    m_greska.clear();
    m_pise = true;
    try {
        m_rs->setValue(v->index, nova);
    } catch (const kovra::Error &e) {
        // Lowered before odbij and on the normal way out alike; left up, it would stop all later
        // redraws.
        m_pise = false;
        odbij(*v, e.description());
        return false;
    }
    m_pise = false;
    // Shows the value as the field now holds it, a typed 5 in an amount field with two decimals,
    // and renews shown so that the next loss of focus writes nothing.
    prikazi(*v);
    return true;
}

bool FieldBinder::upisiSve()
{
    // Check boxes are passed over because each click has already written them.
    for (auto &v : m_veze)
        if (v.box && !qobject_cast<QCheckBox *>(v.box.data()) && !upisi(v.box))
            return false;
    return true;
}

bool FieldBinder::eventFilter(QObject *o, QEvent *e)
{
    // The event is not swallowed: the base returns false, and the box handles its loss of focus
    // after the write.
    if (e->type() == QEvent::FocusOut)
        if (auto *w = qobject_cast<QWidget *>(o))
            upisi(w);
    return QObject::eventFilter(o, e);
}

} // namespace kovra::registry
