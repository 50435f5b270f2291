#pragma once
// Opening a written file with the program the desktop associates with it.
// Tests replace the opener so that no outside program ever starts.

#include <QString>
#include <functional>

namespace kovra::sheet {

using DesktopOpener = std::function<bool(const QString &path)>;

// Opens the file; false when the desktop could not open it.
bool openWithDesktop(const QString &path);
// True when the desktop has a program registered for the file's type
// (xdg-mime), or cannot say (no xdg-mime, but an opener exists).
bool hasDesktopHandler(const QString &path);
// Replaces the opener (an empty function restores the desktop's).
void setDesktopOpener(DesktopOpener opener);

} // namespace kovra::sheet
