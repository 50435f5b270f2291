#include "Corrections.h"

#include "calc/Engine.h"
#include "calc/Sifre.h"
#include "calc/StartingContributions.h"
#include "loans/ObracunRata.h"
#include "core/StopeObracuna.h"
#include "platform/db/ClerkText.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <vector>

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

namespace {

// What the calculation changed in one column of a line: the value as first
// read and the value computed.
struct Izmena {
    int kolona;
    Value staro, novo;
};

// A line computed again: its worker and the columns that changed.
struct PreracunataLinija {
    Value radnik;
    std::vector<Izmena> izmene;
};

// Lines read and computed at a time: the set holds a part only, in the same
// memory part after part, instead of every line of the run in memory touched
// for the first time.
constexpr int kLinijaUDelu = 2000;

} // namespace

int PreracunajSveLinije(kovra::db::Connection &conn, qint32 broj, kovra::calc::Engine &e,
                        kovra::db::Recordset *vrsteSati, const std::function<void()> &izracunato,
                        const UUpisuPreracuna *tokUpisa)
{
    // The kinds of hours stay as they are while the lines are computed: the
    // seniority's columns are looked up once, not on every line.
    const kovra::calc::Engine::VrsteSatiRuna vrste(e, vrsteSati);
    std::vector<PreracunataLinija> linije;
    QStringList imena;   // the line's columns, as the first part names them
    int iStatus = -1, iBruto = -1, iRadnik = -1, iBroj = -1;
    // The contribution columns by name, looked up on the first line only
    // (the names are the same few on every line).
    QHash<const char *, int> kolone;
    auto rs = kovra::db::Recordset::create();
    const auto postavi = [&](const char *kolona, const kovra::Value &v) {
        auto it = kolone.constFind(kolona);
        if (it == kolone.constEnd())
            it = kolone.insert(kolona, rs->fieldIndex(QString::fromLatin1(kolona)));
        if (*it < 0)
            rs->setValue(QString::fromLatin1(kolona), v);   // refused as an unknown column, by name
        else
            rs->setValue(*it, v);
    };
    // Outside any transaction: nothing is held while the lines are computed.
    // What a clerk saves meanwhile is caught when the lines are written.
    Value posle;   // the last line's worker, after the first part
    // The columns set on the line being computed, each once: only these can
    // differ from the line as read, instead of every column of every line
    // copied before and compared after. The columns any line so far set are
    // kept as read before each line is computed; a column set for the first
    // time is taken as read from what the set keeps of it (a lookup by name,
    // once a column).
    std::vector<int> postavljene;
    std::vector<int> cuvane;          // the columns kept as read, in the order first set
    std::vector<int> mjestoCuvane;    // for each column, its place in `cuvane`; -1: not kept
    std::vector<Value> procitano;     // this line's values of `cuvane`, as read
    std::vector<int> uLiniji;   // for each column, the last line that set it
    int linija = 0;
    const QMetaObject::Connection pracenje =
        QObject::connect(rs.get(), &kovra::db::Recordset::fieldChanged, [&](int i) {
            if (i < 0)
                return;
            if (size_t(i) >= uLiniji.size())
                uLiniji.resize(size_t(i) + 1, 0);
            if (uLiniji[size_t(i)] != linija) {
                uLiniji[size_t(i)] = linija;
                postavljene.push_back(i);
            }
        });
    const auto bezPracenja = qScopeGuard([&] { QObject::disconnect(pracenje); });
    for (bool josLinija = true; josLinija;) {
        const QString deo = QStringLiteral(" ORDER BY Radnik ") + kovra::db::sql::limit(kLinijaUDelu);
        if (linije.empty())
            rs->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ?") + deo, &conn,
                     kovra::db::LockType::BatchOptimistic, {int(broj)});
        else
            rs->open(QStringLiteral("SELECT * FROM Obracun WHERE Broj = ? AND Radnik > ?") + deo, &conn,
                     kovra::db::LockType::BatchOptimistic, {int(broj), posle});
        if (imena.isEmpty()) {
            imena = rs->fieldNames();
            iStatus = rs->fieldIndex(QStringLiteral("Status"));
            iBruto = rs->fieldIndex(QStringLiteral("Bruto"));
            iRadnik = rs->fieldIndex(QStringLiteral("Radnik"));
            iBroj = rs->fieldIndex(QStringLiteral("Broj"));
            mjestoCuvane.assign(size_t(imena.size()), -1);
        }
        int uDelu = 0;
        zaSvaki(*rs, [&] {
            ++linija;
            postavljene.clear();
            procitano.resize(cuvane.size());
            for (size_t k = 0; k < cuvane.size(); ++k)
                procitano[k] = rs->value(cuvane[k]);
            // A line keeps the contribution rates it was written with; those
            // of the code tables as they stand now go in first.
            const kovra::Value s = rs->value(iStatus);
            const kovra::Money bruto = iBruto < 0 ? iznos(*rs, "Bruto") : amountOrZero(rs->value(iBruto));
            kovra::calc::setStartingContributions(e.stope(), s.isNullOrEmpty() ? 0 : int(s.toInt()), bruto, postavi);
            if (!e.ObracunajRadnika(rs.get(), true, vrsteSati))
                throw kovra::Error(kovra::ErrNo::InvalidUse,
                                   QStringLiteral("Linija radnika %1 u obračunu %2 nije preračunata.")
                                       .arg(rs->value(iRadnik).toString())
                                       .arg(broj));
            PreracunataLinija l{rs->value(iRadnik), {}};
            std::sort(postavljene.begin(), postavljene.end());
            for (int i : postavljene) {
                Q_ASSERT(i < int(mjestoCuvane.size()));   // the set's own columns only
                Value v = rs->value(i);
                int &m = mjestoCuvane[size_t(i)];
                if (m < 0) {
                    m = int(cuvane.size());
                    cuvane.push_back(i);
                    procitano.push_back(rs->originalValue(imena.at(i)));
                }
                const Value &bilo = procitano[size_t(m)];
                // Changed as a batch save counts a change: in value or in kind.
                if (v != bilo || v.kind() != bilo.kind())
                    l.izmene.push_back({i, bilo, std::move(v)});
            }
            posle = l.radnik;
            linije.push_back(std::move(l));
            ++uDelu;
        });
        rs->close();
        josLinija = uDelu == kLinijaUDelu;
    }

    // The columns any line changes: only these (and the key) are read again.
    QList<int> menjane;
    {
        std::vector<bool> ima(size_t(imena.size()), false);
        for (const PreracunataLinija &l : linije)
            for (const Izmena &z : l.izmene)
                ima[size_t(z.kolona)] = true;
        for (int i = 0; i < int(ima.size()); ++i)
            if (ima[size_t(i)] && i != iRadnik && i != iBroj)
                menjane << i;
    }
    QHash<QString, const PreracunataLinija *> poRadniku;
    poRadniku.reserve(qsizetype(linije.size()));
    for (const PreracunataLinija &l : linije)
        poRadniku.insert(l.radnik.toString(), &l);
    // Refused as a save over another workstation's change is refused.
    const auto promenjeno = [&] { return kovra::db::rowChangedRefusal(conn); };
    if (izracunato)
        izracunato();
    int n = 0;
    // In one transaction with the mark: the lines as they stand now, each
    // changed column still what the calculation started from (else a clerk
    // saved it meanwhile and the whole recompute is refused, nothing of it
    // written), and no line come or gone. Written part-wise (the whole set
    // as one part): a batch written inside a caller's transaction would
    // first copy every row it writes to give them back should the
    // transaction roll back; the set is closed whatever happens.
    kovra::db::inTransaction(conn, [&] {
        QStringList stupci{QStringLiteral("Broj"), QStringLiteral("Radnik")};
        for (int i : std::as_const(menjane))
            stupci << kovra::db::sql::name(imena.at(i));
        auto upis = kovra::db::Recordset::create();
        upis->open(QStringLiteral("SELECT ") + stupci.join(QStringLiteral(", "))
                       + QStringLiteral(" FROM Obracun WHERE Broj = ? ORDER BY Radnik"),
                   &conn, kovra::db::LockType::BatchOptimistic, {int(broj)});
        // The narrow set's column of each line's column.
        QHash<int, int> uUpisu;
        for (int j = 0; j < menjane.size(); ++j)
            uUpisu.insert(menjane.at(j), j + 2);
        int procitanih = 0;
        zaSvaki(*upis, [&] {
            ++procitanih;
            const PreracunataLinija *l = poRadniku.value(upis->value(1).toString());
            if (!l)
                throw promenjeno();
            for (const Izmena &z : l->izmene) {
                const int j = uUpisu.value(z.kolona);
                if (upis->value(j) != z.staro)
                    throw promenjeno();
            }
            for (const Izmena &z : l->izmene)
                upis->setValue(uUpisu.value(z.kolona), z.novo);
            ++n;
        });
        if (procitanih != int(linije.size()))
            throw promenjeno();
        // As late as can be: what it locks stays locked only for the write.
        if (tokUpisa && tokUpisa->prije)
            tokUpisa->prije();
        upis->updateBatchPart();
        upis->close();
        kovra::core::skiniIzmenuStopa(conn, broj);
        if (tokUpisa && tokUpisa->posle) {
            QStringList pisane;
            for (int i : std::as_const(menjane))
                pisane << imena.at(i);
            tokUpisa->posle(pisane);
        }
    });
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
