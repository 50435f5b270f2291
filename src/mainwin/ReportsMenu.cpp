/*
 * Turns a choice in the lists menu, the reports menu or on the print button into a report about
 * the run shown in the main window. `poveziIzvestaje` connects the items and the button to
 * `mnuSpis`, `mnuIzv` and `cmdStampa`, which first check that the header recordset `rs0` has data
 * and then fill a `PozivIzvestaja` with report name, title, condition text and data source. Rows
 * come from the report's own data narrowed by a filter, from the grid's recordset `rsStavke`, or
 * from a query built here. `pokreniIzvestaj` takes the finished call and passes it through
 * `pripremiProzor` to a report window. The bank export is the exception: it opens a browse window
 * and builds no `PozivIzvestaja`.
 */
#include "ReportsMenu.h"

#include "MainWindow.h"
#include "MasterDataMenu.h"
#include "RunState.h"

#include "calc/Engine.h"
#include "calc/MonthToDate.h"
#include "calc/Sifre.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Edition.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/UiUtil.h"
#include "platform/db/Connection.h"
#include "platform/db/Sql.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"
#include "registry/FrmBrows.h"
#include "registry/ParameterDialogs.h"
#include "registry/RegistryState.h"
#include "reports/FrmIzvestaji.h"
#include "returns/Udeo97.h"
#include "platform/report/DataSource.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace kovra::mainwin {

using kovra::Money;
using kovra::Value;
namespace sifre = kovra::calc::sifre;
using Podaci = PozivIzvestaja::Podaci;

namespace {

// Shared by the full payslips and the client edition's short one, so that both carry the same
// document title.
const QString ObracunZarade = QStringLiteral("Obračun zarade");

// The narrowing every run report gets: the lines (or rows) of one run.
QList<UslovIzvestaja> filterRuna(const QString &kolona, qint32 broj)
{
    // The first text is the column, the last the report parameter that takes the number.
    // `pripremiProzor` passes on the parameter and the value, so the parameter stays `Broj` even
    // where the column has another name.
    return {{kolona, QStringLiteral("="), Value(int(broj)), QStringLiteral("Broj")}};
}

// True when a field can be read from the current row: a null pointer, a closed recordset and a
// position before the first or past the last row all give false. The null test has to come first.
bool imaRed(const kovra::db::RecordsetPtr &rs)
{
    return rs && rs->isOpen() && !rs->eof() && !rs->bof();
}

kovra::db::Connection &plate()
{
    return kovra::core::otvorenaPlate();
}

// The columns the payslips of the client edition read, in their order; the
// short payslip leaves out the run header.
QString upitListica(bool saZaglavljem, bool poJedinici)
{
    // The concatenation operator comes from the SQL layer and is not written out here, so the same
    // text can serve more than one database dialect.
    const QString c = kovra::db::sql::concat();
    QString sql = QStringLiteral("SELECT TRIM(Radnik.Prezime)") + c + QStringLiteral("' '") + c
                  + QStringLiteral("TRIM(Radnik.Ime) AS ImeRadnika, Rj.Naziv, Radnik.JMBG, Radnik.Banka, Radnik.Partija, ");
    // These columns use the alias `obr`, which the join further down adds under the same flag. The
    // two conditions must change together, or the statement names a table it does not join.
    if (saZaglavljem)
        sql += QStringLiteral("obr.Mesec, obr.Godina, obr.Od, obr.") + kovra::db::sql::name(QStringLiteral("Do"))
               + QStringLiteral(" AS DoDatuma, obr.Osnovica AS VrKoeficijenta, obr.TopliObrok AS StartniDeo, ");
    // The left joins keep a payroll line whose worker or unit has no row in `Radnik` or `Rj`; its
    // name columns are then null, but the line still prints.
    sql += QStringLiteral("Obracun.* FROM Obracun LEFT JOIN Radnik ON Obracun.Radnik = Radnik.Radnik "
                          "LEFT JOIN Rj ON Obracun.Rj = Rj.Rj ");
    // An inner join here, unlike the two above: a line whose run has no header row drops out of
    // the full payslip.
    if (saZaglavljem)
        sql += QStringLiteral("INNER JOIN Obracun0 obr ON Obracun.Broj = obr.Broj ");
    // The flags decide how many values the caller must bind, and in what order: run alone for the
    // short payslip, run and unit with `poJedinici`, run, first worker and last worker otherwise.
    // Without the header `poJedinici` has no effect.
    sql += QStringLiteral("WHERE Obracun.Broj = ?");
    if (saZaglavljem)
        sql += poJedinici ? QStringLiteral(" AND Obracun.Rj = ?")
                          : QStringLiteral(" AND Obracun.Radnik >= ? AND Obracun.Radnik <= ?");
    return sql + QStringLiteral(" ORDER BY Obracun.Broj, Obracun.Rj, Obracun.Radnik");
}

// Opens `sql` on the shared connection and hands the recordset to the caller. `params` must follow
// the order of the question marks in the text.
kovra::db::RecordsetPtr otvori(const QString &sql, const kovra::db::Params &params, kovra::db::LockType lock)
{
    auto rs = kovra::db::Recordset::create();
    rs->open(sql, &plate(), lock, params);
    return rs;
}

// The net pay of one bank's workers in a run, for the bank's own file.
kovra::db::RecordsetPtr upitBanke(qint32 broj, const QString &banka)
{
    const QString c = kovra::db::sql::concat();
    // The amount is the net pay less union dues, deductions and insurance: 50000 net with 500,
    // 3000 and 200 taken off gives 46300. `COALESCE` turns a missing bank code into an empty text,
    // since a null in the column would not equal an empty parameter.
    const QString sql =
        QStringLiteral("SELECT Banke.Banka, Obracun.Radnik, Radnik.Partija") + c
        + QStringLiteral("' ' AS BrojRacunaPrimaoca, Obracun.Neto - Obracun.Sindikat - Obracun.Obustave - "
                         "Obracun.Osiguranje AS Iznos, Radnik.Prezime")
        + c + QStringLiteral("' '") + c
        + QStringLiteral("Radnik.Ime AS NazivPrimaoca, '' AS PozivNaBroj, Radnik.JMBG AS Jmbg FROM Radnik "
                         "INNER JOIN Obracun ON Radnik.Radnik = Obracun.Radnik LEFT JOIN Banke ON Radnik.Banka = "
                         "Banke.Banka WHERE Obracun.Broj = ? AND COALESCE(Radnik.Banka, '') = ? ORDER BY Obracun.Radnik");
    // An empty code is a value too: the workers without a bank.
    return otvori(sql, {Value(int(broj)), Value(banka.isNull() ? QStringLiteral("") : banka)},
                  kovra::db::LockType::ReadOnly);
}

QString tekst(const kovra::db::RecordsetPtr &rs, const char *polje)
{
    return rs->value(QLatin1String(polje)).toString();
}

// The surtax the employer pays on a line's tax, as the run's figure for the
// payout gives it (the one the recapitulation and the orders use,
// `returns::prirezLinije`): the rate on the month's tax so far less the
// earlier payouts', less the rate on the tax not paid (a newly employed
// worker's relief of the month so far).
QList<QPair<QString, std::function<Value(const kovra::report::DataSource &, int)>>> koloneIsplate()
{
    // The rate is read once, when the columns are built, and copied into the function. Rows
    // printed later by the same report keep this rate even if the engine loads others meanwhile.
    const Money stopa = kovra::calc::engine().stope().StopaPrireza;
    auto prirez = [stopa](const kovra::report::DataSource &d, int red) {
        auto vrijednost = [&](const char *kolona) {
            // A report whose data lacks the column gets an empty value instead of an error, so the
            // same function can be attached to reports with different columns.
            const int k = d.columnIndex(QLatin1String(kolona));
            return k < 0 ? Value() : d.value(red, k);
        };
        auto iznos = [&](const char *kolona) {
            const Value v = vrijednost(kolona);
            return amountOrZero(v);
        };
        const Value st = vrijednost("Status");
        const int status = st.isNullOrEmpty() ? 0 : int(st.toInt());
        Money uplacenoPre;
        // The extra query runs for a newly employed worker with tax from earlier payouts. For
        // other rows `uplacenoPre` keeps its default, which spares a database call per printed
        // line.
        if (status == sifre::Novozaposleni && !iznos("PorezPre").isZero()) {
            const Value b = vrijednost("Broj"), r = vrijednost("Radnik");
            if (!b.isNullOrEmpty() && !r.isNullOrEmpty()) {
                const Value v = plate().scalar(QStringLiteral("SELECT %1 FROM Obracun o WHERE o.Broj = ? AND o.Radnik = ?")
                                                   .arg(kovra::returns::uplacenoPreSql(QStringLiteral("o"))),
                                               {b, r});
                // The query adds up in SQL what was not paid on the earlier payouts; run and
                // worker together pick the line it is worked out for.
                uplacenoPre = amountOrZero(v);
            }
        }
        return Value(kovra::returns::prirezLinije(stopa, status, iznos("Porez"), iznos("PorezPre"),
                                                  iznos("UplacenPorez"), uplacenoPre));
    };
    // A later payout's payslip says the tax this employer withheld earlier
    // in the month: the earlier lines' tax (`PorezPre`) less what they did
    // not withhold (tax paid before elsewhere, a relief).
    auto obustavljeno = [](const kovra::report::DataSource &d, int red) {
        auto vrijednost = [&](const char *kolona) {
            const int k = d.columnIndex(QLatin1String(kolona));
            return k < 0 ? Value() : d.value(red, k);
        };
        const Value pre = vrijednost("PorezPre"), b = vrijednost("Broj"), r = vrijednost("Radnik");
        // A zero or empty `PorezPre` means no earlier tax in the month, so the answer is zero
        // without a query. Run and worker are needed for the lookup below, and a row without them
        // gives zero too.
        if (pre.isNullOrEmpty() || pre.toMoney().isZero() || b.isNullOrEmpty() || r.isNullOrEmpty())
            return Value(Money());
        const QString radnik = r.toString();
        // The lookup is by run and worker code and its result is keyed by the code, hence the same
        // `radnik` text in both places.
        return Value(kovra::calc::obustavljenoUMesecu(plate(), qint32(b.toInt()), radnik).value(radnik).porez);
    };
    // These names are what a report definition refers to; renaming one here means changing the
    // definitions that read it.
    return {{QStringLiteral("PrirezIsplate"), prirez}, {QStringLiteral("PorezObustavljenPre"), obustavljeno}};
}

// A data folder's copy of the report definitions from an earlier version
// reads the employer's surtax as this share of the line's tax: kept, so
// that its payslips still print.
QList<QPair<QString, Value>> parametriTroska()
{
    // Dividing the raw number by 100 turns a percentage into a share: a rate of 15 becomes 0.15.
    return {{QStringLiteral("UdeoPrireza"), Value(Money::fromRaw(kovra::calc::engine().stope().StopaPrireza.raw() / 100))}};
}

// Reads the number from the header's current row, so callers check that `rs0` is open and has rows
// first. An empty number gives 0.
qint32 brojZaglavlja(FrmMain &f)
{
    const Value b = f.rs0->value(QStringLiteral("Broj"));
    return b.isNullOrEmpty() ? 0 : qint32(b.toInt());
}

// The payslip items: 4, 12, 13, 14, 15.
void listici(FrmMain &f, int indeks, const QString &glavniListic, PozivIzvestaja p)
{
    // `p` arrives by value with the condition text, columns and parameters already set by
    // `mnuSpis`; this method adds the title, the report and the data.
    auto *d = new registry::FrmOdDoRadnik(&f);
    // The dialog must outlive its closing, because its answers are read afterwards; it is deleted
    // by hand once they are copied.
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    d->Prikaz();
    const bool ok = d->bOk;
    const QString od = d->OdRadnika, doR = d->DoRadnika, rj = d->Rj.trimmed();
    delete d;
    if (!ok)
        return;
    p.naslov = ObracunZarade;
    // Outside the client edition there is one payslip layout, whichever of the menu items was
    // chosen, and it prints from the grid's recordset.
    if (!core::KlijentskoIzdanje(core::PoredjenjeImena::Tacno)) {
        p.izvestaj = QStringLiteral("Listic");
        p.podaci = Podaci::Grid;
        p.rs = f.rsStavke;
        pokreniIzvestaj(p, &f);
        return;
    }
    // The unit, when given, takes the place of the worker range.
    const qint32 broj = tekuciObracun().TekuciObracun;
    // The bound values match the two forms of `upitListica`: run, first and last worker, or run
    // and unit. The unit was trimmed above, so one made of spaces counts as not given.
    p.rs = rj.isEmpty() ? otvori(upitListica(true, false), {Value(int(broj)), Value(od), Value(doR)},
                                 kovra::db::LockType::Optimistic)
                        : otvori(upitListica(true, true), {Value(int(broj)), Value(rj)}, kovra::db::LockType::Optimistic);
    p.podaci = Podaci::Upit;
    // This option outranks the menu item: with it on, items 4 and 12 to 15 all print `Listic2A`,
    // and the configured name in `glavniListic` is not used.
    if (core::opcije().bMelivantProp) {
        p.izvestaj = QStringLiteral("Listic2A");
    } else {
        // Item 4 prints the layout named in the settings, the others a fixed one. `mnuSpis` sends
        // just 4 and 12 to 15 here, so the default branch stands for 15.
        switch (indeks) {
        case 4: p.izvestaj = glavniListic; break;
        case 12: p.izvestaj = QStringLiteral("Listic21"); break;
        case 13: p.izvestaj = QStringLiteral("Listic2Staz"); break;
        case 14: p.izvestaj = QStringLiteral("Listic2020"); break;
        default: p.izvestaj = QStringLiteral("Listic2MavStari"); break;
        }
    }
    pokreniIzvestaj(p, &f);
}

void izvozZaBanku(FrmMain &f)
{
    // The reply is trimmed before the query, so " 02 " finds the same workers as "02".
    const QString banka = core::inputBox(QStringLiteral("Unesite šifru banke za koju želite export spiska u Excel"),
                                         QStringLiteral("Export sipska radnika za banku u Excel"), QStringLiteral("02"));
    registry::FrmBrows::Prikaz(upitBanke(brojZaglavlja(f), banka.trimmed()), QStringLiteral("Spisak radnika za banku"), &f);
}

} // namespace

// A hook that receives report calls in place of the window. It returns a reference to one static
// function, so a caller sets it by assignment; it starts empty, and assigning an empty function
// brings the windows back.
std::function<void(const PozivIzvestaja &)> &snimacIzvestaja()
{
    static std::function<void(const PozivIzvestaja &)> s;
    return s;
}

void pokreniIzvestaj(const PozivIzvestaja &p, QWidget *owner)
{
    // With the hook set, the call is handed over as filled in and no window is created, so neither
    // `pripremiProzor` nor the report runs.
    if (snimacIzvestaja()) {
        snimacIzvestaja()(p);
        return;
    }
    auto *w = new kovra::reports::FrmIzvestaji(owner);
    // `pripremiProzor` is an argument of `Prikaz`, so the title, parameters and columns are in the
    // window before the report starts.
    w->Prikaz(p.izvestaj, pripremiProzor(*w, p), {}, core::state().FajlIzvestaja);
}

// Copies the call into the window and returns the rows to print. A null result tells the report to
// use its own data, narrowed by the parameters set here.
kovra::db::RecordsetPtr pripremiProzor(kovra::reports::FrmIzvestaji &w, const PozivIzvestaja &p)
{
    w.NaslovDokumenta = p.naslov;
    w.UslovDokumenta = p.uslov;
    w.setEkran(p.ekran);
    // The column and operator of a condition are not used here; the report gets the value under
    // its parameter name. Two conditions on one column therefore need different names, as
    // `RadnikOd` and `RadnikDo` have.
    for (const UslovIzvestaja &u : p.filter)
        w.ParametarDodaj(u.parametar, u.vrednost);
    for (const auto &[ime, vrednost] : p.parametri)
        w.ParametarDodaj(ime, vrednost);
    for (const auto &[ime, kolona] : p.kolone)
        w.KolonaDodaj(ime, kolona);
    // For `Svoji` any recordset left in the call is ignored; `Grid` and `Upit` both hand over
    // `p.rs`.
    return p.podaci == Podaci::Svoji ? kovra::db::RecordsetPtr() : p.rs;
}

QString uslovMeseca(const QString &godina, const QString &mesec)
{
    return QStringLiteral("za mjesec ") + core::ImeMeseca(Value(mesec)) + QLatin1Char(' ') + godina
           + QStringLiteral(" godine");
}

// Describes the place of run `broj` among the runs of its month, or returns an empty text when it
// is the sole one. Callers put a comma before the text only when there is one.
QString opisIsplate(kovra::db::Connection &c, qint32 broj)
{
    // One query gives both figures: the count is the number of payouts, the sum counts runs
    // numbered up to this one. With runs 41, 44 and 47 in the month, run 44 gives 3 and 2, so the
    // text is "2. isplata". The run number is bound twice, for the `CASE` and for the month's
    // subquery.
    auto rs = c.query(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN Broj <= ? THEN 1 ELSE 0 END) FROM Obracun0 "
                                     "WHERE Broj IN (%1)")
                          .arg(kovra::calc::obracuniMesecaSql(QStringLiteral("?"), kovra::calc::ObracuniMeseca::Svi)),
                      {Value(int(broj)), Value(int(broj))});
    if (rs->eof())
        return {};
    const int isplata = int(rs->value(0).toInt()), redni = int(rs->value(1).toInt());
    // An aggregate without grouping returns a row even when nothing matches, so an unknown run
    // ends here with a count of 0.
    if (isplata < 2)
        return {};
    // At least two payouts exist by now, so the first and the last are never the same run. Of 41,
    // 44 and 47, the first is marked as the advance, the last as the final one, and 44 gets no
    // mark.
    QString t = QStringLiteral("%1. isplata").arg(redni);
    if (redni == 1)
        t += QStringLiteral(" (akontacija)");
    else if (redni == isplata)
        t += QStringLiteral(" (konačna)");
    const Value datum = c.scalar(QStringLiteral("SELECT DatumIsplate FROM Obracun0 WHERE Broj = ?"), {Value(int(broj))});
    // A run without a payment date keeps the description and leaves the date out.
    if (!datum.isNullOrEmpty() && datum.toDate().isValid())
        t += QStringLiteral(", datum isplate ") + datum.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return t;
}

bool stariIzgledObracuna(const QString &uGodini, const QString &uMesecu)
{
    // Year and month each on its own, as texts: a payment month from July on
    // takes the newer layout in any year (2003-09 too).
    const QString g = uGodini.trimmed(), m = uMesecu.trimmed();
    // Text comparison works here because the year has four digits and the month two: "2004" and
    // "06" give true, "2004" and "07" false, "2005" and "02" false. A month written "6" would sort
    // after "07" and give false.
    return g <= QLatin1String("2004") && m < QLatin1String("07");
}

// Handles the items of the reports menu by the numbers that `poveziIzvestaje` attaches to them. A
// window without runs gets a message in the status panel and no report.
void mnuIzv(FrmMain &f, int indeks)
{
    izMenija([&] {
        if (!f.rs0 || !f.rs0->isOpen() || f.rs0->recordCount() == 0) {
            f.StatusPanel()->setText(QStringLiteral("Nemate uradjenih obracuna pa izvestaji nisu dostupni"));
            return;
        }
        PozivIzvestaja p;
        switch (indeks) {
        // The certificate starts from the worker on the grid, so an empty grid is an error here,
        // while the two items below need just the run's header.
        case 10: {
            // OPD2 of the year, for a range of workers around the worker on the grid.
            if (!imaRed(f.rsStavke))
                throw kovra::Error(ErrNo::NoCurrentRecord,
                                   QStringLiteral("Nema tekućeg radnika u tabeli obračuna."));
            const QString godina = tekst(f.rs0, "Godina");
            // The run's year and the grid's worker are starting values; the report uses what the
            // fields hold after the dialog closes. A result other than 1 leaves without printing.
            registry::FrmDialogRadnikOdDo d(&f);
            if (d.Prikaz(godina, tekst(f.rsStavke, "Radnik")) != 1)
                return;
            p.izvestaj = QStringLiteral("IOPPD-OPD2");
            // The tax a worker paid before is not the employer's: the
            // certificate takes it and its surtax off, as the orders did.
            p.parametri = parametriTroska();
            p.filter = {{QStringLiteral("Godina"), QStringLiteral("="), Value(d.txtGodina->text()), QStringLiteral("Godina")},
                        {QStringLiteral("RadnikSifra"), QStringLiteral(">="), Value(d.txtSifraRadnika->text()),
                         QStringLiteral("RadnikOd")},
                        {QStringLiteral("RadnikSifra"), QStringLiteral("<="), Value(d.txtSifraRadnika2->text()),
                         QStringLiteral("RadnikDo")}};
            break;
        }
        case 15:
            p.izvestaj = QStringLiteral("IPPO1");
            p.naslov = QStringLiteral("Izvestaj o plaćanju poreza po odbitku za poreskog obveznika");
            p.filter = filterRuna(QStringLiteral("Broj"), brojZaglavlja(f));
            break;
        case 17:
            p.izvestaj = QStringLiteral("SpisakPrevozPorez");
            p.naslov = QStringLiteral("Obračun poreza na putni troškove");
            p.filter = filterRuna(QStringLiteral("Broj"), brojZaglavlja(f));
            break;
        default:
            return;   // the other items open windows of their own
        }
        pokreniIzvestaj(p, &f);
    });
}

void mnuSpis(FrmMain &f, int indeks)
{
    izMenija([&] {
        // The setting is read before the check for an empty table, so the default name is stored
        // the first time an item is chosen, even with no run to print.
        QString glavniListic = core::IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Report"), QStringLiteral("Listic"));
        if (glavniListic.isEmpty()) {
            glavniListic = QStringLiteral("Listic2");
            core::IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Report"), QStringLiteral("Listic"),
                                 Value(glavniListic));
        }
        if (!f.rs0 || !f.rs0->isOpen() || f.rs0->eof() || f.rs0->recordCount() == 0) {
            f.StatusPanel()->setText(QStringLiteral("Nemate podatke za izvestaje jer je tabela obracuna prazna"));
            return;
        }
        // The export leaves before the condition text and surtax columns are built, since it shows
        // a query and not a report.
        if (indeks == 11) {
            izvozZaBanku(f);
            return;
        }
        const qint32 broj = brojZaglavlja(f);
        PozivIzvestaja p;
        p.uslov = uslovMeseca(tekst(f.rs0, "Godina"), tekst(f.rs0, "Mesec"));
        // A month paid in parts: each list and payslip says which payout it is.
        if (const QString isplata = opisIsplate(plate(), broj); !isplata.isEmpty())
            p.uslov += QStringLiteral(", ") + isplata;
        // The payslips' total cost of the wage carries the surtax the
        // employer pays on the tax, at the employer's municipality's rate.
        p.kolone = koloneIsplate();
        p.parametri = parametriTroska();
        // For reports that fetch their own rows: it sets the filter and leaves `podaci` and `rs`
        // as they were created. Item 8 passes `Obracun` because its run number is in a column of
        // that name.
        auto svoji = [&](const char *izvestaj, const char *naslov, const char *kolona = "Broj") {
            p.izvestaj = QString::fromUtf8(izvestaj);
            p.naslov = QString::fromUtf8(naslov);
            p.filter = filterRuna(QString::fromUtf8(kolona), broj);
        };
        // For reports over the lines already loaded in the grid. It hands over the grid's own
        // recordset, so no filter by run is set.
        auto grid = [&](const char *izvestaj, const char *naslov) {
            p.izvestaj = QString::fromUtf8(izvestaj);
            p.naslov = QString::fromUtf8(naslov);
            p.podaci = Podaci::Grid;
            p.rs = f.rsStavke;
        };
        switch (indeks) {
        case 0: {
            p.naslov = QStringLiteral("Platni spisak");
            // Any answer other than Yes prints the list undivided by units.
            const bool poRj = core::msgBox(QStringLiteral("Platni spisak po radnim jedinicama"),
                                           core::Stil::YesNo | core::Stil::Question)
                              == core::Odgovor::Yes;
            p.izvestaj = poRj ? QStringLiteral("PlatniSpisakRJ") : QStringLiteral("PlatniSpisak");
            p.filter = filterRuna(QStringLiteral("Broj"), f.broj);
            break;
        }
        case 1: grid("SpisakTopliObrok", "Spisak radnika za isplatu toplog obroka"); break;
        case 2: svoji("SpisakBanke", "Spisak radnika za banku"); break;
        case 3: svoji("SpisakBankePrevoz", "Spisak radnika za banku (putni troškovi)"); break;
        // These items share `listici`, which asks for the workers and starts the report itself;
        // the return keeps the call at the end from starting another.
        case 4:
        case 12:
        case 13:
        case 14:
        case 15:
            listici(f, indeks, glavniListic, p);
            return;
        case 5:
            // The short payslip asks for no worker range. The client edition queries the whole run
            // without header columns, so the run number is the one bound value; other editions
            // print the grid's lines.
            if (core::KlijentskoIzdanje(core::PoredjenjeImena::Tacno)) {
                p.izvestaj = QStringLiteral("Listic2A4");
                p.naslov = ObracunZarade;
                p.podaci = Podaci::Upit;
                p.rs = otvori(upitListica(false, false), {Value(int(tekuciObracun().TekuciObracun))},
                              kovra::db::LockType::Optimistic);
            } else {
                grid("Listic1", "Obračun zarade");
            }
            break;
        case 6: grid("SpisakSindikat", "Spisak radnika za sindikalnu članarinu"); break;
        case 7: svoji("SpisakPrevoz", "Spisak radnika za putne troskove"); break;
        case 8: svoji("SpisakKredit", "Spisak radnika za kredit", "Obracun"); break;
        case 9: svoji("SpisakNerezidenti", "Spisak nerezidentnih radnika"); break;
        case 10: grid("SpisakOsiguranje", "Spisak radnika za osiguranje"); break;
        default: return;
        }
        pokreniIzvestaj(p, &f);
    });
}

// Prints the run as a whole. The title names the run's own month, while the layout is chosen by
// the payment month, and the two can differ.
void cmdStampa(FrmMain &f)
{
    try {
        if (!f.rs0 || !f.rs0->isOpen() || f.rs0->eof() || f.rs0->recordCount() == 0) {
            f.StatusPanel()->setText(QStringLiteral("Prvo unesite obracun!!!"));
            return;
        }
        PozivIzvestaja p;
        p.naslov = QStringLiteral("Obracun plata za ") + core::ImeMeseca(f.rs0->value(QStringLiteral("Mesec")))
                   + QLatin1Char(' ') + tekst(f.rs0, "Godina") + QStringLiteral(" godine");
        if (const QString isplata = opisIsplate(plate(), f.broj); !isplata.isEmpty())
            p.naslov += QStringLiteral(", ") + isplata;
        // The older layout prints the grid's lines as they are. The newer one reads its rows by
        // run number and needs the surtax columns and parameter, which are set in that branch
        // alone.
        if (stariIzgledObracuna(tekst(f.rs0, "UGodini"), tekst(f.rs0, "UMesecu"))) {
            p.izvestaj = QStringLiteral("ObracunSt");
            p.podaci = Podaci::Grid;
            p.rs = f.rsStavke;
        } else {
            p.izvestaj = QStringLiteral("Obracun");
            p.filter = filterRuna(QStringLiteral("Broj"), f.broj);
            p.kolone = koloneIsplate();
            p.parametri = parametriTroska();
        }
        pokreniIzvestaj(p, &f);
    } catch (...) {
        // The printout ends silently on an error.
    }
}

void poveziIzvestaje(FrmMain &f, QMenu *spiskovi)
{
    // The position in this array is the item number that `mnuSpis` switches on, not the digit in
    // the caption: "&3. Spisak za Banku" is item 2. A new caption belongs at the end with a new
    // case, because inserting one earlier shifts the numbers after it.
    const char *stavke[] = {"&1. Platni spisak",
                            "&2. Spisak za Topli Obrok",
                            "&3. Spisak za Banku",
                            "Spisak za Banku (putni troškovi)",
                            "&4. Isplatni listići za radnike",
                            "&5. Isplatni listići (skraćeni)",
                            "&6. Spisak za sindikat",
                            "&7. Spisak za putne troškove",
                            "&8. Spisak kredita",
                            "&9. Spisak nerezidenata",
                            "Spisak za osiguranje",
                            "Spisak radnika za Banku / export u Excel",
                            "Isplatni listići stari",
                            "Isplatni listići sa Stažom",
                            "Isplatni listić 2020",
                            "Isplatni listić 2019"};
    for (int i = 0; i < int(std::size(stavke)); ++i) {
        QAction *a = spiskovi->addAction(QString::fromUtf8(stavke[i]));
        a->setObjectName(QStringLiteral("mnuSpis%1").arg(i));
        // The number is captured by value, as the loop variable is gone when the item is clicked.
        // Passing `&f` as context ends the connection when the window is destroyed, so the
        // captured reference is not used after that.
        QObject::connect(a, &QAction::triggered, &f, [&f, i] { mnuSpis(f, i); });
    }
    f.oznaciIzgradjeno(spiskovi->menuAction());
    // Each caption is paired with the number `mnuIzv` expects. These items are looked up by
    // caption and not created here, so the text must match the menu's; one that is not found is
    // skipped.
    const QPair<const char *, int> izv[] = {{"&7. Obrazac OPD2", 10}, {"IPPO obrazac", 15},
                                            {"Obračun poreza/ putni troškovi", 17}};
    for (const auto &[naziv, indeks] : izv) {
        QAction *a = f.meni(QString::fromUtf8(naziv));
        if (!a)
            continue;
        f.oznaciIzgradjeno(a);
        // A plain copy, because before C++20 a lambda cannot capture a name from a structured
        // binding.
        const int i = indeks;
        QObject::connect(a, &QAction::triggered, &f, [&f, i] { mnuIzv(f, i); });
    }
    if (QPushButton *b = f.dugme(QStringLiteral("cmdStampa"))) {
        f.oznaciIzgradjeno(b);
        QObject::connect(b, &QPushButton::clicked, &f, [&f] { cmdStampa(f); });
    }
}

} // namespace kovra::mainwin
