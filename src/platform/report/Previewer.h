#pragma once
// The previewer: shows one page of a Document at a time, with zoom (percent
// of the real size on a 96-dpi screen), a zoom step and limits, and two fit
// modes (3 the page width into the window, 4 the whole page).

#include "PageModel.h"

#include <QScrollArea>

class QLabel;

namespace kovra::report {

class Previewer : public QScrollArea {
    Q_OBJECT
public:
    enum FitMode { FitNone = 0, FitWidth = 3, FitPage = 4 };

    explicit Previewer(QWidget *parent = nullptr);

    void setDocument(const Document &doc);   // shows page 1
    const Document &document() const { return m_doc; }
    Document &document() { return m_doc; }
    void clear();
    int pageCount() const { return m_doc.pageCount(); }

    int previewPage() const { return m_page; }           // 1-based; 0 with no pages
    void setPreviewPage(int page);                        // outside 1..pageCount: ignored

    double zoom() const { return m_zoom; }
    void setZoom(double percent);                          // held within min..max
    int zoomStep() const { return m_zoomStep; }
    double zoomMin() const { return m_zoomMin; }
    double zoomMax() const { return m_zoomMax; }
    void setZoomLimits(double min, double max) { m_zoomMin = min; m_zoomMax = max; }
    void setZoomStep(int step) { m_zoomStep = step; }
    void setFitMode(int mode);
    int fitMode() const { return m_fit; }

    // Searches from the current page on (wrapping to the first page); draws a
    // red rounded frame 100 twips outside the found text, which stays in the
    // document; shows that page. Returns the page (1-based) or 0.
    int findAndMark(const QString &text);
    // Redraws after the document changed.
    void refresh();
    // The rendered image of the page shown (for tests).
    QImage shownImage() const;

Q_SIGNALS:
    void pageChanged(int page);
    void zoomChanged(double percent);
    void charKey(QChar c, bool *handled);
    void rightClicked(const QPoint &globalPos);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    void render();
    double fitZoom(int mode) const;

    Document m_doc;
    QLabel *m_label = nullptr;
    int m_page = 0;
    double m_zoom = 100.0;
    int m_zoomStep = 10;
    double m_zoomMin = 10.0, m_zoomMax = 500.0;
    int m_fit = FitNone;
    int m_findFrom = 0;
};

} // namespace kovra::report
