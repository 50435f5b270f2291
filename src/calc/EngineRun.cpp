
// Whole-run operations: one worker into a run, and the minimum-wage top-up.
#include "StartingContributions.h"
#include "Engine.h"
#include "Rounding.h"
#include "MonthToDate.h"
#include "PrvaLinija.h"

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"
#include "platform/types/Amounts.h"

#include <QHash>

namespace kovra::calc {

using kovra::Money;
using kovra::Value;
using kovra::db::LockType;
using kovra::db::Recordset;
using kovra::db::RecordsetPtr;

namespace {

bool findWorker(Recordset &rs, const QString &code)
{
    rs.moveFirst();
    return rs.find(kovra::db::Criteria::fromPredicate([code](const kovra::db::RowView &row) {
        return row.value(QStringLiteral("Radnik")).toString() == code;
    }));
}

} // namespace

IshodUpisaRadnika Engine::UpisRadnikaUObracun(const QString &radnik, Recordset &rsObracun)
{
    IshodUpisaRadnika ishod;
    try {
        kovra::db::Connection *conn = connection();
        if (!conn || !conn->isOpen())
            throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Baza podataka nije otvorena"));
        // The run is the one open in the program, so that a worker can be
        // put into a run that has no line yet; a set read on its own names
        // it by its line.
        qint32 run = m_tekuciObracun;
        if (run == 0 && !rsObracun.bof() && !rsObracun.eof())
            run = qint32(rsObracun.value(QStringLiteral("Broj")).toInt());
        if (run == 0)
            throw kovra::Error(kovra::ErrNo::NoCurrentRecord, QStringLiteral("Nije izabran obračun"));

        RecordsetPtr worker = conn->query(QStringLiteral("SELECT * FROM Radnik WHERE Radnik = ?"), {radnik});
        if (worker->eof()) {
            ishod.stanje = IshodUpisaRadnika::Stanje::NemaRadnika;
            ishod.tekst = QStringLiteral("Ne postoji radnik ") + radnik;
            return ishod;
        }
        RecordsetPtr header = conn->query(QStringLiteral("SELECT * FROM Obracun0 WHERE Broj = ?"), {run});
        if (header->eof())
            throw kovra::Error(kovra::ErrNo::NoCurrentRecord, QStringLiteral("Ne postoji obračun %1").arg(run));
        auto h = [&](const char *name) { return header->value(QString::fromLatin1(name)); };
        auto w = [&](const char *name) { return worker->value(QString::fromLatin1(name)); };
        ZaglavljeLinije zaglavlje;
        zaglavlje.broj = run;
        zaglavlje.pocetakMeseca = QDate(int(h("Godina").toInt()), int(h("Mesec").toInt()), 1);
        if (!zaglavlje.pocetakMeseca.isValid())
            throw kovra::Error(kovra::ErrNo::TypeMismatch, QStringLiteral("Neispravan mesec obračuna"));
        zaglavlje.od = h("Od").toDate();
        zaglavlje.fond = h("Fond");
        zaglavlje.rad = h("Rad");
        zaglavlje.praznik = h("Praznik");
        if (!h("Osnovica").isNullOrEmpty())
            zaglavlje.osnovica = h("Osnovica").toMoney();
        zaglavlje.topliObrok = h("TopliObrok");
        zaglavlje.regres = h("Regres");
        zaglavlje.brutoOsnov = !h("BrutoOsnov").isNullOrEmpty() && h("BrutoOsnov").toBool();

        // The line is worked out in a set of its own, kept in memory until
        // it is complete.
        auto lines = Recordset::create();
        lines->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ? AND Radnik = ?"), conn,
                    LockType::BatchOptimistic, {run, w("Radnik")});
        ishod.stopeNeucitane = !ucitajStopeAkoTreba();
        lines->addNew();
        // Every whole-number and amount column starts at 0.
        for (int i = 0; i < lines->fieldCount(); ++i) {
            const int type = lines->fieldInfo(i).type;
            if (type == kovra::db::AdoType::SmallInt || type == kovra::db::AdoType::Currency)
                lines->setValue(i, Value(0));
        }

        RadnikLinije radnikLinije;
        radnikLinije.radnik = w("Radnik");
        radnikLinije.rj = w("Rj");
        radnikLinije.stazObracunaj = w("StazObracunaj");
        // The first seniority reads the switch a new line holds: the
        // worker's is written with the rest of the line.
        radnikLinije.stazObracunajPrviPut = lines->value(QStringLiteral("StazObracunaj"));
        radnikLinije.koeficijent = w("Koeficijent");
        radnikLinije.status = w("Status");
        radnikLinije.datumDo = w("DatumDo").isNullOrEmpty() ? QDate() : w("DatumDo").toDate();
        radnikLinije.datumZaposlenja = w("DatumZaposlenja").isNullOrEmpty() ? QDate() : w("DatumZaposlenja").toDate();
        radnikLinije.stazGod = qint16(w("staz_god").toInt());
        radnikLinije.stazMes = qint16(w("staz_mes").toInt());
        radnikLinije.netoPlata = uIznos(w("NetoPlata"));
        radnikLinije.plata = w("Plata");
        radnikLinije.cenaKarte = uIznos(w("CenaKarte"));

        OpcijeLinije opcije;
        opcije.upis = UpisLinije::JedanRadnik;
        opcije.imaPorezPre = lines->hasField(QStringLiteral("PorezPre"));
        opcije.danas = QDate::currentDate();

        // A later payout of the month: the worker's earlier lines of it, as
        // the line is to carry them.
        const QString code = radnikLinije.radnik.toString();
        RanijeIsplateLinije ranije{ranijeUMesecu(*conn, run, code).value(code),
                                   isplacenoUMesecu(*conn, run, code).value(code)};
        if (!opcije.imaPorezPre)
            ranije.ranije.porezPre = Money();

        const PrvaLinija linija = prvaLinijaRadnika(*this, zaglavlje, radnikLinije, ranije, opcije);
        linija.upisi([&](const char *name, const Value &v) { lines->setValue(QString::fromLatin1(name), v); });
        lines->update();
        ObracunajRadnika(lines.get(), true, nullptr);
        if (linija.netoKasnijeIsplate)
            DostigniNeto(*lines, *linija.netoKasnijeIsplate, nullptr);

        // The caller's set: its own pending work first.
        if (rsObracun.editMode() != kovra::db::EditMode::None)
            rsObracun.update();
        if (rsObracun.hasPendingChanges())
            rsObracun.updateBatch();
        if (rsObracun.lockType() != LockType::ReadOnly) {
            // The complete line goes into the database through the caller's
            // set: one insert, and only that line is read back (with the
            // columns the set joins); the set then stands on it.
            QList<QPair<int, Value>> line;
            for (int i = 0; i < rsObracun.fieldCount(); ++i) {
                const kovra::db::FieldInfo &f = rsObracun.fieldInfo(i);
                const int src = f.readOnly ? -1 : lines->fieldIndex(f.baseColumn.isEmpty() ? f.name : f.baseColumn);
                if (src >= 0)
                    line.append({i, lines->value(src)});
            }
            lines->cancelBatch();
            lines->close();
            rsObracun.addNew();
            try {
                for (const auto &[i, v] : line)
                    rsObracun.setValue(i, v);
                rsObracun.update();
                if (rsObracun.hasPendingChanges())
                    rsObracun.updateBatch();
            } catch (...) {
                if (rsObracun.editMode() != kovra::db::EditMode::None)
                    rsObracun.cancelUpdate();
                if (rsObracun.hasPendingChanges())
                    rsObracun.cancelBatch();
                throw;
            }
            return ishod;
        }
        // A set that cannot take the line: stored on its own, the set read again.
        lines->updateBatch();
        lines->close();
        rsObracun.requery();
        if (!findWorker(rsObracun, worker->value(QStringLiteral("Radnik")).toString())) {
            rsObracun.requery();
            findWorker(rsObracun, worker->value(QStringLiteral("Radnik")).toString());
        }
        return ishod;
    } catch (const std::exception &e) {
        long number = kovra::ErrNo::DatabaseError;
        QString text = QString::fromUtf8(e.what());
        if (const auto *ke = dynamic_cast<const kovra::Error *>(&e)) {
            number = ke->number();
            text = ke->description();
        }
        // The database refused the line (the run was closed at another
        // workstation): its own words are the whole message.
        if (const auto *de = dynamic_cast<const kovra::db::DbException *>(&e);
            de && kovra::db::failureOf(de->dbError()) == kovra::db::Failure::Refused) {
            ishod.stanje = IshodUpisaRadnika::Stanje::Odbijen;
            ishod.tekst = text;
            return ishod;
        }
        ishod.stanje = IshodUpisaRadnika::Stanje::Greska;
        ishod.tekst =
            QStringLiteral("Greska kod upisa radnika u obracun ") + QString::number(number) + QLatin1Char(' ') + text;
        return ishod;
    }
}

IshodObrade Engine::UpisRazlikeDoMinimalca(Recordset *rsVrsteSati)
{
    RecordsetPtr lines;
    try {
        kovra::db::Connection *conn = connection();
        if (!conn || !conn->isOpen())
            throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Baza podataka nije otvorena"));
        lines = Recordset::create();
        lines->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ? ORDER BY Radnik"), conn,
                    LockType::BatchOptimistic, {m_tekuciObracun});
        RecordsetPtr workers = conn->query(QStringLiteral("SELECT Radnik, Minimalna800 FROM Radnik WHERE Aktivan <> 0"));
        QHash<QString, bool> active;   // worker code -> the higher minimum applies
        for (; !workers->eof(); workers->moveNext()) {
            const QString code = workers->value(QStringLiteral("Radnik")).toString();
            if (!active.contains(code)) {
                const Value m800 = workers->value(QStringLiteral("Minimalna800"));
                active.insert(code, !m800.isNullOrEmpty() && m800.toBool());
            }
        }

        const bool fromOctober2024 = m_period.odOktobra2024();
        const Money baseMinimum = fromOctober2024 ? m_options.cMinimalacEvropa2 : m_options.cMinimalac;
        auto amount = [&](const char *name) { return kovra::requiredAmount(lines->value(QString::fromLatin1(name)), QString::fromLatin1(name)); };
        auto hours = [&](const char *name) {
            const Value v = lines->value(QString::fromLatin1(name));
            if (v.isNullOrEmpty())
                throw kovra::Error(kovra::ErrNo::InvalidUseOfNull, QStringLiteral("Invalid use of Null (%1)").arg(QLatin1String(name)));
            return v.toDouble();
        };

        bool changed = false;
        const VrsteSatiRuna vrste(*this, rsVrsteSati);
        for (lines->moveFirst(); !lines->eof(); lines->moveNext()) {
            const auto it = active.constFind(lines->value(QStringLiteral("Radnik")).toString());
            if (it == active.constEnd())
                continue;
            Money minimum = baseMinimum;
            if (fromOctober2024)
                minimum = *it ? m_options.cMinimalacEvropa2Visa : m_options.cMinimalacEvropa2;

            Money counted;
            for (const char *c : {"RedovanRad", "Godisnji", "Praznik", "StazIznos", "BrutoTopliObrok",
                                  "IsplacenaPreraspodela", "BolovanjeDo60", "BolovanjeOd60", "Porodilje",
                                  "Placeno", "SluzbeniPut"})
                counted += amount(c);

            const double fond = hours("Fond");
            const double satiSvi = hours("SatiSvi");
            if (satiSvi < fond)
                minimum = keep4(minimum.toDouble() * satiSvi / fond);

            if (amount("BolovanjeDo60") > Money() || hours("BolovanjeOd60Sati") > 0.0) {
                const double do60 = hours("BolovanjeDo60Sati");
                const double od60 = hours("BolovanjeOd60Sati");
                const Money fixedPart = amount("BrutoTopliObrok") + amount("StazIznos");
                if (fond == 0.0)
                    throw kovra::Error(11, QStringLiteral("Division by zero"));
                const Money hourly = keep4((minimum - fixedPart).toDouble() / fond);
                const Money work = keep4((fond - do60 - od60) * hourly.toDouble());
                const Money sick1 = keep4(do60 * hourly.toDouble() * m_options.iProcBolDo60 / 100.0);
                const Money sick2 = keep4(od60 * hourly.toDouble() * m_options.iProcBolOd60 / 100.0);
                minimum = (work + sick1 + sick2 + fixedPart).round2();
            }

            if (amount("Bruto") > Money() && counted > Money() && counted < minimum) {
                lines->setValue(QStringLiteral("RazlikaDoMinimalca"), Value(minimum - counted));
                if (!ObracunajRadnika(lines.get(), false, rsVrsteSati)) {
                    // A line that cannot be computed would be stored with a
                    // top-up its gross does not contain.
                    lines->cancelUpdate();
                    throw kovra::Error(kovra::ErrNo::InvalidUse,
                                       QStringLiteral("Obračun radnika %1 nije uspeo")
                                           .arg(lines->value(QStringLiteral("Radnik")).toString()));
                }
                lines->update();
                changed = true;
            }
        }
        // All the run's top-ups in one transaction, or none.
        if (changed)
            lines->updateBatch();
    } catch (const std::exception &e) {
        if (lines && lines->isOpen()) {
            try {
                lines->cancelBatch();
            } catch (...) {
            }
        }
        long number = kovra::ErrNo::DatabaseError;
        QString text = QString::fromUtf8(e.what());
        if (const auto *ke = dynamic_cast<const kovra::Error *>(&e)) {
            number = ke->number();
            text = ke->description();
        }
        return {false, number, text};
    }
    lines->close();
    return {};
}

int Engine::PreracunajKumulativ(kovra::db::Connection &veza, qint32 broj, Recordset *rsVrsteSati,
                                const std::function<void()> &stopeNeucitane)
{
    const QHash<QString, RanijeUMesecu> zastareli = zastareliKumulativi(veza, broj);
    if (zastareli.isEmpty())
        return 0;
    // A worker on a contracted net is aimed at the month's net again, and
    // the hot meal is what the earlier payouts now leave of the month's:
    // what they paid changed with them. A line they did not change keeps
    // what the clerk made of it.
    const QHash<QString, Money> ugovoreni = ugovoreniNeto(veza);
    const QHash<QString, IsplacenoUMesecu> isplaceno = isplacenoUMesecu(veza, broj);
    // The lines are computed on the caller's connection (its rates, its
    // transaction); the engine's own is given back afterwards.
    kovra::db::Connection *const conn = &veza;
    kovra::db::Connection *const bila = m_conn;
    struct VratiVezu {
        Engine &e; kovra::db::Connection *c;
        ~VratiVezu() { e.setConnection(c); }
    } vratiVezu{*this, bila};
    setConnection(conn);
    // The lines are computed under their own month's rules; the engine's
    // current run is given back afterwards.
    auto h = conn->query(QStringLiteral("SELECT Godina, Mesec, TopliObrok, BrutoOsnov FROM Obracun0 WHERE Broj = ?"),
                         {int(broj)});
    if (h->eof())
        throw kovra::Error(kovra::ErrNo::NoCurrentRecord, QStringLiteral("Ne postoji obračun %1").arg(broj));
    // The header's meal is a gross for the month when the gross is the
    // basis, as the run's fill puts it; otherwise each line's own net meal
    // makes its gross.
    const bool obrokNaBruto = !h->value(3).isNullOrEmpty() && h->value(3).toBool();
    const Money obrokMjeseca = uIznos(h->value(2));
    const qint32 tekuci = m_tekuciObracun;
    const RunPeriod period = m_period;
    const QString godina = h->value(0).toString(), mesec = h->value(1).toString();
    const bool drugiMesec = godina != period.godinaText || mesec != period.mesecText;
    if (drugiMesec)
        setTekuciObracun(broj, godina, mesec);
    struct Vrati {
        Engine &e; bool vrati; qint32 broj; RunPeriod p;
        ~Vrati() { if (vrati) e.setTekuciObracun(broj, p.godinaText, p.mesecText); }
    } vrati{*this, drugiMesec, tekuci, period};
    if (!ucitajStopeAkoTreba() && stopeNeucitane)
        stopeNeucitane();
    auto lines = Recordset::create();
    lines->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ? ORDER BY Radnik"), conn,
                LockType::BatchOptimistic, {int(broj)});
    const int iKumulativ = lines->fieldIndex(QStringLiteral("KumulativPre"));
    const int iPorezPre = lines->fieldIndex(QStringLiteral("PorezPre"));
    int n = 0;
    const VrsteSatiRuna vrste(*this, rsVrsteSati);
    // Only this run's lines change here: the earlier payouts' stay as read.
    const ObustavljenoRuna obustavljeno(*this, broj);
    for (; !lines->eof(); lines->moveNext()) {
        const QString radnik = lines->value(QStringLiteral("Radnik")).toString();
        const auto it = zastareli.constFind(radnik);
        if (it == zastareli.cend())
            continue;
        lines->setValue(iKumulativ, it->kumulativPre);
        if (iPorezPre >= 0)
            lines->setValue(iPorezPre, it->porezPre);
        const Value fond = lines->value(QStringLiteral("Fond"));
        if (obrokNaBruto && !fond.isNullOrEmpty() && fond.toDouble() > 0)
            lines->setValue(QStringLiteral("BrutoTopliObrok"),
                            topliObrokZaSate(obrokMjeseca, double(UkupnoSati(*lines)), fond.toDouble(),
                                             isplaceno.value(radnik).obrok));
        const Money ugovoren = ugovoreni.value(radnik);
        const bool naNeto = !ugovoren.isZero() && kasnijaIsplata(*it);
        if (!ObracunajRadnika(lines.get(), true, rsVrsteSati)
            || (naNeto && !DostigniNetoMjeseca(*lines, ugovoren, isplaceno.value(radnik), rsVrsteSati)))
            throw kovra::Error(kovra::ErrNo::InvalidUse,
                               QStringLiteral("Linija radnika %1 u obračunu %2 nije preračunata.")
                                   .arg(radnik).arg(broj));
        ++n;
    }
    kovra::db::inTransaction(*conn, [&] { lines->updateBatch(); });
    lines->close();
    return n;
}

bool Engine::DostigniNetoMjeseca(Recordset &rs, Money ugovoren, const IsplacenoUMesecu &ranije, Recordset *rsVrsteSati)
{
    auto sati = [&](const char *kolona) {
        const Value v = rs.value(QString::fromLatin1(kolona));
        return v.isNullOrEmpty() ? 0.0 : v.toDouble();
    };
    const std::optional<Money> cilj =
        netoKasnijeIsplate(ugovoren, ranije, sati("RedovanRadSati") + sati("PraznikSati"), sati("Fond"));
    return !cilj || DostigniNeto(rs, *cilj, rsVrsteSati);
}

bool Engine::UskladiUgovoreniNeto(Recordset &rs, Recordset *rsVrsteSati)
{
    if (rs.bof() || rs.eof())
        return true;
    const int iPorezPre = rs.fieldIndex(QStringLiteral("PorezPre"));
    const RanijeUMesecu ranije{uIznos(rs.value(QStringLiteral("KumulativPre"))),
                               iPorezPre >= 0 ? uIznos(rs.value(iPorezPre)) : Money()};
    kovra::db::Connection *conn = connection();
    if (!kasnijaIsplata(ranije) || !conn || !conn->isOpen())
        return true;
    const QString radnik = rs.value(QStringLiteral("Radnik")).toString();
    const Money ugovoren =
        uIznos(conn->scalar(QStringLiteral("SELECT NetoPlata FROM Radnik WHERE Radnik = ?"), {radnik}));
    if (ugovoren.isZero())
        return true;
    const qint32 broj = qint32(rs.value(QStringLiteral("Broj")).toInt());
    return DostigniNetoMjeseca(rs, ugovoren, isplacenoUMesecu(*conn, broj, radnik).value(radnik), rsVrsteSati);
}

bool Engine::DostigniNeto(Recordset &rs, Money cilj, Recordset *rsVrsteSati)
{
    const int iRazlika = rs.fieldIndex(QStringLiteral("Razlika"));
    const int iNeto = rs.fieldIndex(QStringLiteral("Neto"));
    if (iRazlika < 0 || iNeto < 0)
        return false;
    const Money cent = Money::fromRaw(Money::Scale / 100);
    Money razlika = kovra::amountOrZero(rs.value(iRazlika));
    auto neto = [&] { return kovra::amountOrZero(rs.value(iNeto)); };
    auto probaj = [&](Money r) {
        razlika = r;
        rs.setValue(iRazlika, Value(r));
        return ObracunajRadnika(&rs, false, rsVrsteSati);
    };
    if (!probaj(razlika))
        return false;
    // Near the net first (a net cent takes somewhat more than a gross cent),
    // then cent by cent: the line's net grows with its gross, a cent out of
    // order at most where its roundings meet.
    for (int i = 0; i < 20; ++i) {
        const Money razmak = cilj - neto();
        if ((razmak < Money() ? -razmak : razmak) <= Money::fromUnits(1))
            break;
        if (!probaj((razlika + razmak.divDouble(0.6)).round2()))
            return false;
    }
    for (int i = 0; i < 400 && neto() < cilj; ++i)
        if (!probaj(razlika + cent))
            return false;
    for (int i = 0; i < 400 && neto() > cilj; ++i) {
        if (!probaj(razlika - cent))
            return false;
        if (neto() < cilj) {
            if (!probaj(razlika + cent))
                return false;
            break;
        }
    }
    rs.update();
    return true;
}

} // namespace kovra::calc
