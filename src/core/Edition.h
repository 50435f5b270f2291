#pragma once
// Which edition of the program runs. The client edition is the one whose
// program file is named "DavodEda" (without extension). A machine may set
// the edition in its local settings, [Kovra] Izdanje = "klijent" or
// "standard"; that setting then decides whatever the program file is called
// (an installation that cannot rename its program file, a test machine).
// Every edition test of the program asks here.

#include <QString>

namespace kovra::core {

// How the program file's name is compared when no local setting decides:
// the settings-file choice and the ledger posting ignore letter case, the
// payslip items of the lists menu compare the name exactly.
enum class PoredjenjeImena { BezObziraNaVelicinuSlova, Tacno };

bool KlijentskoIzdanje(PoredjenjeImena p = PoredjenjeImena::BezObziraNaVelicinuSlova);

// The program file's name without extension, as the edition test reads it
// (the core state's ImePrograma when set, else the running executable's).
QString imeProgramskogFajla();

// The local setting that overrides the name ("klijent" / "standard"; any
// other text, or none, leaves the decision to the name).
inline const QString SekcijaIzdanja = QStringLiteral("Kovra");
inline const QString KljucIzdanja = QStringLiteral("Izdanje");

} // namespace kovra::core
