/*
 * Loads the program options from the settings file and the employer record from the payroll
 * database into two module-wide objects, which the rest of the program reads by reference.
 * UcitajPodesavanja runs UcitajOpcije first and then works on table Firma, adding missing columns
 * before it reads them. The two halves treat trouble differently: an option that cannot be read is
 * skipped and the next one goes on, while the first failure in the employer part ends that part
 * and gives false. Window and engine work is reached through the callbacks in podesavanjaServisi,
 * each tested before it is called.
 */
#include "Options.h"

#include "CoreState.h"
#include "DbUtil.h"
#include "Settings.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Value.h"

#include <QLocale>
#include <cmath>

namespace kovra::core {

using kovra::Money;
using kovra::Value;

namespace {

// Shared state handed out by opcije(). It is changed in place and never replaced, so references
// kept by callers stay valid and see each reload.
Opcije g_opcije;
Poslodavac g_poslodavac;

const QString GET = QStringLiteral("GET");
const QString WRITE = QStringLiteral("WRITE");

// Trimming makes a key that holds only spaces count as missing in every reader below.
QString get(const QString &s, const QString &k) { return IniPodesavanje(GET, s, k).trimmed(); }
void put(const QString &s, const QString &k, const QString &v) { IniPodesavanje(WRITE, s, k, Value(v)); }

// Accepts only the 16-bit range: "32767" passes, "40000" gives nullopt. A text that Value refuses
// by throwing gives nullopt too, so callers need no handler of their own.
std::optional<int> tekstUCeo(const QString &t)
{
    try {
        const long long v = Value(t).toInt();
        if (v < -32768 || v > 32767)
            return std::nullopt;
        return int(v);
    } catch (...) {
        return std::nullopt;
    }
}

// Turns a failed conversion into nullopt, which lets the caller keep the value it already has.
std::optional<Money> tekstUIznos(const QString &t)
{
    try {
        return Value(t).toMoney();
    } catch (...) {
        return std::nullopt;
    }
}

// A boolean key: missing gives `missing` (written as `written` when given).
void citajBool(const QString &s, const QString &k, bool &var, bool missing, const QString &written = {})
{
    const QString t = get(s, k);
    // The default goes back to the file only when the caller supplies its written form; without
    // one the key stays missing and the default applies again at the next load.
    if (t.isEmpty()) {
        var = missing;
        if (!written.isEmpty())
            put(s, k, written);
        return;
    }
    // A text that is neither a truth word nor a number leaves var as it was. Callers that want a
    // fixed value in that case set var before the call.
    if (const auto b = tekstUBool(t))
        var = *b;
}

void citajIznos(const QString &s, const QString &k, Money &var, Money preset)
{
    // The preset goes in first, so it also remains when the key holds an unreadable amount. Only a
    // missing key is written to the file; unreadable text is left there as it is.
    var = preset;
    const QString t = get(s, k);
    if (t.isEmpty()) {
        put(s, k, tekstIznosa(var));
        return;
    }
    if (const auto m = tekstUIznos(t))
        var = *m;
}

// Unlike citajIznos, this has no preset and writes nothing: a missing or unreadable key leaves var
// at its earlier value.
void citajCeo(const QString &s, const QString &k, int &var)
{
    const QString t = get(s, k);
    if (t.isEmpty())
        return;
    if (const auto v = tekstUCeo(t))
        var = *v;
}

} // namespace

Opcije &opcije() { return g_opcije; }
Poslodavac &poslodavac() { return g_poslodavac; }

// Assigns fresh objects, so each option returns to its initialiser in the header. These are not
// the values a load gives for missing keys: the iProc options start at 0 here, while UcitajOpcije
// sets them to 100 when their block is missing.
void resetujOpcije()
{
    g_opcije = Opcije();
    g_poslodavac = Poslodavac();
}

int godinaKnjige(int bezKnjige)
{
    bool ok = false;
    const int g = poslodavac().RadnaGodina.trimmed().toInt(&ok);
    // "2013" gives 2013; an empty text, one that is not a number, 0 and negative years all give
    // bezKnjige.
    return ok && g > 0 ? g : bezKnjige;
}

// One object, created at the first call. Its callbacks are empty until someone sets them, and
// calling an empty std::function throws, hence the tests before each use.
PodesavanjaServisi &podesavanjaServisi()
{
    static PodesavanjaServisi s;
    return s;
}

// An empty or unreadable text gives nullopt and not false, so callers can tell "no usable value"
// from a real false. Any number other than zero is true, "-1" included.
std::optional<bool> tekstUBool(const QString &t)
{
    const QString v = t.trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // The dot format is tried first, so a file reads the same under any regional setting; the
    // regional format is only the second try.
    double d = QLocale::c().toDouble(v, &ok);
    if (!ok)
        d = Money::defaultLocale().toDouble(v, &ok);
    if (!ok)
        return std::nullopt;
    return d != 0.0;
}

// 532.5400 loses its closing zeros and becomes "532.54", and 766.0000 loses the dot as well and
// becomes "766". The regional decimal sign is put in last, because the trimming looks for a dot.
QString tekstIznosa(Money m)
{
    QString t = m.toPlainString();          // digits with '.' and four decimals
    // Without this test the loop would also eat the zeros of a whole number, turning "100" into
    // "1".
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t.replace(QLatin1Char('.'), Money::defaultLocale().decimalPoint());
}

// Fills g_opcije key by key. Order matters in one place: the StazNaBruto step may override
// bStvarnoNeto, so it has to come after the step that reads StvarnoNeto.
void UcitajOpcije()
{
    Opcije &o = g_opcije;
    // Runs one step and swallows whatever it throws. What the step had already assigned stays, and
    // the following steps still run.
    auto korak = [](const std::function<void()> &f) {
        try {
            f();
        } catch (...) {
            // A key that cannot be read or converted is skipped.
        }
    };
    const QString OPD1 = QStringLiteral("OPD1"), IOPPD = QStringLiteral("IOPPD"),
                  PROC = QStringLiteral("PROCENTI"), STAZ = QStringLiteral("STAZ");

    // No written form is passed for the seven switches from here on, so missing ones get their
    // default in memory and the file is left alone.
    korak([&] { citajBool(OPD1, QStringLiteral("Kumulativ1"), o.bKumulativ1, true); });
    korak([&] { citajBool(OPD1, QStringLiteral("Kumulativ2"), o.bKumulativ2, true); });
    korak([&] { citajBool(OPD1, QStringLiteral("Kumulativ3"), o.bKumulativ3, true); });
    korak([&] { citajBool(OPD1, QStringLiteral("SkalaFiksna"), o.bSkalaFiksna, true); });
    korak([&] { citajBool(OPD1, QStringLiteral("PorezOdbiNovim"), o.bPorezOdbiNovim, true); });
    korak([&] { citajBool(OPD1, QStringLiteral("UkljuciOPDN1"), o.bUkljuciOPDN1, false); });
    korak([&] { citajBool(OPD1, QStringLiteral("StvarnoNeto"), o.bStvarnoNeto, false); });
    korak([&] {
        const QString t = get(OPD1, QStringLiteral("OdGodina"));
        o.sOdGodina = t.isEmpty() ? QStringLiteral("2004") : t;
    });
    korak([&] {
        const QString t = get(OPD1, QStringLiteral("OdMesec"));
        // Compared with run months as text: "2" from an older file is "02".
        bool broj = false;
        const int m = t.trimmed().toInt(&broj);
        // Only whole numbers from 1 to 12 are padded to two digits. Other texts, such as "13", are
        // kept as they stand, and an empty one becomes "01".
        o.sOdMesec = t.isEmpty() ? QStringLiteral("01")
                     : broj && m >= 1 && m <= 12 ? QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'))
                                                 : t;
    });
    korak([&] { citajBool(IOPPD, QStringLiteral("RekapitulacijaIzIOPPDa"), o.bRekapitulacijaIzIOPPDa, true, QStringLiteral("1")); });
    korak([&] {
        // Set beforehand so that an unreadable text ends as false and not as the value of an
        // earlier load. The same pattern is used for the other switches that are cleared first.
        o.bIoppdDozvoliIzmene = false;
        citajBool(IOPPD, QStringLiteral("IoppdDozvoliIzmene"), o.bIoppdDozvoliIzmene, false, QStringLiteral("False"));
    });
    korak([&] {
        o.bIoppdPopuniStari = false;
        citajBool(IOPPD, QStringLiteral("IoppdPopuniStari"), o.bIoppdPopuniStari, false, QStringLiteral("False"));
    });

    // [PROCENTI]: the presence of ProcBolDo60 decides how the block is read.
    const Money p766 = Money::fromRaw(766'0000), p532 = Money::fromRaw(532'5400),
                p670 = Money::fromRaw(670'3900), p915 = Money::fromRaw(915'5300);
    // Runs parallel to kljucevi: the same position must mean the same option in both arrays.
    // ProcSlozeni has to stay last, because the loop over the first eight entries leaves it out.
    int *procenti[] = {&o.iProcBolDo60, &o.iProcBolOd60, &o.iProcPraznik, &o.iProcRadNocu, &o.iProcDezurstvo,
                       &o.iProcPrekovr, &o.iProcPrinudni, &o.iProcPlaceno, &o.iProcSlozeni};
    const char *kljucevi[] = {"ProcBolDo60", "ProcBolOd60", "ProcPraznik", "ProcRadNocu", "ProcDezurstvo",
                              "ProcPrekovr", "ProcPrinudni", "ProcPlaceno", "ProcSlozeni"};
    bool imaBlok = false;
    korak([&] { imaBlok = !get(PROC, QStringLiteral("ProcBolDo60")).isEmpty(); });
    // With ProcBolDo60 empty, all options of this branch take their presets and the file is
    // written to match. That includes the keys in Krizni, Minimalac and IOPPD, even if they held
    // values, so emptying this one key resets the whole group.
    if (!imaBlok) {
        for (int *p : procenti)
            *p = 100;
        o.cOsiguranje = Money();
        o.cProsecanBrutoPrGod = p766;
        o.cOsnovicaBrutoKrizni = p766;
        o.cMinimalnaZarada = p532;
        o.cMinimalac = p532;
        o.cMinimalacEvropa2 = p670;
        o.cMinimalacEvropa2Visa = p915;
        o.iOsnovIdStatus9 = 1;
        // Memory is already filled at this point. If a write throws, the remaining writes are
        // skipped, but the options keep their presets.
        korak([&] {
            for (const char *k : kljucevi)
                put(PROC, QLatin1String(k), QStringLiteral("100"));
            put(PROC, QStringLiteral("Osiguranje"), QStringLiteral("0"));
            put(PROC, QStringLiteral("ProsecanBrutoPrGod"), tekstIznosa(o.cProsecanBrutoPrGod));
            put(QStringLiteral("Krizni"), QStringLiteral("OsnovicaBrutoKrizni"), tekstIznosa(o.cOsnovicaBrutoKrizni));
            put(QStringLiteral("Minimalac"), QStringLiteral("MinimalnaZarada"), tekstIznosa(o.cMinimalnaZarada));
            put(QStringLiteral("Minimalac"), QStringLiteral("Minimalac"), tekstIznosa(o.cMinimalac));
            put(QStringLiteral("Minimalac"), QStringLiteral("MinimalacEvropa2"), tekstIznosa(o.cMinimalacEvropa2));
            put(QStringLiteral("Minimalac"), QStringLiteral("MinimalacEvropa2Visa"), tekstIznosa(o.cMinimalacEvropa2Visa));
            put(IOPPD, QStringLiteral("OsnovIdStatus9"), QStringLiteral("1"));
        });
    } else {
        // Stops before the ninth entry, ProcSlozeni, which needs its own default below. Each key
        // gets its own step, so one bad percentage does not stop the others.
        for (int i = 0; i < 8; ++i)
            korak([&] { citajCeo(PROC, QLatin1String(kljucevi[i]), *procenti[i]); });
        korak([&] {
            const QString t = get(PROC, QStringLiteral("ProcSlozeni"));
            // Missing inside an existing block means 10, not the 100 used when the whole block is
            // missing.
            if (t.isEmpty()) {
                put(PROC, QStringLiteral("ProcSlozeni"), QStringLiteral("10"));
                o.iProcSlozeni = 10;
            } else if (const auto v = tekstUCeo(t)) {
                o.iProcSlozeni = *v;
            }
        });
        korak([&] {
            QString t = get(PROC, QStringLiteral("Osiguranje"));
            if (t.isEmpty()) {
                put(PROC, QStringLiteral("Osiguranje"), QStringLiteral("0"));
                o.cOsiguranje = Money();
            } else if (const auto m = Money::parse(t.replace(QLatin1Char(','), QLatin1Char('.')), QLocale::c())) {
                o.cOsiguranje = *m;
            }
        });
        korak([&] { citajIznos(PROC, QStringLiteral("ProsecanBrutoPrGod"), o.cProsecanBrutoPrGod, p766); });
        korak([&] { citajIznos(QStringLiteral("Krizni"), QStringLiteral("OsnovicaBrutoKrizni"), o.cOsnovicaBrutoKrizni, p766); });
        korak([&] { citajIznos(QStringLiteral("Minimalac"), QStringLiteral("MinimalnaZarada"), o.cMinimalnaZarada, p532); });
        korak([&] { citajIznos(QStringLiteral("Minimalac"), QStringLiteral("Minimalac"), o.cMinimalac, p532); });
        korak([&] { citajIznos(QStringLiteral("Minimalac"), QStringLiteral("MinimalacEvropa2"), o.cMinimalacEvropa2, p670); });
        korak([&] { citajIznos(QStringLiteral("Minimalac"), QStringLiteral("MinimalacEvropa2Visa"), o.cMinimalacEvropa2Visa, p915); });
        korak([&] {
            // The preset covers an unreadable text; a missing key is also written back as 1.
            o.iOsnovIdStatus9 = 1;
            const QString t = get(IOPPD, QStringLiteral("OsnovIdStatus9"));
            if (t.isEmpty())
                put(IOPPD, QStringLiteral("OsnovIdStatus9"), QStringLiteral("1"));
            else if (const auto v = tekstUCeo(t))
                o.iOsnovIdStatus9 = *v;
        });
    }

    korak([&] {
        o.iZaokruzenje = 1;
        const QString t = get(STAZ, QStringLiteral("Zaokruzenje"));
        if (t.isEmpty()) {
            put(STAZ, QStringLiteral("Zaokruzenje"), QStringLiteral("1"));
            return;
        }
        bool ok = false;
        const double d = QLocale::c().toDouble(t, &ok);
        // Not a number, or none a whole number holds: the default stays.
        if (!ok || !std::isfinite(d) || d < -1000.0 || d > 1000.0)
            return;
        // The range test above must come first, since converting a double that does not fit into
        // int is undefined. Halves go to the even neighbour: "2.5" gives 2, and "3.5" gives 4,
        // which the next test turns into 1.
        int v = int(std::nearbyint(d));     // halves to even under the default rounding mode
        // Values above 3 fall back to the default 1 and not to the nearest limit, while negative
        // ones become 0. So "7" gives 1 and "-2" gives 0.
        if (v > 3)
            v = 1;
        if (v < 0)
            v = 0;
        o.iZaokruzenje = v;
    });
    korak([&] {
        o.bStazObracunaj = false;
        citajBool(STAZ, QStringLiteral("StazObracunaj"), o.bStazObracunaj, false, QStringLiteral("0"));
    });
    korak([&] {
        o.bStazNaBruto = false;
        const QString t = get(STAZ, QStringLiteral("StazNaBruto"));
        // A missing StazNaBruto changes two options: it is written as False, and StvarnoNeto is
        // switched on both in the file and in memory, over whatever was read for it earlier.
        if (t.isEmpty()) {
            put(STAZ, QStringLiteral("StazNaBruto"), QStringLiteral("False"));
            put(OPD1, QStringLiteral("StvarnoNeto"), QStringLiteral("True"));
            o.bStvarnoNeto = true;
        } else if (const auto b = tekstUBool(t)) {
            o.bStazNaBruto = *b;
        }
    });
    korak([&] {
        o.bStazDodaj = false;
        citajBool(STAZ, QStringLiteral("StazDodaj"), o.bStazDodaj, false, QStringLiteral("False"));
    });
}

// The options callback may run twice. The first call passes on the file's options even if the
// database part fails later; the second follows once the two client flags are known.
bool UcitajPodesavanja()
{
    UcitajOpcije();
    auto &sv = podesavanjaServisi();
    if (sv.opcijeUcitane) {
        try {
            sv.opcijeUcitane();
        } catch (...) {
        }
    }

    kovra::db::Connection *conn = plateConn();
    // Declared outside the try block so that the handler at the end can still close it.
    kovra::db::RecordsetPtr rs;
    try {
        conn = &otvorenaPlate();
        const QString upit = QStringLiteral("SELECT * FROM Firma");
        rs = conn->query(upit);
        // Fills the employer fields that are not read below. FirmaNaziv is among those used later,
        // for the title and the client flags, so this has to run before them.
        if (sv.ucitajFirmu)
            sv.ucitajFirmu(*rs);

        // An old Firma table gets the columns later versions rely on.
        auto poslednjiOPD1 = [&](QString &direktor, QString &pib) {
            // Takes the signer and his number from the latest OPD1 row by year and month; an empty
            // table gives two empty texts.
            auto r = conn->query(QStringLiteral(
                "SELECT OvlasteniRadnik, PIBRadnika FROM OPD1 ORDER BY Godina DESC, Mesec DESC LIMIT 1"));
            if (r->eof()) {
                direktor.clear();
                pib.clear();
            } else {
                direktor = r->value(0).toString();
                pib = r->value(1).toString();
            }
        };
        // Each entry is a column name with its type, added by a statement of its own.
        auto dodaj = [&](const QStringList &kolone) {
            for (const QString &k : kolone)
                conn->execute(QStringLiteral("ALTER TABLE Firma ADD COLUMN ") + k);
        };
        Poslodavac &p = g_poslodavac;
        // Opstina stands for the whole group of seven columns: if it is missing, all seven are
        // added. A table that has it but lacks PIBRadnika gets just the two columns of the second
        // branch.
        if (!PostojiPolje(rs, QStringLiteral("Opstina"))) {
            ZatvoriRs(rs);
            kovra::db::inTransaction(*conn, [&] {
                dodaj({QStringLiteral("Opstina VARCHAR(30)"), QStringLiteral("Direktor VARCHAR(50)"),
                       QStringLiteral("PIBRadnika VARCHAR(13)"), QStringLiteral("Banka VARCHAR(30)"),
                       QStringLiteral("ZiroRacun2 VARCHAR(20)"), QStringLiteral("Banka2 VARCHAR(30)"),
                       QStringLiteral("email VARCHAR(50)")});
                // Starts the new column off with the town already stored in Mesto.
                conn->execute(QStringLiteral("UPDATE Firma SET Opstina = Mesto"));
                poslednjiOPD1(p.FirmaDirektor, p.FirmaPIBRadnika);
                conn->execute(QStringLiteral("UPDATE Firma SET Direktor = ?, PIBRadnika = ?"),
                              {Value(p.FirmaDirektor), Value(p.FirmaPIBRadnika)});
            });
            // The query is run again because the earlier result was closed and did not contain the
            // new columns.
            rs = conn->query(upit);
        } else if (!PostojiPolje(rs, QStringLiteral("PIBRadnika"))) {
            ZatvoriRs(rs);
            kovra::db::inTransaction(*conn, [&] {
                dodaj({QStringLiteral("PIBRadnika VARCHAR(13)"), QStringLiteral("email VARCHAR(50)")});
                poslednjiOPD1(p.FirmaDirektor, p.FirmaPIBRadnika);
                // Direktor already exists in this branch, so only empty entries are filled and a
                // name entered before is kept. PIBRadnika is new and is set without a condition.
                conn->execute(QStringLiteral("UPDATE Firma SET Direktor = ? WHERE Direktor IS NULL"),
                              {Value(p.FirmaDirektor)});
                conn->execute(QStringLiteral("UPDATE Firma SET PIBRadnika = ?"), {Value(p.FirmaPIBRadnika)});
            });
            rs = conn->query(upit);
        }

        // Gives an empty text when Firma has no row, so the fields below are cleared instead of
        // keeping a previous company's data.
        auto tekst = [&](const char *kolona) {
            return rs->eof() ? QString() : rs->value(QLatin1String(kolona)).toString();
        };
        p.FirmaOpstina = tekst("Opstina");
        // Replaces the value poslednjiOPD1 may have left here, so the record ends up with what the
        // table holds.
        p.FirmaDirektor = tekst("Direktor");
        p.FirmaPIBRadnika = tekst("PIBRadnika");
        p.FirmaBanka = tekst("Banka");
        p.FirmaBanka2 = tekst("Banka2");
        p.FirmaZiroRacun2 = tekst("ZiroRacun2");
        ZatvoriRs(rs);

        if (sv.naslovGlavne)
            sv.naslovGlavne(QStringLiteral("Kovra - ") + p.FirmaNaziv);
        // A record that still has the placeholder name opens the employer window. The flags below
        // are worked out after this call, from the name as it then stands.
        if (p.FirmaNaziv == QLatin1String("Naziv firme") && sv.prikaziFirmu)
            sv.prikaziFirmu();

        Opcije &o = g_opcije;
        const QString mp = get(QStringLiteral("Opsti"), QStringLiteral("MelivantProp"));
        // A missing flag is derived once from the first eight letters of the company name, in any
        // case, and stored. Later loads use the stored key, so a changed name no longer affects
        // it.
        if (mp.isEmpty()) {
            o.bMelivantProp = p.FirmaNaziv.left(8).toUpper() == QLatin1String("MELIVANT");
            put(QStringLiteral("Opsti"), QStringLiteral("MelivantProp"), o.bMelivantProp ? QStringLiteral("1") : QStringLiteral("0"));
        } else {
            const auto b = tekstUBool(mp);
            // Stricter than the options above: an unreadable flag throws, which leads to the
            // handler below and makes the whole load return false.
            if (!b)
                throw kovra::Error(ErrNo::TypeMismatch, QStringLiteral("MelivantProp"));
            o.bMelivantProp = *b;
        }
        const QString mav = get(QStringLiteral("Kovra"), QStringLiteral("Mav"));
        if (mav.isEmpty()) {
            // Same scheme with the first three letters of the name. If this key is unreadable,
            // bMelivantProp is already set and stays so.
            o.bMav = p.FirmaNaziv.left(3).toUpper() == QLatin1String("MAV");
            put(QStringLiteral("Kovra"), QStringLiteral("Mav"), o.bMav ? QStringLiteral("1") : QStringLiteral("0"));
        } else {
            const auto b = tekstUBool(mav);
            if (!b)
                throw kovra::Error(ErrNo::TypeMismatch, QStringLiteral("Mav"));
            o.bMav = *b;
        }
        if (sv.opcijeUcitane) {
            try {
                sv.opcijeUcitane();
            } catch (...) {
            }
        }
        return true;
    } catch (...) {
        // The first failure of the employer part ends it without a message.
        try {
            // Closing may itself throw, so it has its own handler; otherwise the exception would
            // leave the function in place of the false result.
            ZatvoriRs(rs);
        } catch (...) {
        }
        // Nothing already loaded is taken back: the options and the employer fields filled before
        // the failure remain in memory.
        return false;
    }
}

} // namespace kovra::core
