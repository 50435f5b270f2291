#pragma once
// The program options every payroll rule and form depends on, and the
// employer record, as module state of the core; UcitajPodesavanja loads
// both after every opening of a payroll database. The settings file keys
// are named beside each option.

#include "platform/types/Money.h"

#include <QString>
#include <functional>
#include <optional>

namespace kovra::db {
class Recordset;
}

namespace kovra::core {

struct Opcije {
    // [OPD1]
    bool bKumulativ1 = true;        // Kumulativ1
    bool bKumulativ2 = true;        // Kumulativ2
    bool bKumulativ3 = true;        // Kumulativ3: a new run's payment month is today's month
    bool bSkalaFiksna = true;       // SkalaFiksna
    bool bPorezOdbiNovim = false;   // PorezOdbiNovim
    bool bUkljuciOPDN1 = false;     // UkljuciOPDN1
    bool bStvarnoNeto = false;      // StvarnoNeto
    QString sOdGodina = QStringLiteral("2013");   // OdGodina
    QString sOdMesec = QStringLiteral("01");      // OdMesec
    // [IOPPD]
    bool bRekapitulacijaIzIOPPDa = true;
    bool bIoppdDozvoliIzmene = false;
    bool bIoppdPopuniStari = false;
    int iOsnovIdStatus9 = 1;
    // [PROCENTI]
    int iProcBolDo60 = 0;
    int iProcBolOd60 = 0;
    int iProcPraznik = 0;
    int iProcRadNocu = 0;
    int iProcDezurstvo = 0;
    int iProcPrekovr = 0;
    int iProcPrinudni = 0;
    int iProcPlaceno = 0;
    int iProcSlozeni = 0;
    kovra::Money cOsiguranje;
    kovra::Money cProsecanBrutoPrGod = kovra::Money::fromRaw(766'0000);
    // [Krizni]
    kovra::Money cOsnovicaBrutoKrizni = kovra::Money::fromRaw(766'0000);
    // [Minimalac]
    kovra::Money cMinimalnaZarada = kovra::Money::fromRaw(532'5400);
    kovra::Money cMinimalac = kovra::Money::fromRaw(532'5400);
    kovra::Money cMinimalacEvropa2 = kovra::Money::fromRaw(670'3900);
    kovra::Money cMinimalacEvropa2Visa = kovra::Money::fromRaw(915'5300);
    // [STAZ]
    int iZaokruzenje = 1;
    bool bStazObracunaj = false;
    bool bStazNaBruto = false;
    bool bStazDodaj = false;
    // Client flags: [Opsti] MelivantProp, [Kovra] Mav.
    bool bMelivantProp = false;
    bool bMav = false;
    // Tax-exempt travel amount: local [Opsti] PutniTroskoviOslobodjeni.
    kovra::Money cPutniTroskoviOslobodjeni;
};

// The employer record (table Firma of the open payroll database).
struct Poslodavac {
    QString FirmaNaziv, FirmaIme, FirmaAdresa, FirmaMesto, FirmaOpstina, FirmaTelefon, FirmaFax;
    QString FirmaPIB, FirmaMaticniBroj, FirmaRegBroj, FirmaSifraDelatnosti, FirmaSifraPoslovnice;
    QString FirmaZiroRacun, FirmaZiroRacun1, FirmaZiroRacun2, FirmaZiroRacun3;
    QString FirmaBanka, FirmaBanka1, FirmaBanka2, FirmaBanka3;
    QString FirmaSlika, FirmaDirektor, FirmaPIBRadnika, FirmaSifraKnj;
    qint32 FirmaIdKnj = 0;
    QString FirmaNaslov;          // caption shown on the status bar
    QString RadnaGodina;          // working year of the company chooser (empty without one)
};

Opcije &opcije();
Poslodavac &poslodavac();
// The year of the open book (RadnaGodina of the company chooser), or
// `bezKnjige` when the database was opened without a book: what the year
// boxes of the forms start with.
int godinaKnjige(int bezKnjige);
// The start-up values (before the first load) of every option and an empty
// employer record.
void resetujOpcije();

// What loading the options needs of the main window and the employer window.
struct PodesavanjaServisi {
    // Copies the Firma row into the employer record (UcitajFirmu).
    std::function<void(kovra::db::Recordset &)> ucitajFirmu;
    // Sets the main window's title; loads the window when it is not loaded yet.
    // Unset: there is no main window object.
    std::function<void(const QString &)> naslovGlavne;
    // Shows the employer window modally.
    std::function<void()> prikaziFirmu;
    // Called after the options are read (so that the engine takes them).
    std::function<void()> opcijeUcitane;
};
PodesavanjaServisi &podesavanjaServisi();

// Step 1 alone: every option from the program settings file, writing missing
// keys back with their defaults.
void UcitajOpcije();
// The whole load: options, then the employer part on the payroll
// connection. True when the employer part ran to its end.
bool UcitajPodesavanja();

// ---- conversions of settings texts (exposed for tests)
// "True"/"False" in any case, or a number (0 false, other true).
std::optional<bool> tekstUBool(const QString &t);
// An amount written back in the regional format, without needless decimals.
QString tekstIznosa(kovra::Money m);

} // namespace kovra::core
