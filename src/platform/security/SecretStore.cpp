/*
 * Keeps secrets either in the desktop keyring or in memory, behind one process-wide store. The
 * keyring calls are asynchronous jobs that runJob() turns into blocking ones, and each operation
 * first asks available(). secretStore() makes the keyring store at first use unless
 * setSecretStore() put another in place.
 */
#include "SecretStore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace kovra::security {

namespace {
const QString kService = QStringLiteral("Kovra");

// Runs a keychain job to its end on a local event loop.
void runJob(QKeychain::Job &job)
{
    // The jobs live on the caller's stack, so the job must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // Other events of this thread are handled while waiting, so program code may run again before
    // this returns.
    loop.exec();
}

std::shared_ptr<SecretStore> &installed()
{
    static std::shared_ptr<SecretStore> s;
    return s;
}
} // namespace

bool KeychainSecretStore::available()
{
    // Asked once per object; a negative answer is kept as well, so a keyring that starts later is
    // not noticed by this store.
    if (!m_available) {
        // A read of a key that is never written tells whether a keyring answers.
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(QStringLiteral("kovra-proba"));
        runJob(job);
        m_available = job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
    }
    return *m_available;
}

std::optional<QString> KeychainSecretStore::read(const QString &key)
{
    if (!available())
        return std::nullopt;
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(key);
    runJob(job);
    // A missing key and a failed read both give nullopt; the caller cannot tell them apart.
    if (job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

bool KeychainSecretStore::write(const QString &key, const QString &secret)
{
    if (!available())
        return false;
    QKeychain::WritePasswordJob job(kService);
    job.setKey(key);
    job.setTextData(secret);
    runJob(job);
    return job.error() == QKeychain::NoError;
}

bool KeychainSecretStore::remove(const QString &key)
{
    if (!available())
        return false;
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(key);
    runJob(job);
    // A key that was not there counts as removed, as in the memory store.
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

std::optional<QString> MemorySecretStore::read(const QString &key)
{
    // contains() keeps a missing key apart from a stored empty secret, which value() alone would
    // blur.
    if (!m_available || !m_items.contains(key))
        return std::nullopt;
    return m_items.value(key);
}

bool MemorySecretStore::write(const QString &key, const QString &secret)
{
    if (!m_available)
        return false;
    m_items.insert(key, secret);
    return true;
}

bool MemorySecretStore::remove(const QString &key)
{
    if (!m_available)
        return false;
    m_items.remove(key);
    return true;
}

SecretStore &secretStore()
{
    auto &s = installed();
    if (!s)
        s = std::make_shared<KeychainSecretStore>();
    return *s;
}

void setSecretStore(std::shared_ptr<SecretStore> store)
{
    // A reference got earlier from secretStore() stays valid only while someone still owns the old
    // store.
    installed() = std::move(store);
}

} // namespace kovra::security
