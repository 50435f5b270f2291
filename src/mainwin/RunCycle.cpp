#include "RunCycle.h"

#include "RunState.h"

#include "loans/ObracunRata.h"
#include "core/Dialogs.h"
#include "NewRun.h"
#include "calc/Engine.h"
#include "calc/MonthToDate.h"
#include "calc/Sifre.h"
#include "core/OtisakObracuna.h"
#include "core/Startup.h"
#include "recap/Rekapitulacija.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/security/Security.h"
#include "platform/types/Error.h"
#include "platform/types/Amounts.h"

namespace kovra::mainwin {

using kovra::Money;
using kovra::Value;
namespace sifre = kovra::calc::sifre;

namespace {

struct Zaglavlje {
    qint32 broj = 0;
    QString godina, mesec, uGodini, uMesecu;
    Value zakljucen;
    Money dodato;
};

Zaglavlje procitaj(kovra::db::Connection &conn, qint32 broj)
{
    auto rs = conn.query(QStringLiteral("SELECT Broj, Godina, Mesec, UGodini, UMesecu, Zakljucen, PorezDodatOPD1 "
                                        "FROM Obracun0 WHERE Broj = ?"),
                         {int(broj)});
    if (rs->eof())
        throw kovra::Error(kovra::ErrNo::NoCurrentRecord, QStringLiteral("Ne postoji obračun %1").arg(broj));
    Zaglavlje z;
    z.broj = broj;
    z.godina = rs->value(QStringLiteral("Godina")).toString();
    z.mesec = rs->value(QStringLiteral("Mesec")).toString();
    z.uGodini = rs->value(QStringLiteral("UGodini")).toString();
    z.uMesecu = rs->value(QStringLiteral("UMesecu")).toString();
    z.zakljucen = rs->value(QStringLiteral("Zakljucen"));
    const Value d = rs->value(QStringLiteral("PorezDodatOPD1"));
    z.dodato = kovra::amountOrZero(d);
    return z;
}

QString opis(const Zaglavlje &z)
{
    return QStringLiteral("Obracun %1 (%2/%3, isplata %4/%5)").arg(z.broj).arg(z.mesec, z.godina, z.uMesecu, z.uGodini);
}

StanjeZakljucka stanje(const Value &v)
{
    if (v.isNullOrEmpty())
        return StanjeZakljucka::Neodredjen;
    return v.toBool() ? StanjeZakljucka::Zakljucen : StanjeZakljucka::Otvoren;
}

// The tax of one run as the OPD1 row counts it (the employed and the
// non-residents), less the tax paid before.
Money porezObracuna(kovra::db::Connection &conn, qint32 broj)
{
    const Value v = conn.scalar(QStringLiteral("SELECT SUM(COALESCE(Porez, 0) - COALESCE(UplacenPorez, 0)) FROM Obracun "
                                               "WHERE Broj = ? AND %1")
                                    .arg(sifre::sqlOporezivaPlata(QStringLiteral("Status"))),
                                {int(broj)});
    return kovra::amountOrZero(v);
}

// The tax paid in a payment month is that of its closed runs, worked out
// from them on every close and reopen: adding and taking back by turns
// drifts as soon as the form is filled again in between. The close gives
// its own run's tax (`zatvoren`, just written into its header): the other
// closed runs are summed, not the lines it has just summed again.
void postaviPlaceniPorez(kovra::db::Connection &conn, const Zaglavlje &z, const Money *zatvoren = nullptr)
{
    kovra::db::Params params{z.uGodini, z.uMesecu};
    if (zatvoren)
        params << int(z.broj);
    const Value v = conn.scalar(QStringLiteral("SELECT SUM(COALESCE(o.Porez, 0) - COALESCE(o.UplacenPorez, 0)) "
                                               "FROM Obracun o INNER JOIN Obracun0 h ON h.Broj = o.Broj "
                                               "WHERE h.UGodini = ? AND h.UMesecu = ? AND h.Zakljucen <> 0 "
                                               "AND %1%2")
                                    .arg(sifre::sqlOporezivaPlata(QStringLiteral("o.Status")),
                                         zatvoren ? QStringLiteral(" AND h.Broj <> ?") : QString()),
                                params);
    const Money placen = kovra::amountOrZero(v) + (zatvoren ? *zatvoren : Money());
    conn.execute(QStringLiteral("UPDATE OPD1 SET PorezPlacen = ? WHERE Godina = ? AND Mesec = ?"),
                 {placen, z.uGodini, z.uMesecu});
}

} // namespace

StanjeZakljucka stanjeZakljucka(kovra::db::Connection &conn, qint32 broj)
{
    return stanje(procitaj(conn, broj).zakljucen);
}

namespace {

// The run is no longer in the state `ocekivano` the caller acts on: another
// workstation closed or reopened it since.
kovra::Error promijenjenDrugdje(StanjeZakljucka ocekivano)
{
    return kovra::Error(ObracunPromijenjenDrugdje, ocekivano == StanjeZakljucka::Zakljucen
                                                       ? ObracunOtvorenDrugde
                                                       : kovra::core::ObracunZakljucenDrugde);
}

// The state read before anything is held: the close acts on an open run,
// the reopen on a closed one; false (nothing to do) when the flag is empty.
bool mozeOd(StanjeZakljucka procitano, StanjeZakljucka ocekivano)
{
    if (procitano == StanjeZakljucka::Neodredjen)
        return false;
    if (procitano != ocekivano)
        throw promijenjenDrugdje(ocekivano);
    return true;
}

// Reads the flag again inside the transaction and holds the header against
// another workstation's close, reopen or write of the run's lines until the
// commit; the state the caller started from must still stand. On the server
// the header is locked for update against the share lock the closed-run
// guard takes for every write of the lines: the close reads lines nobody is
// still writing, and none come after it. The file engine's transaction holds
// the write lock from its start.
void potvrdiStanje(kovra::db::Connection &conn, qint32 broj, StanjeZakljucka ocekivano)
{
    const QString upit = conn.kind() == kovra::db::Kind::Server
                             ? QStringLiteral("SELECT Zakljucen FROM Obracun0 WHERE Broj = ? FOR UPDATE")
                             : QStringLiteral("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?");
    if (stanje(conn.scalar(upit, {int(broj)})) != ocekivano)
        throw promijenjenDrugdje(ocekivano);
}

// The close's or reopen's transaction; when the server went away before it
// answered the commit, the run is read again and the clerk told what
// stands: done (said, and the caller goes on), not done or not known
// (thrown as the commit's failure, in those words).
template <typename Fn>
void upisiStanje(kovra::db::Connection &conn, qint32 broj, StanjeZakljucka cilj, Fn &&fn)
{
    try {
        kovra::db::inTransaction(conn, fn);
    } catch (const kovra::db::DbException &e) {
        if (!kovra::db::isCommitUnknown(e))
            throw;
        const bool zakljucenje = cilj == StanjeZakljucka::Zakljucen;
        const QString uvod =
            QStringLiteral("Veza sa serverom baze podataka je prekinuta dok je server potvrđivao %1 obračuna %2.")
                .arg(zakljucenje ? QStringLiteral("zaključenje") : QStringLiteral("otvaranje"))
                .arg(broj);
        const QString rijec = zakljucenje ? QStringLiteral("zaključen") : QStringLiteral("otvoren");
        const auto ishod = kovra::db::lookAgain([&] { return stanjeZakljucka(conn, broj) == cilj; });
        if (ishod == kovra::db::CommitOutcome::Written) {
            kovra::core::msgBox(uvod + QStringLiteral(" Program se ponovo povezao i pročitao obračun: obračun je %1.")
                                           .arg(rijec),
                                kovra::core::Stil::OKOnly | kovra::core::Stil::Information);
            return;
        }
        kovra::db::DbError d = e.dbError();
        d.description =
            ishod == kovra::db::CommitOutcome::NotWritten
                ? uvod + QStringLiteral(" Program se ponovo povezao i pročitao obračun: obračun nije %1, ništa od toga "
                                        "nije upisano. Ponovite radnju.")
                             .arg(rijec)
                : uvod + QStringLiteral(" Server se još ne javlja, pa nije poznato da li je obračun %1. Kad se server "
                                        "javi, program će obračun pročitati ponovo: pogledajte da li je %1 prije nego "
                                        "što radnju ponovite.")
                             .arg(rijec);
        throw kovra::db::DbException(d);
    }
}

// A later open run of the month whose lines a step brought in step: its
// number and how many of its lines were computed again.
struct Uskladjen {
    qint32 broj = 0;
    int stavki = 0;
};

// The month's runs after a change of run `izmijenjen` (`kasniji`, lowest
// first): each open one brought to what the runs before it now hold, a
// closed one that would change refuses the change. Returns the open ones
// whose lines changed.
QList<Uskladjen> uskladiKasnije(kovra::db::Connection &conn, const QList<kovra::calc::KasnijiObracun> &kasniji,
                                kovra::db::Recordset *vrste)
{
    kovra::calc::Engine &e = kovra::calc::engine();
    QList<Uskladjen> uskladjeni;
    for (const kovra::calc::KasnijiObracun &k : kasniji) {
        if (!k.zakljucen) {
            if (const int n = e.PreracunajKumulativ(conn, k.broj, vrste, javiNeucitaneStope); n > 0)
                uskladjeni.append({k.broj, n});
            continue;
        }
        if (!kovra::calc::zastareliKumulativi(conn, k.broj).isEmpty())
            throw kovra::Error(KasnijiObracunZakljucen,
                               QStringLiteral("Obračun %1 je kasnija isplata istog mjeseca i zaključen je. Porez "
                                              "se obračunava na bruto cijelog mjeseca, pa izmjena ovog obračuna "
                                              "mijenja i porez obračuna %1. Otvorite obračun %1 za izmene, pa "
                                              "ponovite; obračun %1 se tada preračunava.")
                                   .arg(k.broj));
    }
    return uskladjeni;
}

// Lines of a later payout computed again replace what was in them, typed
// there maybe at another workstation: the clerk is told which run and how
// many lines, and the trail keeps it.
void javiUskladjene(const QList<Uskladjen> &uskladjeni, qint32 broj, const QString &radnja)
{
    for (const Uskladjen &u : uskladjeni) {
        zapisiUDnevnik(QStringLiteral("Uskladjivanje kasnije isplate"),
                       QStringLiteral("Obracun %1: preracunato stavki %2 (%3 obracuna %4)")
                           .arg(u.broj)
                           .arg(u.stavki)
                           .arg(radnja)
                           .arg(broj));
        kovra::core::msgBox(QStringLiteral("Obračun %1 je kasnija isplata istog mjeseca: njegove stavke nose ono što "
                                           "su isplatile ranije isplate, pa je uz %2 obračuna %3 preračunato %4 "
                                           "njegovih stavki (iznosi upisani u njih su zamijenjeni). Pregledajte "
                                           "obračun %1 prije nego što ga zaključite.")
                                .arg(u.broj)
                                .arg(radnja == QLatin1String("zakljucenje") ? QStringLiteral("zaključenje")
                                                                            : QStringLiteral("brisanje"))
                                .arg(broj)
                                .arg(u.stavki),
                            kovra::core::Stil::OKOnly | kovra::core::Stil::Information);
    }
}

kovra::db::RecordsetPtr vrsteSati(kovra::db::Connection &conn)
{
    if (!kovra::db::Catalog(conn).hasTable(QStringLiteral("VrsteSati")))
        return {};
    auto vrste = kovra::db::Recordset::create();
    vrste->open(QStringLiteral("SELECT * FROM VrsteSati ORDER BY Sifra"), &conn, kovra::db::LockType::ReadOnly);
    return vrste;
}

// A month paid in several runs: each later run's lines carry what the runs
// before them hold (`KumulativPre`, `PorezPre`). Before run `broj` closes,
// its own lines and those of the month's later open runs are brought to
// that, lowest run first, each taking what the one before it now holds. A
// closed later run that would change cannot be half-corrected: the close
// is refused and names it, and nothing is written. Runs inside the close's
// own transaction, after the header is held: the
// lines it brings in step are the lines the close then reads.
QList<Uskladjen> uskladiMesec(kovra::db::Connection &conn, qint32 broj, kovra::db::Recordset *vrste)
{
    kovra::calc::engine().PreracunajKumulativ(conn, broj, vrste, javiNeucitaneStope);
    return uskladiKasnije(conn, kovra::calc::kasnijiObracuniMeseca(conn, broj), vrste);
}

} // namespace

StanjeZakljucka ZakljuciObracun(kovra::db::Connection &conn, qint32 broj, QStringList *bezClanarine)
{
    const Zaglavlje z = procitaj(conn, broj);
    if (!mozeOd(stanje(z.zakljucen), StanjeZakljucka::Otvoren))
        return StanjeZakljucka::Neodredjen;
    const bool imaOPD1 = kovra::db::Catalog(conn).hasTable(QStringLiteral("OPD1"));
    const ObracunKuke &k = kukeObracuna();
    const ObracunRef ref{broj, z.godina, z.mesec};
    const kovra::db::RecordsetPtr vrste = vrsteSati(conn);
    // The forms' questions come first, while nothing is held.
    const ObrasciZakljucenja obrasci =
        k.pripremiObrasceZakljucenja ? k.pripremiObrasceZakljucenja(conn, ref) : ObrasciZakljucenja{};
    // Every payout of a month that has a gross charges a member's union
    // dues; the rate of the settings is read before anything is held.
    const Money stopaSindikata = kovra::loans::stopaSindikataIzPodesavanja();
    // The recapitulation, the forms and the flag commit together: a
    // close whose recapitulation failed is no close. The flag is set
    // last, since the steps before it still write the run's lines.
    QList<Uskladjen> uskladjeni;
    // The return the close fills itself (the clerk did not) leaves the
    // lines it read for the orders' mark, as a fill of its own would.
    kovra::core::LinijePopuneUTransakciji linijePopune(conn);
    upisiStanje(conn, broj, StanjeZakljucka::Zakljucen, [&] {
        potvrdiStanje(conn, broj, StanjeZakljucka::Otvoren);
        uskladjeni = uskladiMesec(conn, broj, vrste.get());
        const QStringList nisuNaplaceni = kovra::loans::NaplatiClanarine(conn, broj, stopaSindikata);
        if (bezClanarine)
            *bezClanarine = nisuNaplaceni;
        // The forms build the recapitulation the close has just built,
        // in this transaction, on the same lines and return: they take
        // it as it stands. Between the two only the OZ and UZ forms
        // are written, which the recapitulation does not read.
        kovra::recap::JednaRekapitulacija jedna(conn);
        if (k.popuniRekapitulaciju)
            k.popuniRekapitulaciju(conn, ref);
        jedna.zadrzi();
        if (obrasci.popuni)
            obrasci.popuni(conn);
        const Money dodato = porezObracuna(conn, broj);
        conn.execute(QStringLiteral("UPDATE Obracun0 SET Zakljucen = ?, PorezDodatOPD1 = ? WHERE Broj = ?"),
                     {true, dodato, int(broj)});
        if (imaOPD1)
            postaviPlaceniPorez(conn, z, &dodato);
    });
    // The recapitulation shown and the orders after the close take the
    // close's, while nothing it read changed since.
    kovra::recap::JednaRekapitulacija::posleUpisa(conn);
    linijePopune.potvrdi();
    zapisiUDnevnik(QStringLiteral("Zakljucenje obracuna"), opis(z));
    javiUskladjene(uskladjeni, broj, QStringLiteral("zakljucenje"));
    if (obrasci.javi)
        obrasci.javi();
    return StanjeZakljucka::Zakljucen;
}

StanjeZakljucka OtvoriZakljuceni(kovra::db::Connection &conn, qint32 broj)
{
    const Zaglavlje z = procitaj(conn, broj);
    if (!mozeOd(stanje(z.zakljucen), StanjeZakljucka::Zakljucen))
        return StanjeZakljucka::Neodredjen;
    const bool imaOPD1 = kovra::db::Catalog(conn).hasTable(QStringLiteral("OPD1"));
    upisiStanje(conn, broj, StanjeZakljucka::Otvoren, [&] {
        potvrdiStanje(conn, broj, StanjeZakljucka::Zakljucen);
        conn.execute(QStringLiteral("UPDATE Obracun0 SET Zakljucen = ?, PorezDodatOPD1 = 0 WHERE Broj = ?"),
                     {false, int(broj)});
        if (imaOPD1)
            postaviPlaceniPorez(conn, z);
    });
    zapisiUDnevnik(QStringLiteral("Otvaranje zakljucenog obracuna"),
                   opis(z) + QStringLiteral(", vracen placeni porez %1").arg(z.dodato.toPlainString()));
    return StanjeZakljucka::Otvoren;
}

bool BrisiObracun(kovra::db::Connection &conn, qint32 broj)
{
    const Zaglavlje z = procitaj(conn, broj);
    if (stanje(z.zakljucen) == StanjeZakljucka::Zakljucen)
        return false;
    kovra::db::Catalog cat(conn);
    auto ima = [&](const char *t) { return cat.hasTable(QString::fromLatin1(t)); };
    // The month's later runs carry this run's lines: brought up to date when
    // open, the delete refused when one of them is closed and would change.
    const QList<kovra::calc::KasnijiObracun> kasniji = kovra::calc::kasnijiObracuniMeseca(conn, broj);
    const kovra::db::RecordsetPtr vrste = kasniji.isEmpty() ? kovra::db::RecordsetPtr() : vrsteSati(conn);
    QList<Uskladjen> uskladjeni;
    kovra::db::inTransaction(conn, [&] {
        const bool drugiUMesecuIsplate =
            conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun0 WHERE UGodini = ? AND UMesecu = ? AND Broj <> ?"),
                        {z.uGodini, z.uMesecu, int(broj)})
                .toInt()
            > 0;
        if (!drugiUMesecuIsplate) {
            for (const char *t : {"OPD1", "OPDN1", "Prirez"})
                if (ima(t))
                    conn.execute(QStringLiteral("DELETE FROM %1 WHERE Godina = ? AND Mesec = ?").arg(QLatin1String(t)),
                                 {z.uGodini, z.uMesecu});
        }
        const bool drugiUMesecu =
            conn.scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun0 WHERE Godina = ? AND Mesec = ? AND Broj <> ?"),
                        {z.godina, z.mesec, int(broj)})
                .toInt()
            > 0;
        if (!drugiUMesecu && ima("rekgod"))
            conn.execute(QStringLiteral("DELETE FROM rekgod WHERE godina = ? AND mesec = ?"), {z.godina, z.mesec});
        if (ima("Rate"))
            conn.execute(QStringLiteral("DELETE FROM Rate WHERE Obracun = ?"), {int(broj)});
        if (ima("IOPPD"))
            conn.execute(QStringLiteral("DELETE FROM IOPPD WHERE Broj = ?"), {int(broj)});
        conn.execute(QStringLiteral("DELETE FROM Obracun WHERE Broj = ?"), {int(broj)});
        conn.execute(QStringLiteral("DELETE FROM Obracun0 WHERE Broj = ?"), {int(broj)});
        uskladjeni = uskladiKasnije(conn, kasniji, vrste.get());
    });
    zapisiUDnevnik(QStringLiteral("Brisanje obracuna"), opis(z));
    javiUskladjene(uskladjeni, broj, QStringLiteral("brisanje"));
    return true;
}

} // namespace kovra::mainwin
