#pragma once
// Files handed to outside programs (the tax administration's filing
// programs): text in the Windows-1250 code page, one byte a character, and
// a file that appears only when it is complete.

#include <QByteArray>
#include <QString>
#include <optional>

namespace kovra::core {

// The bytes of the text in Windows-1250; nothing when a character has no
// byte there (it would be written as something else).
std::optional<QByteArray> uWindows1250(const QString &tekst);

// Writes the bytes under a temporary name in the target folder and renames
// the file into place when complete, replacing an older one whole. False
// with `greska` set ("Fajl … nije snimljen: …") when it cannot.
bool snimiCeoFajl(const QString &putanja, const QByteArray &bajtovi, QString *greska);

} // namespace kovra::core
