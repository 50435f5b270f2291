#pragma once
// The protected per-user store for database passwords. The program uses the
// desktop's keyring (qtkeychain); tests install an in-memory store. Where no
// keyring is available, available() is false and callers ask for the
// password at each opening, keeping it nowhere.

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace kovra::security {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual bool available() = 0;
    virtual std::optional<QString> read(const QString &key) = 0;
    virtual bool write(const QString &key, const QString &secret) = 0;
    virtual bool remove(const QString &key) = 0;
};

// The desktop keyring, service "Kovra". Calls wait for the keyring.
class KeychainSecretStore : public SecretStore {
public:
    bool available() override;
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &secret) override;
    bool remove(const QString &key) override;

private:
    std::optional<bool> m_available;
};

class MemorySecretStore : public SecretStore {
public:
    explicit MemorySecretStore(bool available = true) : m_available(available) {}
    bool available() override { return m_available; }
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &secret) override;
    bool remove(const QString &key) override;
    int count() const { return int(m_items.size()); }

private:
    bool m_available;
    QHash<QString, QString> m_items;
};

// The store the program uses (the keyring unless replaced).
SecretStore &secretStore();
// Replaces it (tests); nullptr restores the keyring.
void setSecretStore(std::shared_ptr<SecretStore> store);

} // namespace kovra::security
