#pragma once
// File, path and drive tests asked before a file is read, copied or handed
// over. Paths may be Windows-style (c:\x, \x, \\server\share\x) or paths of
// this system; Windows-style paths are mapped by kovra::paths::mapPath.
//
// How drives look here (see platform/paths/Paths.h):
//   - C: is the root folder (KOVRA_HOME or the user's data folder): a fixed drive (3);
//   - the mounted removable volumes are E:, F:, ... in mount order: removable (2);
//   - no other letter exists (kind 1, "no such root"); A: and B: never do;
//   - a network path \\server\share\x exists when that share is mounted here;
//   - "hidden" files are the files whose names begin with a dot.

#include <QString>

namespace kovra::core {

namespace TipDiskaKod {
constexpr int Nepoznat = 0, NemaKorena = 1, Prenosni = 2, Fiksni = 3, Mrezni = 4, CdRom = 5, RamDisk = 6;
}

// True when a plain (not hidden) file exists at the path; a folder gives
// false. A '*' or '?' in the file name matches like the system's file search.
bool PostojiFajl(const QString &putanja);
// True when a file or folder exists at the path, or the path is an existing drive.
bool PostojiPutanja(const QString &putanja);
// The drive kind of the path's first character; the variable becomes that
// letter in capitals with a colon ("c:\Temp" -> "C:"). Empty or blank: 0.
int TipDiska(QString &disk);
// The drive roots ("C:\" ...), each ended by a NUL, the list ended by one more NUL.
QString SviDiskovi();
// The last removable drive other than A: and B: ("F:"), or an empty text.
QString PrenosniDisk();

} // namespace kovra::core
