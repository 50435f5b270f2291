#include "UpisVirmana.h"

#include "VirmanTabela.h"
#include "ZiroRacun.h"

#include "core/ErrorReport.h"
#include "core/Options.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Errors.h"
#include "platform/db/PgCopy.h"
#include "platform/db/Sql.h"
#include "platform/types/Error.h"

#include <QDateTime>

#include <algorithm>
#include <initializer_list>

namespace kovra::payorders {

namespace {

QString rtrim(const QString &s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString trim(const QString &s)
{
    int i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    return rtrim(s.mid(i));
}

// A text padded with blanks as the form's lines of 35 characters, trimmed.
// A line ends at character 35 unless a word would be cut there: then it ends
// at the blank before that word, which begins the next line (a word longer
// than a line is still cut). Text laid out in columns of 35 keeps them.
QStringList redovi35(const QString &t, int redova)
{
    QStringList out;
    qsizetype od = 0;
    for (int i = 0; i < redova; ++i) {
        QString deo = t.mid(od, 35);
        const bool seceRec = od + 35 < t.size() && t.at(od + 35) != QLatin1Char(' ') && !deo.isEmpty()
                             && deo.back() != QLatin1Char(' ');
        if (seceRec) {
            const qsizetype razmak = deo.lastIndexOf(QLatin1Char(' '));
            if (razmak > 0)
                deo.truncate(razmak + 1);
        }
        od += deo.size();
        out << trim(deo);
    }
    return out;
}

kovra::Value datumNaloga(const kovra::Value &d)
{
    if (d.isNullOrEmpty() || (d.isText() && d.toString().isEmpty()))
        return kovra::Value::null();
    return kovra::Value(d.toDateTime().date());
}

} // namespace

PisacVirmana::PisacVirmana(kovra::db::Connection &conn) : m_conn(conn)
{
    const QHash<QString, int> sirine = pripremiTabeluVirmana(conn);
    for (const QString &k : kolone())
        m_sirinaKolone << sirine.value(k.toLower(), 0);
}

QString PisacVirmana::seci(int kolona, const QString &t) const
{
    const int w = m_sirinaKolone.at(kolona);
    return w > 0 ? t.left(w) : t;
}

void PisacVirmana::proveriSirinu(int kolona, const QString &t) const
{
    const int w = m_sirinaKolone.at(kolona);
    if (w > 0 && t.size() > w)
        throw kovra::Error(GreskaPredugaVrednost,
                           QStringLiteral("Vrednost \"%1\" je preduga za kolonu %2 naloga (najviše %3 znakova).")
                               .arg(t, kolone().at(kolona))
                               .arg(w));
}

PisacVirmana::Red PisacVirmana::red(const Nalog &n, const QString &primalac) const
{
    // The columns by their place in kolone().
    enum { Sluzba, Zr, Vfirma, Mesto, Sediste, Sifra1, Ziro, Naz1, Naz2, Mest1, Opis1, Opis2, Opis3, SPoziv1, SPoziv2,
           Sifra21, Sifra22, BrojTekstova };
    // The payer's columns are the same on every order while the employer
    // record stays as it is: made once for it, not once an order.
    const auto &f = kovra::core::poslodavac();
    if (!m_platilac || m_platilac->ziro != f.FirmaZiroRacun || m_platilac->naziv != f.FirmaNaziv ||
        m_platilac->mesto != f.FirmaMesto)
        m_platilac = Platilac{f.FirmaZiroRacun, f.FirmaNaziv, f.FirmaMesto,
                              {f.FirmaZiroRacun.left(3), rtrim(seci(Zr, f.FirmaZiroRacun)),
                               rtrim(seci(Vfirma, rtrim(f.FirmaNaziv))), rtrim(seci(Mesto, f.FirmaMesto)), f.FirmaMesto}};

    const QString naziv = n.naziv + QString(160, QLatin1Char(' '));
    const QString opis = n.opis + QString(300, QLatin1Char(' '));

    const QStringList nazivi = redovi35(naziv, 2);
    const QStringList opisi = redovi35(opis, 3);

    // The texts in the order the row is filled (kolone()).
    const QString tekstovi[BrojTekstova] = {
        m_platilac->kolone[0], m_platilac->kolone[1], m_platilac->kolone[2], m_platilac->kolone[3],
        m_platilac->kolone[4],
        seci(Sifra1, n.placanja),
        rtrim(seci(Ziro, n.ziro)),
        nazivi.at(0),
        nazivi.at(1),
        n.mestoP.isEmpty() ? QStringLiteral(".") : n.mestoP.left(35),
        opisi.at(0),
        opisi.at(1),
        opisi.at(2),
        n.poziv1,
        rtrim(seci(SPoziv2, n.poziv2)),
        n.gPoziv1,
        rtrim(seci(Sifra22, n.gPoziv2)),
    };
    Red r;
    r.vrednosti.reserve(kolone().size());
    for (int i = 0; i < BrojTekstova; ++i) {
        proveriSirinu(i, tekstovi[i]);
        r.vrednosti << kovra::Value(tekstovi[i]);
    }
    r.vrednosti << kovra::Value(true) << datumNaloga(n.datum) << kovra::Value(n.iznos);
    r.ziro = n.ziro;
    r.primalac = primalac.isEmpty() ? trim(n.naziv) : primalac;
    return r;
}

const QStringList &PisacVirmana::kolone()
{
    static const QStringList k = {
        QStringLiteral("sluzba"),   QStringLiteral("zr"),      QStringLiteral("vfirma"),   QStringLiteral("mesto"),
        QStringLiteral("sediste"),  QStringLiteral("sifra1"),  QStringLiteral("ziro"),     QStringLiteral("naz1"),
        QStringLiteral("naz2"),     QStringLiteral("mest1"),   QStringLiteral("opis1"),    QStringLiteral("opis2"),
        QStringLiteral("opis3"),    QStringLiteral("s_poziv1"), QStringLiteral("s_poziv2"), QStringLiteral("sifra21"),
        QStringLiteral("sifra22"),  QStringLiteral("ok"),      QStringLiteral("dat_up"),   QStringLiteral("Iznos")};
    return k;
}

void PisacVirmana::upisi(const QList<Red> &redovi)
{
    const QString mesta =
        QLatin1Char('(') + kovra::db::sql::placeholders(kolone().size()) + QLatin1Char(')');
    kovra::db::Params vrednosti;
    for (const Red &r : redovi)
        vrednosti << r.vrednosti;
    m_conn.execute(QStringLiteral("INSERT INTO Virman (%1) VALUES %2")
                       .arg(kolone().join(QStringLiteral(", ")),
                            QStringList(redovi.size(), mesta).join(QStringLiteral(", "))),
                   vrednosti);
    for (const Red &r : redovi)
        upisan(r);
}

void PisacVirmana::upisiSkupno(const QList<Red> &redovi)
{
    // A text without a value is bound as no value by the statement (an
    // empty text stays one): the batch writes the same.
    auto vrednost = [](const kovra::Value &v) {
        return v.isText() && v.toString().isNull() ? kovra::Value::null() : v;
    };
    if (kopiraj(redovi, vrednost))
        return;
    auto rs = kovra::db::Recordset::create();
    rs->open(QStringLiteral("SELECT %1 FROM Virman WHERE 1 = 0").arg(kolone().join(QStringLiteral(", "))), &m_conn,
             kovra::db::LockType::BatchOptimistic);
    for (const Red &r : redovi) {
        rs->addNew();
        for (int i = 0; i < r.vrednosti.size(); ++i)
            rs->setValue(i, vrednost(r.vrednosti.at(i)));
        rs->update();
    }
    rs->updateBatch();
}

bool PisacVirmana::kopiraj(const QList<Red> &redovi, const std::function<kovra::Value(const kovra::Value &)> &vrednost)
{
    // Every column named, as the statements name them, each value as COPY's
    // text for the type the table's column has (an older table may have
    // another than a new one). A recordset's batch wrote the same COPY but
    // kept each order as a row of the set first, and again until the
    // commit, for an undo nobody asks of these rows: the step's savepoint
    // takes them back.
    QList<int> tipovi;
    {
        auto opis = m_conn.query(QStringLiteral("SELECT %1 FROM Virman WHERE 1 = 0").arg(kolone().join(QStringLiteral(", "))));
        if (opis->fieldCount() != kolone().size())
            return false;
        for (int i = 0; i < opis->fieldCount(); ++i)
            tipovi << opis->fieldInfo(i).type;
    }
    // Only where each column's type takes the order's value as it is (a
    // text, the flag, a date, an amount): a recordset converts a value to
    // its column's type first, and a table of another layout is left to it.
    namespace T = kovra::db::AdoType;
    auto tip = [&](int i, std::initializer_list<int> dozvoljeni) {
        return std::find(dozvoljeni.begin(), dozvoljeni.end(), tipovi.at(i)) != dozvoljeni.end();
    };
    for (int i = 0; i < tipovi.size(); ++i) {
        const QString &k = kolone().at(i);
        const bool ide = k == QLatin1String("ok")      ? tip(i, {T::Boolean})
                         : k == QLatin1String("dat_up") ? tip(i, {T::Date, T::DBDate, T::DBTimeStamp})
                         : k == QLatin1String("Iznos")  ? tip(i, {T::Currency, T::Decimal, T::Numeric, T::VarNumeric})
                                                        : tip(i, {T::Char, T::WChar, T::VarChar, T::VarWChar,
                                                                  T::LongVarChar, T::LongVarWChar});
        if (!ide)
            return false;
    }
    void *pg = kovra::db::pgcopy::handle(m_conn);
    if (!pg)
        return false;
    QByteArray data;
    data.reserve(qsizetype(redovi.size()) * 256);
    for (const Red &r : redovi) {
        for (int i = 0; i < r.vrednosti.size(); ++i) {
            if (i)
                data += '\t';
            // A value COPY would read otherwise than a statement: the batch writes them all.
            if (!kovra::db::pgcopy::appendField(data, vrednost(r.vrednosti.at(i)), tipovi.at(i)))
                return false;
        }
        data += '\n';
    }
    const qint64 n = kovra::db::pgcopy::copyIn(
        m_conn, pg, QStringLiteral("COPY Virman (%1) FROM STDIN").arg(kolone().join(QStringLiteral(", "))), data);
    if (n != redovi.size())
        throw kovra::Error(kovra::ErrNo::DatabaseError,
                           QStringLiteral("Upisano je %1 naloga od %2.").arg(n).arg(redovi.size()));
    return true;
}

void PisacVirmana::upisan(const Red &r)
{
    ++m_upisano;
    if (!ispravanRacun(r.ziro)) {
        const QString racun = r.ziro.trimmed().isEmpty() ? QStringLiteral("(bez računa)") : r.ziro.trimmed();
        if (!m_losiRacuni.contains(racun))
            m_redLosih << racun;
        QStringList &ko = m_losiRacuni[racun];
        if (!ko.contains(r.primalac))
            ko << r.primalac;
    }
}

void PisacVirmana::UpisVirmana(const Nalog &n, const QString &primalac)
{
    upisi({red(n, primalac)});
}

void PisacVirmana::dodaj(const Nalog &n, const QString &primalac)
{
    try {
        m_cekaju << red(n, primalac);
    } catch (...) {
        // The orders before this one are written as they would have been.
        zapisi();
        throw;
    }
}

void PisacVirmana::zapisi()
{
    // Many orders a statement (every one binds 20 values), each statement a
    // step of its own; a statement the database refuses is taken apart, and
    // its orders are written one by one up to the refused one.
    constexpr qsizetype kNaloga = 100;
    // On the server every bound value is written into the statement's text,
    // which the server parses again (about 2.5 ms a statement of 100
    // orders): the orders go there as one batch of new rows instead. A
    // batch the server refuses leaves nothing and is written as below, where
    // the refused order is found.
    auto skupno = [&] {
        try {
            return m_conn.tolerant([&] { upisiSkupno(m_cekaju); });
        } catch (const kovra::db::DbException &) {
            throw;   // the engine itself failed (tolerant lets only that through)
        } catch (const kovra::Error &) {
            return false;   // undone by the step's savepoint
        }
    };
    if (m_conn.kind() == kovra::db::Kind::Server && m_cekaju.size() > 1 && skupno()) {
        for (const Red &r : std::as_const(m_cekaju))
            upisan(r);
        m_cekaju.clear();
        return;
    }
    while (!m_cekaju.isEmpty()) {
        const QList<Red> deo = m_cekaju.mid(0, kNaloga);
        if (deo.size() > 1 && m_conn.tolerant([&] { upisi(deo); })) {
            m_cekaju.remove(0, deo.size());
            continue;
        }
        for (const Red &r : deo) {
            m_cekaju.removeFirst();
            if (!m_conn.tolerant([&] { upisi({r}); })) {
                m_cekaju.clear();
                const auto &e = m_conn.errors();
                if (e.isEmpty())
                    throw kovra::Error(kovra::ErrNo::DatabaseError, QStringLiteral("Greška baze podataka."));
                throw kovra::Error(e.item(e.count() - 1).number, e.item(e.count() - 1).description);
            }
        }
    }
}

QStringList PisacVirmana::losiRacuni() const
{
    // One line per account; a treasury account shared by many payees names
    // the first few.
    constexpr int najvise = 3;
    QStringList out;
    for (const QString &racun : m_redLosih) {
        const QStringList &ko = m_losiRacuni[racun];
        QString red = racun + QStringLiteral(": ") + ko.mid(0, najvise).join(QStringLiteral("; "));
        if (ko.size() > najvise)
            red += QStringLiteral(" i još %1").arg(ko.size() - najvise);
        out << red;
    }
    return out;
}

} // namespace kovra::payorders
