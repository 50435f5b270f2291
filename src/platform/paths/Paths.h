#pragma once
// The one place where the program's Windows-style paths become Linux paths.
//
// All Windows drives map onto one root folder: $KOVRA_HOME when set, else the
// user's data folder. Drive C:, the system drive and the root of the current
// drive are that root:
//   c:\vudiri\divorare.ini  ->  <root>/vudiri/divorare.ini
//   \vevezi.ini             ->  <root>/vevezi.ini
// Paths already written with '/' are left as they are.

#include <QString>

namespace kovra::paths {

// The folder every drive letter maps onto (created when missing).
QString root();

// A path as the program stores or receives it, as a path of this system.
QString mapPath(const QString &path);

} // namespace kovra::paths
