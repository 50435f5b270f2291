#include "UpisVirmana.h"

#include "VirmanTabela.h"
#include "ZiroRacun.h"

#include "core/ErrorReport.h"
#include "core/Options.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Errors.h"
#include "platform/db/Sql.h"
#include "platform/types/Error.h"

#include <QDateTime>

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
    m_sirine = pripremiTabeluVirmana(conn);
}

QString PisacVirmana::seci(const QString &kolona, const QString &t) const
{
    const int w = m_sirine.value(kolona, 0);
    return w > 0 ? t.left(w) : t;
}

void PisacVirmana::proveriSirinu(const QString &kolona, const QString &t) const
{
    const int w = m_sirine.value(kolona, 0);
    if (w > 0 && t.size() > w)
        throw kovra::Error(GreskaPredugaVrednost,
                           QStringLiteral("Vrednost \"%1\" je preduga za kolonu %2 naloga (najviše %3 znakova).")
                               .arg(t, kolona)
                               .arg(w));
}

PisacVirmana::Red PisacVirmana::red(const Nalog &n, const QString &primalac) const
{
    const auto &f = kovra::core::poslodavac();
    const QString naziv = n.naziv + QString(160, QLatin1Char(' '));
    const QString opis = n.opis + QString(300, QLatin1Char(' '));

    const QStringList nazivi = redovi35(naziv, 2);
    const QStringList opisi = redovi35(opis, 3);

    // Column and value in the order the row is filled (kolone()).
    const QList<QPair<QString, QString>> tekstovi = {
        {QStringLiteral("sluzba"), f.FirmaZiroRacun.left(3)},
        {QStringLiteral("zr"), rtrim(seci(QStringLiteral("zr"), f.FirmaZiroRacun))},
        {QStringLiteral("vfirma"), rtrim(seci(QStringLiteral("vfirma"), rtrim(f.FirmaNaziv)))},
        {QStringLiteral("mesto"), rtrim(seci(QStringLiteral("mesto"), f.FirmaMesto))},
        {QStringLiteral("sediste"), f.FirmaMesto},
        {QStringLiteral("sifra1"), seci(QStringLiteral("sifra1"), n.placanja)},
        {QStringLiteral("ziro"), rtrim(seci(QStringLiteral("ziro"), n.ziro))},
        {QStringLiteral("naz1"), nazivi.at(0)},
        {QStringLiteral("naz2"), nazivi.at(1)},
        {QStringLiteral("mest1"), n.mestoP.isEmpty() ? QStringLiteral(".") : n.mestoP.left(35)},
        {QStringLiteral("opis1"), opisi.at(0)},
        {QStringLiteral("opis2"), opisi.at(1)},
        {QStringLiteral("opis3"), opisi.at(2)},
        {QStringLiteral("s_poziv1"), n.poziv1},
        {QStringLiteral("s_poziv2"), rtrim(seci(QStringLiteral("s_poziv2"), n.poziv2))},
        {QStringLiteral("sifra21"), n.gPoziv1},
        {QStringLiteral("sifra22"), rtrim(seci(QStringLiteral("sifra22"), n.gPoziv2))},
    };
    Red r;
    for (const auto &[kolona, vrednost] : tekstovi) {
        proveriSirinu(kolona, vrednost);
        r.vrednosti << kovra::Value(vrednost);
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
    auto rs = kovra::db::Recordset::create();
    rs->open(QStringLiteral("SELECT %1 FROM Virman WHERE 1 = 0").arg(kolone().join(QStringLiteral(", "))), &m_conn,
             kovra::db::LockType::BatchOptimistic);
    for (const Red &r : redovi) {
        rs->addNew();
        for (int i = 0; i < r.vrednosti.size(); ++i) {
            // A text without a value is bound as no value by the statement
            // (an empty text stays one): the batch writes the same.
            const kovra::Value &v = r.vrednosti.at(i);
            rs->setValue(i, v.isText() && v.toString().isNull() ? kovra::Value::null() : v);
        }
        rs->update();
    }
    rs->updateBatch();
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
