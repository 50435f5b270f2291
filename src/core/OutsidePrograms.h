#pragma once
// Programs outside the system and the hand-offs to them: opening a file or
// program (with a message for every way the start can fail), the calculator,
// the PDF mail / fiscalisation companion, the IOPPD filing companion, the
// program update page, the backup archive, and a pause.
//
// Programs are always started with an argument list, never through a shell.
// Programs named in the shared settings file (keys VudIri.Net, ZebFisk of
// [Opsti]) are read from the machine's local settings file first, and are
// started only when the path is an existing executable file.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace kovra::core {

// The message of a start failure code (the shell's codes below 32); empty
// text for codes without one.
QString porukaPokretanja(int kod);

// Opens `fajl`: an executable file is started with `parametri` in the
// working directory `direktorijum`; any other file (or a web address) is
// opened with the desktop's program for it. `prikaz` is accepted for the
// callers' sake (1: normal window). A failure shows "Poruka o grešci" with
// the text of its code. Returns the code (33 when started).
int PokreniFajl(const QString &fajl, const QString &direktorijum, int prikaz, const QStringList &parametri = {});
// Starts the calculator named in the settings ([Opsti] Kalkulator), else
// the desktop's usual calculator. Failures are ignored.
void Kalkulator();
// Hands a PDF file to the mail / fiscalisation companion program; false
// when there is none (the clerk was told so).
bool PosaljiPdfMailom(const QString &fajl);
// Starts the IOPPD filing companion with "/IOPPD" and the extra arguments.
void PosaljiIOPPD(const QString &dodatniArgumenti = {});
// Offers to open the update download page in the browser (address in the
// settings, [Opsti] AzuriranjeAdresa). Never downloads or runs anything itself.
void AzurirajProgram();
// Writes the files matching `obrazac` (a folder and a name pattern such as
// "E:\arhiva\*.mdb") into the zip archive `arhiva`. Written in-process unless
// a zip program is configured ([Opsti] ZipProgram, arguments before the
// archive in ZipParametri). Entries of an existing archive that are not
// written anew are kept. True when the archive was written.
bool Zipuj(const QString &arhiva, const QString &obrazac);
bool ZipujFajl(const QString &arhiva, const QString &obrazac);
// What packing says when the disk has no room for the archive, and when the
// archive could not be written for another reason.
QString porukaDiskJePun(const QString &arhiva, const QString &disk);
QString porukaArhivaNijeNapravljena(const QString &arhiva);
// Why packing `ulaz` bytes into `arhiva` failed: the disk full, or the other.
QString razlogNeuspelogPakovanja(const QString &arhiva, qint64 ulaz);
// Lets pending window events run once, then waits (at most 30 seconds;
// negative counts as 0).
void Pauza(float sekunde);
// The milliseconds Pauza waits for a number of seconds.
int pauzaMs(float sekunde);

// The path of a companion program: the machine's local settings first, then
// the shared settings file ([Opsti] <kljuc>); empty when neither has one.
QString putanjaPrograma(const QString &kljuc);
// True when the path (Windows-style or of this system) is an existing executable file.
bool jeIzvrsniFajl(const QString &putanja);

// Opens a document or a web address with the desktop's program. Tests
// replace it; an empty function restores the desktop's.
using OtvaracAdresa = std::function<bool(const QUrl &)>;
void setOtvaracAdresa(OtvaracAdresa f);

} // namespace kovra::core
