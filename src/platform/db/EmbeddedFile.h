#pragma once
// Makes a new embedded database file whole or not at all: it is built under
// a temporary name beside the target and renamed into place, so a failure
// (or a second program starting at the same time) never leaves a half-made
// file under the real name.

#include "Connection.h"
#include <QString>
#include <functional>

namespace kovra::db {

// Builds `fileName` in `folder` (created when missing) with `fill` on a fresh
// connection, unless the file exists already. Returns the file's path.
// `what` names the file in the messages ("Šablon baze", "Sistemsku bazu").
// Throws kovra::Error 3044 when the folder or the file cannot be written, and
// whatever `fill` throws (the temporary file is removed either way).
QString createEmbeddedFileOnce(const QString &folder, const QString &fileName, const QString &what,
                               const std::function<void(Connection &)> &fill);

} // namespace kovra::db
