#pragma once
// How the .xls reading process hands a sheet to the program over its
// standard output, and how the program takes it back. The program trusts
// nothing of it: a process that read a hostile file may write anything.
//
//   "KXLS1\n", then frames: a tag byte, the payload's length in bytes (four
//   bytes, most significant first), the payload.
//     'R'  a new row (no payload)
//     'C'  the next cell of the current row (UTF-8 text)
//     'K'  the sheet was read whole (no payload); the last frame
//     'E'  the sheet was refused: the message (UTF-8); the last frame
//
// What is taken back: UTF-8 only, at most an Excel 97-2003 sheet's 65,536
// rows and 256 columns, 128 KB of text in a cell (a cell holds at most
// 32,767 characters), 4 KB in a message.

#include "SheetRows.h"

#include <QByteArray>

namespace kovra::sheet {

// The rows of `s` (or its message when it was refused) as frames.
QByteArray frameSheet(const SheetRows &s);

// The sheet the frames describe. Anything that does not follow the format
// to the last byte, or exceeds a limit, gives a refused sheet whose message
// says that `path` cannot be read.
SheetRows unframeSheet(const QByteArray &frames, const QString &path);

} // namespace kovra::sheet
