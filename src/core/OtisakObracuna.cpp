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
#include <sqlite3.h>
#include <vector>

namespace kovra::core {

namespace {

// An amount of ten-thousandths as Money::toPlainString writes it: the
// shortest exact decimals, '.' and a leading minus.
void dopisiIznos(QByteArray &red, std::int64_t r)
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
    if (r < 0)
        red += '-';
    for (int i = n - 1; i >= decimala; --i)
        red += cifre[i];
    if (decimala > 0) {
        red += '.';
        for (int i = decimala - 1; i >= 0; --i)
            red += cifre[i];
    }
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
void dopisiCijeli(QByteArray &red, long long n)
{
    char cifre[24];
    const auto kraj = std::to_chars(cifre, cifre + sizeof cifre, n).ptr;
    red.append(cifre, kraj - cifre);
}

// A double as Value::toString writes it: "0" for zero, else fifteen
// significant digits ('g'). A whole number below 10^15 is its digits in
// that form; the rest goes through Qt's writing of the same form.
void dopisiRealan(QByteArray &red, double d)
{
    if (d == 0.0)
        red += '0';
    else if (std::fabs(d) < 1e15 && d == std::trunc(d))
        dopisiCijeli(red, static_cast<long long>(d));
    else
        red += QByteArray::number(d, 'g', 15);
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
};

// The value as the recordset reads it (binding::fromSql) and writes it.
void dopisiTacno(QByteArray &red, const kovra::db::sqlitedirect::Cursor &cur, int i, const Kolona &k)
{
    dopisi(red, kovra::db::binding::fromSql(cur.value(i), k.polje, kovra::db::Kind::Embedded));
}

void dopisiVrijednost(QByteArray &red, const kovra::db::sqlitedirect::Cursor &cur, int i, Kolona &k)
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
                dopisiIznos(red, kovra::Money::fromDouble(cur.real(i)).raw());
                return;
            }
            if (klasa == SQLITE_INTEGER) {
                dopisiIznos(red, kovra::Money::fromUnits(cur.integer(i)).raw());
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
            red += da ? QByteArrayView("True") : QByteArrayView("False");
            return;
        }
        break;
    case Nacin::Realan:
        if (klasa == SQLITE_FLOAT) {
            dopisiRealan(red, cur.real(i));
            return;
        }
        if (klasa == SQLITE_INTEGER) {
            dopisiRealan(red, double(cur.integer(i)));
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
                red += t;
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
            const QByteArray kljuc(t.data(), t.size());
            auto it = k.datumi.constFind(kljuc);
            if (it == k.datumi.constEnd()) {
                QByteArray tekst;
                dopisiTacno(tekst, cur, i, k);
                if (k.datumi.size() < 4096)
                    k.datumi.insert(kljuc, tekst);
                red += tekst;
            } else {
                red += it.value();
            }
            return;
        }
        break;
    case Nacin::Tacno:
        break;
    }
    dopisiTacno(red, cur, i, k);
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
    qsizetype duzina = 0;
    while (cur.next()) {
        QByteArray red;
        red.reserve(duzina + 64);
        for (int i = 0; i < polja; ++i) {
            Kolona &k = kolone[size_t(i)];
            if (k.nacin == Nacin::Izostavi)
                continue;
            dopisiVrijednost(red, cur, i, k);
            red += '\x1f';
        }
        duzina = red.size();
        redovi.append(red);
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
