/*
 * Inserts the rows a new payroll database starts with, from tables held in the code. seedPayroll
 * runs the steps in order: the code lists come before the rates, and the rates before the payment
 * bases, which copy from them. The first entry of the municipality list ties the steps together,
 * as both the rates and the bases are put under its code. The rows are plain inserts meant for
 * empty tables, and no transaction is opened here; createBlankPayroll holds it.
 */
#include "PayrollSeed.h"

#include "calc/Sifre.h"
#include "platform/db/Connection.h"
#include "registry/RisUvoz.h"
#include "returns/PaymentBases.h"

#include <QString>

namespace kovra::mainwin {

using kovra::Value;
using kovra::db::Connection;
using kovra::db::Params;

namespace {

// The order matters: entry 0 is the municipality that gets the rates and the bases. The codes are
// text with leading zeros, so all of them sort below "100", the limit by which
// postaviOpstinuPoslodavca tells real municipalities from pseudo ones. surtaxRate also knows two
// of them by code.
const Municipality kMunicipalities[] = {
    {"001", "Andrijevica"}, {"002", "Bar"},          {"003", "Berane"},     {"004", "Bijelo Polje"},
    {"005", "Budva"},       {"006", "Cetinje"},      {"007", "Danilovgrad"}, {"008", "Gusinje"},
    {"009", "Herceg Novi"}, {"010", "Kolašin"},      {"011", "Kotor"},      {"012", "Mojkovac"},
    {"013", "Nikšić"},      {"014", "Petnjica"},     {"015", "Plav"},       {"016", "Pljevlja"},
    {"017", "Plužine"},     {"018", "Podgorica"},    {"019", "Rožaje"},     {"020", "Šavnik"},
    {"021", "Tivat"},       {"022", "Tuzi"},         {"023", "Ulcinj"},     {"024", "Zeta"},
    {"025", "Žabljak"},
};

// One payment account for the income tax and the contributions.
const char *const kTaxAccount = "820-30000-74";
// Used for the rows of code 507 only; the other rates go to kTaxAccount, except 506, which has an
// account of its own.
const char *const kSurtaxAccount = "55700-840-9-8009";

// The literals hold letters such as "Š", so they are read as UTF-8.
QString u(const char *s) { return QString::fromUtf8(s); }
// For columns that may be empty: a null pointer becomes a database null, where u() would give an
// empty string.
Value txt(const char *s) { return s ? Value(QString::fromUtf8(s)) : Value::null(); }

void seedEmployer(Connection &c)
{
    c.execute("INSERT INTO Firma (Firma, Konfiguracija, Aktivno) VALUES (?, ?, ?)",
              {u("Naziv firme"), u("zeb"), 1});
}

void seedTaxScale(Connection &c)
{
    // Raw Money counts ten-thousandths, so 7000100 is 700.01, one cent above the exempt 700. The
    // three rates are 0, 9 and 15 percent, with the upper bound at 1000.
    c.execute("INSERT INTO PorezGodisnji (Oslobodjen, OslobodjenClan, DonjaGranica, GornjaGranica, "
              "Stopa1, Stopa2, Stopa3) VALUES (?, ?, ?, ?, ?, ?, ?)",
              {Money::fromUnits(700), Money::fromUnits(0), Money::fromRaw(7000100), Money::fromUnits(1000),
               Money::fromUnits(0), Money::fromUnits(9), Money::fromUnits(15)});
}

// The names of the codes that the rows of Doprinosi use. seedRates gives no rate to 502, 800 and
// 999; they are only listed here.
void seedContributionCodes(Connection &c)
{
    static const struct { const char *code; const char *name; } codes[] = {
        {"001", "Porez na dohodak fizičkih lica"},
        {"006", "Porez Krizni"},
        {"101", "Doprinos za PIO na teret zaposlenog"},
        {"102", "Doprinos za zdravstveno osiguranje na teret zaposlenog"},
        {"103", "Doprinos za osiguranje od nezaposlenosti na teret zaposlenog"},
        {"201", "Doprinos za PIO na teret poslodavca"},
        {"202", "Doprinos za zdravstveno osiguranje na teret poslodavca"},
        {"203", "Doprinos za osiguranje od nezaposlenosti na teret poslodavca"},
        {"204", "Fond rada"},
        {"502", "Sindikalna članarina"},
        {"506", "Fond za zapošljavanje invalida"},
        {"507", "Prirez porezu na dohodak fizickih lica"},
        {"800", "Sindikalna članarina - sindikat"},
        {"999", "Ne obračunava se"},
    };
    for (const auto &r : codes)
        c.execute("INSERT INTO DoprinosiSifre (Doprinos, Naziv) VALUES (?, ?)", {u(r.code), u(r.name)});
}

void seedMunicipalities(Connection &c)
{
    // All municipalities are listed although one alone gets rates: postaviOpstinuPoslodavca looks
    // the employer's up in this table by code or name.
    for (const auto &m : kMunicipalities)
        c.execute("INSERT INTO Opstine (Opstina, Naziv) VALUES (?, ?)", {u(m.code), u(m.name)});
}

// One row of Doprinosi before its municipality is known. The lists below fill it by position, so a
// field added in the middle would shift the values after it. The pointers refer to string literals
// and need no freeing; `k2` and `k4` may be null.
struct Rate {
    const char *code;
    Money stopa;
    const char *osnovica;
    const char *account;
    const char *k2;
    const char *k4;
};

void insertRate(Connection &c, const QString &opstina, const Rate &r)
{
    // The municipality comes separately so that one list of rates can be written under several
    // codes. bOsnovica and Iznos start at zero.
    c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Osnovica, bOsnovica, Iznos, ziro_rac, k2, k4) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {opstina, u(r.code), r.stopa, txt(r.osnovica), Money(), Money(), txt(r.account), txt(r.k2),
               txt(r.k4)});
}

Money pct(std::int64_t tenThousandths) { return Money::fromRaw(tenThousandths); }

// Rates in force from 1 October 2024, in percent.
QList<Rate> municipalityRates(bool employerShare)
{
    // Without the employer share 203 and 204 drop to zero but keep their rows, so each
    // municipality code gets the same nine contribution codes.
    const Money zero;
    return {
        {"001", zero, "BRUTO2", kTaxAccount, nullptr, nullptr},
        // The crisis tax is no longer charged; the row is kept so that the
        // upgrade on open does not add it again at its old rate.
        {"006", zero, "BRUTO2", kTaxAccount, nullptr, nullptr},
        {"101", Money::fromUnits(10), "BRUTO2", kTaxAccount, nullptr, nullptr},
        {"102", zero, "BRUTO2", kTaxAccount, nullptr, nullptr},
        {"103", pct(5000), "BRUTO2", kTaxAccount, nullptr, nullptr},
        {"201", zero, "BRUTO2", kTaxAccount, nullptr, nullptr},
        {"202", zero, "BRUTO2", kTaxAccount, nullptr, nullptr},
        {"203", employerShare ? pct(5000) : zero, "BRUTO2", kTaxAccount, nullptr, nullptr},
        {"204", employerShare ? pct(2000) : zero, "BRUTO2", kTaxAccount, "5380", "7621"},
    };
}

// The run lines carry no municipality, so the rates are held for one real
// municipality only, the employer's: a second one would be given the whole
// run again. The new database starts with the first; the employer's data
// name the right one.
void seedRates(Connection &c)
{
    // This must be the code that seedPaymentBases uses as well, since a later move of the
    // employer's municipality changes both tables from the same old code.
    const QString opstina = u(kMunicipalities[0].code);
    for (const Rate &r : municipalityRates(true))
        insertRate(c, opstina, r);
    // The surtax is kept out of municipalityRates because its rate depends on the municipality and
    // its basis is "POREZ", not "BRUTO2". For "001" the rate is 13.
    insertRate(c, opstina, {"507", surtaxRate(opstina), "POREZ", kSurtaxAccount, nullptr, nullptr});
    // The disabled-persons fund.
    insertRate(c, opstina, {"506", Money::fromUnits(1), "FIXNO", "820-83141-22", "537511", "762191"});

    // Pseudo-municipalities: sick pay up to and over 60 days, maternity pay,
    // newly employed workers' pay and travel costs, non-residents. Newly
    // employed workers' pay carries no employer share. Their tax owes the
    // employer's municipality's surtax like any other.
    static const struct { const char *code; bool employerShare; } pseudo[] = {
        {"150", true}, {"160", true}, {"164", true}, {"170", false}, {"172", true}, {"180", true},
    };
    // Each pseudo code gets the nine rates and the surtax, ten rows, but no 506. With the eleven
    // rows of the real municipality that makes 11 + 6 * 10 = 71.
    for (const auto &p : pseudo) {
        for (const Rate &r : municipalityRates(p.employerShare))
            insertRate(c, u(p.code), r);
        // The surtax rate is asked for the real municipality, not for `p.code`: surtaxRate("150")
        // would give 13 even where the employer's rate is 15.
        insertRate(c, u(p.code), {"507", surtaxRate(opstina), "POREZ", kSurtaxAccount, nullptr, nullptr});
    }
}

void seedPaymentBases(Connection &c)
{
    const QString first = u(kMunicipalities[0].code);
    // The namespace is needed, as this function has the same name and would hide the other.
    // seedRates must have run before the call after this one, which copies the first
    // municipality's codes.
    kovra::returns::seedPaymentBases(c, first);
    // Basis 97 books under "297": the first municipality's codes at the
    // basis's rates (all 0), the surtax at the municipality's.
    kovra::returns::PrepisUDoprinose(c, kovra::calc::sifre::OsnovZbirnogPoreza);
}

void seedBanks(Connection &c)
{
    static const struct { const char *code; const char *name; } banks[] = {
        {"510", "Crnogorska komercijalna banka"}, {"520", "Hipotekarna banka"},
        {"530", "NLB Banka"},                     {"535", "Prva banka Crne Gore"},
        {"540", "Erste bank"},                    {"555", "Addiko Bank"},
        {"560", "Universal Capital Bank"},        {"565", "Lovćen banka"},
        {"570", "Zapad banka"},                   {"575", "Ziraat Bank Montenegro"},
        {"580", "Adriatic Bank"},
    };
    // The town is the same for each bank and so is not in the list; a bank from elsewhere would
    // need a field for it.
    for (const auto &b : banks)
        c.execute("INSERT INTO Banke (Banka, Naziv, Mesto) VALUES (?, ?, ?)",
                  {u(b.code), u(b.name), u("Podgorica")});
}

// Ties each kind of hours to the columns of Obracun that hold its hours and its amount. The column
// names are stored as text, so the compiler does not notice when one is renamed in runLine(); the
// two must be changed together. The kinds with no amount column also have percent 0 and no basis.
void seedKindsOfHours(Connection &c)
{
    static const struct {
        const char *sifra, *naziv, *sati, *bruto;
        int procenat, staz, osnov;
    } kinds[] = {
        {"001", "Redovan rad", "RedovanRadSati", "RedovanRad", 100, 1, 1},
        {"002", "Godišnji odmor", "GodisnjiSati", "Godisnji", 100, 1, 1},
        {"003", "Državni praznik", "PraznikSati", "Praznik", 100, 1, 1},
        {"004", "Plaćeno odsustvo", "PlacenoSati", "Placeno", 100, 1, 1},
        {"005", "Plaćeno odsustvo 70%", "Placeno70Sati", "Placeno70", 70, 1, 1},
        {"006", "Isplaćena preraspodjela", "IsplacenaPreraspodelaSati", "IsplacenaPreraspodela", 100, 1, 1},
        {"007", "Službeni put", "SluzbeniPutSati", "SluzbeniPut", 100, 1, 1},
        {"008", "Produženi rad", "ProduzeniRadSati", "ProduzeniRad", 100, 1, 1},
        {"009", "Rad od kuće", "RadOdKuceSati", "RadOdKuce", 100, 1, 1},
        {"010", "Vanredno odsustvo", "VanrednoOdsustvoSati", "VanrednoOdsustvo", 100, 1, 1},
        {"011", "Bolovanje do 60 dana", "BolovanjeDo60Sati", "BolovanjeDo60", 100, 0, 6},
        {"012", "Bolovanje preko 60 dana", "BolovanjeOd60Sati", "BolovanjeOd60", 100, 0, 7},
        {"013", "Porodiljsko odsustvo", "PorodiljeSati", "Porodilje", 100, 0, 8},
        {"014", "Suspenzija", "SuspenzijaSati", "Suspenzija", 33, 0, 1},
        {"015", "Van rada", "VanRadaSati", nullptr, 0, 0, 0},
        {"016", "Neplaćeno odsustvo", "NeplaceniSati", nullptr, 0, 0, 0},
        {"017", "Rad na državni praznik", "SatiRadPraznik", "DodatakPraznik", 100, 0, 1},
        {"018", "Noćni rad", "SatiRadNocu", "DodatakRadNocu", 100, 0, 1},
        {"019", "Dežurstvo", "SatiDezurstvo", "DodatakDezurstvo", 100, 0, 1},
        {"020", "Prekovremeni rad", "SatiPrekovremeni", "DodatakPrekovremeni", 100, 0, 1},
        {"021", "Složeni rad", "SatiSlozeniRad", "SlozeniRad", 100, 0, 1},
        {"022", "Odobrena preraspodjela", "SatiOdobrenaPreraspodela", nullptr, 0, 0, 0},
    };
    for (const auto &k : kinds) {
        // A basis of 0 in the list means none and is stored as null. "015" thus gets null for both
        // KolonaBruto and OsnovId, while "014" gets 33 percent and basis 1. Every kind starts
        // active and with Stimulans 0.
        c.execute("INSERT INTO VrsteSati (Sifra, Naziv, Procenat, Aktivan, KolonaSati, KolonaBruto, Staz, "
                  "Stimulans, OsnovId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {u(k.sifra), u(k.naziv), Money::fromUnits(k.procenat), 1, u(k.sati), txt(k.bruto), k.staz, 0,
                   k.osnov ? Value(k.osnov) : Value::null()});
    }
}

void seedCreditor(Connection &c)
{
    c.execute("INSERT INTO Kreditor (Kreditor, Naziv) VALUES (?, ?)", {u("001"), u("KREDITOR BR. 1")});
}

} // namespace

// Takes the code exactly as stored, three digits and no blanks: "18" or a name would fall through
// to 13. The seed and postaviOpstinuPoslodavca both ask here, so a rate changed here reaches new
// databases and later moves, but not rows already written.
Money surtaxRate(const QString &opstina)
{
    // Podgorica and Cetinje 15 %, elsewhere 13 %.
    const bool higher = opstina == QLatin1String("018") || opstina == QLatin1String("006");
    return Money::fromUnits(higher ? 15 : 13);
}

const Municipality *seededMunicipalities(int *count)
{
    // The count is optional. The pointer leads into a static array, valid as long as the program
    // runs and not to be freed.
    if (count)
        *count = int(std::size(kMunicipalities));
    return kMunicipalities;
}

void seedPayroll(Connection &conn)
{
    seedEmployer(conn);
    seedTaxScale(conn);
    seedContributionCodes(conn);
    seedMunicipalities(conn);
    // Keep this ahead of seedPaymentBases, which copies codes from the rates written here.
    seedRates(conn);
    seedPaymentBases(conn);
    seedBanks(conn);
    seedKindsOfHours(conn);
    registry::ris::upisiVrsteSati(conn);
    seedCreditor(conn);
}

} // namespace kovra::mainwin
