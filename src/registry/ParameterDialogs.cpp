/*
 * Builds and runs three modal dialogs that collect parameters. FrmDialog makes its rows from a
 * prompt array in pripremi, is shown through pokaziModalno, and copies the answers back in vrati;
 * m_redovi keeps one entry for each prompt row, so the same index serves both. Its date rows are
 * checked when they lose the focus and again in ok, with the accepted text remembered in between.
 * The other two dialogs have fixed boxes, and their button slots set a result before done closes
 * the window, so the caller reads that result after Prikaz returns.
 */
#include "ParameterDialogs.h"

#include "FieldBinder.h"
#include "RegistryState.h"

#include "core/DbUtil.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kovra::registry {

namespace {
// 140 twips a character, at least 300 twips; 15 twips make a pixel.
int sirinaZnakova(int n) { return qMax(20, n * 140 / 15); }

// An invalid variant, a null and an empty text all count as empty; a text of spaces does not.
bool jePrazan(const QVariant &v) { return !v.isValid() || v.isNull() || v.toString().isEmpty(); }

} // namespace

// ---------------------------------------------------------------- FrmDialog

FrmDialog::FrmDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Izaberite opcije"));
    // The width is given in twips as well: 6705 / 15 = 447 pixels.
    setMinimumWidth(6705 / 15);
}

// The three accessors give nullptr for an index past the last row. A row has either a text box or
// a choice box, so txt is also nullptr on a choice row and combo on a text row.
QLineEdit *FrmDialog::txt(int red) const { return red < m_redovi.size() ? m_redovi[red].txt : nullptr; }
QComboBox *FrmDialog::combo(int red) const { return red < m_redovi.size() ? m_redovi[red].combo : nullptr; }
QLabel *FrmDialog::label(int red) const { return red < m_redovi.size() ? m_redovi[red].label : nullptr; }

// Meant to run once for a dialog object: it installs the main layout and appends to m_redovi, so a
// second call would add its rows behind the first ones and break the match with the prompt array.
void FrmDialog::pripremi(const PromptArray &tekst, const QString &fCaption, const QString &fOpis)
{
    auto *lay = new QVBoxLayout(this);
    auto *vrh = new QWidget(this);
    vrh->setObjectName(QStringLiteral("picVrh"));
    auto *g = new QGridLayout(vrh);
    g->setVerticalSpacing(4);
    lay->addWidget(vrh);
    for (int r = 0; r < tekst.size(); ++r) {
        const QVariantList &red = tekst[r];
        // Rows may be shorter than five elements. A missing one reads as an invalid variant, which
        // gives an empty text or 0 below.
        auto el = [&red](int i) { return i < red.size() ? red[i] : QVariant(); };
        Red x;
        x.label = new QLabel(el(0).toString(), vrh);
        // Row 0 is never marked empty, so it stays visible even without a label; vrati tests its
        // label separately.
        x.prazan = r > 0 && jePrazan(el(0));
        const QString prvi = el(1).toString();
        // A choice box is possible from row 1 on. In row 0 the same "ComboBox;…" text would simply
        // be the initial text of a text box.
        const bool izbor = r > 0 && prvi.left(8) == QLatin1String("ComboBox");
        if (!el(3).toString().isEmpty())
            x.savet = el(3).toString();
        if (izbor) {
            x.combo = new QComboBox(vrh);
            x.combo->setEditable(false);
            try {
                // Position 9 is just behind "ComboBox;", so "ComboBox;A;B;C" gives the items A, B
                // and C at positions 0, 1 and 2.
                x.combo->addItems(prvi.mid(9).split(QLatin1Char(';')));
                x.combo->setCurrentIndex(0);
            } catch (...) {
            }
            if (!x.savet.isEmpty())
                x.combo->setToolTip(x.savet);
            g->addWidget(x.combo, r, 1, Qt::AlignLeft);
        } else {
            x.txt = new QLineEdit(vrh);
            // A missing or non-numeric length reads as 0 and sets no limit. With length 6 the
            // width is 6 * 140 / 15 = 56 pixels, and the maximum is raised to 60; with length 1
            // the minimum is 20, not 9.
            const int duzina = el(2).toInt();
            if (duzina > 0)
                x.txt->setMaxLength(duzina);
            x.txt->setMinimumWidth(sirinaZnakova(duzina));
            if (duzina > 0)
                x.txt->setMaximumWidth(qMax(sirinaZnakova(duzina), 60));
            // A date row holds ten characters whatever length the prompt gave, and is at least 10
            // * 140 / 15 = 93 pixels wide.
            if (red.size() == 5 && el(4).toString().startsWith(QLatin1String("DATETIME"))) {
                x.datum = true;
                x.txt->setMaxLength(10);
                x.txt->setMinimumWidth(sirinaZnakova(10));
            }
            x.txt->setText(prvi);
            if (!x.savet.isEmpty())
                x.txt->setToolTip(x.savet);
            // Focus changes of the text boxes arrive in eventFilter, which selects the text, shows
            // the hint and checks dates.
            x.txt->installEventFilter(this);
            g->addWidget(x.txt, r, 1, Qt::AlignLeft);
        }
        g->addWidget(x.label, r, 0);
        // A hidden row still gets its widgets and its place in m_redovi, because vrati and the
        // accessors find rows by their position in the prompt array.
        if (x.prazan) {
            x.label->hide();
            if (x.txt)
                x.txt->hide();
            if (x.combo)
                x.combo->hide();
        }
        m_redovi << x;
    }
    g->setColumnStretch(2, 1);
    m_dno = new QWidget(this);
    m_dno->setObjectName(QStringLiteral("picDno"));
    auto *dl = new QHBoxLayout(m_dno);
    dl->setContentsMargins(0, 0, 0, 0);
    m_opis = new QLabel(m_dno);
    m_opis->setObjectName(QStringLiteral("Opis"));
    m_opis->setWordWrap(true);
    dl->addWidget(m_opis);
    lay->addWidget(m_dno);
    auto *dugmad = new QHBoxLayout;
    dugmad->addStretch(1);
    auto *cmdOk = new QPushButton(QStringLiteral("OK"), this);
    auto *cmdIzlaz = new QPushButton(QStringLiteral("Izlaz"), this);
    // With auto-default off, Enter does not press a focused button, so the key reaches
    // keyPressEvent and moves the focus.
    cmdOk->setAutoDefault(false);
    cmdIzlaz->setAutoDefault(false);
    dugmad->addWidget(cmdOk);
    dugmad->addWidget(cmdIzlaz);
    lay->addLayout(dugmad);
    connect(cmdOk, &QPushButton::clicked, this, &FrmDialog::ok);
    connect(cmdIzlaz, &QPushButton::clicked, this, &FrmDialog::izlaz);
    if (!fCaption.isEmpty())
        setWindowTitle(fCaption);
    m_opis->setText(fOpis);
    // The bottom strip appears only when a description was given.
    m_dno->setVisible(!fOpis.isEmpty());
}

void FrmDialog::vrati(PromptArray &tekst) const
{
    for (int r = 0; r < m_redovi.size() && r < tekst.size(); ++r) {
        const Red &x = m_redovi[r];
        if (r > 0 && x.prazan)
            continue;
        // Row 0 is shown even when its label is empty, but its answer is then not written back.
        if (r == 0 && jePrazan(tekst[r].value(0)))
            continue;
        QVariantList &red = tekst[r];
        // The row is filled up to three elements so that [1] and [2] can be assigned.
        while (red.size() < 3)
            red << QVariant();
        // Choosing B from "ComboBox;A;B;C" leaves "B" in [1] and 1 in [2]. The list definition is
        // overwritten, so the prompt row has to be filled again before it can build another choice
        // box.
        if (x.combo) {
            red[1] = x.combo->currentText();
            red[2] = x.combo->currentIndex();
        } else if (x.txt) {
            red[1] = x.txt->text();
        }
    }
}

// The array changes after a cancel too, so the caller has to look at bOk before using the answers.
void FrmDialog::Prikaz(PromptArray &tekst, const QString &fCaption, const QString &fOpis)
{
    pripremi(tekst, fCaption, fOpis);
    adjustSize();
    pokaziModalno(*this);
    vrati(tekst);
}

void FrmDialog::ok()
{
    // A date row that is not a date keeps (or gets) the focus, whether OK
    // came from the keyboard or from a click that took the focus away.
    for (const Red &x : std::as_const(m_redovi))
        if (x.datum && x.txt->isVisible()) {
            kovra::Value v;
            // Text that eventFilter has already read and reformatted is accepted as it stands. Any
            // edit since then makes it differ from potvrdjen and sends it through the check again.
            if (!x.potvrdjen.isEmpty() && x.txt->text() == x.potvrdjen)
                continue;
            // An empty date is refused like an unreadable one. The first such row takes the focus
            // and the dialog stays open.
            if (x.txt->text().trimmed().isEmpty() || !FieldBinder::procitaj(x.txt->text(), 7, &v)) {
                x.txt->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    bOk = true;
    done(QDialog::Accepted);
}

void FrmDialog::izlaz()
{
    bOk = false;
    done(QDialog::Rejected);
}

bool FrmDialog::eventFilter(QObject *o, QEvent *e)
{
    for (Red &x : m_redovi) {
        if (o != x.txt)
            continue;
        if (e->type() == QEvent::FocusIn) {
            // The selection waits for the event loop, because a mouse click that gives the focus
            // places the cursor afterwards and would clear it. With the box as context, the timer
            // does nothing once the box is gone.
            QTimer::singleShot(0, x.txt, [t = x.txt] { t->selectAll(); });
            if (!x.savet.isEmpty())
                m_opis->setText(x.savet);
        } else if (e->type() == QEvent::FocusOut && x.datum) {
            kovra::Value v;
            if (x.txt->text().trimmed().isEmpty() || !FieldBinder::procitaj(x.txt->text(), 7, &v)) {
                // The focus is still moving while this event is handled, so it is taken back only
                // after the handler has returned. The guarded pointer covers a box destroyed in
                // the meantime.
                QPointer<QLineEdit> t = x.txt;
                QTimer::singleShot(0, t, [t] {
                    if (t)
                        t->setFocus(Qt::OtherFocusReason);
                });
            } else {
                // The date is shown in the program's own format, and that exact text is kept for
                // the comparison in ok.
                x.txt->setText(core::FormatDatuma(v));
                x.potvrdjen = x.txt->text();
            }
        }
    }
    // The event is not consumed, so the line edit still does its own focus handling.
    return QDialog::eventFilter(o, e);
}

void FrmDialog::keyPressEvent(QKeyEvent *e)
{
    // Esc goes through izlaz so that bOk is set to false together with the closing.
    if (e->key() == Qt::Key_Escape) {
        izlaz();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();   // Enter moves on as Tab does
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------- FrmOdDoRadnik

FrmOdDoRadnik::FrmOdDoRadnik(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Izaberite opseg radnika"));
    auto *lay = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    // Left untouched, the two boxes ask for the whole range from 0000 to 9999.
    m_od = new QLineEdit(QStringLiteral("0000"), this);
    m_do = new QLineEdit(QStringLiteral("9999"), this);
    m_rj = new QLineEdit(this);
    f->addRow(QStringLiteral("Od Radnika:"), m_od);
    f->addRow(QStringLiteral("Do Radnika:"), m_do);
    f->addRow(QStringLiteral("Radna jedinica:"), m_rj);
    lay->addLayout(f);
    auto *d = new QHBoxLayout;
    d->addStretch(1);
    auto *u = new QPushButton(QStringLiteral("U redu"), this);
    auto *p = new QPushButton(QStringLiteral("Ponisti"), this);
    u->setDefault(true);
    p->setAutoDefault(false);
    d->addWidget(u);
    d->addWidget(p);
    lay->addLayout(d);
    connect(u, &QPushButton::clicked, this, &FrmOdDoRadnik::uRedu);
    connect(p, &QPushButton::clicked, this, &FrmOdDoRadnik::ponisti);
}

void FrmOdDoRadnik::Prikaz()
{
    // Cleared before showing, so an earlier OK does not count when the window is closed by its
    // frame. The fields below are filled in that case too; bOk tells whether to use them.
    bOk = false;
    adjustSize();
    pokaziModalno(*this);
    OdRadnika = m_od->text();
    DoRadnika = m_do->text();
    Rj = m_rj->text();
}

void FrmOdDoRadnik::uRedu()
{
    bOk = true;
    done(QDialog::Accepted);
}

void FrmOdDoRadnik::ponisti()
{
    bOk = false;
    done(QDialog::Rejected);
}

void FrmOdDoRadnik::keyPressEvent(QKeyEvent *e)
{
    // Enter is the default button "U redu"; Esc is "Ponisti".
    if (e->key() == Qt::Key_Escape) {
        ponisti();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        uRedu();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------- FrmDialogRadnikOdDo

FrmDialogRadnikOdDo::FrmDialogRadnikOdDo(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Izbor Radnika"));
    auto *lay = new QVBoxLayout(this);
    auto *okvir = new QGroupBox(QStringLiteral("Parametri izveštaja"), this);
    auto *f = new QFormLayout(okvir);
    txtSifraRadnika = new QLineEdit(this);
    txtSifraRadnika2 = new QLineEdit(this);
    txtGodina = new QLineEdit(this);
    f->addRow(QStringLiteral("Od Radnika:"), txtSifraRadnika);
    f->addRow(QStringLiteral("Do Radnika:"), txtSifraRadnika2);
    f->addRow(QStringLiteral("Godina:"), txtGodina);
    // The year row is hidden, but its box still holds the value given to Prikaz and can be read
    // through txtGodina.
    f->setRowVisible(txtGodina, false);
    lay->addWidget(okvir);
    auto *d = new QHBoxLayout;
    d->addStretch(1);
    auto *o = new QPushButton(QStringLiteral("OK"), this);
    auto *p = new QPushButton(QStringLiteral("Poništi"), this);
    o->setDefault(true);
    p->setAutoDefault(false);
    d->addWidget(o);
    d->addWidget(p);
    lay->addLayout(d);
    connect(o, &QPushButton::clicked, this, &FrmDialogRadnikOdDo::ok);
    connect(p, &QPushButton::clicked, this, &FrmDialogRadnikOdDo::ponisti);
}

// Both ends of the range start at the same code, so accepting at once selects that one worker.
int FrmDialogRadnikOdDo::Prikaz(const QString &godina, const QString &radnikOd)
{
    txtGodina->setText(godina);
    txtSifraRadnika->setText(radnikOd);
    txtSifraRadnika2->setText(radnikOd);
    // Stays 0 unless ok or ponisti runs while the dialog is shown.
    m_rezultat = 0;
    adjustSize();
    pokaziModalno(*this);
    return m_rezultat;
}

void FrmDialogRadnikOdDo::ok()
{
    m_rezultat = 1;
    done(QDialog::Accepted);
}

void FrmDialogRadnikOdDo::ponisti()
{
    m_rezultat = 2;
    done(QDialog::Rejected);
}

void FrmDialogRadnikOdDo::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        ponisti();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        ok();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace kovra::registry
