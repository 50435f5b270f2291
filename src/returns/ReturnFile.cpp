#include "ReturnFile.h"

#include "calc/Sifre.h"
#include "core/TekstFajl.h"
#include "platform/db/Recordset.h"
#include "platform/sheet/Sheet.h"


#include <QHash>

namespace kovra::returns {

using kovra::Money;
namespace sifre = kovra::calc::sifre;

namespace {

const char *const kIznosi[] = {"Bruto", "Porez", "PIO", "Zdravstvo", "Nezaposleni", "PPIO", "PZdravstvo",
                               "PNezaposleni", "PFondRada"};

QString iznos(const Money &m)
{
    QString s = m.format(QStringLiteral("0.00"));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    return s;
}

QString datum(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

QString polje(const QString &s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\r')) &&
        !s.contains(QLatin1Char('\n')))
        return s;
    QString q = s;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The eighteen fields of a D line, or of the Z line with the sums.
QStringList polja(const QString &pib, const QString &godina, const QString &mesec, const RedIzvoza *r,
                  const std::array<Money, 9> &iznosi)
{
    QStringList f{pib, godina, mesec, r ? QStringLiteral("D") : QStringLiteral("Z")};
    if (r)
        f << r->pib << r->prezimeIIme << QString::number(r->osnov) << datum(r->od) << datum(r->doDan);
    else
        f << QString() << QString() << QString() << QString() << QString();
    for (const Money &m : iznosi)
        f << iznos(m);
    return f;
}

// The Z line: every D line's amounts summed, but the gross of basis 97,
// which repeats the worker's scaled gross, only once (on those items).
std::array<Money, 9> zbir(const QList<RedIzvoza> &redovi)
{
    std::array<Money, 9> s{};
    for (const RedIzvoza &r : redovi)
        for (size_t i = 0; i < s.size(); ++i)
            if (i != 0 || r.osnov != sifre::OsnovZbirnogPoreza)
                s[i] += r.iznosi[i];
    return s;
}

} // namespace

QList<RedIzvoza> redoviIzvoza(kovra::db::Recordset &rs, const QSet<int> &skalirani)
{
    QList<RedIzvoza> out;
    const int n = rs.recordCount();
    auto f = [&](const char *name) { return rs.fieldIndex(QString::fromLatin1(name)); };
    const int pib = f("PIB"), ime = f("PrezimeIIme"), osnov = f("OsnovID"), od = f("PeriodOd"), doDan = f("PeriodDo"),
              zaglavlje = f("ZaglavljeID"), radnik = f("Radnik");
    // The workers (by header) whose progressive tax a basis-97 item carries:
    // one item per worker carries the tax of his month's scaled items.
    QSet<QPair<qint64, QString>> sa97;
    for (int row = 0; row < n; ++row)
        if (rs.valueAt(row, osnov).toInt() == sifre::OsnovZbirnogPoreza)
            sa97.insert({rs.valueAt(row, zaglavlje).toInt(), rs.valueAt(row, radnik).toString().trimmed()});
    auto ima97 = [&](int row) {
        return sa97.contains({rs.valueAt(row, zaglavlje).toInt(), rs.valueAt(row, radnik).toString().trimmed()});
    };
    // A worker paid in several payouts of the month has an item per payout
    // on a basis: the file states each worker, basis and period once, the
    // payouts' amounts summed, in the order of the first.
    QHash<QString, qsizetype> mesto;
    for (int row = 0; row < n; ++row) {
        RedIzvoza r;
        r.pib = rs.valueAt(row, pib).toString().trimmed();
        r.prezimeIIme = rs.valueAt(row, ime).toString().trimmed();
        r.osnov = int(rs.valueAt(row, osnov).toInt());
        r.od = rs.valueAt(row, od).isNullOrEmpty() ? QDate() : rs.valueAt(row, od).toDate();
        r.doDan = rs.valueAt(row, doDan).isNullOrEmpty() ? QDate() : rs.valueAt(row, doDan).toDate();
        for (size_t i = 0; i < r.iznosi.size(); ++i)
            r.iznosi[i] = rs.valueAt(row, f(kIznosi[i])).toMoney();
        // Until "Dodaj 97" or the filing hand-off clears it, such a worker's
        // other scaled items still show the tax the basis-97 item carries.
        if (r.osnov != sifre::OsnovZbirnogPoreza && skalirani.contains(r.osnov) && ima97(row))
            r.iznosi[1] = Money();
        const QString kljuc = QStringLiteral("%1\x1f%2\x1f%3\x1f%4\x1f%5")
                                  .arg(r.pib, r.prezimeIIme)
                                  .arg(r.osnov)
                                  .arg(datum(r.od), datum(r.doDan));
        const auto it = mesto.constFind(kljuc);
        if (it == mesto.cend()) {
            mesto.insert(kljuc, out.size());
            out << r;
        } else {
            RedIzvoza &prvi = out[*it];
            for (size_t i = 0; i < prvi.iznosi.size(); ++i)
                prvi.iznosi[i] += r.iznosi[i];
        }
    }
    return out;
}

QByteArray csvIOPPD(const QString &firmaPib, const QString &godina, const QString &mesec,
                    const QList<RedIzvoza> &redovi, QString *greska)
{
    QByteArray out;
    auto linija = [&](const QStringList &f, int broj) -> bool {
        // Quotes carry a comma, a quote and a line break; no other control
        // character (NUL, TAB, the end-of-file mark 0x1A …) has a form here.
        for (const QString &s : f)
            for (const QChar c : s)
                if ((c.unicode() < 0x20 && c != QLatin1Char('\r') && c != QLatin1Char('\n')) || c.unicode() == 0x7F) {
                    if (greska)
                        *greska = broj > 0 ? QStringLiteral("Red %1 obrasca (%2) ima kontrolni znak koji se ne može "
                                                            "zapisati u fajl za slanje.")
                                                 .arg(broj)
                                                 .arg(f.value(5).simplified())
                                           : QStringLiteral("Zbirni red obrasca ima kontrolni znak koji se ne može "
                                                            "zapisati u fajl za slanje.");
                    return false;
                }
        QStringList q;
        for (const QString &s : f)
            q << polje(s);
        const auto bytes = kovra::core::uWindows1250(q.join(QLatin1Char(',')) + QStringLiteral("\r\n"));
        if (!bytes) {
            if (greska)
                *greska = broj > 0 ? QStringLiteral("Red %1 obrasca ima znak koji se ne može zapisati u kodnoj "
                                                    "strani Windows-1250.").arg(broj)
                                   : QStringLiteral("Zbirni red obrasca ima znak koji se ne može zapisati u kodnoj "
                                                    "strani Windows-1250.");
            return false;
        }
        out += *bytes;
        return true;
    };
    int broj = 0;
    for (const RedIzvoza &r : redovi)
        if (!linija(polja(firmaPib, godina, mesec, &r, r.iznosi), ++broj))
            return {};
    if (!linija(polja(firmaPib, godina, mesec, nullptr, zbir(redovi)), 0))
        return {};
    return out;
}

bool snimiIzvozIOPPD(const QString &putanja, const QString &firmaPib, const QString &godina, const QString &mesec,
                     const QList<RedIzvoza> &redovi, QString *greska)
{
    if (putanja.endsWith(QLatin1String("xlsx"), Qt::CaseInsensitive)) {
        kovra::sheet::Sheet sh;
        const int tekst = sh.addStyle({QStringLiteral("@")});
        int row = 0;
        auto red = [&](const RedIzvoza *r, const std::array<Money, 9> &iznosi) {
            const QStringList f = polja(firmaPib, godina, mesec, r, iznosi);
            for (int c = 0; c < f.size(); ++c)
                sh.setCell(row, c, f.at(c), tekst);
            ++row;
        };
        for (const RedIzvoza &r : redovi)
            red(&r, r.iznosi);
        red(nullptr, zbir(redovi));
        return kovra::sheet::writeXlsx(sh, putanja, greska);
    }
    const QByteArray bytes = csvIOPPD(firmaPib, godina, mesec, redovi, greska);
    if (bytes.isEmpty())
        return false;
    return kovra::core::snimiCeoFajl(putanja, bytes, greska);
}

} // namespace kovra::returns
