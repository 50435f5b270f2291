#include "NewRun.h"

#include "calc/Engine.h"
#include "calc/MonthToDate.h"
#include "calc/PrvaLinija.h"
#include "calc/Sifre.h"
#include "calc/Rounding.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "platform/db/Catalog.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"
#include "platform/types/Amounts.h"

#include <QHash>
#include <cmath>

namespace kovra::mainwin {

using kovra::Money;
using kovra::Value;
using kovra::db::Recordset;
using kovra::db::RecordsetPtr;

namespace {

constexpr long kInvalidUseOfNull = 94;
// Lines written at a time on the embedded engine. A line holds some 170
// values: a part is about a megabyte and a half of the set's memory, touched
// again by each part (a larger part touched more new memory than its fewer
// statements spared).
constexpr int LinijaUDelu = 256;

double broj(const Value &v, const char *sta)
{
    if (v.isNullOrEmpty())
        throw kovra::Error(kInvalidUseOfNull, QStringLiteral("Invalid use of Null (%1)").arg(QLatin1String(sta)));
    return v.toDouble();
}

// Field positions of a recordset, looked up once per name: the fill sets and
// reads some forty columns on each of thousands of lines. The names are the
// literals of this file, so the same call site always brings the same
// pointer; another pointer to the same name only costs one more lookup.
class Polja {
public:
    explicit Polja(const Recordset &rs) : m_rs(rs) {}
    int operator()(const char *ime)
    {
        const auto it = m_pozicije.constFind(ime);
        if (it != m_pozicije.constEnd())
            return *it;
        const int i = m_rs.fieldIndex(QString::fromLatin1(ime));
        if (i < 0)
            throw kovra::Error(kovra::ErrNo::ItemNotFound,
                               QStringLiteral("Polje %1 ne postoji u skupu zapisa").arg(QLatin1String(ime)));
        m_pozicije.insert(ime, i);
        return i;
    }

private:
    const Recordset &m_rs;
    QHash<const char *, int> m_pozicije;
};

} // namespace

Money StartnaZarada(Money iznos, const QDate &datum)
{
    Money faktor = Money::fromRaw(7000);
    if (datum < QDate(2011, 7, 1))
        faktor = Money::fromRaw(5500);
    else if (datum < QDate(2012, 1, 1))
        faktor = Money::fromRaw(6000);
    else if (datum < QDate(2012, 7, 1))
        faktor = Money::fromRaw(6500);
    return iznos * faktor;
}

QDate prviDanMeseca(const QString &godina, const QString &mesec)
{
    bool okG = false, okM = false;
    const int g = godina.trimmed().toInt(&okG), m = mesec.trimmed().toInt(&okM);
    if (!okG || !okM)
        return {};
    return QDate(g, m, 1);
}

QDate poslednjiDanMeseca(const QString &godina, const QString &mesec)
{
    const QDate p = prviDanMeseca(godina, mesec);
    return p.isValid() ? p.addMonths(1).addDays(-1) : QDate();
}

int fondSatiMeseca(const QString &godina, const QString &mesec)
{
    const QDate prvi = prviDanMeseca(godina, mesec);
    if (!prvi.isValid())
        return 0;
    int dana = 0;
    for (QDate d = prvi; d.month() == prvi.month(); d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            ++dana;
    return dana * 8;
}

QMap<QString, Value> vrednostiNovogZaglavlja(kovra::db::Connection &conn, const QDate &danas, bool kumulativ3)
{
    RecordsetPtr zadnje = conn.query(QStringLiteral(
        "SELECT Broj, Osnovica, Minimalac, Godina, Mesec, Fond FROM Obracun0 WHERE Broj = (SELECT MAX(Broj) FROM Obracun0)"));
    QMap<QString, Value> v;
    QString godina;
    int mesec = 0;
    const bool ima = !zadnje->eof();
    const Money devedeset = Money::fromUnits(90);
    if (!ima) {
        v[QStringLiteral("Broj")] = 1;
        v[QStringLiteral("Osnovica")] = devedeset;
        v[QStringLiteral("Minimalac")] = devedeset;
        v[QStringLiteral("Fond")] = 176;
        v[QStringLiteral("Rad")] = 176;
        godina = QString::number(danas.year());
        mesec = danas.month() - 1;
    } else {
        v[QStringLiteral("Broj")] = int(zadnje->value(QStringLiteral("Broj")).toInt() + 1);
        v[QStringLiteral("Osnovica")] = zadnje->value(QStringLiteral("Osnovica"));
        v[QStringLiteral("Minimalac")] = zadnje->value(QStringLiteral("Minimalac"));
        v[QStringLiteral("Fond")] = zadnje->value(QStringLiteral("Fond"));
        v[QStringLiteral("Rad")] = zadnje->value(QStringLiteral("Fond"));
        godina = zadnje->value(QStringLiteral("Godina")).toString().trimmed();
        mesec = zadnje->value(QStringLiteral("Mesec")).toString().trimmed().toInt() + 1;
    }
    if (mesec > 12) {
        godina = QString::number(godina.toInt() + 1).rightJustified(4, QLatin1Char('0'));
        mesec = 1;
    } else if (mesec < 1) {
        mesec = 1;
    }
    const QString mesecT = QString::number(mesec).rightJustified(2, QLatin1Char('0'));
    v[QStringLiteral("Mesec")] = mesecT;
    v[QStringLiteral("Godina")] = godina;
    const QDate od = prviDanMeseca(godina, mesecT);
    v[QStringLiteral("Od")] = od;
    v[QStringLiteral("Do")] = poslednjiDanMeseca(godina, mesecT);
    if (kumulativ3) {
        v[QStringLiteral("UMesecu")] = danas.toString(QStringLiteral("MM"));
        v[QStringLiteral("UGodini")] = QString::number(danas.year());
    } else {
        v[QStringLiteral("UMesecu")] = mesecT;
        v[QStringLiteral("UGodini")] = godina;
    }
    if (godina < QLatin1String("2011")) {
        v[QStringLiteral("TopliObrok")] = Money();
        v[QStringLiteral("BrutoOsnov")] = false;
    } else {
        v[QStringLiteral("TopliObrok")] = StartnaZarada(devedeset, od);
        v[QStringLiteral("BrutoOsnov")] = true;
        const Value min = zadnje->eof() ? Value() : zadnje->value(QStringLiteral("Minimalac"));
        if (ima && !min.isNullOrEmpty() && min.toMoney() < devedeset) {
            v[QStringLiteral("Osnovica")] = devedeset;
            v[QStringLiteral("Minimalac")] = devedeset;
        }
    }
    v[QStringLiteral("Datum")] = danas;
    v[QStringLiteral("DatumIsplate")] = danas;
    v[QStringLiteral("Akontacija")] = false;
    v[QStringLiteral("Zakljucen")] = false;
    v[QStringLiteral("Isplata")] = 1;
    v[QStringLiteral("Praznik")] = 0;
    v[QStringLiteral("Regres")] = Money();
    return v;
}

int redniBrojIsplate(kovra::db::Connection &conn, const QString &uGodini, const QString &uMesecu)
{
    const Value n = conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun0 WHERE UGodini = ? AND UMesecu = ? AND "
                                               "Isplata IS NOT NULL"),
                                {uGodini, uMesecu});
    return int(n.toInt()) + 1;
}

int NapuniObracun(kovra::db::Connection &conn, kovra::calc::Engine &engine, qint32 n, const PunjenjeOpcije &o)
{
    RecordsetPtr zaglavlje = conn.query(QStringLiteral("SELECT * FROM Obracun0 WHERE Broj = ?"), {int(n)});
    if (zaglavlje->eof())
        throw kovra::Error(kovra::ErrNo::NoCurrentRecord, QStringLiteral("Ne postoji obračun %1").arg(n));
    auto h = [&](const char *ime) { return zaglavlje->value(QString::fromLatin1(ime)); };

    auto linije = Recordset::create();
    linije->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ? ORDER BY Radnik"), &conn,
                 kovra::db::LockType::BatchOptimistic, {int(n)});
    RecordsetPtr radnici = conn.query(QStringLiteral(
        "SELECT Radnik, Rj, Aktivan, Status, StazObracunaj, Koeficijent, staz_god, staz_mes, staz_dan, DatumDo, "
        "DatumZaposlenja, NetoPlata, Plata, CenaKarte FROM Radnik WHERE Aktivan <> 0"));
    if (!engine.UcitajStope())
        javiNeucitaneStope();

    kovra::calc::ZaglavljeLinije zaglavljeLinije;
    zaglavljeLinije.broj = n;
    zaglavljeLinije.pocetakMeseca = prviDanMeseca(h("Godina").toString(), h("Mesec").toString());
    if (!zaglavljeLinije.pocetakMeseca.isValid())
        throw kovra::Error(kovra::ErrNo::TypeMismatch, QStringLiteral("Neispravna godina ili mesec obračuna"));
    zaglavljeLinije.fond = h("Fond");
    zaglavljeLinije.rad = h("Rad");
    zaglavljeLinije.praznik = h("Praznik");
    // Without its period the header cannot tell who left before it.
    if (h("Od").isNullOrEmpty() || h("Do").isNullOrEmpty() || !h("Od").toDate().isValid()
        || !h("Do").toDate().isValid())
        throw kovra::Error(kInvalidUseOfNull, QStringLiteral("Zaglavlje obračuna nema period obračuna (Od i Do)."));
    zaglavljeLinije.od = h("Od").toDate();
    if (!h("Osnovica").isNullOrEmpty())
        zaglavljeLinije.osnovica = h("Osnovica").toMoney();
    zaglavljeLinije.topliObrok = h("TopliObrok");
    zaglavljeLinije.regres = h("Regres");
    zaglavljeLinije.brutoOsnov = [&] {
        const Value b = h("BrutoOsnov");
        if (b.isNullOrEmpty())
            throw kovra::Error(kInvalidUseOfNull, QStringLiteral("Invalid use of Null (BrutoOsnov)"));
        return b.toBool();
    }();
    kovra::calc::OpcijeLinije opcije;
    opcije.upis = kovra::calc::UpisLinije::PunjenjeObracuna;
    opcije.minimalnaZarada = o.minimalnaZarada;
    opcije.stazNaBruto = o.stazNaBruto;
    opcije.imaPorezPre = linije->hasField(QStringLiteral("PorezPre"));
    opcije.danas = QDate::currentDate();
    // A later payout of the month: each worker's lines in its earlier runs.
    const QHash<QString, kovra::calc::RanijeUMesecu> ranije = kovra::calc::ranijeUMesecu(conn, n);
    const QHash<QString, kovra::calc::IsplacenoUMesecu> isplaceno =
        ranije.isEmpty() ? QHash<QString, kovra::calc::IsplacenoUMesecu>() : kovra::calc::isplacenoUMesecu(conn, n);

    // Columns that start at 0 on a new line. A new row of the recordset
    // already holds 0 in most of them; only those it fills otherwise are set
    // on each line (found on the first).
    QList<int> nule;
    for (int i = 0; i < linije->fieldCount(); ++i) {
        const int t = linije->fieldInfo(i).type;
        if (t == kovra::db::AdoType::SmallInt || t == kovra::db::AdoType::Currency)
            nule << i;
    }
    bool nuleProverene = false;
    Polja pl(*linije), pr(*radnici);
    auto set = [&](const char *ime, const Value &v) { linije->setValue(pl(ime), v); };

    // The kinds of hours stay as they are while the run is written.
    const kovra::calc::Engine::VrsteSatiRuna vrste(engine, o.vrsteSati);
    // The fill writes only this run's lines: the earlier payouts' stay as read.
    const kovra::calc::Engine::ObustavljenoRuna obustavljeno(engine, n);
    int ukupno = 0;
    for (radnici->moveFirst(); !radnici->eof(); radnici->moveNext())
        ++ukupno;
    // On the embedded engine the lines go into the table a part at a time
    // inside the one transaction: the set holds only the part being worked
    // out, in the same memory each part, instead of every line of the run in
    // memory touched for the first time. A stop or a failure rolls back every
    // part. On the server a part costs more in its own statements (a
    // savepoint, the copy, the closed-run guard's statement trigger) than it
    // spares: there the lines are written together once all are worked out,
    // in the batch's own transaction.
    const bool uDijelovima = conn.kind() == kovra::db::Kind::Embedded;
    int upisano = 0;
    const auto upisiDeo = [&] {
        upisano += linije->recordCount();
        if (uDijelovima)
            linije->updateBatchPart();
        else
            linije->updateBatch();
    };
    const auto napuni = [&] {
        int obradjeno = 0;
        for (radnici->moveFirst(); !radnici->eof(); radnici->moveNext()) {
            if (o.napredak && ++obradjeno % 100 == 0 && !o.napredak(obradjeno, ukupno))
                throw kovra::Error(PrekidPunjenja, QStringLiteral("Upis radnika u obračun je prekinut"));
            auto w = [&](const char *ime) { return radnici->value(pr(ime)); };
            const Value aktivan = w("Aktivan"), status = w("Status");
            if ((!aktivan.isNullOrEmpty() && !aktivan.toBool())
                || (!status.isNullOrEmpty() && status.toInt() == kovra::calc::sifre::Neaktivan))
                continue;
            linije->addNew();
            if (!nuleProverene) {
                QList<int> drugacije;
                for (int i : nule) {
                    const Value v = linije->value(i);
                    if (v.isNullOrEmpty() || !v.toMoney().isZero())
                        drugacije << i;
                }
                nule = drugacije;
                nuleProverene = true;
            }
            for (int i : nule)
                linije->setValue(i, Value(0));

            kovra::calc::RadnikLinije radnik;
            radnik.radnik = w("Radnik");
            radnik.rj = w("Rj");
            radnik.stazObracunaj = w("StazObracunaj");
            radnik.stazObracunajPrviPut = radnik.stazObracunaj;
            radnik.koeficijent = w("Koeficijent");
            broj(radnik.koeficijent, "Koeficijent");
            radnik.status = int(broj(status, "Status"));
            radnik.datumDo = w("DatumDo").isNullOrEmpty() ? QDate() : w("DatumDo").toDate();
            radnik.datumZaposlenja = w("DatumZaposlenja").isNullOrEmpty() ? QDate() : w("DatumZaposlenja").toDate();
            radnik.stazGod = qint16(broj(w("staz_god"), "staz_god"));
            radnik.stazMes = qint16(broj(w("staz_mes"), "staz_mes"));
            broj(w("staz_dan"), "staz_dan");
            const Value netoPlata = w("NetoPlata");
            radnik.netoPlata = kovra::amountOrZero(netoPlata);
            radnik.plata = w("Plata");
            const Value cena = w("CenaKarte");
            radnik.cenaKarte = kovra::amountOrZero(cena);

            const QString sifra = radnik.radnik.toString();
            const kovra::calc::PrvaLinija linija = kovra::calc::prvaLinijaRadnika(
                engine, zaglavljeLinije, radnik, {ranije.value(sifra), isplaceno.value(sifra)}, opcije);
            linija.upisi(set);
            // Computed while it is still being added: the line's values are
            // set once, with nothing kept to go back to. A line whose
            // computation failed is added as it was written.
            engine.ObracunajRadnika(linije.get(), true, o.vrsteSati);
            linije->update();
            if (linija.netoKasnijeIsplate)
                engine.DostigniNeto(*linije, *linija.netoKasnijeIsplate, o.vrsteSati);
            if (uDijelovima && linije->recordCount() >= LinijaUDelu)
                upisiDeo();
        }
        if (o.napredak && !o.napredak(ukupno, ukupno))
            throw kovra::Error(PrekidPunjenja, QStringLiteral("Upis radnika u obračun je prekinut"));
        if (o.upis)
            o.upis();
        upisiDeo();
    };
    if (uDijelovima)
        kovra::db::inTransaction(conn, napuni);
    else
        napuni();
    linije->close();
    // The server plans what reads the new run (the return, the recapitulation)
    // from its statistics of the table, which know nothing of the new lines
    // yet. Only the columns those statements pick and join the lines by: the
    // other hundred-odd columns took most of the time and guide no plan. A
    // sample of a few thousand lines tells a run's share as well as one of
    // thirty thousand, and costs the same however many months the table holds.
    if (conn.kind() == kovra::db::Kind::Server) {
        kovra::db::inTransaction(conn, [&] {
            conn.execute(QStringLiteral("SET LOCAL default_statistics_target = 10"));
            conn.execute(QStringLiteral("ANALYZE Obracun (Broj, Radnik, Status, Rj, Neto, UplacenPorez)"));
        });
    }
    return upisano;
}

kovra::db::RecordsetPtr otvoriVrsteSati(kovra::db::Connection &conn)
{
    if (!kovra::db::Catalog(conn).hasTable(QStringLiteral("VrsteSati")))
        return {};
    auto rs = kovra::db::Recordset::create();
    rs->open(QStringLiteral("SELECT * FROM VrsteSati ORDER BY Sifra"), &conn, kovra::db::LockType::ReadOnly);
    return rs;
}

void javiNeucitaneStope()
{
    kovra::core::msgBox(kovra::calc::tekstNeucitanihStopa(), kovra::core::Stil::OKOnly);
}

PunjenjeOpcije opcijePunjenja(kovra::db::Recordset *vrsteSati)
{
    PunjenjeOpcije o;
    o.minimalnaZarada = kovra::core::opcije().cMinimalnaZarada;
    o.stazNaBruto = kovra::core::opcije().bStazNaBruto;
    o.vrsteSati = vrsteSati;
    return o;
}

} // namespace kovra::mainwin
