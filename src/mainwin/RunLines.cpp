#include "RunLines.h"

#include "core/ListUtil.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/RowMark.h"
#include "platform/db/Sql.h"
#include "platform/types/Error.h"

#include <QFontMetrics>
#include <QHash>

#include <vector>

namespace kovra::mainwin {

using kovra::Value;

namespace {

// The columns the lines' statement works out of the line's own columns:
// read again with the columns they are worked out of, whenever those are
// written.
QString izracunateKoloneStavke()
{
    return QStringLiteral("Obracun.Neto - (Obracun.NetoPutniTroskovi + Obracun.Regres + Obracun.TopliObrok) AS NetoB");
}

// On a server, the transaction that last wrote a line (`xmin`), read with
// the line in the same statement: a line whose version is still the one
// shown is still what the window shows of it (see zakljucajIzmijenjeneStavke).
QString verzijaStavke()
{
    return QStringLiteral("Obracun.xmin::text::bigint AS VerzijaStavke");
}

QString naredbaStavki(bool server)
{
    const QString c = kovra::db::sql::concat();
    return QStringLiteral("SELECT Radnik.Radnik AS Radn, Radnik.Prezime") + c + QStringLiteral("' '") + c
           + QStringLiteral("Radnik.Ime AS Ime, Obracun.*, Radnik.Koeficijent AS KoeficijentRM, Radnik.staz_god, "
                            "Radnik.staz_mes, Radnik.staz_dan, ")
           + izracunateKoloneStavke() + QStringLiteral(", Radnik.RadnoMesto")
           // The worker's too: the lines show some of the worker's columns.
           + (server ? QStringLiteral(", ") + verzijaStavke()
                           + QStringLiteral(", Radnik.xmin::text::bigint AS VerzijaRadnika")
                     : QString())
           + QStringLiteral(" FROM Obracun LEFT JOIN Radnik ON Obracun.Radnik = Radnik.Radnik WHERE Obracun.Broj = ?");
}

bool naServeru(const kovra::db::Connection &conn) { return conn.kind() == kovra::db::Kind::Server; }

// The worker's name column: room for a surname and name of 26 average
// letters, and for a longer one of the run shown up to 52: the longest
// surname and name the worker's form takes, in capitals, still show whole,
// and the amounts keep about half of a 1366 pixels wide screen.
constexpr int KolonaImena = 2;
constexpr int ZnakovaImena = 26;
constexpr int NajviseZnakovaImena = 52;

int sirinaImena(const kovra::datagrid::DataGridColumn *kolona, int znakova)
{
    return QFontMetrics(kolona->font()).averageCharWidth() * znakova;
}

struct Kolona {
    const char *naslov;
    const char *polje;   // nullptr: computed
    const char *format;
};

// Index = grid column.
const Kolona kolone[] = {
    {"Broj", "Broj", nullptr},
    {"Radnik", "Radnik", nullptr},
    {"Ime Radnika", "Ime", nullptr},
    {"Koefic.", "KoeficijentRM", "0.000"},
    {"Neto", "Neto", "0.00"},
    {"Redovan Rad Sati", "RedovanRadSati", nullptr},
    {"Godisnji Sati", "GodisnjiSati", nullptr},
    {"Praznik Sati", "PraznikSati", nullptr},
    {"Sati Bolovanje < 60 ", "Bolovanjedo60Sati", nullptr},
    {"Sati Bolovanje > 60", "Bolovanjeod60Sati", nullptr},
    {"Porodilje Sati", "PorodiljeSati", nullptr},
    {"Van rada Sati", "VanRadaSati", "0"},
    {"Vanredno Odsustvo Sati", "VanrednoOdsustvoSati", nullptr},
    {"Vanredno Odsustvo", "VanrednoOdsustvo", nullptr},
    {"Rad Od Kuće Sati", "RadOdKuceSati", nullptr},
    {"Rad Od Kuće", "RadOdKuce", nullptr},
    {"Suspenzija Sati", "SuspenzijaSati", nullptr},
    {"Suspenzija", "Suspenzija", nullptr},
    {"Sati Prekovremeni", "SatiPrekovremeni", nullptr},
    {"Redovan Rad Iznos", "RedovanRad", "0.00"},
    {"Godisnji Iznos", "Godisnji", "0.00"},
    {"Praznik iznos", "Praznik", "0.00"},
    {"Bolovanje < 60", "BolovanjeDo60", "0.00"},
    {"Bolovanje > 60", "BolovanjeOd60", "0.00"},
    {"Porodilje", "Porodilje", "0.00"},
    {"Bruto Zarada", "Bruto", "0.00"},
    {"Isplata", "Isplata", nullptr},
    {"Kumul. Preth. obr.", "KumulativPre", "0.00"},
    {"Naknade i ostala primanja", "Naknade", "0.00"},
    {"Ukupno obracun", "Ukupno", "0.00"},
    {"Staz %", "StazProcenat", nullptr},
    {"Staz Iznos", "StazIznos", nullptr},
    {"Stimul %", "UcinakPr", nullptr},
    {"Stimulacija", "Ucinak", nullptr},
    {"Granica", "Granica", nullptr},
    {"% Poreza", "StopaPoreza", nullptr},
    {"Porez Osnovni", "PorezFiksno", nullptr},
    {"Krizni Porez", "Porez2", "0.00"},
    {"Porez", "Porez", nullptr},
    {"Uplacen porez", "UplacenPorez", "0.00"},
    {"Porez za uplatu", nullptr, "#,##0.00"},
    {"PIO %", "PIO", nullptr},
    {"PIO Iznos", "PIOIznos", "0.00"},
    {"Zdravstvo %", "Zdravstvo", nullptr},
    {"Zdravstvo", "ZdravstvoIznos", "0.00"},
    {"Nezaposleni %", "Nezaposleni", nullptr},
    {"Nezaposleni", "NezaposleniIznos", "0.00"},
    {"Doprinosi", "Doprinosi", nullptr},
    {"FondSati", "Fond", nullptr},
    {"Koeficijent", "Koeficijent", nullptr},
    {"Regres", "Regres", "0.00"},
    {"Bruto Regres", "BrutoRegres", "0.00"},
    {"Topli Obrok", "TopliObrok", "0.00"},
    {"Bruto Topli Obrok", "BrutoTopliObrok", "0.00"},
    {"Putni Troškovi", "NetoPutniTroskovi", "0.00"},
    {"Bruto Putni Troškovi", "BrutoPutniTroskovi", "0.00"},
    {"Upravni Odbor", "UpravniOdbor", "0.00"},
    {"Obustave", "Obustave", "0.00"},
    {"Sindikat", "Sindikat", "Fixed"},
    {"Akontacija", "Akontacija", "0.00"},
    {"Neto Plata", "NetoB", "#,##0.00"},
    {"Radno Mesto", "RadnoMesto", nullptr},
    {"Osnovica", "Osnovica", "0.00"},
    {"Razlika", "Razlika", "0.00"},
    {"RazlikaDoMinimalca", "RazlikaDoMinimalca", "0.00"},
    {"Tips Neto", "Tip", "0.00"},
    {"Bruto Tips", "BrutoTip", "0.00"},
};

} // namespace

kovra::db::RecordsetPtr otvoriStavke(kovra::db::Connection &conn, qint32 broj,
                                     std::optional<kovra::db::StanjeFajla> *od)
{
    // Taken before the reading: a commit of another connection during it
    // moves the file past what is kept.
    if (od)
        *od = kovra::db::stanjeFajla(conn);
    auto rs = kovra::db::Recordset::create();
    rs->setUniqueTable(QStringLiteral("Obracun"));
    const QString naredba = naredbaStavki(naServeru(conn));
    rs->setResyncCommand(naredba + QStringLiteral(" AND Obracun.Radnik = ?"));
    rs->open(naredba + QStringLiteral(" ORDER BY Obracun.Radnik"), &conn, kovra::db::LockType::Optimistic,
             {Value(int(broj))});
    return rs;
}

kovra::db::RecordsetPtr otvoriKoloneStavki(kovra::db::Connection &conn, qint32 broj, const QStringList &kolone)
{
    QString naredba = QStringLiteral("SELECT Obracun.Radnik");
    for (const QString &k : kolone)
        naredba += QStringLiteral(", Obracun.") + kovra::db::sql::name(k);
    naredba += QStringLiteral(", ") + izracunateKoloneStavke();
    if (naServeru(conn))
        naredba += QStringLiteral(", ") + verzijaStavke();
    naredba += QStringLiteral(" FROM Obracun WHERE Obracun.Broj = ? ORDER BY Obracun.Radnik");
    auto rs = kovra::db::Recordset::create();
    rs->open(naredba, &conn, kovra::db::LockType::ReadOnly, {Value(int(broj))});
    return rs;
}

std::optional<QSet<QString>> zakljucajIzmijenjeneStavke(kovra::db::Connection &conn, qint32 broj,
                                                        const kovra::db::Recordset &stavke)
{
    if (!naServeru(conn) || !stavke.isOpen())
        return std::nullopt;
    const int radnik = stavke.fieldIndex(QStringLiteral("Radnik"));
    const int vStavke = stavke.fieldIndex(QStringLiteral("VerzijaStavke"));
    const int vRadnika = stavke.fieldIndex(QStringLiteral("VerzijaRadnika"));
    if (radnik < 0 || vStavke < 0 || vRadnika < 0)
        return std::nullopt;
    // A version as text: a worker missing (no version) apart from any.
    const auto verzija = [](const Value &v) { return v.isNullOrEmpty() ? QString() : v.toString(); };
    const int redova = stavke.recordCount();
    QHash<QString, std::pair<QString, QString>> prikazano;
    prikazano.reserve(redova);
    for (int r = 0; r < redova; ++r)
        prikazano.insert(stavke.valueAt(r, radnik).toString(),
                         {verzija(stavke.valueAt(r, vStavke)), verzija(stavke.valueAt(r, vRadnika))});
    if (prikazano.size() != redova)
        return std::nullopt;
    // Locked to the transaction's end: a line proven here cannot be written
    // by another before the caller's own write, which would leave the line
    // with the caller's version over another's change. The workers are read,
    // not locked: a worker saved after this reading shows as a read taken
    // now would show it.
    QSet<QString> izmijenjene;
    int procitanih = 0;
    auto c = conn.query(QStringLiteral("SELECT Obracun.Radnik, Obracun.xmin::text::bigint, "
                                       "Radnik.xmin::text::bigint FROM Obracun LEFT JOIN Radnik "
                                       "ON Obracun.Radnik = Radnik.Radnik WHERE Obracun.Broj = ? FOR UPDATE OF Obracun"),
                        {Value(int(broj))});
    for (; !c->eof(); c->moveNext()) {
        ++procitanih;
        const QString r = c->value(0).toString();
        const auto it = prikazano.constFind(r);
        if (it == prikazano.constEnd())
            return std::nullopt;   // a line come since
        if (it->first != verzija(c->value(1)) || it->second != verzija(c->value(2)))
            izmijenjene.insert(r);
    }
    if (procitanih != redova)
        return std::nullopt;       // a line gone since
    return izmijenjene;
}

bool uzmiProcitaneKolone(kovra::db::Recordset &stavke, kovra::db::Recordset &procitano)
{
    if (!stavke.isOpen() || !procitano.isOpen() || stavke.editMode() != kovra::db::EditMode::None
        || stavke.hasPendingChanges())
        return false;
    // Each column of `procitano` is the one column of `stavke` by its name.
    const QStringList imena = stavke.fieldNames();
    QList<int> uStavkama;
    for (const QString &ime : procitano.fieldNames()) {
        int isto = 0;
        for (const QString &i : imena)
            isto += i.compare(ime, Qt::CaseInsensitive) == 0;
        if (isto != 1)
            return false;
        uStavkama << stavke.fieldIndex(ime);
    }
    const int radnik = stavke.fieldIndex(QStringLiteral("Radnik"));
    const int redova = stavke.recordCount();
    if (radnik < 0 || uStavkama.value(0) != radnik || redova != procitano.recordCount())
        return false;
    QHash<QString, int> red;
    red.reserve(redova);
    for (int r = 0; r < redova; ++r)
        red.insert(stavke.valueAt(r, radnik).toString(), r);
    if (red.size() != redova)
        return false;
    // Every line matched before any value is put.
    std::vector<int> uRedu(size_t(redova), -1);
    for (int p = 0; p < redova; ++p) {
        const int r = red.value(procitano.valueAt(p, 0).toString(), -1);
        if (r < 0)
            return false;
        uRedu[size_t(p)] = r;
    }
    try {
        for (int p = 0; p < redova; ++p)
            for (int j = 1; j < uStavkama.size(); ++j)
                stavke.setValueAsRead(uRedu[size_t(p)], uStavkama.at(j), procitano.valueAt(p, j));
    } catch (const kovra::Error &) {
        return false;   // a line being edited in another view of the set: some lines hold old values
    }
    return true;
}

namespace {
int kolonaRadnika(const kovra::datagrid::DataGrid *grid)
{
    const kovra::datagrid::DataGridColumn *k = grid ? grid->columnByField(QStringLiteral("Radnik")) : nullptr;
    return k ? k->index() : -1;
}
} // namespace

MjestoUGridu mjestoUGridu(const kovra::datagrid::DataGrid *grid)
{
    const int k = kolonaRadnika(grid);
    const int red = grid ? grid->currentRow() : -1;
    if (k < 0 || red < 0)
        return {};
    return {grid->cellValue(red, k).toString(), grid->currentColumn()};
}

bool vratiNaMjesto(kovra::datagrid::DataGrid *grid, const MjestoUGridu &mjesto)
{
    const int k = kolonaRadnika(grid);
    if (k < 0 || mjesto.radnik.isEmpty())
        return false;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->cellValue(r, k).toString() == mjesto.radnik) {
            if (mjesto.kolona >= 0)
                grid->setCurrentColumn(mjesto.kolona);
            grid->setCurrentRow(r);
            return true;
        }
    return false;
}

bool osvjeziRadnike(kovra::db::Recordset &stavke, const QSet<QString> &radnici)
{
    // One line read again is one statement; past this many the whole run in
    // one statement costs less.
    constexpr int NajvisePojedinacno = 200;
    if (radnici.isEmpty() || !stavke.isOpen() || stavke.isEmptySet())
        return true;
    const int polje = stavke.fieldIndex(QStringLiteral("Radnik"));
    if (polje < 0)
        return false;
    QList<kovra::db::Bookmark> redovi;
    const int redova = stavke.recordCount();
    for (int r = 0; r < redova; ++r)
        if (radnici.contains(stavke.valueAt(r, polje).toString())) {
            if (redovi.size() == NajvisePojedinacno)
                return false;
            redovi << stavke.bookmarkAt(r);
        }
    if (redovi.isEmpty())
        return true;
    const kovra::db::Bookmark tekuci = stavke.bof() || stavke.eof() ? kovra::db::NoBookmark : stavke.bookmark();
    try {
        for (const kovra::db::Bookmark b : std::as_const(redovi)) {
            stavke.setBookmark(b);
            stavke.resync();
        }
        if (tekuci != kovra::db::NoBookmark)
            stavke.setBookmark(tekuci);
    } catch (const kovra::Error &) {
        return false;
    }
    return true;
}

void postaviKoloneStavki(kovra::datagrid::DataGrid *grid)
{
    // The columns, their widths and the splits laid out once, at the end.
    const kovra::datagrid::DataGridColumnChanges odjednom(grid);
    grid->clearColumns();
    for (const Kolona &k : kolone) {
        auto *c = grid->addColumn(QString::fromUtf8(k.naslov), k.polje ? QString::fromLatin1(k.polje) : QString());
        if (k.format)
            c->setNumberFormat(QString::fromLatin1(k.format));
    }
    grid->column(KolonaImena)->setWidth(sirinaImena(grid->column(KolonaImena), ZnakovaImena));
    grid->holdFields();
    grid->setHeadLines(3);
    grid->setRecordSelectors(true);
    kovra::datagrid::DataGridSplit levi;
    levi.caption = QStringLiteral("Podaci o radniku");
    levi.columns = {1, 2, 3, 4, 25};
    levi.locked = true;
    levi.allowFocus = false;
    levi.sizeInColumns = 5;
    kovra::datagrid::DataGridSplit desni;
    desni.caption = QStringLiteral("Elementi za obracun zarada");
    const QList<int> bez = {0, 1, 2, 3, 4, 26, 27, 48, 49};
    for (int i = 0; i < int(std::size(kolone)); ++i)
        if (!bez.contains(i))
            desni.columns << i;
    grid->setSplits({levi, desni});
}

void prilagodiKoloniImena(kovra::datagrid::DataGrid *grid, const kovra::db::Recordset *stavke)
{
    kovra::datagrid::DataGridColumn *kolona = grid->column(KolonaImena);
    if (!kolona)
        return;
    const int osnovna = sirinaImena(kolona, ZnakovaImena);
    int sirina = osnovna;
    const int polje = stavke && stavke->isOpen() ? stavke->fieldIndex(kolona->dataField()) : -1;
    if (polje >= 0) {
        // Letters differ in width ("MIĆOVIĆ MMMM" is wider than a longer
        // name of narrow letters): the widest name is found among all, with
        // only those that can still be the widest laid out, so a run of
        // thousands opens as fast.
        QStringList imena;
        const int redova = stavke->recordCount();
        imena.reserve(redova);
        for (int r = 0; r < redova; ++r) {
            const Value v = stavke->valueAt(r, polje);
            if (!v.isNullOrEmpty())
                imena << v.toString();
        }
        const int potrebno = kovra::core::sirinaKolone(kolona, imena);
        if (potrebno > 0)
            sirina = qBound(osnovna, potrebno, sirinaImena(kolona, NajviseZnakovaImena));
    }
    kolona->setWidth(sirina);
}

std::optional<kovra::Money> porezZaUplatu(const Value &porez, const Value &uplacen)
{
    if (porez.isNullOrEmpty() || uplacen.isNullOrEmpty())
        return std::nullopt;
    return (porez.toMoney() - uplacen.toMoney()).round2();
}

bool jeKolonaSati(const QString &polje)
{
    return polje.endsWith(QLatin1String("Sati")) || polje == QLatin1String("SatiPrekovremeni");
}

} // namespace kovra::mainwin
