#pragma once
// The report's own PDF writer: the page model written straight to PDF, one
// text run per line of an item (the glyphs and positions of the same layout
// the painter draws, one TJ with adjustments only where a position differs
// from the glyph's advance), the faces embedded as CID TrueType fonts cut
// down to the glyphs used (glyph ids kept, other outlines emptied) with a
// ToUnicode map, boxes and lines as paths, pictures as image objects.
// Qt's PDF engine writes every glyph apart and was most of the time of a
// month's payslips. Internal to the report library: writePdf uses it.

#include "Output.h"

class QIODevice;

namespace kovra::report {

enum class OwnPdf { Written, Stopped, CannotMatch, Failed };

// The document's XMP metadata (title, author, producer), for either writer.
QByteArray pdfMetadata(const QString &title, const QString &author);

// Writes `doc` to `out`. CannotMatch when the document holds what this writer
// cannot draw exactly as the painter does (tabs, right-to-left script,
// underlines, translucent colours, a face without TrueType outlines or one
// the painter would embolden or slant itself): `out` then holds an unfinished
// file and the caller writes the document through the painter instead.
// Failed: the device refused the bytes.
// `why` (when given) says what it could not match.
OwnPdf writeOwnPdf(const Document &doc, QIODevice &out, bool compressed, const PageProgress &progress, QString *why = nullptr);

// The document through Qt's PDF engine (the painter that also prints): for
// what the own writer cannot match, and the reference the tests compare it
// with. False when stopped. Throws ReportError when the file cannot start.
bool writePdfByPainter(const Document &doc, const QString &file, bool compressed, const PageProgress &progress = {});

} // namespace kovra::report
