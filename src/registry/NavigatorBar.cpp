/*
 * Shows a caption with the current position in a recordset and moves through it with four buttons.
 * The bar keeps no position of its own: a click moves the recordset, whose signals lead back to
 * osvezi, which reads position and count afresh. Moves made elsewhere therefore show here too.
 */
#include "NavigatorBar.h"

#include "core/ErrorReport.h"
#include "platform/types/Error.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kovra::registry {

NavigatorBar::NavigatorBar(const QString &caption, QWidget *parent)
    : QWidget(parent), m_caption(caption)
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    const char *tekst[4] = {"|◀", "◀", "▶", "▶|"};
    const char *savet[4] = {"Prvi zapis", "Prethodni zapis", "Sledeći zapis", "Poslednji zapis"};
    for (int i = 0; i < 4; ++i) {
        m_btn[i] = new QToolButton(this);
        m_btn[i]->setText(QString::fromUtf8(tekst[i]));
        m_btn[i]->setToolTip(QString::fromUtf8(savet[i]));
        m_btn[i]->setAutoRaise(true);
        connect(m_btn[i], &QToolButton::clicked, this, [this, i] { pomeri(i); });
    }
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFrameShape(QFrame::StyledPanel);
    lay->addWidget(m_btn[0]);
    lay->addWidget(m_btn[1]);
    lay->addWidget(m_label, 1);
    lay->addWidget(m_btn[2]);
    lay->addWidget(m_btn[3]);
    setFocusPolicy(Qt::NoFocus);
    osvezi();
}

NavigatorBar::~NavigatorBar()
{
    for (const auto &c : m_conns)
        disconnect(c);
}

void NavigatorBar::setRecordset(kovra::db::RecordsetPtr rs)
{
    // The old connections go first; otherwise the previous recordset would keep refreshing the
    // bar.
    for (const auto &c : m_conns)
        disconnect(c);
    m_conns.clear();
    m_rs = std::move(rs);
    if (m_rs) {
        auto *r = m_rs.get();
        using R = kovra::db::Recordset;
        m_conns << connect(r, &R::moveComplete, this, &NavigatorBar::osvezi)
                << connect(r, &R::rowsetReset, this, &NavigatorBar::osvezi)
                << connect(r, &R::rowInserted, this, &NavigatorBar::osvezi)
                << connect(r, &R::rowRemoved, this, &NavigatorBar::osvezi)
                << connect(r, &R::recordChangeComplete, this, &NavigatorBar::osvezi);
    }
    osvezi();
}

void NavigatorBar::setCaption(const QString &caption)
{
    m_caption = caption;
    osvezi();
}

// Takes the button's index, 0 to 3 from left to right. A closed or empty recordset is left alone.
void NavigatorBar::pomeri(int kuda)
{
    if (!m_rs || !m_rs->isOpen() || m_rs->isEmptySet())
        return;
    try {
        switch (kuda) {
        case 0: m_rs->moveFirst(); break;
        case 1:
            m_rs->movePrevious();
            // Stepping back from the first row leaves the recordset before it, with no current
            // row, so it is put back on the first; the step forward does the same at the end.
            if (m_rs->bof())
                m_rs->moveFirst();
            break;
        case 2:
            m_rs->moveNext();
            if (m_rs->eof())
                m_rs->moveLast();
            break;
        default: m_rs->moveLast(); break;
        }
    } catch (const kovra::Error &e) {
        core::PrijaviGresku(QStringLiteral("NavigatorBar"), e.number(), e.description(), true, true,
                            m_rs->activeConnection());
    }
    osvezi();
}

QString NavigatorBar::tekst() const
{
    return m_label->text();
}

void NavigatorBar::osvezi()
{
    QString t = m_caption;
    bool ima = false;
    if (m_rs && m_rs->isOpen()) {
        const int n = m_rs->recordCount();
        const int pos = m_rs->absolutePosition();
        ima = n > 0;
        // A position of zero or less means no current row and shows as a dash.
        const QString mesto = pos > 0 ? QString::number(pos) : QStringLiteral("-");
        // Caption "Roba" on row 3 of 12 gives "Roba   3 / 12". Without a caption the trim below
        // removes the leading spaces.
        t += QStringLiteral("   %1 / %2").arg(mesto).arg(n);
    }
    m_label->setText(t.trimmed());
    // With no rows, or no open recordset, the buttons are disabled.
    for (auto *b : m_btn)
        b->setEnabled(ima);
}

} // namespace kovra::registry
