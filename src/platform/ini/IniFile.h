#pragma once
// Settings files with the behaviour the program was written against
// (the Windows private-profile functions):
//   - section and key names compare without regard to letter case; the first
//     matching section and the first matching key in it win;
//   - a missing file, section or key gives the caller's default;
//   - values are trimmed; a value wholly enclosed in one pair of matching
//     quotes ("x" or 'x') is returned without them;
//   - lines beginning with ';' are comments; a ';' inside a value is part of it;
//   - a write replaces the key's line in place (or adds the key at the end of
//     its section, or the section at the end of the file) and keeps every
//     other line, comments and blank lines as they were; the file is created
//     by the first write, never by a read; the folder is never created;
//   - files are read as UTF-8 (a leading byte-order mark is skipped; a file
//     that is not valid UTF-8 is read as Windows-1250, the code page such
//     files were written in, every byte kept) and written as UTF-8; a UTF-16
//     file with its byte-order mark is read and written as UTF-16;
//   - a file that exists but cannot be read is never written over;
//   - section and key names holding ']', '=' or a line break, or starting
//     with ';' or '[', are refused by the writers (they would not read back
//     as written and could add keys of their own).
// Paths are paths of this system (callers map Windows paths first).

#include <QString>

namespace kovra::ini {

// Reads section/key. Copies at most size - 1 characters of the value (or of
// the default), like a fixed buffer of `size` characters; size <= 0 gives an
// empty text.
QString getString(const QString &file, const QString &section, const QString &key,
                  const QString &defaultValue, int size);

// Writes section/key = value. Returns false when the file could not be
// read or written (missing folder, no permission) or a name is refused; the
// file is then unchanged.
bool writeString(const QString &file, const QString &section, const QString &key, const QString &value);

// Removes the first matching key of the first matching section (used to
// clean up; not part of the program's own stores). False when not written.
bool removeKey(const QString &file, const QString &section, const QString &key);

} // namespace kovra::ini
