#include "Corrections.h"

#include "calc/Engine.h"
#include "calc/Sifre.h"
#include "calc/StartingContributions.h"
#include "loans/ObracunRata.h"
#include "core/StopeObracuna.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <QHash>
#include <QSet>

namespace kovra::mainwin {

using kovra::Money;
using kovra::Value;
namespace sifre = kovra::calc::sifre;

namespace {

Money iznos(const kovra::db::Recordset &rs, const char *polje)
{
    const Value v = rs.value(QString::fromLatin1(polje));
    return amountOrZero(v);
}

template <typename Fn>
void zaSvaki(kovra::db::Recordset &rs, Fn &&fn)
{
    if (rs.isEmptySet())
        return;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        fn();
}

} // namespace

QStringList ObracunSindikata(kovra::db::Recordset &rs, kovra::db::Connection &conn, Money procenat, double fond)
{
    QStringList bezNeta;
    QSet<QString> clanovi;
    auto c = conn.query(QStringLiteral("SELECT Radnik, Sindikat FROM Radnik WHERE Sindikat <> 0 ORDER BY Radnik"));
    for (; !c->eof(); c->moveNext())
        clanovi.insert(c->value(QStringLiteral("Radnik")).toString());
    zaSvaki(rs, [&] {
        if (fond == 0.0 || iznos(rs, "Neto").isZero())
            return;
        const QString radnik = rs.value(QStringLiteral("Radnik")).toString();
        Money sindikat;
        if (clanovi.contains(radnik)) {
            const Money clanarina = kovra::loans::clanarinaNaBruto(iznos(rs, "Bruto"), procenat);
            if (clanarina > iznos(rs, "Neto") - iznos(rs, "Obustave"))
                bezNeta << radnik;
            else
                sindikat = clanarina;
        }
        rs.setValue(QStringLiteral("Sindikat"), sindikat);
        rs.setValue(QStringLiteral("SindikatOsnovica"), iznos(rs, "Bruto"));
        rs.update();
    });
    return bezNeta;
}

void PreracunajPutneTroskove(kovra::db::Recordset &rs, kovra::calc::Engine &e, Money oslobodjeno,
                             kovra::db::Recordset *vrsteSati)
{
    zaSvaki(rs, [&] {
        const Money dani = iznos(rs, "PutniTroskoviDana");
        if (!dani.isZero()) {
            const Money T = dani * Money::fromUnits(2) * iznos(rs, "PutniTroskoviCena");
            const Money N = iznos(rs, "Neto");
            const int status = int(rs.value(QStringLiteral("Status")).toInt());
            rs.setValue(QStringLiteral("BrutoPutniTroskovi"),
                        status == sifre::Nerezident ? e.BrutoIzNetaNaknada(T - oslobodjeno, N) : e.BrutoIzNeta(T - oslobodjeno, N));
            rs.setValue(QStringLiteral("NetoPutniTroskovi"), T - oslobodjeno);
            rs.setValue(QStringLiteral("PutniTroskovi0"), oslobodjeno);
        } else {
            for (const char *p : {"BrutoPutniTroskovi", "NetoPutniTroskovi", "PutniTroskovi0"})
                rs.setValue(QString::fromLatin1(p), Money());
        }
        rs.update();
        e.ObracunajRadnika(&rs, true, vrsteSati);
    });
}

int PreracunajSveLinije(kovra::db::Connection &conn, qint32 broj, kovra::calc::Engine &e,
                        kovra::db::Recordset *vrsteSati, const std::function<void()> &izracunato)
{
    auto rs = kovra::db::Recordset::create();
    rs->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ? ORDER BY Radnik"), &conn,
             kovra::db::LockType::BatchOptimistic, {int(broj)});
    const int iStatus = rs->fieldIndex(QStringLiteral("Status"));
    int n = 0;
    // The kinds of hours stay as they are while the lines are computed: the
    // seniority's columns are looked up once, not on every line.
    const kovra::calc::Engine::VrsteSatiRuna vrste(e, vrsteSati);
    const int iBruto = rs->fieldIndex(QStringLiteral("Bruto"));
    // The contribution columns by name, looked up on the first line only
    // (the names are the same few on every line).
    QHash<const char *, int> kolone;
    const auto postavi = [&](const char *kolona, const kovra::Value &v) {
        auto it = kolone.constFind(kolona);
        if (it == kolone.constEnd())
            it = kolone.insert(kolona, rs->fieldIndex(QString::fromLatin1(kolona)));
        if (*it < 0)
            rs->setValue(QString::fromLatin1(kolona), v);   // refused as an unknown column, by name
        else
            rs->setValue(*it, v);
    };
    zaSvaki(*rs, [&] {
        // A line keeps the contribution rates it was written with; those of
        // the code tables as they stand now go in first.
        const kovra::Value s = rs->value(iStatus);
        const kovra::Money bruto = iBruto < 0 ? iznos(*rs, "Bruto") : amountOrZero(rs->value(iBruto));
        kovra::calc::setStartingContributions(e.stope(), s.isNullOrEmpty() ? 0 : int(s.toInt()), bruto, postavi);
        if (!e.ObracunajRadnika(rs.get(), true, vrsteSati))
            throw kovra::Error(kovra::ErrNo::InvalidUse,
                               QStringLiteral("Linija radnika %1 u obračunu %2 nije preračunata.")
                                   .arg(rs->value(QStringLiteral("Radnik")).toString())
                                   .arg(broj));
        ++n;
    });
    if (izracunato)
        izracunato();
    // Each column written is compared, in the write's transaction, with the
    // value the calculation started from: a clerk's save of it meanwhile
    // refuses the whole recompute, and so does a line deleted meanwhile.
    // Written part-wise (the whole set as one part): a batch written inside
    // a caller's transaction would first copy every row it writes, to give
    // them back should the transaction roll back, and on an embedded file
    // with the file already locked. The set is closed whatever happens, so
    // nothing of it is wanted back.
    kovra::db::inTransaction(conn, [&] {
        rs->updateBatchPart();
        kovra::core::skiniIzmenuStopa(conn, broj);
    });
    rs->close();
    return n;
}

void UpisStavke7(kovra::db::Recordset &rs, kovra::calc::Engine &e, const QString &kolona, Money staro, Money novo,
                 kovra::db::Recordset *vrsteSati)
{
    const QByteArray k = kolona.toLatin1();
    zaSvaki(rs, [&] {
        const Money sada = iznos(rs, k.constData());
        Money nov;
        if (!staro.isZero())
            nov = sada.isZero() ? Money() : (sada * novo).divDouble(staro.toDouble()).round2();
        else
            nov = iznos(rs, "RedovanRad").isZero() ? sada : novo;
        if (nov == sada)
            return;
        rs.setValue(kolona, nov);
        rs.update();
        e.ObracunajRadnika(&rs, true, vrsteSati);
    });
}

void UpisRegresa(kovra::db::Recordset &rs, kovra::calc::Engine &e, Money regres, kovra::db::Recordset *vrsteSati)
{
    zaSvaki(rs, [&] {
        if (iznos(rs, "RedovanRad").isZero())
            return;
        rs.setValue(QStringLiteral("BrutoRegres"), regres);
        rs.update();
        e.ObracunajRadnika(&rs, true, vrsteSati);
    });
}

} // namespace kovra::mainwin
