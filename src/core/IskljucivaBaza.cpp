#include "IskljucivaBaza.h"

#include "platform/types/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace kovra::core {

QString porukaBazaUUpotrebi(const QString &fajl)
{
    return QStringLiteral("Baza podataka %1 je u upotrebi: otvorena je na drugom radnom mestu (ili u drugom "
                          "pokretanju programa). Neka svi zatvore program ili pređu na drugu bazu, pa pokušajte "
                          "ponovo.")
        .arg(QDir::toNativeSeparators(fajl));
}

namespace {

QString tekstGreske(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("nema memorije");
}

bool zauzeta(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

} // namespace

IskljucivaBaza::IskljucivaBaza(const QString &fajl, int cekanjeMs, bool bezUpisa) : m_fajl(fajl)
{
    if (!QFileInfo(fajl).isFile())
        throw kovra::Error(kovra::ErrNo::FileNotFound, QStringLiteral("Baza %1 ne postoji.").arg(fajl));
    // An empty file is nobody's database yet, and the engine would write
    // a header into it.
    if (QFileInfo(fajl).size() == 0)
        throw kovra::Error(kovra::ErrNo::DatabaseError, QStringLiteral("Baza %1 je prazna datoteka.").arg(fajl));
    int rc = sqlite3_open_v2(QFile::encodeName(fajl).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const QString t = tekstGreske(m_db);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw kovra::Error(kovra::ErrNo::DatabaseError, QStringLiteral("Baza %1 se ne može otvoriti: %2").arg(fajl, t));
    }
    sqlite3_busy_timeout(m_db, cekanjeMs);
    if (bezUpisa) {
        // No checkpoint into the file when this connection closes, and the
        // log stays where it is.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    // The mode before the file's first read: the engine then asks for the
    // exclusive lock as it opens the file's log, and keeps every lock until
    // this connection closes (the log's index in this process's memory,
    // not in the shared -shm file).
    rc = sqlite3_exec(m_db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    // Nothing is written: the locks stay (exclusive mode) after the end of
    // the empty transaction.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const bool uUpotrebi = zauzeta(rc) || zauzeta(sqlite3_extended_errcode(m_db));
        const QString t = tekstGreske(m_db);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (uUpotrebi)
            throw kovra::Error(BazaUUpotrebiBroj, porukaBazaUUpotrebi(fajl));
        throw kovra::Error(kovra::ErrNo::DatabaseError, QStringLiteral("Baza %1 se ne može pročitati: %2").arg(fajl, t));
    }
}

IskljucivaBaza::~IskljucivaBaza()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

void IskljucivaBaza::sacuvajKopiju(const QString &cilj)
{
    // Page by page through this connection (its committed log included):
    // no other descriptor of the file is opened here, for closing one would
    // drop the locks this process holds on it.
    if (QFileInfo(cilj).size() > 0)
        throw kovra::Error(kovra::ErrNo::PermissionDenied,
                           QStringLiteral("Kopija %1 već postoji.").arg(QDir::toNativeSeparators(cilj)));
    sqlite3 *dst = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(cilj).constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString t;
    if (rc == SQLITE_OK) {
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", m_db, "main");
        if (!b) {
            rc = SQLITE_ERROR;
        } else {
            rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
    }
    if (rc != SQLITE_OK)
        t = tekstGreske(dst);
    sqlite3_close_v2(dst);
    if (rc != SQLITE_OK) {
        for (const QString &f : {cilj, cilj + QStringLiteral("-journal"), cilj + QStringLiteral("-wal")})
            QFile::remove(f);
        throw kovra::Error(kovra::ErrNo::PermissionDenied,
                           QStringLiteral("Kopiju %1 nije moguće napraviti: %2").arg(QDir::toNativeSeparators(cilj), t));
    }
}

void IskljucivaBaza::sacuvajOriginal(const QString &cilj)
{
    // Through the engine's own descriptors: opening the file by another one
    // and closing it would drop this process's locks on it.
    auto prepisi = [&](int op, const QString &u, bool obavezan) {
        sqlite3_file *f = nullptr;
        if (sqlite3_file_control(m_db, "main", op, &f) != SQLITE_OK || !f || !f->pMethods) {
            if (obavezan)
                throw kovra::Error(kovra::ErrNo::DatabaseError,
                                   QStringLiteral("Baza %1 se ne može pročitati.").arg(QDir::toNativeSeparators(m_fajl)));
            return;
        }
        sqlite3_int64 velicina = 0;
        if (f->pMethods->xFileSize(f, &velicina) != SQLITE_OK)
            throw kovra::Error(kovra::ErrNo::DatabaseError,
                               QStringLiteral("Baza %1 se ne može pročitati.").arg(QDir::toNativeSeparators(m_fajl)));
        if (velicina == 0 && !obavezan)
            return;
        QFile izlaz(u);
        if (!izlaz.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw kovra::Error(kovra::ErrNo::PermissionDenied, QStringLiteral("Datoteku %1 nije moguće napraviti: %2")
                                                                   .arg(QDir::toNativeSeparators(u), izlaz.errorString()));
        QByteArray blok(1 << 16, Qt::Uninitialized);
        for (sqlite3_int64 pomeraj = 0; pomeraj < velicina;) {
            const int n = int(qMin<sqlite3_int64>(blok.size(), velicina - pomeraj));
            if (f->pMethods->xRead(f, blok.data(), n, pomeraj) != SQLITE_OK || izlaz.write(blok.constData(), n) != n
                || !izlaz.flush()) {
                izlaz.remove();
                throw kovra::Error(kovra::ErrNo::PermissionDenied,
                                   QStringLiteral("Datoteku %1 nije moguće upisati.").arg(QDir::toNativeSeparators(u)));
            }
            pomeraj += n;
        }
        izlaz.close();
    };
    prepisi(SQLITE_FCNTL_FILE_POINTER, cilj, true);
    try {
        prepisi(SQLITE_FCNTL_JOURNAL_POINTER, cilj + QStringLiteral("-wal"), false);
    } catch (...) {
        QFile::remove(cilj);
        throw;
    }
}

void IskljucivaBaza::zameniSadrzaj(const QString &izvor)
{
    sqlite3 *src = nullptr;
    auto zatvoriIzvor = [&] {
        if (src)
            sqlite3_close_v2(src);
        src = nullptr;
    };
    auto greska = [&](const QString &t) {
        zatvoriIzvor();
        throw kovra::Error(kovra::ErrNo::DatabaseError, QStringLiteral("Baza %1 nije zamenjena: %2").arg(m_fajl, t));
    };
    if (sqlite3_open_v2(QFile::encodeName(izvor).constData(), &src, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        greska(tekstGreske(src));
    auto velicinaStrane = [](sqlite3 *db) {
        sqlite3_stmt *s = nullptr;
        int n = 0;
        if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return n;
    };
    const int strana = velicinaStrane(m_db);
    if (strana > 0 && velicinaStrane(src) != strana) {
        // A file with a log takes pages of its own size only: the new
        // content is rewritten in that size first (it is a private copy).
        const QByteArray sql = "PRAGMA journal_mode=DELETE; PRAGMA page_size=" + QByteArray::number(strana) + "; VACUUM;";
        if (sqlite3_exec(src, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK || velicinaStrane(src) != strana)
            greska(tekstGreske(src));
    }
    sqlite3_backup *b = sqlite3_backup_init(m_db, "main", src, "main");
    if (!b)
        greska(tekstGreske(m_db));
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        greska(tekstGreske(m_db));
    zatvoriIzvor();
    // The new content belongs in the file: it is written there (out of the
    // log) when the lock ends.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
}

QString IskljucivaBaza::provera()
{
    sqlite3_stmt *s = nullptr;
    QStringList nalaz;
    if (sqlite3_prepare_v2(m_db, "PRAGMA integrity_check", -1, &s, nullptr) != SQLITE_OK)
        return tekstGreske(m_db);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        nalaz << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
        return tekstGreske(m_db);
    return nalaz.join(QLatin1Char('\n'));
}

} // namespace kovra::core
