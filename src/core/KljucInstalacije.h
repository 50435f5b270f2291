#pragma once
// The installation's own key: made once on this machine and kept in the
// user's configuration folder (a private file, apart from the data folder,
// its databases and its local settings), never in a database or an archive.
// The key vouches for exact bytes: what this installation writes as a copy
// of its user store (an archive's entry, a bare copy) carries an HMAC of the
// copy's content with the key, and the login's restore (nobody has logged
// in yet) takes back only a store whose bytes are the very ones marked. A
// store made elsewhere, with users of someone else's choosing, is refused
// there whatever mark it is offered with: no mark fits other bytes.

#include <QString>

namespace kovra::core {

// Where and how the key is kept. Installations in use rely on every one of
// these: the file's name in the user's configuration folder, its section
// and entry, 64 hexadecimal digits (32 random bytes), the file the user's
// alone.
class PodesavanjaKljuca {
public:
    QString imeFajla = QStringLiteral("kljuc-instalacije.ini");
    QString sekcija = QStringLiteral("Sigurnost");
    QString stavka = QStringLiteral("KljucInstalacije");
    int duzina = 64;

    QString fajl() const;
    // A key of the length and form this installation makes.
    bool ispravan(const QString &kljuc) const;
    // Only reads: the key, or empty (and why in `zasto`) when the file has
    // none or one of another length or form.
    QString procitaj(QString *zasto = nullptr) const;
    // The start's step, once a start: a key kept is made private again;
    // one an earlier version kept in the local settings moves to the file;
    // none anywhere is made. Empty when the key stands, else what is wrong
    // (never the key itself). A wrong key is never replaced.
    QString pripremi() const;
};

// The file holding the key (in the user's configuration folder).
QString fajlKljuca();
// The start-up's step that makes or moves the key (PodesavanjaKljuca::pripremi).
QString pripremiKljucInstalacije();
// The key the start made or found; only reads. Empty when there is none or
// it is not a key of this installation's form.
QString kljucInstalacije();
// The mark of a file's exact bytes: an HMAC with the key. Empty when there
// is no key or the file cannot be read whole.
QString oznakaSadrzaja(const QString &fajl);
// True when `oznaka` is the mark of the file's exact bytes.
bool sadrzajNosiOznaku(const QString &fajl, const QString &oznaka);

// A bare copy of the user store carries its mark in a file beside it, named
// as the copy with ".oznaka" added.
QString fajlOznakeKopije(const QString &kopija);
// Writes the mark of `kopija` beside it. False when it could not be.
bool upisiOznakuKopije(const QString &kopija);
// The mark beside a bare copy, empty when there is none.
QString oznakaKopije(const QString &kopija);

} // namespace kovra::core
