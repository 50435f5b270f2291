#pragma once
// Which payroll databases the logged-in user may open. Table secUsersFirma
// of the user store's system database lists, per user, the companies the
// user may open: a user with such rows reaches only those companies'
// databases (the database of each business year and the company's own),
// wherever a database is opened (the company chooser, "Otvori bazu
// podataka", start-up's reopening of the last database, the working
// database of the suite). An administrator, a user without rows, and a
// program whose user store has no such table are not limited. The user's
// enabled state and administrator flag are read from the store at every
// check, so a user disabled or narrowed while her session runs is held to
// it at once. When the rows cannot be read the opening is refused: a right
// that cannot be checked is not given. The system database itself is
// never opened as a payroll database, by anybody.

#include <QString>

namespace kovra::core {

// Empty when the user may open the database `baza` (a file path or a
// server entry, as TekucaBaza holds it); else why not, for the operator.
QString zastoBazaNijeDozvoljena(const QString &baza);
// The same for a company of the register, by its code.
QString zastoFirmaNijeDozvoljena(const QString &sifra);
// Refuses (kovra::Error PermissionDenied carrying the reason) an opening
// the user has no right to, and writes the refusal to the audit trail.
void proveriPravoNaBazu(const QString &baza);
void proveriPravoNaFirmu(const QString &sifra);

// The name of a database as something made from it keeps it (a saved
// report), to check the right again when it is opened: a file's whole
// path, a server entry by server, database and user, never its password.
QString imeBazeBezLozinke(const QString &baza);

} // namespace kovra::core
