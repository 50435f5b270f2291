#include "OtisakObracuna.h"

#include "platform/db/Binding.h"
#include "platform/db/Catalog.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/PgRows.h"
#include "platform/db/Recordset.h"
#include "platform/db/RowMark.h"
#include "platform/db/Schema.h"
#include "platform/db/Sha256.h"
#include "platform/db/SqliteDirect.h"
#include "platform/types/Money.h"

#include <QHash>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovra::core {

namespace {

// The longest text of a number below: a double in fifteen digits with its
// exponent, an amount of nineteen digits with sign and point.
constexpr int DuzinaBroja = 32;

// The digits 00 to 99, two by two.
constexpr char DvijeCifre[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

// An amount of ten-thousandths as Money::toPlainString writes it: the
// shortest exact decimals, '.' and a leading minus. Returns its length.
// A run's lines hold hundreds of thousands of amounts: the digits are
// written two at a time from the end, with no division by a variable.
int iznosUTekst(char *tekst, std::int64_t r)
{
    unsigned long long a = r < 0 ? 0ULL - static_cast<unsigned long long>(r) : static_cast<unsigned long long>(r);
    // The ten-thousandths apart from the whole, the decimals' trailing
    // zeros dropped.
    unsigned long long cijeli = a / 10000;
    unsigned decimale = unsigned(a % 10000);
    int decimala = 4;
    if (decimale == 0) {
        decimala = 0;
    } else {
        if (decimale % 100 == 0) {
            decimale /= 100;
            decimala = 2;
        }
        if (decimale % 10 == 0) {
            decimale /= 10;
            --decimala;
        }
    }
    // Written from the end of the first 24 bytes, which hold the longest
    // amount; copied as 24 bytes whatever its length (one fixed copy, no
    // call), into `tekst` of DuzinaBroja bytes.
    char cifre[48];
    char *k = cifre + 24;
    for (int i = decimala; i >= 2; i -= 2) {
        const unsigned d = decimale % 100;
        decimale /= 100;
        k -= 2;
        std::memcpy(k, DvijeCifre + 2 * d, 2);
    }
    if (decimala % 2 == 1)
        *--k = char('0' + decimale);
    if (decimala > 0)
        *--k = '.';
    while (cijeli >= 100) {
        const unsigned d = unsigned(cijeli % 100);
        cijeli /= 100;
        k -= 2;
        std::memcpy(k, DvijeCifre + 2 * d, 2);
    }
    if (cijeli >= 10) {
        k -= 2;
        std::memcpy(k, DvijeCifre + 2 * cijeli, 2);
    } else {
        *--k = char('0' + cijeli);
    }
    if (r < 0)
        *--k = '-';
    static_assert(DuzinaBroja >= 24);
    std::memcpy(tekst, k, 24);
    return int(cifre + 24 - k);
}

// The ten-thousandths of `d` as Money::fromDouble gives them (the exact
// value of the double rounded to the nearest, halves to the even), by one
// multiplication where that decides them: below 2^42 ten-thousandths the
// product is within 2^-12 of the exact one, so a product farther than
// 2^-10 from a half rounds as the exact value does. The rest (halves and
// near them, amounts beyond, none) goes Money's way, which may throw.
std::int64_t iznosIzRealnog(double d)
{
    const double p = d * 10000.0;
    if (std::fabs(p) < 4398046511104.0) {   // 2^42
        const double cijeli = std::nearbyint(p);
        if (std::fabs(p - cijeli) < 0.5 - 1.0 / 1024)
            return static_cast<std::int64_t>(cijeli);
    }
    return kovra::Money::fromDouble(d).raw();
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

// The rows' texts one after the other in one buffer, each by its place:
// a run's lines and return are tens of thousands of rows, and a buffer of
// its own for each cost more than writing them.
struct Redovi {
    std::string bajtovi;
    std::vector<std::pair<size_t, size_t>> mjesta;   // where each row starts, its length

    // The bytes written after `pocetak` are the next row.
    void zavrsi(size_t pocetak) { mjesta.emplace_back(pocetak, bajtovi.size() - pocetak); }
    std::string_view red(const std::pair<size_t, size_t> &m) const { return {bajtovi.data() + m.first, m.second}; }
};

// Every row as text but its field `izuzmi`, in no particular order,
// through a recordset.
Redovi redoviSkupa(kovra::db::Connection &conn, const QString &upit, qint32 broj, const QString &izuzmi)
{
    auto rs = conn.query(upit, {int(broj)});
    const int polja = rs->fieldCount();
    const int preskoci = izuzmi.isEmpty() ? -1 : rs->fieldIndex(izuzmi);
    Redovi redovi;
    redovi.mjesta.reserve(size_t(std::max(0, rs->recordCount())));
    QByteArray red;
    for (; !rs->eof(); rs->moveNext()) {
        red.clear();
        for (int i = 0; i < polja; ++i) {
            if (i == preskoci)
                continue;
            dopisi(red, rs->value(i));
            red += '\x1f';
        }
        const size_t pocetak = redovi.bajtovi.size();
        redovi.bajtovi.append(red.constData(), size_t(red.size()));
        redovi.zavrsi(pocetak);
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
    kovra::db::pgrows::TextForm oblik = kovra::db::pgrows::TextForm::Other;   // on the server
    unsigned tipServera = 0;   // the server's type of the column
    QHash<QByteArray, QByteArray> datumi;   // a date's stored text -> its text in the row
    // The column's last real and its text: rates, hours and many amounts
    // repeat from line to line.
    double zadnji = 0;
    int duzina = -1;   // none yet
    char tekst[DuzinaBroja];
    // On the server: the column's last value as the server sent it and as
    // the row writes it (most of a line's amounts, hours, flags, whole
    // numbers and dates are zero or repeat from line to line).
    int duzinaServera = -1;   // none yet
    char saServera[DuzinaBroja];
    int duzinaIznosa = 0;
    char iznos[DuzinaBroja];
};

// A real of an amount's or a double's column as its text, made once while
// the column repeats it. Money::fromDouble throws for one beyond the
// amounts: then nothing is written.
void dopisiRealUKoloni(std::string &red, double d, Kolona &k)
{
    if (k.duzina < 0 || std::memcmp(&d, &k.zadnji, sizeof d) != 0) {
        const int n = k.nacin == Nacin::Iznos ? iznosUTekst(k.tekst, iznosIzRealnog(d))
                                              : realanUTekst(k.tekst, d);
        k.zadnji = d;
        k.duzina = n;
    }
    red.append(k.tekst, size_t(k.duzina));
}

// The value as the recordset reads it (binding::fromSql) and writes it.
QByteArray tacno(const QVariant &v, const Kolona &k, kovra::db::Kind engine)
{
    QByteArray t;
    dopisi(t, kovra::db::binding::fromSql(v, k.polje, engine));
    return t;
}

QByteArray tacno(const kovra::db::sqlitedirect::Cursor &cur, int i, const Kolona &k)
{
    return tacno(cur.value(i), k, kovra::db::Kind::Embedded);
}

// Whether a text is all ASCII (so valid UTF-8): a line's texts are short
// codes and names, most of them plain, checked here without a call.
inline bool ascii(QByteArrayView t)
{
    unsigned char sve = 0;
    for (const char c : t)
        sve |= static_cast<unsigned char>(c);
    return sve < 0x80;
}

// A date by its stored text: a run's dates repeat, each text is made a
// date the exact way (`napravi`) once.
template <typename Napravi>
void dopisiDatum(std::string &red, Kolona &k, QByteArrayView sacuvan, Napravi &&napravi)
{
    auto it = k.datumi.constFind(QByteArray::fromRawData(sacuvan.data(), sacuvan.size()));
    if (it == k.datumi.constEnd()) {
        // The key taken before the exact way reads the value: the driver's
        // reading of it converts the engine's text in place, and the bytes
        // it stood in are gone after it.
        const QByteArray kljuc(sacuvan.data(), sacuvan.size());
        const QByteArray tekst = napravi();
        if (k.datumi.size() < 4096)
            k.datumi.insert(kljuc, tekst);
        red.append(tekst.constData(), size_t(tekst.size()));
    } else {
        red.append(it->constData(), size_t(it->size()));
    }
}

// Column `i` of the cursor's row, whose value `v` the caller fetched
// (`Cursor::stored`).
void dopisiVrijednost(std::string &red, const kovra::db::sqlitedirect::Cursor &cur,
                      const kovra::db::sqlitedirect::Cursor::Stored &v, int i, Kolona &k)
{
    const int klasa = v.storage;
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
                dopisiRealUKoloni(red, v.real, k);
                return;
            }
            if (klasa == SQLITE_INTEGER) {
                char tekst[DuzinaBroja];
                red.append(tekst, size_t(iznosUTekst(tekst, kovra::Money::fromUnits(v.integer).raw())));
                return;
            }
        } catch (...) {
        }
        break;
    case Nacin::Cijeli:
        if (klasa == SQLITE_INTEGER) {
            dopisiCijeli(red, v.integer);
            return;
        }
        break;
    case Nacin::Znak:
        if (klasa == SQLITE_INTEGER || klasa == SQLITE_FLOAT) {
            const bool da = klasa == SQLITE_INTEGER ? v.integer != 0 : v.real != 0.0;
            red += da ? "True" : "False";
            return;
        }
        break;
    case Nacin::Realan:
        if (klasa == SQLITE_FLOAT || klasa == SQLITE_INTEGER) {
            dopisiRealUKoloni(red, klasa == SQLITE_FLOAT ? v.real : double(v.integer), k);
            return;
        }
        break;
    case Nacin::Tekst:
        if (klasa == SQLITE_TEXT) {
            // The engine's bytes are the text's UTF-8 when they are valid
            // UTF-8; what is not went in otherwise and comes out as Qt
            // reads it.
            const QByteArrayView t = v.bytes;
            if (ascii(t) || t.isValidUtf8()) {
                red.append(t.data(), size_t(t.size()));
                return;
            }
        } else if (klasa == SQLITE_INTEGER) {
            dopisiCijeli(red, v.integer);
            return;
        }
        break;
    case Nacin::Datum:
        // A run's dates repeat: each stored text is made a date once.
        if (klasa == SQLITE_TEXT) {
            dopisiDatum(red, k, v.bytes, [&] { return tacno(cur, i, k); });
            return;
        }
        break;
    case Nacin::Tacno:
        break;
    }
    const QByteArray t = tacno(cur, i, k);
    red.append(t.constData(), size_t(t.size()));
}

// The fields as the recordset makes them for this statement (`prvi`, its
// first row: the types from the schema, an expression's by what its first
// row holds) and how each value of theirs becomes text.
std::vector<Kolona> koloneSkupa(const kovra::db::Recordset &prvi, const QString &izuzmi)
{
    std::vector<Kolona> kolone(static_cast<size_t>(prvi.fieldCount()));
    for (int i = 0; i < prvi.fieldCount(); ++i) {
        kolone[size_t(i)].polje = prvi.fieldInfo(i);
        kolone[size_t(i)].nacin = nacinPolja(prvi.fieldInfo(i).type);
    }
    if (!izuzmi.isEmpty() && prvi.fieldIndex(izuzmi) >= 0)
        kolone[size_t(prvi.fieldIndex(izuzmi))].nacin = Nacin::Izostavi;
    return kolone;
}

// One row's values, each by `dopisiVrijednost(bajtovi, i, kolona)`, \x1f
// after each, as the next of the rows.
template <typename Dopisi>
void dodajRed(Redovi &redovi, std::vector<Kolona> &kolone, Dopisi &&dopisiVrijednost)
{
    const size_t pocetak = redovi.bajtovi.size();
    for (size_t i = 0; i < kolone.size(); ++i) {
        Kolona &k = kolone[i];
        if (k.nacin == Nacin::Izostavi)
            continue;
        dopisiVrijednost(redovi.bajtovi, int(i), k);
        redovi.bajtovi += '\x1f';
    }
    redovi.zavrsi(pocetak);
}

// The same rows read on an embedded file's own statement: each value
// written into its row from what the engine holds, without a recordset, to
// the same text.
Redovi redoviFajla(kovra::db::Connection &conn, const QString &upit, qint32 broj, const QString &izuzmi)
{
    // One snapshot and one schema for both statements below.
    const kovra::db::Connection::StableSchema stabilna(conn);
    // Its first row alone is read for the fields.
    const auto prvi = conn.query(upit + QStringLiteral(" LIMIT 1"), {int(broj)});
    kovra::db::sqlitedirect::Cursor cur(conn, upit, {int(broj)});
    if (cur.columns() != prvi->fieldCount())
        return redoviSkupa(conn, upit, broj, izuzmi);
    std::vector<Kolona> kolone = koloneSkupa(*prvi, izuzmi);
    Redovi redovi;
    while (cur.next())
        dodajRed(redovi, kolone,
                 [&](std::string &r, int i, Kolona &k) { dopisiVrijednost(r, cur, cur.stored(i), i, k); });
    return redovi;
}

// On the server a column's values come as the text its type writes: a way
// of its field holds only where that text is what the way reads. Numerics
// of an amount's field are amounts, as the recordset reads them
// (pgrows::RowReader); the rest goes the exact way.
Nacin nacinNaServeru(Nacin nacin, int tip, kovra::db::pgrows::TextForm oblik)
{
    namespace T = kovra::db::AdoType;
    using F = kovra::db::pgrows::TextForm;
    const bool iznos = tip == T::Currency || tip == T::Decimal || tip == T::Numeric || tip == T::VarNumeric;
    if (nacin == Nacin::Izostavi)
        return nacin;
    if (oblik == F::Numeric && iznos)
        return Nacin::Iznos;
    switch (nacin) {
    case Nacin::Cijeli:
        return oblik == F::Whole ? nacin : Nacin::Tacno;
    case Nacin::Znak:   // a flag column is a smallint
        return oblik == F::Flag || oblik == F::Whole ? nacin : Nacin::Tacno;
    case Nacin::Realan:
        return oblik == F::Real ? nacin : Nacin::Tacno;
    case Nacin::Tekst:
        return oblik == F::Text ? nacin : Nacin::Tacno;
    case Nacin::Datum:
        return oblik == F::Moment ? nacin : Nacin::Tacno;
    default:
        return Nacin::Tacno;
    }
}

// A whole number in the server's text.
bool cijeliIzTeksta(QByteArrayView t, long long *n)
{
    const auto [kraj, greska] = std::from_chars(t.data(), t.data() + t.size(), *n);
    return greska == std::errc() && kraj == t.data() + t.size();
}

// An amount as the server writes a numeric of at most four decimals and
// fourteen whole digits (a minus, the whole digits without a leading zero,
// a point and the decimals) is its text in the row as it stands, less the
// decimals' trailing zeros and a point left alone: what the amount's
// shortest exact decimals write. A zero with a minus, and any other form,
// goes the amount's way.
bool dopisiIznosKakoStoji(std::string &red, QByteArrayView t)
{
    const char *p = t.data();
    const char *kraj = p + t.size();
    const bool minus = p < kraj && *p == '-';
    const char *cijeli = minus ? p + 1 : p;
    const char *q = cijeli;
    while (q < kraj && *q >= '0' && *q <= '9')
        ++q;
    const qsizetype cifara = q - cijeli;
    if (cifara == 0 || cifara > 14 || (cifara > 1 && *cijeli == '0'))
        return false;
    bool nula = cifara == 1 && *cijeli == '0';
    const char *dokle = q;   // the end of what the row takes
    if (q < kraj) {
        if (*q != '.' || kraj - (q + 1) < 1 || kraj - (q + 1) > 4)
            return false;
        for (const char *d = q + 1; d < kraj; ++d) {
            if (*d < '0' || *d > '9')
                return false;
            if (*d != '0') {
                nula = false;
                dokle = d + 1;
            }
        }
    }
    if (minus && nula)
        return false;
    red.append(p, size_t(dokle - p));
    return true;
}

// Whether two short texts of `n` bytes are the same: a value's text is a
// few bytes, a call of memcmp's for each of a million costs more than
// comparing them here.
inline bool isteBajte(const char *a, const char *b, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// A value's text from the server and what the row wrote for it, kept as
// the column's last (`pocetak`: where its text in the row begins). The
// text each way below writes depends on the server's text and the column
// alone, so the same text again writes the same bytes.
void zapamtiSaServera(Kolona &k, QByteArrayView t, const std::string &red, size_t pocetak)
{
    const size_t n = red.size() - pocetak;
    if (t.size() > DuzinaBroja || n > size_t(DuzinaBroja)) {
        k.duzinaServera = -1;
        return;
    }
    std::memcpy(k.saServera, t.data(), size_t(t.size()));
    std::memcpy(k.iznos, red.data() + pocetak, n);
    k.duzinaServera = int(t.size());
    k.duzinaIznosa = int(n);
}

// A value of a column as the recordset reads it (pgrows::RowReader, else
// binding::fromSql of the driver's value) and writes it, straight from the
// server's text `t` (NUL-terminated; null: `nula`) where it can. The text is
// the same whether it came in a result or a line of COPY.
void dopisiTekstServera(std::string &red, bool nula, QByteArrayView t, Kolona &k)
{
    namespace pg = kovra::db::pgrows;
    if (nula) {
        red += '\x01';
        return;
    }
    // The column's last text again (a zero, the month's hours, the run's
    // dates): its bytes as written then.
    if (t.size() == k.duzinaServera && isteBajte(t.data(), k.saServera, t.size())) {
        red.append(k.iznos, size_t(k.duzinaIznosa));
        return;
    }
    const size_t pocetak = red.size();
    const auto poDrajveru = [&] { return pg::driverValue(k.tipServera, t.data(), int(t.size())); };
    switch (k.nacin) {
    case Nacin::Izostavi:
        return;
    case Nacin::Iznos: {
        if (dopisiIznosKakoStoji(red, t)) {
            zapamtiSaServera(k, t, red, pocetak);
            return;
        }
        qint64 r = 0;
        if (pg::RowReader::plainAmount(t.data(), int(t.size()), &r)) {
            char tekst[DuzinaBroja];
            red.append(tekst, size_t(iznosUTekst(tekst, r)));
            zapamtiSaServera(k, t, red, pocetak);
            return;
        }
        break;
    }
    case Nacin::Cijeli: {
        long long n = 0;
        if (cijeliIzTeksta(t, &n)) {
            dopisiCijeli(red, n);
            zapamtiSaServera(k, t, red, pocetak);
            return;
        }
        break;
    }
    case Nacin::Znak: {
        // "t" / "f", or a whole number: not zero is yes.
        if (k.oblik == pg::TextForm::Flag) {
            red += t.startsWith('t') ? "True" : "False";
            zapamtiSaServera(k, t, red, pocetak);
            return;
        }
        long long n = 0;
        if (cijeliIzTeksta(t, &n)) {
            red += n != 0 ? "True" : "False";
            zapamtiSaServera(k, t, red, pocetak);
            return;
        }
        break;
    }
    case Nacin::Realan: {
        double d = 0;
        if (pg::RowReader::plainReal(t.data(), int(t.size()), &d)) {
            dopisiRealUKoloni(red, d, k);
            zapamtiSaServera(k, t, red, pocetak);
            return;
        }
        break;
    }
    case Nacin::Tekst:
        // The driver reads the text from its UTF-8, and drops a byte-order
        // mark that opens it.
        if (t.isValidUtf8() && !t.startsWith("\xef\xbb\xbf")) {
            red.append(t.data(), size_t(t.size()));
            return;
        }
        break;
    case Nacin::Datum:
        dopisiDatum(red, k, t, [&] { return tacno(poDrajveru(), k, kovra::db::Kind::Server); });
        zapamtiSaServera(k, t, red, pocetak);
        return;
    case Nacin::Tacno:
        break;
    }
    const QByteArray v = tacno(poDrajveru(), k, kovra::db::Kind::Server);
    red.append(v.constData(), size_t(v.size()));
}

// Column `i` of row `n` of a server's result, as above.
void dopisiSaServera(std::string &red, const void *rezultat, int n, int i, Kolona &k)
{
    namespace pg = kovra::db::pgrows;
    dopisiTekstServera(red, pg::isNull(rezultat, n, i), pg::text(rezultat, n, i), k);
}

// The same rows read on the server's stream (pgrows::Stream): each value
// written into its row from the server's text, without a recordset, to the
// same text. Where the stream cannot read the statement, the recordset
// does. `uJednom`: the rows come in one result (a result of its own for
// each of a run's narrow items costs libpq more than the items' bytes held
// at once; a run's wide lines, read so, touch more fresh memory than that
// saves).
Redovi redoviServera(kovra::db::Connection &conn, const QString &upit, qint32 broj, const QString &izuzmi,
                     bool uJednom)
{
    if (!kovra::db::pgrows::Stream::enabled())
        return redoviSkupa(conn, upit, broj, izuzmi);
    // Its first row alone is read for the fields; the stream is taken after
    // it, on the connection as that statement left it.
    const auto prvi = conn.query(upit + QStringLiteral(" LIMIT 1"), {int(broj)});
    kovra::db::pgrows::Stream tok(conn, upit, {int(broj)});
    QSqlRecord opis;
    if (!tok.usable() || !tok.describe(&opis) || opis.count() != prvi->fieldCount())
        return redoviSkupa(conn, upit, broj, izuzmi);
    for (int i = 0; i < opis.count(); ++i) {
        // The same columns as the first row's (none changed in between).
        if (opis.fieldName(i).compare(prvi->fieldInfo(i).name, Qt::CaseInsensitive) != 0)
            return redoviSkupa(conn, upit, broj, izuzmi);
    }
    const auto kolone = [&] {
        std::vector<Kolona> k = koloneSkupa(*prvi, izuzmi);
        for (int i = 0; i < opis.count(); ++i) {
            k[size_t(i)].tipServera = unsigned(opis.field(i).typeID());
            k[size_t(i)].oblik = kovra::db::pgrows::textForm(opis.field(i).typeID());
            k[size_t(i)].nacin = nacinNaServeru(k[size_t(i)].nacin, k[size_t(i)].polje.type, k[size_t(i)].oblik);
        }
        return k;
    };
    // A run's wide lines through COPY: the server writes no length word
    // for each value and libpq builds no result of a million values, the
    // same texts for less of both. (A run's narrow items cost the server
    // more so than they save the program: they come in one result.) A line
    // it could not read drops what was read: the rows are read again the
    // other way, with the columns' remembered texts anew.
    if (!uJednom) {
        std::vector<Kolona> kol = kolone();
        Redovi redovi;
        const auto red = [&](const std::vector<kovra::db::pgrows::CopyField> &polja) {
            dodajRed(redovi, kol, [&](std::string &r, int i, Kolona &k) {
                const kovra::db::pgrows::CopyField &p = polja[size_t(i)];
                dopisiTekstServera(r, p.null, QByteArrayView(p.text, qsizetype(p.length)), k);
            });
        };
        if (tok.runCopy(red))
            return redovi;
    }
    std::vector<Kolona> kol = kolone();
    Redovi redovi;
    const auto red = [&](const void *rezultat, int n) {
        dodajRed(redovi, kol, [&](std::string &r, int i, Kolona &k) { dopisiSaServera(r, rezultat, n, i, k); });
    };
    const bool procitani = uJednom ? tok.runWhole(red) : tok.run(red);
    return procitani ? redovi : redoviSkupa(conn, upit, broj, izuzmi);
}

// What ends each row in a mark's bytes.
constexpr char KrajReda = '\x1e';

// The rows in the order of their bytes (unsigned, a row before every
// longer one it opens), as QByteArray sorts them.
void sortiraj(Redovi &redovi)
{
    std::sort(redovi.mjesta.begin(), redovi.mjesta.end(),
              [&](const auto &a, const auto &b) { return redovi.red(a) < redovi.red(b); });
}

// The rows sorted, each with its separator into every mark given.
void dodajSortirane(Redovi &redovi, std::initializer_list<kovra::db::Sha256 *> otisci)
{
    sortiraj(redovi);
    for (const auto &m : std::as_const(redovi.mjesta)) {
        const std::string_view r = redovi.red(m);
        for (kovra::db::Sha256 *h : otisci) {
            if (!h)
                continue;
            h->addData(QByteArrayView(r.data(), qsizetype(r.size())));
            h->addData(QByteArrayView(&KrajReda, 1));
        }
    }
}

// Every row as text but its field `izuzmi`, unsorted (`uJednom`: see
// redoviServera).
Redovi procitajRedove(kovra::db::Connection &conn, const QString &upit, qint32 broj, const QString &izuzmi,
                      bool uJednom = false)
{
    return kovra::db::sqlitedirect::handle(conn)       ? redoviFajla(conn, upit, broj, izuzmi)
           : conn.kind() == kovra::db::Kind::Server ? redoviServera(conn, upit, broj, izuzmi, uJednom)
                                                       : redoviSkupa(conn, upit, broj, izuzmi);
}

// Every row as text but its field `izuzmi`, sorted, into the mark (and
// into `drugi`, a second mark that takes the same rows).
void dodajRedove(kovra::db::Sha256 &h, kovra::db::Connection &conn, const QString &upit, qint32 broj,
                 const QString &izuzmi, kovra::db::Sha256 *drugi = nullptr, bool uJednom = false)
{
    Redovi redovi = procitajRedove(conn, upit, broj, izuzmi, uJednom);
    dodajSortirane(redovi, {&h, drugi});
}

// The statement of a run's lines as their marks take them. The
// recapitulation stores the net pay to the cent (ROUND, as it does): that
// is no change of the lines.
QString upitLinija()
{
    return QStringLiteral("SELECT o.*, ROUND(o.Neto, 2) AS kovra_neto FROM Obracun o WHERE o.Broj = ?");
}

// The statement of a run's items of the return as the orders' mark takes
// them. A refill numbers its rows anew: the row numbers (`StavkaID`) are no
// part of what they say.
QString upitPovrata()
{
    return QStringLiteral("SELECT * FROM IOPPD WHERE Broj = ?");
}

// The bytes a mark takes of the rows: sorted, each with its separator.
std::string sortiraniBajtovi(Redovi &redovi)
{
    sortiraj(redovi);
    std::string bajtovi;
    bajtovi.reserve(redovi.bajtovi.size() + redovi.mjesta.size());
    for (const auto &m : std::as_const(redovi.mjesta)) {
        bajtovi += redovi.red(m);
        bajtovi += KrajReda;
    }
    return bajtovi;
}

QString otisakBajtova(const std::string &bajtovi)
{
    kovra::db::Sha256 h;
    h.addData(QByteArrayView(bajtovi.data(), qsizetype(bajtovi.size())));
    return QString::fromLatin1(h.result().toHex());
}

bool imaOznake(kovra::db::Connection &conn, const char *kolona)
{
    return kovra::db::Catalog(conn).hasColumn(QStringLiteral("Obracun0"), QString::fromLatin1(kolona));
}

// The marks of a run's rows: of its lines alone and, where asked, of its
// lines and return together (empty when not taken).
struct OtisciStavki {
    QString stavki, saPovratom;
};

// What proves the rows of a run unchanged since a mark of them was taken,
// without reading them again: on an embedded file the file's state before
// the mark (nothing written since to the lines' or the return's table, by
// this connection or any other: RowMark.h, `tabelePisaneOd`); on a server
// the rows' places and writers, taken before the mark (of the lines, then
// of the return's items when the mark covers them).
struct DokazStavki {
    std::optional<kovra::db::StanjeFajla> fajl;
    QStringList redovi;
};

// The lines of a run as a mark takes them (`sortiraniBajtovi`), read by the
// return's fill inside its transaction, with their proof from before they
// were read (the lines' alone): while it holds they are the lines as they
// stand, and the orders' mark of lines and return begins with them instead
// of reading every line again.
struct ProcitaneLinije {
    QString baza;
    qint32 broj = 0;
    DokazStavki dokaz;
    std::string bajtovi;
    QString stavki;   // their own mark (otisakStavki)
    // The run's items of the return as the orders' mark takes them, read
    // by the same fill after its last write of them (embedded file only):
    // they stand while nothing wrote the items since the lines' proof.
    std::optional<std::string> povrat;
};

// What this process keeps per connection (by its name): `Koje` tells
// apart two kinds of one type.
template <typename T, int Koje>
QHash<QString, T> &poVezi()
{
    static QHash<QString, T> t;
    return t;
}

// the lines read by a fill not yet committed
QHash<QString, ProcitaneLinije> &linijePrijePotvrde() { return poVezi<ProcitaneLinije, 0>(); }
// the lines of a committed fill
QHash<QString, ProcitaneLinije> &procitaneLinije() { return poVezi<ProcitaneLinije, 1>(); }
// the lines of a fill inside a caller's transaction (LinijePopuneUTransakciji),
// kept once that transaction commits; an entry without lines while the
// guard stands and no fill ended inside it
QHash<QString, std::optional<ProcitaneLinije>> &linijeNaPotvrdu()
{
    return poVezi<std::optional<ProcitaneLinije>, 0>();
}

// The lines of run `broj` a fill read on this connection, while nothing
// wrote the lines since: on an embedded file nothing wrote `Obracun` after
// the committed fill read them; on a server the lines' places and writers
// now (`sada`, the lines' part of the proof the caller took) are those
// from before they were read. Else none (and none kept).
const ProcitaneLinije *vazeceLinije(kovra::db::Connection &conn, qint32 broj,
                                    const std::optional<DokazStavki> &sada = std::nullopt)
{
    const QString veza = conn.database().connectionName();
    const auto it = procitaneLinije().constFind(veza);
    if (it == procitaneLinije().cend() || it->broj != broj)
        return nullptr;
    if (it->baza == kovra::db::oznakaBaze(conn)) {
        if (it->dokaz.fajl) {
            const std::optional<QSet<QString>> pisane = kovra::db::tabelePisaneOd(conn, *it->dokaz.fajl);
            if (pisane && !pisane->contains(QStringLiteral("obracun")))
                return &*it;
        } else if (!sada) {
            return nullptr;   // not asked here: kept for who brings the proof
        } else if (!sada->redovi.isEmpty() && !it->dokaz.redovi.isEmpty() &&
                   sada->redovi.first() == it->dokaz.redovi.first()) {
            return &*it;
        }
    }
    procitaneLinije().remove(veza);
    return nullptr;
}

// The return's items a fill read with the lines `procitane`, while nothing
// wrote the items either since the lines' proof; else none.
const std::string *vazeciPovrat(kovra::db::Connection &conn, const ProcitaneLinije &procitane)
{
    if (!procitane.povrat || !procitane.dokaz.fajl)
        return nullptr;
    const std::optional<QSet<QString>> pisane = kovra::db::tabelePisaneOd(conn, *procitane.dokaz.fajl);
    return pisane && !pisane->contains(QStringLiteral("obracun")) && !pisane->contains(QStringLiteral("ioppd"))
               ? &*procitane.povrat
               : nullptr;
}

OtisciStavki otisciStavki(kovra::db::Connection &conn, qint32 broj, bool iPovrat,
                          const ProcitaneLinije *procitane = nullptr)
{
    kovra::db::Sha256 h, stavke;
    QString otisakLinija;
    if (procitane) {
        h.addData(QByteArrayView(procitane->bajtovi.data(), qsizetype(procitane->bajtovi.size())));
        otisakLinija = procitane->stavki;
    } else {
        dodajRedove(h, conn, upitLinija(), broj, QStringLiteral("Neto"), iPovrat ? &stavke : nullptr);
        if (!iPovrat)
            return {QString::fromLatin1(h.result().toHex()), {}};
        otisakLinija = QString::fromLatin1(stavke.result().toHex());
    }
    if (!iPovrat)
        return {otisakLinija, {}};
    if (kovra::db::Catalog(conn).hasTable(QStringLiteral("IOPPD"))) {
        h.addData(QByteArrayView("\x1d"));
        if (const std::string *povrat = procitane ? vazeciPovrat(conn, *procitane) : nullptr)
            h.addData(QByteArrayView(povrat->data(), qsizetype(povrat->size())));
        else
            dodajRedove(h, conn, upitPovrata(), broj, QStringLiteral("StavkaID"), nullptr, true);
    }
    return {otisakLinija, QString::fromLatin1(h.result().toHex())};
}

QList<kovra::db::OznaceniRedovi> redoviDokaza(qint32 broj, bool iPovrat)
{
    QList<kovra::db::OznaceniRedovi> r{{.tabela = QStringLiteral("Obracun"), .uslov = QStringLiteral("Broj = ?"), .params = {broj}}};
    if (iPovrat)
        r.append({.tabela = QStringLiteral("IOPPD"), .uslov = QStringLiteral("Broj = ?"), .params = {broj}});
    return r;
}

std::optional<DokazStavki> dokazPrije(kovra::db::Connection &conn, qint32 broj, bool iPovrat)
{
    if (const std::optional<kovra::db::StanjeFajla> s = kovra::db::stanjeFajla(conn)) {
        if (s->pracenje == 0)
            return std::nullopt;
        return DokazStavki{s, {}};
    }
    if (conn.kind() != kovra::db::Kind::Server)
        return std::nullopt;
    const QStringList redovi = kovra::db::otisciRedova(conn, redoviDokaza(broj, iPovrat));
    if (redovi.size() != (iPovrat ? 2 : 1))
        return std::nullopt;
    return DokazStavki{std::nullopt, redovi};
}

bool dokazVazi(kovra::db::Connection &conn, const DokazStavki &d, qint32 broj, bool iPovrat)
{
    if (d.fajl) {
        const std::optional<QSet<QString>> pisane = kovra::db::tabelePisaneOd(conn, *d.fajl);
        return pisane && !pisane->contains(QStringLiteral("obracun")) &&
               !(iPovrat && pisane->contains(QStringLiteral("ioppd")));
    }
    if (d.redovi.size() < (iPovrat ? 2 : 1))
        return false;
    return kovra::db::otisciRedova(conn, redoviDokaza(broj, iPovrat)) == d.redovi.mid(0, iPovrat ? 2 : 1);
}

// The marks of a run this process took last on a connection, with their
// proof: the orders' window asks right after the orders were made whether
// the run changed since, and its return's check asks for the lines' mark.
struct ZapamceniOtisci {
    QString baza;
    qint32 broj = 0;
    OtisciStavki otisci;
    DokazStavki dokaz;
};

// the marks kept for the reads that follow
QHash<QString, ZapamceniOtisci> &zapamceniOtisci() { return poVezi<ZapamceniOtisci, 0>(); }
// the marks the orders' making took inside its transaction, kept once it
// commits (an undone write leaves no trace in an embedded file's counters)
QHash<QString, ZapamceniOtisci> &otisciVirmanaPrijePotvrde() { return poVezi<ZapamceniOtisci, 1>(); }

// The marks kept on this connection for run `broj`, while their proof
// holds (with the return's rows too, `iPovrat`); else none.
std::optional<ZapamceniOtisci> vazeciOtisci(kovra::db::Connection &conn, qint32 broj, bool iPovrat)
{
    const auto it = zapamceniOtisci().constFind(conn.database().connectionName());
    if (it == zapamceniOtisci().cend() || it->baza != kovra::db::oznakaBaze(conn) || it->broj != broj ||
        (iPovrat ? it->otisci.saPovratom : it->otisci.stavki).isEmpty())
        return std::nullopt;
    // (A copy: the proof's reading may not keep the entry where it is.)
    const ZapamceniOtisci z = *it;
    if (!dokazVazi(conn, z.dokaz, broj, iPovrat))
        return std::nullopt;
    return z;
}

// The marks of run `broj`'s rows as they stand (otisakStavki): the kept
// ones while their proof holds, else taken anew, and kept when taken
// outside any transaction. With `iPovrat` both marks, of the lines alone
// and of lines and return, from the same proof.
OtisciStavki otisciKakviJesu(kovra::db::Connection &conn, qint32 broj, bool iPovrat)
{
    if (const std::optional<ZapamceniOtisci> z = vazeciOtisci(conn, broj, iPovrat))
        return z->otisci;
    if (!iPovrat) {
        if (const ProcitaneLinije *l = vazeceLinije(conn, broj))
            return {l->stavki, {}};
    }
    const std::optional<DokazStavki> dokaz =
        conn.transactionLevel() == 0 ? dokazPrije(conn, broj, iPovrat) : std::nullopt;
    const OtisciStavki o = otisciStavki(conn, broj, iPovrat);
    if (dokaz)
        zapamceniOtisci().insert(conn.database().connectionName(), {kovra::db::oznakaBaze(conn), broj, o, *dokaz});
    return o;
}

QString otisakKakavJeste(kovra::db::Connection &conn, qint32 broj, bool iPovrat)
{
    const OtisciStavki o = otisciKakviJesu(conn, broj, iPovrat);
    return iPovrat ? o.saPovratom : o.stavki;
}

// The lines' mark the return's fill takes (otisakStavki). On a server the
// lines are kept with their places and writers from before they were read,
// for the orders' mark: whether the fill's transaction commits or not, the
// rows those places and writers name are the lines read. `mjesta` gets them
// (the entry of the lines as db::otisciRedova takes it), where taken.
QString otisakLinijaPopune(kovra::db::Connection &conn, qint32 broj, QString *mjesta = nullptr)
{
    if (conn.kind() != kovra::db::Kind::Server)
        return otisakStavki(conn, broj);
    const QString veza = conn.database().connectionName();
    procitaneLinije().remove(veza);
    const std::optional<DokazStavki> dokaz = dokazPrije(conn, broj, false);
    Redovi redovi = procitajRedove(conn, upitLinija(), broj, QStringLiteral("Neto"));
    std::string bajtovi = sortiraniBajtovi(redovi);
    const QString stavki = otisakBajtova(bajtovi);
    if (dokaz) {
        if (mjesta)
            *mjesta = dokaz->redovi.first();
        procitaneLinije().insert(veza, {kovra::db::oznakaBaze(conn), broj, *dokaz, std::move(bajtovi), stavki});
    }
    return stavki;
}

// One reading of rows for two marks: every row of `cur` into the digest by
// value (its first `brojKolona` columns, the table's), and the rows of run
// `broj` (by their column `Broj`) as text, each value as the fields of
// `prvi` (the mark's own statement, the same columns) give it, `izuzmi`
// left out. Empty where the columns are not those fields, or where a run's
// number is stored otherwise than as a whole number: that is left to the
// statements of each mark, which compare it as the engine does.
std::optional<Redovi> procitajZaOtiske(kovra::db::sqlitedirect::Cursor &cur, int brojKolona,
                                       const kovra::db::Recordset &prvi, const QString &izuzmi, qint32 broj,
                                       kovra::db::OtisakPoVrednosti &poVrednosti)
{
    int kolonaBroja = -1;
    if (cur.columns() != prvi.fieldCount() || brojKolona > cur.columns())
        return std::nullopt;
    for (int i = 0; i < brojKolona; ++i) {
        if (cur.name(i).compare(prvi.fieldInfo(i).name, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        if (cur.name(i).compare(QLatin1String("Broj"), Qt::CaseInsensitive) == 0)
            kolonaBroja = i;
    }
    if (kolonaBroja < 0)
        return std::nullopt;
    std::vector<Kolona> kolone = koloneSkupa(prvi, izuzmi);
    // Each value fetched once for both: the table's columns for the digest,
    // the rest (the mark's own) only for the run's rows. The digest takes
    // them before the text does, whose exact way may convert a value in
    // place.
    std::vector<kovra::db::sqlitedirect::Cursor::Stored> v(kolone.size());
    Redovi redovi;
    while (cur.next()) {
        for (int i = 0; i < brojKolona; ++i)
            v[size_t(i)] = cur.stored(i);
        poVrednosti.dodajRed(v.data(), size_t(brojKolona));
        const kovra::db::sqlitedirect::Cursor::Stored &b = v[size_t(kolonaBroja)];
        if (b.storage != SQLITE_INTEGER)
            return std::nullopt;
        if (b.integer != broj)
            continue;
        for (size_t i = size_t(brojKolona); i < v.size(); ++i)
            v[i] = cur.stored(int(i));
        dodajRed(redovi, kolone,
                 [&](std::string &r, int i, Kolona &k) { dopisiVrijednost(r, cur, v[size_t(i)], i, k); });
    }
    return redovi;
}

} // namespace

QString otisakStavki(kovra::db::Connection &conn, qint32 broj, bool iPovrat)
{
    const OtisciStavki o = otisciStavki(conn, broj, iPovrat);
    return iPovrat ? o.saPovratom : o.stavki;
}

std::optional<OtisciLinija> otisciLinija(kovra::db::Connection &conn, qint32 broj, const QString &uslov,
                                         const kovra::db::Params &params)
{
    if (!kovra::db::sqlitedirect::handle(conn))
        return std::nullopt;
    // The file as it was before the lines were read (their proof for after).
    const std::optional<kovra::db::StanjeFajla> od = kovra::db::stanjeFajla(conn);
    const QString upit = upitLinija();
    // One snapshot and one schema for the statements below.
    const kovra::db::Connection::StableSchema stabilna(conn);
    // The fields as otisakStavki's own statement gives them (its first row).
    const auto prvi = conn.query(upit + QStringLiteral(" LIMIT 1"), {int(broj)});
    kovra::db::sqlitedirect::Cursor cur(
        conn, QStringLiteral("SELECT o.*, ROUND(o.Neto, 2) AS kovra_neto FROM Obracun o WHERE %1").arg(uslov), params);
    const int brojKolona = cur.columns() - 1;   // the table's, without the net to the cent
    if (cur.columns() != prvi->fieldCount() || brojKolona < 1 ||
        cur.name(brojKolona).compare(QLatin1String("kovra_neto"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    kovra::db::OtisakPoVrednosti poVrednosti;
    std::optional<Redovi> redovi = procitajZaOtiske(cur, brojKolona, *prvi, QStringLiteral("Neto"), broj, poVrednosti);
    if (!redovi)
        return std::nullopt;
    std::string bajtovi = sortiraniBajtovi(*redovi);
    const QString stavki = otisakBajtova(bajtovi);
    const QString veza = conn.database().connectionName();
    if (od && od->pracenje != 0)
        linijePrijePotvrde().insert(veza, {kovra::db::oznakaBaze(conn), broj, DokazStavki{od, {}}, std::move(bajtovi), stavki});
    else
        linijePrijePotvrde().remove(veza);
    return OtisciLinija{stavki, poVrednosti.rezultat()};
}

std::optional<QString> otisakPovrataPopune(kovra::db::Connection &conn, qint32 broj, const QString &uslov,
                                           const kovra::db::Params &params)
{
    if (!kovra::db::sqlitedirect::handle(conn))
        return std::nullopt;
    // Only where the lines this fill read are kept for the orders: the items
    // stand with them, under their proof.
    const QString veza = conn.database().connectionName();
    {
        const auto it = linijePrijePotvrde().constFind(veza);
        if (it == linijePrijePotvrde().cend() || it->broj != broj || !it->dokaz.fajl ||
            it->baza != kovra::db::oznakaBaze(conn))
            return std::nullopt;
    }
    // One snapshot and one schema for the statements below.
    const kovra::db::Connection::StableSchema stabilna(conn);
    // The fields as the orders' own statement gives them (its first row).
    const auto prvi = conn.query(upitPovrata() + QStringLiteral(" LIMIT 1"), {int(broj)});
    // The same statement as the digest's own (RowMark.h), every column.
    kovra::db::sqlitedirect::Cursor cur(conn, QStringLiteral("SELECT * FROM IOPPD WHERE %1").arg(uslov), params);
    if (cur.columns() != prvi->fieldCount())
        return std::nullopt;
    kovra::db::OtisakPoVrednosti poVrednosti;
    std::optional<Redovi> redovi =
        procitajZaOtiske(cur, cur.columns(), *prvi, QStringLiteral("StavkaID"), broj, poVrednosti);
    if (!redovi)
        return std::nullopt;
    const auto it = linijePrijePotvrde().find(veza);
    if (it != linijePrijePotvrde().end())
        it->povrat = sortiraniBajtovi(*redovi);
    return poVrednosti.rezultat();
}

bool linijePopuneStoje(kovra::db::Connection &conn, qint32 broj)
{
    const ProcitaneLinije *l = vazeceLinije(conn, broj);
    return l && vazeciPovrat(conn, *l);
}

LinijePopune::LinijePopune(kovra::db::Connection &conn)
    : m_conn(conn)
{
    linijePrijePotvrde().remove(conn.database().connectionName());
}

LinijePopune::~LinijePopune()
{
    linijePrijePotvrde().remove(m_conn.database().connectionName());
}

void LinijePopune::potvrdi()
{
    const QString veza = m_conn.database().connectionName();
    const auto it = linijePrijePotvrde().find(veza);
    if (it == linijePrijePotvrde().end())
        return;
    if (m_conn.transactionLevel() == 0) {
        procitaneLinije().insert(veza, std::move(*it));
    } else if (const auto ceka = linijeNaPotvrdu().find(veza); ceka != linijeNaPotvrdu().end()) {
        // Inside the caller's transaction: they wait for its commit.
        *ceka = std::move(*it);
    }
    linijePrijePotvrde().erase(it);
}

LinijePopuneUTransakciji::LinijePopuneUTransakciji(kovra::db::Connection &conn) : m_conn(conn)
{
    // Only around the outermost transaction: its commit is the one that
    // writes, and nothing else can undo it afterwards.
    if (conn.transactionLevel() != 0)
        return;
    linijeNaPotvrdu().insert(conn.database().connectionName(), std::nullopt);
    m_stoji = true;
}

LinijePopuneUTransakciji::~LinijePopuneUTransakciji()
{
    if (m_stoji)
        linijeNaPotvrdu().remove(m_conn.database().connectionName());
}

void LinijePopuneUTransakciji::potvrdi()
{
    if (!m_stoji)
        return;
    m_stoji = false;
    const QString veza = m_conn.database().connectionName();
    std::optional<ProcitaneLinije> linije = linijeNaPotvrdu().take(veza);
    if (linije && m_conn.transactionLevel() == 0)
        procitaneLinije().insert(veza, std::move(*linije));
}

void zapamtiOtisakIoppda(kovra::db::Connection &conn, qint32 broj, const QString &otisak, QString *mjestaLinija)
{
    if (mjestaLinija)
        mjestaLinija->clear();
    if (imaOznake(conn, "OtisakIoppd"))
    {
        // Written only when it changed: the header is read by the marks of
        // what the recapitulation reads (RekapOtisak.h).
        const QString o = otisak.isEmpty() ? otisakLinijaPopune(conn, broj, mjestaLinija) : otisak;
        conn.execute(QStringLiteral("UPDATE Obracun0 SET OtisakIoppd = ? WHERE Broj = ? AND OtisakIoppd IS DISTINCT FROM ?"),
                     {o, int(broj), o});
    }
}

bool imaStavkiUPovratu(kovra::db::Connection &conn, qint32 broj)
{
    // Through the items' index of the run's number, stopping at the first:
    // a count read every item of the run (thousands) to answer yes.
    return !conn.scalar(QStringLiteral("SELECT 1 FROM IOPPD WHERE Broj = ? LIMIT 1"), {int(broj)}).isNullOrEmpty();
}

bool ioppdStarijiOdStavki(kovra::db::Connection &conn, qint32 broj)
{
    return ioppdStarijiOdStavki(conn, broj, QString());
}

bool ioppdStarijiOdStavki(kovra::db::Connection &conn, qint32 broj, const QString &otisakLinija)
{
    if (!imaOznake(conn, "OtisakIoppd"))
        return false;
    const kovra::Value v = conn.scalar(QStringLiteral("SELECT OtisakIoppd FROM Obracun0 WHERE Broj = ?"), {int(broj)});
    if (v.isNullOrEmpty())
        return false;
    return v.toString() != (otisakLinija.isEmpty() ? otisakKakavJeste(conn, broj, false) : otisakLinija);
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
    const QString veza = conn.database().connectionName();
    // Orders made again from a run nothing wrote since its marks were kept
    // (the orders' window took them, or the last making) take those marks.
    std::optional<ZapamceniOtisci> z = vazeciOtisci(conn, broj, true);
    OtisciStavki o;
    if (z) {
        o = z->otisci;
    } else {
        const std::optional<DokazStavki> dokaz = dokazPrije(conn, broj, true);
        // The lines the return's fill read, while nothing wrote them since.
        const ProcitaneLinije *linije = vazeceLinije(conn, broj, dokaz);
        o = otisciStavki(conn, broj, true, linije);
        if (dokaz)
            z = ZapamceniOtisci{kovra::db::oznakaBaze(conn), broj, o, *dokaz};
        // Kept on from here with the return's rows, when at all.
        procitaneLinije().remove(veza);
    }
    conn.execute(QStringLiteral("INSERT INTO VirmanIzvor (Broj, Napravljeni, Otisak) VALUES (?, ?, ?)"),
                 {int(broj), QDateTime::currentDateTime(), o.saPovratom});
    if (z)
        otisciVirmanaPrijePotvrde().insert(veza, *z);
    else
        otisciVirmanaPrijePotvrde().remove(veza);
}

void virmaniPotvrdjeni(kovra::db::Connection &conn)
{
    const QString veza = conn.database().connectionName();
    const auto it = otisciVirmanaPrijePotvrde().constFind(veza);
    if (it == otisciVirmanaPrijePotvrde().cend())
        return;
    if (conn.transactionLevel() == 0)
        zapamceniOtisci().insert(veza, *it);
    otisciVirmanaPrijePotvrde().remove(veza);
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
    if (i.postoji) {
        // Both marks from one proof of the run's rows: the return's check
        // that follows takes the lines' mark from here.
        const OtisciStavki o = otisciKakviJesu(conn, i.broj, true);
        i.izmijenjen = rs->value(5).toString() != o.saPovratom;
        i.otisakStavki = o.stavki;
    } else {
        i.izmijenjen = true;
    }
    return i;
}

} // namespace kovra::core
