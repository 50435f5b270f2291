#include "RowMark.h"

#include "Catalog.h"
#include "ConnectionString.h"
#include "PgCopy.h"
#include "SqliteDirect.h"

#include <QCryptographicHash>
#include <QHash>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <dlfcn.h>

namespace kovra::db {

namespace {

// Whether the server hashes a row's place itself (`hashtidextended`, in
// PostgreSQL 15 for certain; an older server is asked once per database in
// this process: the program takes servers from 13 on).
bool serverHashiraMjesta(Connection &conn)
{
    if (void *pg = pgcopy::handle(conn); pg && PQserverVersion(static_cast<PGconn *>(pg)) >= 150000)
        return true;
    static std::mutex m;
    static QHash<QString, bool> poBazi;
    const QString baza = oznakaBaze(conn);
    {
        std::lock_guard<std::mutex> l(m);
        if (const auto it = poBazi.constFind(baza); it != poBazi.cend())
            return *it;
    }
    const bool ima =
        conn.scalar(QStringLiteral("SELECT to_regprocedure('pg_catalog.hashtidextended(tid,bigint)') IS NOT NULL")).toBool();
    std::lock_guard<std::mutex> l(m);
    poBazi.insert(baza, ima);
    return ima;
}

// One entry's digest and the values it binds.
QString izraz(const OznaceniRedovi &r, Params &params, bool digestMjesta)
{
    const QString gde = r.uslov.isEmpty() ? QString() : QStringLiteral(" WHERE ") + r.uslov;
    if (!r.bezKolona.isEmpty()) {
        // The row as JSON without those columns (keys in the server's
        // spelling: lower case), in text order.
        QString bez;
        for (const QString &k : r.bezKolona) {
            bez += QStringLiteral(" - CAST(? AS text)");
            params << k.toLower();
        }
        params << r.params;
        return QStringLiteral("COALESCE((SELECT md5(string_agg(v, ',' ORDER BY v)) FROM (SELECT (to_jsonb(t)%1)::text "
                              "AS v FROM %2 t%3) s), '')")
            .arg(bez, r.tabela, gde);
    }
    params << r.params;
    // By value: the row's text, in text order (an update moves a row).
    if (r.poVrednosti)
        return QStringLiteral("COALESCE((SELECT md5(string_agg(t::text, ',' ORDER BY t::text)) FROM %1 t%2), '')")
            .arg(r.tabela, gde);
    // The rows' places and writers in any order: how many, and two sums of
    // a 64-bit digest of each pair under two seeds (128 bits, without
    // sorting the rows first; the sums are exact). Each row's place and
    // writer are taken once (the inner statement is not merged into the
    // outer one, which would take them again for each sum).
    //
    // Where the server hashes a place itself, the place is hashed as it is
    // stored and its writer is the seed: the first sum's seed is the writer's
    // number (0 to 2^32 - 1, never 0 for a row), the second's the same number
    // above 2^33, so no seed of one sum is a seed of the other. Any row
    // written (the same values among them), added or deleted changes a pair;
    // so does a place another row takes after maintenance freed it (another
    // writer). Two sets of pairs give the same count and both sums only by
    // chance, about 1 in 2^128 for any change. Elsewhere the place's and
    // writer's text goes under the text's digest: the same proof at about
    // twice the server's work (the text of a place and of a writer is most
    // of it). The two give other marks for the same rows: a mark a database
    // keeps from an earlier form (a return's fill's) no longer matches, and
    // the work it stood for is done again once, with the same result.
    //
    // With the table's columns by value: a column added with a default
    // gives every row a value without writing any of them.
    params << r.tabela;
    const QString mjesta =
        digestMjesta
            ? QStringLiteral("(SELECT count(*)::text || '.' || COALESCE(sum(hashtidextended(m, x)), 0)::text || '.' || "
                             "COALESCE(sum(hashtidextended(m, x + 8589934592)), 0)::text FROM (SELECT ctid AS m, "
                             "xmin::text::bigint AS x FROM %1%2 OFFSET 0) s)")
            : QStringLiteral("(SELECT count(*)::text || '.' || COALESCE(sum(hashtextextended(k, 0)), 0)::text || '.' || "
                             "COALESCE(sum(hashtextextended(k, 1)), 0)::text FROM (SELECT ctid::text || ':' || "
                             "xmin::text AS k FROM %1%2 OFFSET 0) s)");
    return (mjesta + QStringLiteral(" || ':' || COALESCE((SELECT md5(string_agg(a.attname || ' ' || "
                                    "a.atttypid::text || ' ' || a.atttypmod::text || ' ' || "
                                    "COALESCE(a.attmissingval::text, ''), ',' ORDER BY a.attnum)) FROM pg_attribute a "
                                    "WHERE a.attrelid = CAST(CAST(? AS text) AS regclass) AND a.attnum > 0 AND NOT "
                                    "a.attisdropped), '')"))
        .arg(r.tabela, gde);
}

} // namespace

// Blake2b (no key, a digest of 1 to 64 bytes) computed straight over the
// caller's bytes: every block but the last is compressed where it lies, and
// only the last is copied, into a block of zeros. The marks by value take
// one digest per row of tens of thousands, where a library's digest object
// (made, its bytes copied through its buffer, finished and wiped for each
// row) cost about twice the compression itself. The digest is the
// function's own, byte for byte: every mark a database keeps still compares.
namespace {

constexpr std::array<quint64, 8> kBlake2bIv{0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                            0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                            0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

inline quint64 rotr64(quint64 x, int n)
{
    return (x >> n) | (x << (64 - n));
}

// One block into the state `h`; `t` the bytes taken so far with this block
// (the counter's high word stays zero: no input comes near 2^64 bytes),
// `zadnji` for the last block.
void blake2bBlok(quint64 h[8], const unsigned char *blok, quint64 t, bool zadnji)
{
    quint64 m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = qFromLittleEndian<quint64>(blok + 8 * i);
    quint64 v0 = h[0], v1 = h[1], v2 = h[2], v3 = h[3], v4 = h[4], v5 = h[5], v6 = h[6], v7 = h[7];
    quint64 v8 = kBlake2bIv[0], v9 = kBlake2bIv[1], v10 = kBlake2bIv[2], v11 = kBlake2bIv[3];
    quint64 v12 = kBlake2bIv[4] ^ t, v13 = kBlake2bIv[5], v14 = kBlake2bIv[6] ^ (zadnji ? ~quint64(0) : 0),
            v15 = kBlake2bIv[7];
#define KOVRA_B2_G(a, b, c, d, x, y)                                                                                   \
    a = a + b + (x);                                                                                                   \
    d = rotr64(d ^ a, 32);                                                                                             \
    c = c + d;                                                                                                         \
    b = rotr64(b ^ c, 24);                                                                                             \
    a = a + b + (y);                                                                                                   \
    d = rotr64(d ^ a, 16);                                                                                             \
    c = c + d;                                                                                                         \
    b = rotr64(b ^ c, 63);
#define KOVRA_B2_KRUG(s0, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13, s14, s15)                            \
    KOVRA_B2_G(v0, v4, v8, v12, m[s0], m[s1])                                                                          \
    KOVRA_B2_G(v1, v5, v9, v13, m[s2], m[s3])                                                                          \
    KOVRA_B2_G(v2, v6, v10, v14, m[s4], m[s5])                                                                         \
    KOVRA_B2_G(v3, v7, v11, v15, m[s6], m[s7])                                                                         \
    KOVRA_B2_G(v0, v5, v10, v15, m[s8], m[s9])                                                                         \
    KOVRA_B2_G(v1, v6, v11, v12, m[s10], m[s11])                                                                       \
    KOVRA_B2_G(v2, v7, v8, v13, m[s12], m[s13])                                                                        \
    KOVRA_B2_G(v3, v4, v9, v14, m[s14], m[s15])
    // The twelve rounds, each with its permutation of the block's words.
    KOVRA_B2_KRUG(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
    KOVRA_B2_KRUG(14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3)
    KOVRA_B2_KRUG(11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4)
    KOVRA_B2_KRUG(7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8)
    KOVRA_B2_KRUG(9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13)
    KOVRA_B2_KRUG(2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9)
    KOVRA_B2_KRUG(12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11)
    KOVRA_B2_KRUG(13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10)
    KOVRA_B2_KRUG(6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5)
    KOVRA_B2_KRUG(10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0)
    KOVRA_B2_KRUG(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
    KOVRA_B2_KRUG(14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3)
#undef KOVRA_B2_KRUG
#undef KOVRA_B2_G
    h[0] ^= v0 ^ v8;
    h[1] ^= v1 ^ v9;
    h[2] ^= v2 ^ v10;
    h[3] ^= v3 ^ v11;
    h[4] ^= v4 ^ v12;
    h[5] ^= v5 ^ v13;
    h[6] ^= v6 ^ v14;
    h[7] ^= v7 ^ v15;
}

} // namespace

void blake2b(char *izlaz, size_t duzina, std::string_view ulaz)
{
    Q_ASSERT(duzina >= 1 && duzina <= 64);
    quint64 h[8];
    std::copy(kBlake2bIv.begin(), kBlake2bIv.end(), h);
    // No key, one leaf of depth one, the digest's length.
    h[0] ^= 0x01010000ULL ^ quint64(duzina);
    const auto *p = reinterpret_cast<const unsigned char *>(ulaz.data());
    size_t ostalo = ulaz.size();
    quint64 t = 0;
    // The last block (the only one of an empty input) is finished apart.
    while (ostalo > 128) {
        t += 128;
        blake2bBlok(h, p, t, false);
        p += 128;
        ostalo -= 128;
    }
    std::array<unsigned char, 128> zadnji{};
    if (ostalo > 0)
        std::memcpy(zadnji.data(), p, ostalo);
    t += ostalo;
    blake2bBlok(h, zadnji.data(), t, true);
    std::array<unsigned char, 64> sve;
    for (int i = 0; i < 8; ++i)
        qToLittleEndian(h[i], sve.data() + 8 * i);
    std::memcpy(izlaz, sve.data(), duzina);
}

namespace {

// An embedded file has no writer per row: each entry counts by value. A
// row is its values as the engine stores them (storage class, then the
// whole number or the real's bits or the text's bytes), so a value written
// back as it was counts as unchanged and any other does not. Each row gets
// a digest of its own and the entry's is taken over them in byte order,
// whatever order the engine gives the rows in.
QString otisakPoVrednosti(Connection &conn, const OznaceniRedovi &r)
{
    const QString gde = r.uslov.isEmpty() ? QString() : QStringLiteral(" WHERE ") + r.uslov;
    sqlitedirect::Cursor c(conn, QStringLiteral("SELECT * FROM %1%2").arg(r.tabela, gde), r.params);
    std::vector<int> kolone;
    for (int i = 0; i < c.columns(); ++i)
        if (!r.bezKolona.contains(c.name(i), Qt::CaseInsensitive))
            kolone.push_back(i);
    OtisakPoVrednosti otisak;
    while (c.next())
        otisak.dodajRed(c, kolone);
    return otisak.rezultat();
}

} // namespace

void OtisakPoVrednosti::dodajRed(const sqlitedirect::Cursor &c, const std::vector<int> &kolone)
{
    m_vrijednosti.resize(kolone.size());
    for (size_t j = 0; j < kolone.size(); ++j)
        m_vrijednosti[j] = c.stored(kolone[j]);
    dodajRed(m_vrijednosti.data(), m_vrijednosti.size());
}

void OtisakPoVrednosti::dodajRed(const sqlitedirect::Cursor::Stored *vrijednosti, size_t broj)
{
    // The row's bytes written in place: their length is known before any
    // is written, so the buffer grows at most once and no value is
    // appended piece by piece.
    size_t duzina = broj;
    for (size_t j = 0; j < broj; ++j) {
        const sqlitedirect::Cursor::Stored &v = vrijednosti[j];
        duzina += v.storage == SQLITE_INTEGER || v.storage == SQLITE_FLOAT ? 8
                  : v.storage == SQLITE_NULL                              ? 0
                                                                          : 4 + size_t(v.bytes.size());
    }
    m_red.resize(duzina);
    char *p = m_red.data();
    for (size_t j = 0; j < broj; ++j) {
        const sqlitedirect::Cursor::Stored &v = vrijednosti[j];
        *p++ = char(v.storage);
        switch (v.storage) {
        case SQLITE_INTEGER:
            qToLittleEndian(v.integer, p);
            p += 8;
            break;
        case SQLITE_FLOAT: {
            quint64 bitovi;
            static_assert(sizeof bitovi == sizeof v.real);
            std::memcpy(&bitovi, &v.real, sizeof v.real);
            qToLittleEndian(bitovi, p);
            p += 8;
            break;
        }
        case SQLITE_NULL:
            break;
        default:
            qToLittleEndian(quint32(v.bytes.size()), p);
            p += 4;
            if (!v.bytes.isEmpty())
                std::memcpy(p, v.bytes.data(), size_t(v.bytes.size()));
            p += v.bytes.size();
        }
    }
    m_otisci.emplace_back();
    blake2b(m_otisci.back().data(), m_otisci.back().size(), m_red);
}

namespace {

// The first eight bytes of a row's digest as one number that orders as
// those bytes do under std::array<char, 20>'s comparison (each byte as the
// platform's char, signed or not, one after the other).
inline quint64 prvihOsam(const std::array<char, 20> &d)
{
    constexpr quint64 znak = std::is_signed_v<char> ? 0x8080808080808080ULL : 0;
    return qFromBigEndian<quint64>(d.data()) ^ znak;
}

// The rows' digests in the order std::array's comparison gives them (the
// entry's digest takes them in it): their first eight bytes compared at
// once, which nearly always decides; the rest byte by byte as before.
bool otisakPrije(const std::array<char, 20> &a, const std::array<char, 20> &b)
{
    const quint64 a0 = prvihOsam(a), b0 = prvihOsam(b);
    if (a0 != b0)
        return a0 < b0;
    return a < b;
}

} // namespace

QString OtisakPoVrednosti::rezultat()
{
    std::sort(m_otisci.begin(), m_otisci.end(), otisakPrije);
    // The digests one after the other are the bytes the entry's digest
    // takes: fed in one piece.
    std::array<char, 32> ukupno;
    static_assert(sizeof(m_otisci[0]) == 20);
    blake2b(ukupno.data(), ukupno.size(),
            std::string_view(m_otisci.empty() ? nullptr : m_otisci.front().data(), m_otisci.size() * 20));
    return QString::fromLatin1(QByteArray::fromRawData(ukupno.data(), qsizetype(ukupno.size())).toHex());
}

QStringList otisciRedova(Connection &conn, const QList<OznaceniRedovi> &redovi)
{
    if (redovi.isEmpty())
        return {};
    if (conn.kind() == Kind::Embedded) {
        if (!sqlitedirect::available(conn))
            return {};
        const QStringList tabele = Catalog(conn).tables();
        QStringList otisci;
        for (const OznaceniRedovi &r : redovi)
            otisci << (tabele.contains(r.tabela, Qt::CaseInsensitive) ? otisakPoVrednosti(conn, r)
                                                                       : QStringLiteral("-"));
        return otisci;
    }
    if (conn.kind() != Kind::Server)
        return {};
    const QStringList tabele = Catalog(conn).tables();
    QStringList delovi;
    Params params;
    const bool digestMjesta = serverHashiraMjesta(conn);
    for (const OznaceniRedovi &r : redovi)
        delovi << (tabele.contains(r.tabela, Qt::CaseInsensitive) ? izraz(r, params, digestMjesta)
                                                                   : QStringLiteral("'-'"));
    const QStringList otisci =
        conn.scalar(QStringLiteral("SELECT concat_ws('/', %1)").arg(delovi.join(QStringLiteral(", "))), params)
            .toString()
            .split(QLatin1Char('/'));
    return otisci;
}

QByteArray otisakIzDelova(const QStringList &otisci, const QByteArrayView &podesavanja)
{
    if (otisci.isEmpty())
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(otisci.join(QLatin1Char('/')).toUtf8());
    h.addData(QByteArrayView("#"));
    h.addData(podesavanja);
    return h.result();
}

QByteArray otisakRedova(Connection &conn, const QList<OznaceniRedovi> &redovi, const QByteArray &podesavanja)
{
    return otisakIzDelova(otisciRedova(conn, redovi), podesavanja);
}

namespace {

// Which tables an engine handle has written: the table of each row it
// changes and how many rows, as its pre-update hook reports them. Called on
// the thread the connection runs on, one row at a time.
struct Pisanje {
    quint64 pracenje = 0;
    quint64 redovi = 0;
    // table in lower case -> the count of rows at its last row written
    std::unordered_map<std::string, quint64> tabele;
    std::string zadnja;           // the last row's table as the engine named it
    quint64 *zadnjaTabela = nullptr;
};

void naPisanje(void *pisanje, sqlite3 *, int, const char *, const char *tabela, sqlite3_int64, sqlite3_int64)
{
    Pisanje &p = *static_cast<Pisanje *>(pisanje);
    ++p.redovi;
    // Rows come table after table in runs: the name is looked up once a run.
    if (!p.zadnjaTabela || p.zadnja != tabela) {
        p.zadnja = tabela ? tabela : "";
        std::string ime = p.zadnja;
        for (char &ch : ime)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        p.zadnjaTabela = &p.tabele[ime];
    }
    *p.zadnjaTabela = p.redovi;
}

using PreUpdateFn = void (*)(void *, sqlite3 *, int, const char *, const char *, sqlite3_int64, sqlite3_int64);
using PostaviPreUpdate = void *(*)(sqlite3 *, PreUpdateFn, void *);

// The library's pre-update hook, where it was built with one (looked up
// by name: a library without it is still used, without the following).
PostaviPreUpdate postaviPreUpdate()
{
    static const PostaviPreUpdate f = []() -> PostaviPreUpdate {
        if (!sqlite3_compileoption_used("ENABLE_PREUPDATE_HOOK"))
            return nullptr;
        return reinterpret_cast<PostaviPreUpdate>(dlsym(RTLD_DEFAULT, "sqlite3_preupdate_hook"));
    }();
    return f;
}

std::mutex &pisanjaMutex()
{
    static std::mutex m;
    return m;
}

std::unordered_map<sqlite3 *, std::unique_ptr<Pisanje>> &pisanja()
{
    static std::unordered_map<sqlite3 *, std::unique_ptr<Pisanje>> p;
    return p;
}

// The following of `rucka`, started where it is not running (a handle
// never followed, or a new one the engine gave at a closed one's address):
// a new following then, which no earlier state names.
Pisanje *pracenjeRucke(sqlite3 *rucka)
{
    const PostaviPreUpdate postavi = postaviPreUpdate();
    if (!postavi)
        return nullptr;
    static std::atomic<quint64> sledece{1};
    std::lock_guard<std::mutex> l(pisanjaMutex());
    std::unique_ptr<Pisanje> &p = pisanja()[rucka];
    if (!p)
        p = std::make_unique<Pisanje>();
    if (postavi(rucka, naPisanje, p.get()) != p.get() || p->pracenje == 0) {
        *p = Pisanje{};
        p->pracenje = sledece.fetch_add(1);
    }
    return p.get();
}

} // namespace

std::optional<StanjeFajla> stanjeFajla(Connection &conn)
{
    sqlite3 *rucka = sqlitedirect::handle(conn);
    if (!rucka)
        return std::nullopt;
    // (Followed from before the counters are read: a row written after
    // them is seen.)
    const Pisanje *p = pracenjeRucke(rucka);
    const quint64 pracenje = p ? p->pracenje : 0, redovi = p ? p->redovi : 0;
    const std::optional<sqlitedirect::FileCounters> c = sqlitedirect::fileCounters(conn);
    if (!c)
        return std::nullopt;
    return StanjeFajla{conn.database().connectionName(), c->handle, c->data, c->schema, c->changes, pracenje, redovi};
}

std::optional<QSet<QString>> tabelePisaneOd(Connection &conn, const StanjeFajla &od)
{
    if (od.pracenje == 0)
        return std::nullopt;
    const std::optional<StanjeFajla> sad = stanjeFajla(conn);
    if (!sad || sad->pracenje != od.pracenje || sad->veza != od.veza || sad->rucka != od.rucka ||
        sad->podaci != od.podaci || sad->sema != od.sema || sad->redovi < od.redovi)
        return std::nullopt;
    // Every row the engine counted as changed was seen (rows seen and not
    // counted, a statement's undone or a replaced row's, only make more
    // tables written).
    if (sad->izmjene - od.izmjene < 0 || quint64(sad->izmjene - od.izmjene) > sad->redovi - od.redovi)
        return std::nullopt;
    QSet<QString> pisane;
    std::lock_guard<std::mutex> l(pisanjaMutex());
    const auto it = pisanja().find(reinterpret_cast<sqlite3 *>(od.rucka));
    if (it == pisanja().end() || it->second->pracenje != od.pracenje)
        return std::nullopt;
    for (const auto &[tabela, zadnji] : it->second->tabele)
        if (zadnji > od.redovi)
            pisane.insert(QString::fromStdString(tabela));
    return pisane;
}

QString oznakaBaze(const Connection &conn)
{
    const auto &i = conn.info();
    return QStringLiteral("%1:%2/%3").arg(i.host).arg(i.port).arg(i.database);
}

} // namespace kovra::db
