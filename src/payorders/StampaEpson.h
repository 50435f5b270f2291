#pragma once
// Printing payment orders straight onto pre-printed forms in a dot-matrix
// printer: every order becomes fixed text lines, each field at a column of
// the operator's layout, in Windows-1250 with ESC/P codes in front when the
// printer is an Epson. The stream goes to a printer device, a raw print
// queue or the file "Virmani.txt" of the data folder.
//
//   RasporedEpson r = osnovniRaspored();
//   ucitajRaspored(r);                          // [Virman] of the settings
//   auto cilj = ciljStampe(pozicijaPorta);      // "LPT1:", "LPT2:", "Fajl"
//   stampajNaEpson(rs, r, opcije, *cilj, pitajZaPapir);

#include "NalogVirmana.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kovra::db {
class Recordset;
}

namespace kovra::payorders {

// Columns count from 1; a column below 1 counts as 1.
struct RasporedEpson {
    qint16 red31 = 4;        // payer's name (line 1)
    qint16 red331 = 46;      // payer's account (line 1)
    qint16 red1331 = 46;     // payee's account (line 10)
    qint16 red537 = 46;      // debtor's model (line 4)
    qint16 red541 = 54;      // both reference numbers (lines 4, 13)
    qint16 red79 = 4;        // payer's second and third line, first purpose line
    qint16 red857 = 72;      // payment code (line 7)
    qint16 redIzn = 56;      // amount (line 7)
    qint16 red1537 = 46;     // payee's model (line 13)
    qint16 red1840 = 54;     // place and date (last line)
    qint16 red00 = 4;        // purpose lines 2 and 3, payee's lines
    qint16 redPrvi = 0;      // lines before each order's first text line
    qint16 redDatumVal = 49; // value date (line 16)
    qint16 redZadnji = 2;    // empty lines after an order when the paper is not ejected
    bool eject = false;      // end every order with a form feed
    bool bold = false;       // emphasised print
};

// One numeric setting of the layout: its key in [Virman], the default when
// the key is missing and the value of "Vrati na osnovno".
struct KljucRasporeda {
    const char *kljuc;
    qint16 RasporedEpson::*polje;
    qint16 podrazumevano;
    qint16 osnovno;
};
const QList<KljucRasporeda> &kljuceviRasporeda();

// The layout of "Vrati na osnovno".
RasporedEpson osnovniRaspored();
// Reads the layout keys of [Virman] over `r`: a missing key takes its
// default; a value that is not a whole number in the 16-bit range leaves
// that setting as it was.
void ucitajRaspored(RasporedEpson &r);
// Writes the fourteen numbers and the two check boxes (0 or 1).
void zapamtiRaspored(const RasporedEpson &r);
// A layout box's text as a column or count: a whole number in the 16-bit range.
bool procitajBrojRasporeda(const QString &tekst, qint16 *broj);

// ESC/P codes of the layout: page length 24 lines with eject, 10 cpi,
// letter quality off and emphasised print with bold. Empty when neither.
QByteArray kontrolniKodovi(const RasporedEpson &r);

// The text lines of one order (without line ends): the lines before it, the
// order's lines and its end (form feed or empty lines). `perforirani` adds
// the line of continuous forms; `prviRedPrazan`: the order is the first thing
// of the print, so its first leading line is empty instead of one blank.
QStringList redoviNaloga(const NalogVirmana &n, const RasporedEpson &r, bool perforirani, bool prviRedPrazan);

// Text in Windows-1250; a character the code page lacks becomes '?'.
QByteArray uCp1250(const QString &tekst);

// Where the stream goes. Opening from the start replaces a file; opening to
// continue (after the paper prompt) appends. Closing hands what was written
// to the printer.
class CiljStampe {
public:
    virtual ~CiljStampe() = default;
    virtual bool otvori(bool nastavak) = 0;
    virtual bool pisi(const QByteArray &bajtovi) = 0;
    // False (with greska()) when what was written could not be handed over.
    virtual bool zatvori() = 0;
    QString greska() const { return m_greska; }

protected:
    QString m_greska;
};

// A file (the text target "Fajl").
std::unique_ptr<CiljStampe> fajlCilj(const QString &putanja);
// A printer device such as /dev/usb/lp0.
std::unique_ptr<CiljStampe> uredjajCilj(const QString &putanja);
// A print queue, printed raw: every close is one job of `lp -d queue -o raw`.
std::unique_ptr<CiljStampe> redCilj(const QString &red);

// The file of the text target: "Virmani.txt" in the data folder.
QString fajlVirmana();
// The target of a port-list position: 0 (or none) "LPT1:", 1 "LPT2:", any
// other the file. A port is configured in [Virman] `UredjajLPT1` /
// `UredjajLPT2`: a device path under /dev/ or the name of a print queue
// (defaults /dev/lp0 and /dev/lp1). Null for a value that is neither.
std::unique_ptr<CiljStampe> ciljStampe(int pozicijaPorta);
// Does the port-list position print to a queue or device whose name says Epson?
bool portJeEpson(int pozicijaPorta);

struct OpcijeEpson {
    bool pojedinacni = false;   // single forms: the paper prompt after each order
    bool jedan = false;         // only the first marked order from the current one
    bool kodovi = false;        // send ESC/P codes
};

struct IshodEpson {
    bool otvoren = true;        // false: the target could not be opened, nothing written
    bool prekinuto = false;     // the operator stopped at the paper prompt
    int odstampano = 0;
    QStringList greske;         // hand-overs that failed
};

// Prints the marked orders from the current one to the end of `rs`.
// `ubaciPapir` asks for the next form (single forms); false stops the print.
// The current order is given back afterwards unless the print was stopped.
IshodEpson stampajNaEpson(kovra::db::Recordset &rs, const RasporedEpson &r, const OpcijeEpson &o, CiljStampe &cilj,
                          const std::function<bool()> &ubaciPapir);

} // namespace kovra::payorders
