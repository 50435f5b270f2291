#pragma once
// The columns of a run line (table Obracun) that the line calculation reads
// and writes, held as values while it computes. The line is read once, the
// whole calculation runs on these values, and only a calculation that
// succeeded is written back to the recordset, so a failure never leaves a
// half-computed line behind for a later save.

#include "platform/types/Money.h"
#include "platform/types/Value.h"

#include <QList>
#include <QString>
#include <bitset>

namespace kovra::db { class Recordset; }

namespace kovra::calc {

// Money-valued columns, in no particular order. The first block exists on
// every line; the second only on lines with the newer columns (RadOdKuce).
#define KOVRA_CALC_LINE_FIELDS(X) \
    X(TopliObrok) X(BrutoTopliObrok) X(BrutoRegres) X(UpravniOdbor) X(Naknade) \
    X(RedovanRad) X(Godisnji) X(Praznik) X(Placeno) X(Dodaci) X(SlozeniRad) X(DodatakPraznik) \
    X(Osnovica) X(StazProcenat) X(StazIznos) X(UcinakPr) X(Ucinak) \
    X(PutniTroskoviDana) X(PutniTroskoviCena) X(NetoPutniTroskovi) X(BrutoPutniTroskovi) \
    X(BrutoTip) X(Tip) X(Bruto) X(Neto) X(BolovanjeDo60) X(BolovanjeOd60) X(Porodilje) \
    X(KumulativPre) X(Ukupno) \
    X(Granica) X(StopaPoreza) X(PorezFiksno) X(StopaPoreza2) X(OsnovicaPorez2) X(Porez2) X(Porez) \
    X(UPlacenPorez) \
    X(PIO) X(Zdravstvo) X(Nezaposleni) X(PIOIznos) X(ZdravstvoIznos) X(NezaposleniIznos) X(Doprinosi) \
    X(PIO_posl) X(Zdravstvo_posl) X(Nezaposleni_posl) X(PIO_posl_Izn) X(Zdravstvo_posl_izn) \
    X(Nezaposleni_posl_izn) X(Zdravstvo1Iznos) X(Zdravstvo2Iznos) X(Zdravstvo3Iznos)
#define KOVRA_CALC_NEWER_FIELDS(X) \
    X(IsplacenaPreraspodela) X(ProduzeniRad) X(RazlikaDoMinimalca) X(Razlika) X(SluzbeniPut) \
    X(Placeno70) X(RadOdKuce) X(VanrednoOdsustvo) X(Suspenzija)

enum Fld : int {
#define KOVRA_X(n) f##n,
    KOVRA_CALC_LINE_FIELDS(KOVRA_X)
    fFirstNewer,
    KOVRA_CALC_NEWER_FIELDS(KOVRA_X)
#undef KOVRA_X
    fCount
};

const char *fieldName(Fld f);
// The money field of that name (any letter case), or -1.
int fieldByName(const QString &name);

// A pay column of an active kind of hours that counts toward seniority:
// its name and, when the calculation holds it, its field (else -1).
struct StaznaKolona {
    int polje = -1;
    QString kolona;
};
// The seniority columns of the kinds of hours; reading a kind's row throws
// as the recordset does.
QList<StaznaKolona> stazneKolone(kovra::db::Recordset &kinds);

// Where each column sits in one recordset; computed once per recordset.
struct LineLayout {
    const kovra::db::Recordset *rs = nullptr;
    int fieldCount = -1;
    QString source;
    int idx[fCount];
    int status = -1, koeficijent = -1, stazObracunaj = -1, fond = -1;
    int porezPre = -1;                  // optional: a line of an older database may lack it
    // Optional: the labour fund's rate and amount (`FondRada`, `FondRada_izn`),
    // the run and the worker (`Broj`, `Radnik`); -1 where the set lacks them.
    int fondRada = -1, fondRadaIzn = -1, broj = -1, radnik = -1;
    bool newer = false;                 // the line has the column RadOdKuce
    QList<int> satiColumns;             // columns whose names end in "Sati" (exact case)

    bool matches(const kovra::db::Recordset &r) const;
    void build(const kovra::db::Recordset &r);
};

struct LineValues {
    kovra::Money m[fCount];
    kovra::Money read[fCount];          // as read from the line
    std::bitset<fCount> isNull;
    std::bitset<fCount> wasNull;
    std::bitset<fCount> written;
    int Status = 0;
    bool statusNull = false;
    double Koeficijent = 0;
    bool koeficijentNull = false;
    // The line's own seniority switch: false only when it holds a false value.
    bool stazObracunajFalse = false;
    double Fond = 0;
    bool fondNull = false;
    float satiUkupno = 0;               // the line's hours total
    // The tax the worker's lines of the month's earlier runs hold (`PorezPre`,
    // 0 when empty or missing): the month's tax is worked out on the
    // month's gross and this much of it is already withheld.
    kovra::Money PorezPre;

    // The value of a column; a Null raises the "invalid use of Null" error.
    kovra::Money get(Fld f) const;
    kovra::Money getOrZero(Fld f) const { return isNull[f] ? kovra::Money() : m[f]; }
    void set(Fld f, kovra::Money v) { m[f] = v; isNull[f] = false; written[f] = true; }
};

// Reads the line the recordset stands on. A missing column raises "item not found".
void readLine(const kovra::db::Recordset &rs, const LineLayout &l, LineValues &v);
// Writes the values marked written into the recordset's current row; a
// value equal to what the line holds is not written again.
void writeLine(kovra::db::Recordset &rs, const LineLayout &l, const LineValues &v);
// A column value as an amount rounded to two decimals; 0 for Null, empty or non-numbers.
kovra::Money uIznos(const kovra::Value &v);

} // namespace kovra::calc
