#pragma once
// The program's views put as the recapitulation finds them current
// (`detail::osigurajPogled`, RekapPomoc.h). A server keeps no text of a
// view to compare with today's definition, so a view carries, as its
// comment, the digest of the definition it was put with; one without it is
// put again at its first use.

namespace kovra::db {
class Connection;
struct ViewDef;
}

namespace kovra::recap {

// Creates the view `def`, within the caller's transaction; on a server with
// the digest of its definition as its comment.
void postaviPogled(kovra::db::Connection &conn, const kovra::db::ViewDef &def);

} // namespace kovra::recap
