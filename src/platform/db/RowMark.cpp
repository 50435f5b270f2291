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
#include <vector>

#include <libpq-fe.h>
#include <sodium.h>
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

// Blake2b of `izlaz` bytes (no key), as Qt's Blake2b_160 and Blake2b_256
// give it at 20 and 32: libsodium's where it started (its compression
// picked for this processor), else Qt's.
void blake2b(char *izlaz, size_t duzina, std::string_view ulaz)
{
    static const bool sodium = sodium_init() >= 0;
    if (sodium) {
        crypto_generichash_blake2b(reinterpret_cast<unsigned char *>(izlaz), duzina,
                                   reinterpret_cast<const unsigned char *>(ulaz.data()), ulaz.size(), nullptr, 0);
        return;
    }
    const QByteArray d = QCryptographicHash::hash(QByteArrayView(ulaz.data(), qsizetype(ulaz.size())),
                                                  duzina == 20 ? QCryptographicHash::Blake2b_160
                                                               : QCryptographicHash::Blake2b_256);
    std::memcpy(izlaz, d.constData(), duzina);
}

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

QString OtisakPoVrednosti::rezultat()
{
    std::sort(m_otisci.begin(), m_otisci.end());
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
