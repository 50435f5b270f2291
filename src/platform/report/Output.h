#pragma once
// Drawing and writing a laid-out Document: onto any QPainter (preview,
// printer), into PDF (title and author in the document information), PNG
// images, HTML (every text escaped, pictures embedded) and RTF (a page break
// between pages). Writers throw ReportError(ReportErr::Output) when the file
// cannot be written; a file is replaced only when the new one is complete.

#include "PageModel.h"

#include <QImage>
#include <QString>
#include <functional>

class QPainter;
class QPrinter;

namespace kovra::report {

// Draws page `index` so that the page's twips map onto `target` (device pixels).
void paintPage(QPainter &p, const Document &doc, int index, const QRectF &target);
// The page as an image at `dpi` dots per inch (white paper).
QImage pageImage(const Document &doc, int index, double dpi);

// `progress(page)` is called before each page; returning false stops the
// output (the file is then not written).
using PageProgress = std::function<bool(int page)>;

// compressed: the PDF streams are compressed (the "Kompresovan Format" choice).
void writePdf(const Document &doc, const QString &path, bool compressed = true, const PageProgress &progress = {});
void writeHtml(const Document &doc, const QString &path);
void writeRtf(const Document &doc, const QString &path);
QString toHtml(const Document &doc);
QByteArray toRtf(const Document &doc);
// Prints through an already set-up printer (copies, device). False when stopped or failed.
bool printDocument(const Document &doc, QPrinter &printer, const PageProgress &progress = {}, int fromPage = 1, int toPage = 0);

// The file-type codes the report window passes: 1 HTML, 4 and 6 PDF, 7 RTF.
void writeByTypeCode(const Document &doc, const QString &path, int typeCode);

} // namespace kovra::report
