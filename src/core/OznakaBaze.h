#pragma once
// The mark every embedded database of this program carries in its file
// header (the engine's "application id"): a payroll database and the system
// database are written with it when made and when opened, a copy of them
// carries it, and a restore takes no file without it — a file that merely
// holds a few tables of the right names is not one of ours.

namespace kovra::db { class Connection; }

namespace kovra::core {

// The mark: "KOVR" as a big-endian 32-bit number.
constexpr int OznakaBazePrograma = 0x4B4F5652;

// Writes the mark into an embedded database open on `c` (nothing on a server
// database, nor on a file opened only for reading). Throws kovra::Error.
void oznaciBazuPrograma(kovra::db::Connection &c);
// True when the embedded database open on `c` carries the mark.
bool imaOznakuPrograma(kovra::db::Connection &c);

} // namespace kovra::core
