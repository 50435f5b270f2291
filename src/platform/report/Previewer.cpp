/*
 * Keeps a copy of a document and shows one page of it as a picture in a scroll area. A change of
 * document, page, zoom or fit first updates the state, then goes through render(), and the signal
 * follows, so a listener finds the new page already drawn. Page numbers are 1-based with 0 for
 * none, while m_findFrom is a 0-based index.
 */
#include "Previewer.h"
#include "Output.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace kovra::report {

Previewer::Previewer(QWidget *parent) : QScrollArea(parent)
{
    m_label = new QLabel;
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setBackgroundRole(QPalette::Dark);
    setWidget(m_label);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    setFocusPolicy(Qt::StrongFocus);
}

void Previewer::setDocument(const Document &doc)
{
    m_doc = doc;
    m_page = m_doc.pageCount() > 0 ? 1 : 0;
    // An index kept from the previous document could lie past the end of this one.
    m_findFrom = 0;
    render();
    Q_EMIT pageChanged(m_page);
}

void Previewer::clear() { setDocument(Document()); }

void Previewer::setPreviewPage(int page)
{
    if (page < 1 || page > m_doc.pageCount() || page == m_page)
        return;
    m_page = page;
    render();
    Q_EMIT pageChanged(m_page);
}

void Previewer::setZoom(double percent)
{
    percent = std::clamp(percent, m_zoomMin, m_zoomMax);
    // An explicit zoom ends the fit mode even when the percentage stays the same; otherwise the
    // next resize would replace it.
    m_fit = FitNone;
    if (qFuzzyCompare(percent, m_zoom))
        return;
    m_zoom = percent;
    render();
    Q_EMIT zoomChanged(m_zoom);
}

double Previewer::fitZoom(int mode) const
{
    if (m_doc.pageWidth <= 0)
        return m_zoom;
    // Sizes are in twips, 15 to a pixel: a page 12000 wide takes 800 pixels, so a viewport of 816
    // less the 16 held back gives 100 % for the width.
    const double pw = m_doc.pageWidth / 15.0, ph = m_doc.pageHeight / 15.0;   // pixels at 100 %
    const QSize vs = viewport()->size() - QSize(16, 16);
    double z = mode == FitWidth ? vs.width() / pw * 100.0 : std::min(vs.width() / pw, vs.height() / ph) * 100.0;
    return std::clamp(z, m_zoomMin, m_zoomMax);
}

void Previewer::setFitMode(int mode)
{
    if (mode != FitWidth && mode != FitPage)
        return;
    m_fit = mode;
    const double z = fitZoom(mode);
    const bool changed = !qFuzzyCompare(z, m_zoom);
    m_zoom = z;
    render();
    if (changed)
        Q_EMIT zoomChanged(m_zoom);
}

int Previewer::findAndMark(const QString &text)
{
    QRect where;
    int p = m_doc.find(text, m_findFrom, &where);
    if (p < 0 && m_findFrom > 0)
        p = m_doc.find(text, 0, &where);
    if (p < 0)
        return 0;
    PageItem frame;
    frame.kind = PageItem::Box;
    frame.rect = where.adjusted(-100, -100, 100, 100);
    frame.pen = 100;
    frame.corner = 200;
    frame.foreColor = m_doc.colorIndex(QColor(200, 50, 50));
    m_doc.pages[p].items.append(frame);
    m_findFrom = p;
    m_page = p + 1;
    render();
    Q_EMIT pageChanged(m_page);
    const double s = m_zoom / 100.0 / 15.0;
    const QRect grown = where.adjusted(-200, -200, 200, 200);
    // The margins are half the grown frame on each side of its centre, so the whole frame scrolls
    // into view where it fits.
    ensureVisible(int((grown.center().x()) * s), int(grown.center().y() * s), int(grown.width() * s / 2), int(grown.height() * s / 2));
    return m_page;
}

// m_page is not adjusted here: if the document no longer has that page, render() empties the
// label.
void Previewer::refresh() { render(); }

QImage Previewer::shownImage() const { return m_label->pixmap().toImage(); }

void Previewer::render()
{
    if (m_page < 1 || m_page > m_doc.pageCount()) {
        m_label->setPixmap(QPixmap());
        m_label->resize(viewport()->size());
        return;
    }
    const double dpr = devicePixelRatioF();
    // At 150 % on a screen of ratio 2 this is 288 dpi; the ratio set on the image keeps its
    // logical size at 150 %.
    const double dpi = 96.0 * m_zoom / 100.0 * dpr;
    QImage img = pageImage(m_doc, m_page - 1, dpi);
    img.setDevicePixelRatio(dpr);
    m_label->setPixmap(QPixmap::fromImage(img));
    m_label->resize(m_label->sizeHint().expandedTo(QSize(1, 1)));
}

void Previewer::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    if (m_fit != FitNone) {
        const double z = fitZoom(m_fit);
        // A new picture can show or hide scroll bars and resize the viewport again; an unchanged
        // zoom ends that loop.
        if (!qFuzzyCompare(z, m_zoom)) {
            m_zoom = z;
            render();
            Q_EMIT zoomChanged(m_zoom);
        }
    }
}

void Previewer::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_PageDown && !verticalScrollBar()->isVisible()) {
        setPreviewPage(m_page + 1);
        return;
    }
    if (e->key() == Qt::Key_PageUp && !verticalScrollBar()->isVisible()) {
        setPreviewPage(m_page - 1);
        return;
    }
    const QString t = e->text();
    if (t.size() == 1 && (t.at(0).isPrint() || t.at(0) == QChar(27))) {
        bool handled = false;
        // The receiver gets the address of a local, so it must answer before the emit returns,
        // through a direct connection.
        Q_EMIT charKey(t.at(0), &handled);
        if (handled)
            return;
    } else if (e->key() == Qt::Key_Escape) {
        bool handled = false;
        Q_EMIT charKey(QChar(27), &handled);
        if (handled)
            return;
    }
    QScrollArea::keyPressEvent(e);
}

void Previewer::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton) {
        Q_EMIT rightClicked(e->globalPosition().toPoint());
        return;
    }
    QScrollArea::mousePressEvent(e);
}

} // namespace kovra::report
