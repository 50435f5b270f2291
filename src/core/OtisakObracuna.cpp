#include "OtisakObracuna.h"

#include "platform/db/Binding.h"
#include "platform/db/Catalog.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/SqliteDirect.h"
#include "platform/types/Money.h"

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace kovra::core {

namespace {

// The longest text of a number below: a double in fifteen digits with its
// exponent, an amount of nineteen digits with sign and point.
constexpr int DuzinaBroja = 32;

// An amount of ten-thousandths as Money::toPlainString writes it: the
// shortest exact decimals, '.' and a leading minus. Returns its length.
int iznosUTekst(char *tekst, std::int64_t r)
{
    int decimala = 4;
    while (decimala > 0 && r % 10 == 0) {
        r /= 10;
        --decimala;
    }
    char cifre[24];   // from the last
    int n = 0;
    unsigned long long a = r < 0 ? 0ULL - static_cast<unsigned long long>(r) : static_cast<unsigned long long>(r);
    do {
        cifre[n++] = char('0' + int(a % 10));
        a /= 10;
    } while (a != 0);
    while (n < decimala + 1)
        cifre[n++] = '0';
    int d = 0;
    if (r < 0)
        tekst[d++] = '-';
    for (int i = n - 1; i >= decimala; --i)
        tekst[d++] = cifre[i];
    if (decimala > 0) {
        tekst[d++] = '.';
        for (int i = decimala - 1; i >= 0; --i)
            tekst[d++] = cifre[i];
    }
    return d;
}

void dopisiIznos(QByteArray &red, std::int64_t r)
{
    char tekst[DuzinaBroja];
    red.append(tekst, iznosUTekst(tekst, r));
}

// A value as its text in UTF-8 (Value::toString), null or empty as \x01.
// A run's lines are a million values: numbers go straight into the bytes.
void dopisi(QByteArray &red, const kovra::Value &v)
{
    switch (v.kind()) {
    case kovra::Value::Kind::Empty:
    case kovra::Value::Kind::Null:
        red += '\x01';
        return;
    case kovra::Value::Kind::Bool:
        red += v.toBool() ? QByteArrayView("True") : QByteArrayView("False");
        return;
    case kovra::Value::Kind::Int:
        red += QByteArray::number(v.toInt());
        return;
    case kovra::Value::Kind::Money:
        dopisiIznos(red, v.toMoney().raw());
        return;
    default:
        red += v.toString().toUtf8();
    }
}

// A whole number as QByteArray::number and QString::number write it.
void dopisiCijeli(std::string &red, long long n)
{
    char cifre[24];
    const auto kraj = std::to_chars(cifre, cifre + sizeof cifre, n).ptr;
    red.append(cifre, kraj - cifre);
}

// A double as Value::toString writes it: "0" for zero, else fifteen
// significant digits ('g'). A whole number below 10^15 is its digits in
// that form; the rest goes through Qt's writing of the same form. Returns
// its length.
int realanUTekst(char *tekst, double d)
{
    if (d == 0.0) {
        tekst[0] = '0';
        return 1;
    }
    if (std::fabs(d) < 1e15 && d == std::trunc(d))
        return int(std::to_chars(tekst, tekst + DuzinaBroja, static_cast<long long>(d)).ptr - tekst);
    const QByteArray t = QByteArray::number(d, 'g', 15);
    const int n = int(std::min<qsizetype>(t.size(), DuzinaBroja));
    std::copy_n(t.constData(), n, tekst);
    return n;
}

using Redovi = QList<QByteArray>;

// Every row as text but its field `izuzmi`, in no particular order,
// through a recordset.
Redovi redoviSkupa(kovra::db::Connection &conn, const QString &upit, qint32 broj, const QString &izuzmi)
{
    auto rs = conn.query(upit, {int(broj)});
    const int polja = rs->fieldCount();
    const int preskoci = izuzmi.isEmpty() ? -1 : rs->fieldIndex(izuzmi);
    Redovi redovi;
    redovi.reserve(rs->recordCount());
    qsizetype duzina = 0;
    for (; !rs->eof(); rs->moveNext()) {
        QByteArray red;
        red.reserve(duzina + 64);
        for (int i = 0; i < polja; ++i) {
            if (i == preskoci)
                continue;
            dopisi(red, rs->value(i));
            red += '\x1f';
        }
        duzina = red.size();
        redovi.append(red);
    }
    return redovi;
}

// How a column's values become text straight from what the engine holds,
// by the type the recordset gives its field. A value the engine holds as
// another class than the column's (a text in a column of numbers, a real
// in one of whole numbers) goes the recordset's way, as do dates and the
// rare types.
enum class Nacin { Izostavi, Iznos, Cijeli, Znak, Realan, Tekst, Datum, Tacno };

Nacin nacinPolja(int tip)
{
    namespace T = kovra::db::AdoType;
    switch (tip) {
    case T::Currency:
        return Nacin::Iznos;
    case T::SmallInt: case T::Integer: case T::TinyInt: case T::UnsignedTinyInt: case T::UnsignedSmallInt:
    case T::UnsignedInt: case T::BigInt: case T::UnsignedBigInt:
        return Nacin::Cijeli;
    case T::Boolean:
        return Nacin::Znak;
    case T::Single: case T::Double:
        return Nacin::Realan;
    case T::Char: case T::WChar: case T::VarChar: case T::VarWChar: case T::LongVarChar: case T::LongVarWChar:
        return Nacin::Tekst;
    case T::Date: case T::DBDate: case T::DBTimeStamp: case T::DBTime:
        return Nacin::Datum;
    default:
        return Nacin::Tacno;
    }
}

struct Kolona {
    Nacin nacin = Nacin::Tacno;
    kovra::db::FieldInfo polje;
    QHash<QByteArray, QByteArray> datumi;   // a date's stored text -> its text in the row
    // The column's last real and its text: rates, hours and many amounts
    // repeat from line to line.
    double zadnji = 0;
    int duzina = -1;   // none yet
    char tekst[DuzinaBroja];
};

// A real of an amount's or a double's column as its text, made once while
// the column repeats it. Money::fromDouble throws for one beyond the
// amounts: then nothing is written.
void dopisiRealUKoloni(std::string &red, double d, Kolona &k)
{
    if (k.duzina < 0 || std::memcmp(&d, &k.zadnji, sizeof d) != 0) {
        const int n = k.nacin == Nacin::Iznos ? iznosUTekst(k.tekst, kovra::Money::fromDouble(d).raw())
                                              : realanUTekst(k.tekst, d);
        k.zadnji = d;
        k.duzina = n;
    }
    red.append(k.tekst, size_t(k.duzina));
}

// The value as the recordset reads it (binding::fromSql) and writes it.
QByteArray tacno(const kovra::db::sqlitedirect::Cursor &cur, int i, const Kolona &k)
{
    QByteArray t;
    dopisi(t, kovra::db::binding::fromSql(cur.value(i), k.polje, kovra::db::Kind::Embedded));
    return t;
}

void dopisiVrijednost(std::string &red, const kovra::db::sqlitedirect::Cursor &cur, int i, Kolona &k)
{
    const int klasa = cur.storage(i);
    if (klasa == SQLITE_NULL) {
        red += '\x01';
        return;
    }
    switch (k.nacin) {
    case Nacin::Izostavi:
        return;
    case Nacin::Iznos:
        // Money::fromDouble / fromUnits as binding::fromSql takes them; one
        // beyond the amounts stays the number it is, the slow way.
        try {
            if (klasa == SQLITE_FLOAT) {
                dopisiRealUKoloni(red, cur.real(i), k);
                return;
            }
            if (klasa == SQLITE_INTEGER) {
                char tekst[DuzinaBroja];
                red.append(tekst, size_t(iznosUTekst(tekst, kovra::Money::fromUnits(cur.integer(i)).raw())));
                return;
            }
        } catch (...) {
        }
        break;
    case Nacin::Cijeli:
        if (klasa == SQLITE_INTEGER) {
            dopisiCijeli(red, cur.integer(i));
            return;
        }
        break;
    case Nacin::Znak:
        if (klasa == SQLITE_INTEGER || klasa == SQLITE_FLOAT) {
            const bool da = klasa == SQLITE_INTEGER ? cur.integer(i) != 0 : cur.real(i) != 0.0;
            red += da ? "True" : "False";
            return;
        }
        break;
    case Nacin::Realan:
        if (klasa == SQLITE_FLOAT || klasa == SQLITE_INTEGER) {
            dopisiRealUKoloni(red, klasa == SQLITE_FLOAT ? cur.real(i) : double(cur.integer(i)), k);
            return;
        }
        break;
    case Nacin::Tekst:
        if (klasa == SQLITE_TEXT) {
            // The engine's bytes are the text's UTF-8 when they are valid
            // UTF-8; what is not went in otherwise and comes out as Qt
            // reads it.
            const QByteArrayView t = cur.text(i);
            if (t.isValidUtf8()) {
                red.append(t.data(), size_t(t.size()));
                return;
            }
        } else if (klasa == SQLITE_INTEGER) {
            dopisiCijeli(red, cur.integer(i));
            return;
        }
        break;
    case Nacin::Datum:
        // A run's dates repeat: each stored text is made a date once.
        if (klasa == SQLITE_TEXT) {
            const QByteArrayView t = cur.text(i);
            auto it = k.datumi.constFind(QByteArray::fromRawData(t.data(), t.size()));
            if (it == k.datumi.constEnd()) {
                const QByteArray tekst = tacno(cur, i, k);
                if (k.datumi.size() < 4096)
                    k.datumi.insert(QByteArray(t.data(), t.size()), tekst);
                red.append(tekst.constData(), size_t(tekst.size()));
            } else {
                red.append(it->constData(), size_t(it->size()));
            }
            return;
        }
        break;
    case Nacin::Tacno:
        break;
    }
    const QByteArray t = tacno(cur, i, k);
    red.append(t.constData(), size_t(t.size()));
}

// The same rows read on an embedded file's own statement: each value
// written into its row from what the engine holds, without a recordset, to
// the same text.
Redovi redoviFajla(kovra::db::Connection &conn, const QString &upit, qint32 broj, const QString &izuzmi)
{
    // One snapshot and one schema for both statements below.
    const kovra::db::Connection::StableSchema stabilna(conn);
    // The fields as the recordset makes them for this statement: their
    // types from the schema, an expression's by what its first row holds.
    // Its first row alone is read for them.
    const auto prvi = conn.query(upit + QStringLiteral(" LIMIT 1"), {int(broj)});
    kovra::db::sqlitedirect::Cursor cur(conn, upit, {int(broj)});
    const int polja = cur.columns();
    if (polja != prvi->fieldCount())
        return redoviSkupa(conn, upit, broj, izuzmi);
    std::vector<Kolona> kolone(static_cast<size_t>(polja));
    for (int i = 0; i < polja; ++i) {
        kolone[size_t(i)].polje = prvi->fieldInfo(i);
        kolone[size_t(i)].nacin = nacinPolja(prvi->fieldInfo(i).type);
    }
    if (!izuzmi.isEmpty() && prvi->fieldIndex(izuzmi) >= 0)
        kolone[size_t(prvi->fieldIndex(izuzmi))].nacin = Nacin::Izostavi;
    Redovi redovi;
    std::string red;   // the row being written: its room stays for the next
    while (cur.next()) {
        red.clear();
        for (int i = 0; i < polja; ++i) {
            Kolona &k = kolone[size_t(i)];
            if (k.nacin == Nacin::Izostavi)
                continue;
            dopisiVrijednost(red, cur, i, k);
            red += '\x1f';
        }
        redovi.append(QByteArray(red.data(), qsizetype(red.size())));
    }
    return redovi;
}

// Every row as text but its field `izuzmi`, sorted, into the mark.
void dodajRedove(QCryptographicHash &h, kovra::db::Connection &conn, const QString &upit, qint32 broj,
                 const QString &izuzmi)
{
    Redovi redovi = kovra::db::sqlitedirect::handle(conn) ? redoviFajla(conn, upit, broj, izuzmi)
                                                          : redoviSkupa(conn, upit, broj, izuzmi);
    std::sort(redovi.begin(), redovi.end());
    for (const QByteArray &r : std::as_const(redovi)) {
        h.addData(r);
        h.addData(QByteArrayView("\x1e"));
    }
}

bool imaOznake(kovra::db::Connection &conn, const char *kolona)
{
    return kovra::db::Catalog(conn).hasColumn(QStringLiteral("Obracun0"), QString::fromLatin1(kolona));
}

} // namespace

QString otisakStavki(kovra::db::Connection &conn, qint32 broj, bool iPovrat)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The recapitulation stores the net pay to the cent (ROUND, as it
    // does): that is no change of the lines.
    dodajRedove(h, conn,
                QStringLiteral("SELECT o.*, ROUND(o.Neto, 2) AS kovra_neto FROM Obracun o WHERE o.Broj = ?"), broj,
                QStringLiteral("Neto"));
    if (iPovrat && kovra::db::Catalog(conn).hasTable(QStringLiteral("IOPPD"))) {
        h.addData(QByteArrayView("\x1d"));
        // A refill numbers its rows anew: the row numbers are no part of what they say.
        dodajRedove(h, conn, QStringLiteral("SELECT * FROM IOPPD WHERE Broj = ?"), broj, QStringLiteral("StavkaID"));
    }
    return QString::fromLatin1(h.result().toHex());
}

void zapamtiOtisakIoppda(kovra::db::Connection &conn, qint32 broj)
{
    if (imaOznake(conn, "OtisakIoppd"))
    {
        // Written only when it changed: the header is read by the marks of
        // what the recapitulation reads (RekapOtisak.h).
        const QString o = otisakStavki(conn, broj);
        conn.execute(QStringLiteral("UPDATE Obracun0 SET OtisakIoppd = ? WHERE Broj = ? AND OtisakIoppd IS DISTINCT FROM ?"),
                     {o, int(broj), o});
    }
}

bool ioppdStarijiOdStavki(kovra::db::Connection &conn, qint32 broj)
{
    if (!imaOznake(conn, "OtisakIoppd"))
        return false;
    const kovra::Value v = conn.scalar(QStringLiteral("SELECT OtisakIoppd FROM Obracun0 WHERE Broj = ?"), {int(broj)});
    return !v.isNullOrEmpty() && v.toString() != otisakStavki(conn, broj);
}

QString porukaStarijegIoppda(qint32 broj)
{
    return QStringLiteral("Stavke obračuna %1 su mijenjane poslije popune obrasca IOPPD: rekapitulacija je uzeta iz "
                          "obrasca, koji je stariji od stavki, pa se od njih razlikuje. Popunite obrazac IOPPD "
                          "ponovo da bi rekapitulacija odgovarala stavkama.")
        .arg(broj);
}

void zapamtiOtisakVirmana(kovra::db::Connection &conn, qint32 broj)
{
    // Apart from the run's header, which the marks of the recapitulation
    // read: the orders' own making must not make its recapitulation stale.
    if (!kovra::db::Catalog(conn).hasTable(QStringLiteral("VirmanIzvor"))) {
        const auto *def = kovra::db::SchemaRegistry::global().table(QStringLiteral("VirmanIzvor"));
        if (!def)
            return;
        for (const QString &s : kovra::db::SchemaRegistry::createTableSql(*def, conn.kind()))
            conn.execute(s);
    }
    conn.execute(QStringLiteral("DELETE FROM VirmanIzvor"));
    conn.execute(QStringLiteral("INSERT INTO VirmanIzvor (Broj, Napravljeni, Otisak) VALUES (?, ?, ?)"),
                 {int(broj), QDateTime::currentDateTime(), otisakStavki(conn, broj, true)});
}

std::optional<IzvorVirmana> izvorVirmana(kovra::db::Connection &conn)
{
    if (!kovra::db::Catalog(conn).hasTable(QStringLiteral("VirmanIzvor")))
        return std::nullopt;
    auto rs = conn.query(QStringLiteral("SELECT v.Broj, h.Godina, h.Mesec, v.Napravljeni, h.Zakljucen, v.Otisak "
                                        "FROM VirmanIzvor v LEFT JOIN Obracun0 h ON h.Broj = v.Broj"));
    if (rs->eof())
        return std::nullopt;
    IzvorVirmana i;
    i.broj = qint32(rs->value(0).toInt());
    i.godina = rs->value(1).toString();
    i.mesec = rs->value(2).toString();
    i.napravljeni = rs->value(3).toDateTime();
    i.zakljucen = !rs->value(4).isNullOrEmpty() && rs->value(4).toBool();
    i.postoji = !rs->value(1).isNullOrEmpty();
    i.izmijenjen = !i.postoji || rs->value(5).toString() != otisakStavki(conn, i.broj, true);
    return i;
}

} // namespace kovra::core
