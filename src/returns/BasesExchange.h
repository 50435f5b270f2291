#pragma once
// The exchange file of the payment bases, "IOPPDOsnov.xml" in the program's
// folder: the table written as a persisted recordset, and read back by basis
// code. The file is read as data only: a document type declaration (and so
// any entity) is refused, the first column must hold whole numbers and the
// rates numbers.

#include <QString>

namespace kovra::db { class Connection; }

namespace kovra::returns {

// "IOPPDOsnov.xml" in the program's folder.
QString putanjaRazmeneOsnova();

// Writes every basis, ordered by code, to `putanja` (whole or not at all).
// Throws kovra::Error.
void IzvozIOPPDOsnov(kovra::db::Connection &conn, const QString &putanja);

struct IshodUvoza {
    int dodato = 0;
    int izmenjeno = 0;
};
// Reads the file: a basis the table lacks is added; with `prepisi` the
// description and rates of the bases already there are overwritten by the
// file's (the user's Import), else they are kept. `Skaliran` and `KontirId`
// never come from the file. One transaction; throws kovra::Error naming the
// row at fault, with nothing changed.
IshodUvoza UvozIOPPDOsnov(kovra::db::Connection &conn, const QString &putanja, bool prepisi);

} // namespace kovra::returns
