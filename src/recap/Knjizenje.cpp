/*
 * Composes the accounting journal of one payroll run, checks it and writes it into the ledger; a
 * simpler preview goes into a table of the payroll database. Knjizi runs the recapitulation, reads
 * the contribution tables as source rows and passes them to sastaviNalog, which makes debit and
 * credit lines without touching a database. Only a balanced journal whose lines all have an
 * account reaches the ledger, where removing an old journal and inserting the new one share one
 * transaction. Knjizi returns a kovra::Error as text in its result, while the preview lets it
 * through to the caller.
 */
#include "Knjizenje.h"

#include "RekapPomoc.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"
#include "returns/schema/ReturnsTables.h"

#include <algorithm>

namespace kovra::recap {

using kovra::Money;

// An empty or non-numeric setting counts as kind 11.
int PodaciNaloga::vrsta() const
{
    bool ok = false;
    const int v = vrstaNaloga.trimmed().toInt(&ok);
    return ok ? v : 11;
}

// Contributions are debited on account k4 from izvor and credited on k2 from doprinosi. In the
// client edition izvor is split by unit while the credit side stays whole, and the net is debited
// per unit too; otherwise the net is one pair of lines for the company. netoRj and putniRj are the
// units' totals and matter only in the client edition.
QList<StavkaNaloga> sastaviNalog(const PodaciNaloga &p, const QString &mesec, const QList<IzvorNaloga> &izvor,
                                 const QList<IzvorNaloga> &doprinosi, Money netoRj, Money putniRj)
{
    QList<StavkaNaloga> l;
    int broj = 0;
    auto dodaj = [&](const QString &konto, const QString &rj, const QString &dokument, const QString &opis,
                     Money duguje, Money potrazuje, const IzvorNaloga *izvor = nullptr) {
        // Counted before the zero test, so a skipped line leaves a gap: if the second line is
        // zero, the numbers run 1, 3.
        ++broj;
        if (duguje.isZero() && potrazuje.isZero())
            return;
        // The last field, municipality and contribution, lets Knjizi name the source of a line
        // without an account. Net lines have no source and leave it empty.
        l.append({broj, konto, rj, dokument, opis, duguje, potrazuje,
                  izvor ? izvor->opstina + QLatin1Char('/') + izvor->doprinos : QString()});
    };
    const bool klijent = p.klijentskoIzdanje;
    const QString ld = QStringLiteral("LD ") + mesec;
    // Both lines carry the same total, so this pair balances by itself.
    if (!klijent) {
        const QString dok = QStringLiteral("Neto Plata ") + mesec;
        dodaj(p.kontoNetoDuguje, {}, dok, QStringLiteral("Obračun"), p.netoObracuna, Money());
        dodaj(p.kontoNetoPotrazuje, {}, dok, QStringLiteral("Obračun"), Money(), p.netoObracuna);
    }
    for (const IzvorNaloga &r : izvor) {
        // The whole-company journal carries no unit on its lines.
        const QString rj = klijent ? r.rj : QString();
        if (r.doprinos == detail::DoprinosNeto) {
            // Outside the client edition the net is already booked above, and booking it here
            // would count it twice.
            if (!klijent || r.neto.isZero())
                continue;
            // The travel part goes to its own account: a unit with net 1000, of which 150 is
            // travel, gives debits of 850 and 150.
            dodaj(p.kontoNetoDuguje, rj, ld, QStringLiteral("Neto"), r.neto - r.isplaceno, Money());
            if (!r.isplaceno.isZero())
                dodaj(p.kontoTrosakPutni, rj, ld, QStringLiteral("Putni Troskovi "), r.isplaceno, Money());
        } else if (r.doprinos == QLatin1String("001")) {
            // Codes 001 and 507 differ from the rest in their description. Their zero amounts also
            // use up no line number, as the test comes before dodaj.
            if (!r.iznos.isZero())
                dodaj(r.k4, rj, ld, QStringLiteral("Porez"), r.iznos, Money(), &r);
        } else if (r.doprinos == QLatin1String("507")) {
            if (!r.iznos.isZero())
                dodaj(r.k4, rj, ld, QStringLiteral("Prirez"), r.iznos, Money(), &r);
        } else {
            dodaj(r.k4, rj, ld, QStringLiteral("Obračun"), r.iznos, Money(), &r);
        }
    }
    if (klijent) {
        // The two credits together make the run's net: 10000 with 600 travel gives 9400 and 600.
        dodaj(p.kontoNetoPotrazuje, {}, ld, QStringLiteral("Neto "), Money(), p.netoObracuna - p.putniObracuna);
        dodaj(p.kontoObavezePutni, {}, ld, QStringLiteral("Putni Troskovi "), Money(), p.putniObracuna);
    }
    for (const IzvorNaloga &r : doprinosi)
        if (!r.iznos.isZero())
            dodaj(r.k2, QString(detail::sifre::BezJedinice), ld, QStringLiteral("Obračun"), Money(), r.iznos, &r);
    if (klijent) {
        // The run's totals against the units' totals: any difference, even a
        // cent, is booked so that the journal balances.
        // The net lines above hold the travel costs apart, so the net
        // difference is taken without them.
        const Money razlikaPutni = p.putniObracuna - putniRj;
        // Say the run has net 10000 with 600 travel, and the units 9990 with 590. Without travel
        // both nets are 9400, so the net difference is 0 and only 10 of travel is booked. The
        // debits 9400 + 590 + 10 then equal the credits 9400 + 600.
        const Money razlikaNeto = (p.netoObracuna - p.putniObracuna) - (netoRj - putniRj);
        // A negative difference is booked as a negative debit, not as a credit.
        if (!razlikaNeto.isZero())
            dodaj(p.kontoNetoDuguje, QStringLiteral("100"), ld, QStringLiteral("Neto !"), razlikaNeto, Money());
        if (!razlikaPutni.isZero())
            dodaj(p.kontoTrosakPutni, QStringLiteral("100"), ld, QStringLiteral("Putni Troskovi !"), razlikaPutni,
                  Money());
    }
    return l;
}

// Knjizi uses these sums twice: to refuse an unbalanced journal, and to recognise its own journal
// after a lost confirmation.
Ravnoteza ravnoteza(const QList<StavkaNaloga> &stavke)
{
    Ravnoteza r;
    for (const StavkaNaloga &s : stavke) {
        r.duguje += s.duguje;
        r.potrazuje += s.potrazuje;
    }
    return r;
}

namespace {

QList<IzvorNaloga> citajIzvor(kovra::db::Connection &c, const QString &sql)
{
    auto rs = c.query(sql);
    // One reader serves both contribution tables; where RJ or Neto is not a column, the field
    // keeps its default.
    const bool rj = rs->hasField(QStringLiteral("RJ")), neto = rs->hasField(QStringLiteral("Neto"));
    QList<IzvorNaloga> l;
    for (; !rs->eof(); rs->moveNext()) {
        IzvorNaloga r;
        if (rj)
            r.rj = rs->value("RJ").toString();
        r.opstina = rs->value("Opstina").toString();
        r.doprinos = rs->value("Doprinos").toString();
        r.iznos = rs->value("Iznos").toMoney();
        if (neto)
            r.neto = rs->value("Neto").toMoney();
        r.isplaceno = rs->value("Isplaceno").toMoney();
        r.k2 = rs->value("k2").toString();
        r.k4 = rs->value("k4").toString();
        l.append(r);
    }
    // The queries give no order, and the order of the rows decides the line numbers of the
    // journal, so it is fixed here by unit, municipality and contribution.
    std::sort(l.begin(), l.end(), [](const IzvorNaloga &a, const IzvorNaloga &b) {
        return std::tie(a.rj, a.opstina, a.doprinos) < std::tie(b.rj, b.opstina, b.doprinos);
    });
    return l;
}

kovra::Value tekstIliNull(const QString &s) { return s.isEmpty() ? kovra::Value::null() : kovra::Value(s); }

} // namespace

// Adds up the net of IOPPD rows that carry no run number themselves and belong to the run only
// through IOPDobr. The window adds it to the sum of the run's own lines. Outside the IOPPD mode it
// is zero and no query is made.
Money netoIzvanLinija(kovra::db::Connection &plate, const RekapObracun &obracun, const RekapOpcije &opcije)
{
    if (!rezimIoppd(obracun, opcije))
        return Money();
    const kovra::Value v = plate.scalar(
        QStringLiteral("SELECT SUM(%1) FROM IOPPD i INNER JOIN IOPDobr z ON z.ZaglavljeID = i.ZaglavljeID "
                       "WHERE i.Broj IS NULL AND z.Broj = ?")
            .arg(kovra::returns::jednomIznos(QStringLiteral("i.Neto"))),
        {obracun.broj});
    // SUM over no rows gives NULL, which has to become zero.
    return amountOrZero(v);
}

// Both connections must already be open, and they stay open for the caller to close. Every return
// before the transaction leaves the ledger unchanged, with the reason in ishod.greska.
IshodKnjizenja Knjizi(kovra::db::Connection &plate, kovra::db::Connection &fin, const RekapObracun &obracun,
                      const PodaciNaloga &p, const RekapOpcije &opcije)
{
    IshodKnjizenja ishod;
    // The number is the key for the deletes and inserts below, so a blank one cannot be posted.
    if (p.broj.trimmed().isEmpty()) {
        ishod.greska = QStringLiteral("Broj naloga nije upisan.");
        return ishod;
    }
    if (!p.datum.isValid()) {
        ishod.greska = QStringLiteral("Datum naloga nije ispravan datum.");
        return ishod;
    }
    try {
        const bool klijent = p.klijentskoIzdanje;
        ishod.rekapitulacija = klijent ? PopuniRekapitulacijuRJ(plate, obracun, opcije)
                                       : PopuniRekapitulaciju(plate, obracun, {}, {}, opcije);
        // Only an interrupted recapitulation stops the posting. Other warnings travel on in the
        // result for the caller to show.
        if (ishod.rekapitulacija.prekinuto) {
            ishod.greska = QStringLiteral("Rekapitulacija obračuna nije urađena.\n") + ishod.rekapitulacija.upozorenje();
            return ishod;
        }
        Money netoRj, putniRj;
        QList<IzvorNaloga> izvor;
        const QList<IzvorNaloga> doprinosi =
            citajIzvor(plate, QStringLiteral("SELECT * FROM Doprinosi WHERE Iznos <> 0"));
        if (klijent) {
            // Rows with a net but no contribution amount are wanted too, as the units' net lines
            // are made from them.
            izvor = citajIzvor(plate, QStringLiteral("SELECT * FROM DoprinosiRJ WHERE Iznos <> 0 OR Neto <> 0"));
            for (const IzvorNaloga &r : izvor)
                if (!r.neto.isZero()) {
                    // Uses the same zero test as sastaviNalog: a row without net gets no net or
                    // travel line there, so counting its travel here would falsify the difference
                    // lines.
                    netoRj += r.neto;
                    putniRj += r.isplaceno;
                }
        } else {
            // One list serves both sides, so a contribution is debited and credited with the same
            // amount.
            izvor = doprinosi;
        }
        ishod.stavke = sastaviNalog(p, obracun.mesec, izvor, doprinosi, netoRj, putniRj);
        const Ravnoteza r = ravnoteza(ishod.stavke);
        // The difference lines level only net and travel. If the units' contributions do not add
        // up to those of the whole company, the journal is refused here.
        if (!r.uRavnotezi()) {
            ishod.greska = QStringLiteral("Nalog nije u ravnoteži i nije proknjižen.\n"
                                          "Duguje: %1\nPotražuje: %2\nRazlika: %3")
                               .arg(r.duguje.format(QStringLiteral("#,##0.00")),
                                    r.potrazuje.format(QStringLiteral("#,##0.00")),
                                    (r.duguje - r.potrazuje).format(QStringLiteral("#,##0.00")));
            return ishod;
        }

        // A line without an account would be refused by the ledger with its
        // own wording; say which contributions lack one instead.
        QStringList bezKonta;
        // A line with zero credit is a debit, so its missing account is k4, otherwise k2; the
        // clerk reads for example "020/001 (k4)". Net lines are named by document and description.
        for (const StavkaNaloga &s : ishod.stavke)
            if (s.konto.trimmed().isEmpty())
                bezKonta << (s.izvor.isEmpty() ? s.dokument + QLatin1Char(' ') + s.opis.trimmed()
                                                : QStringLiteral("%1 (%2)").arg(s.izvor, s.potrazuje.isZero()
                                                                                             ? QStringLiteral("k4")
                                                                                             : QStringLiteral("k2")));
        if (!bezKonta.isEmpty()) {
            // Several units can lack the same account, and one mention is enough.
            bezKonta.removeDuplicates();
            ishod.greska = QStringLiteral("Nalog nije proknjižen: stavke bez konta.\n"
                                          "Upišite konta u šifarnik doprinosa ili u opcije:\n") +
                           bezKonta.join(QLatin1Char('\n'));
            return ishod;
        }

        const int vrsta = p.vrsta();
        // Month 3 gives 1110000003. Every line gets this value, and the check after a lost
        // confirmation searches by it.
        const qint64 protokol = 1110000000LL + obracun.mesec.toInt();
        // Runs inside one transaction, so the old journal does not disappear unless the new one is
        // written.
        const auto upisi = [&] {
            // Whether a journal exists is judged by its lines, not by its header in tPrometBr.
            const bool postoji =
                fin.scalar(QStringLiteral("SELECT COUNT(*) FROM tpromet WHERE Nalog = ?"), {p.broj}).toInt() > 0;
            if (postoji) {
                fin.execute(QStringLiteral("DELETE FROM tpromet WHERE Nalog = ?"), {p.broj});
                fin.execute(QStringLiteral("DELETE FROM tPrometBr WHERE Nalog = ?"), {p.broj});
            }
            ishod.zamijenjenStari = postoji;
            // After the deletes above the header is gone and is written anew. A header that stood
            // without lines was not deleted and is used as it is, with its own date and kind.
            if (fin.scalar(QStringLiteral("SELECT COUNT(*) FROM tPrometBr WHERE Nalog = ?"), {p.broj}).toInt() == 0)
                fin.execute(QStringLiteral("INSERT INTO tPrometBr (Nalog, DatumNaloga, Vrsta) VALUES (?, ?, ?)"),
                            {p.broj, p.datum, vrsta});
            for (const StavkaNaloga &s : ishod.stavke)
                fin.execute(QStringLiteral("INSERT INTO tpromet (Nalog, RedBroj, datum, konto, rj, opis, duguje, "
                                           "potrazuje, dokument, promena, protokol) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                            {p.broj, s.redBroj, p.datum, s.konto, s.rj, tekstIliNull(s.opis), s.duguje, s.potrazuje,
                             s.dokument, vrsta, protokol});
        };
        // Only an unconfirmed commit is handled here. Other errors go to the outer catch.
        try {
            kovra::db::inTransaction(fin, upisi);
        } catch (const kovra::db::DbException &e) {
            if (!kovra::db::isCommitUnknown(e))
                throw;
            // The server went away before it confirmed: the journal is read
            // again and the clerk told what stands.
            const Ravnoteza r = ravnoteza(ishod.stavke);
            // Repeats the check through lookAgain, which tells apart written, not written and
            // still unknown.
            const auto upisan = kovra::db::lookAgain([&] {
                auto rs = fin.query(QStringLiteral("SELECT COUNT(*) AS n, SUM(duguje) AS d, SUM(potrazuje) AS p "
                                                   "FROM tpromet WHERE Nalog = ? AND protokol = ?"),
                                    {p.broj, protokol});
                const auto iznos = [&](const char *k) {
                    const kovra::Value v = rs->value(QString::fromLatin1(k));
                    return amountOrZero(v);
                };
                // All four must hold: the number of lines, both sums and exactly one header. Lines
                // under the same journal number from another month are left out by protokol.
                return rs->value(0).toInt() == ishod.stavke.size() && iznos("d") == r.duguje
                       && iznos("p") == r.potrazuje
                       && fin.scalar(QStringLiteral("SELECT COUNT(*) FROM tPrometBr WHERE Nalog = ?"), {p.broj}).toInt()
                              == 1;
            });
            const QString uvod = QStringLiteral("Veza sa serverom baze finansijskog knjigovodstva je prekinuta dok je "
                                                "server potvrđivao knjiženje naloga %1.")
                                     .arg(p.broj);
            // The two messages ask for different things: after "not written" the clerk may post
            // again, but while the outcome is unknown the ledger has to be looked at first.
            if (upisan != kovra::db::CommitOutcome::Written) {
                // The original error is kept and only its description replaced, so the outer catch
                // passes the new text to the clerk together with the error number.
                kovra::db::DbError d = e.dbError();
                d.description =
                    upisan == kovra::db::CommitOutcome::NotWritten
                        ? uvod + QStringLiteral(" Program se ponovo povezao i pročitao nalog: nalog nije proknjižen. "
                                                "Ponovite knjiženje.")
                        : uvod + QStringLiteral(" Server se još ne javlja, pa nije poznato da li je nalog proknjižen: "
                                                "kad se server javi, pogledajte nalog u finansijskom knjigovodstvu "
                                                "prije nego što knjiženje ponovite.");
                throw kovra::db::DbException(d);
            }
            // The journal was found complete, so the posting counts as done and the note only
            // explains the interruption.
            ishod.napomena =
                uvod + QStringLiteral(" Program se ponovo povezao i pročitao nalog: nalog je proknjižen cio.");
        }
        ishod.proknjizen = true;
    } catch (const kovra::Error &e) {
        ishod.greska = e.description() + QLatin1Char(' ') + QString::number(e.number());
        ishod.proknjizen = false;
        // The transaction may have set this before it failed, so it is taken back: no old journal
        // was replaced.
        ishod.zamijenjenStari = false;
    }
    return ishod;
}

// Has the whole-company layout in both editions, with no lines per unit and no separate travel
// costs. Errors are thrown to the caller, unlike in Knjizi.
void PopuniPregledNaloga(kovra::db::Connection &plate, const PodaciNaloga &p, const QString &mesec)
{
    if (p.broj.size() > 6)
        throw kovra::Error(0, QStringLiteral("Broj naloga za pregled može imati najviše 6 znakova."));
    const QString dok = QStringLiteral("Plata ") + mesec;
    // A preview without a valid date is allowed and shows none; posting refuses it.
    const kovra::Value datum = p.datum.isValid() ? kovra::Value(p.datum) : kovra::Value::null();
    // Emptying and refilling belong together, so a failure midway does not leave half a journal in
    // the table.
    kovra::db::inTransaction(plate, [&] {
        detail::isprazniTabelu(plate, QStringLiteral("Nalog"));
        const QString ins = QStringLiteral(
            "INSERT INTO Nalog (Nalog, Konto, Dokument, Opis, Datum, Duguje, Potrazuje) VALUES (?, ?, ?, ?, ?, ?, ?)");
        // Rounded once and used for both net lines, so they match to the cent.
        const Money neto = p.netoObracuna.round2();
        plate.execute(ins, {p.broj, p.kontoNetoDuguje, dok, QStringLiteral("Neto plate"), datum, neto, Money()});
        plate.execute(ins, {p.broj, p.kontoNetoPotrazuje, dok, QStringLiteral("Neto plate"), datum, Money(), neto});
        // The left join keeps contributions that have no entry in DoprinosiSifre; their
        // description is then null.
        auto rs = plate.query(QStringLiteral("SELECT d.Opstina, d.Doprinos, d.Iznos, d.k2, d.k4, s.Naziv "
                                             "FROM Doprinosi d LEFT JOIN DoprinosiSifre s ON s.Doprinos = d.Doprinos "
                                             "WHERE d.Iznos <> 0 ORDER BY d.Opstina, d.Doprinos"));
        // Goes over the same rows twice, first as debits on k4, then as credits on k2: an amount
        // of 100 appears once on each side. The empty-set test comes before moveFirst, so without
        // contributions only the two net lines remain.
        for (int strana = 0; strana < 2 && !rs->isEmptySet(); ++strana) {
            for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
                const Money iznos = rs->value("Iznos").toMoney();
                plate.execute(ins, {p.broj, rs->value(strana == 0 ? "k4" : "k2"), dok, rs->value("Naziv"), datum,
                                    strana == 0 ? iznos : Money(), strana == 0 ? Money() : iznos});
            }
        }
    });
}

} // namespace kovra::recap
