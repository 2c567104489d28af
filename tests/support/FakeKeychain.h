#pragma once

#include "platform/AppInfo.h"
#include "platform/Keychain.h"

#include <QMap>
#include <QStringList>

#include <tuple>

namespace kindrel::test {

// An in-memory keychain. Items are kept per service, account and variant; a read status can
// be forced per variant; every read and delete is recorded in order, e.g.
// "read legacy deviceToken", "delete dp deviceToken".
class FakeKeychain final : public Keychain {
public:
    void setItem(KeychainVariant variant, const QString& account, const QByteArray& data,
                 const QString& service = AppInfo::applicationIdentifier()) {
        m_items.insert({service, account, variant}, data);
    }
    bool hasItem(KeychainVariant variant, const QString& account,
                 const QString& service = AppInfo::applicationIdentifier()) const {
        return m_items.contains({service, account, variant});
    }
    // Every read of the variant answers this status (0 restores normal lookups).
    void setReadStatus(KeychainVariant variant, std::int32_t status) {
        m_readStatus[variant] = status;
    }

    QStringList operations() const { return m_operations; }
    void clearOperations() { m_operations.clear(); }

    KeychainReadResult readItem(const QString& service, const QString& account,
                                KeychainVariant variant) override {
        m_operations.append(QStringLiteral("read %1 %2").arg(variantName(variant), account));
        if (const std::int32_t status = m_readStatus.value(variant, 0); status != 0)
            return {status, {}};
        const auto item = m_items.constFind({service, account, variant});
        if (item == m_items.cend())
            return {kKeychainItemNotFound, {}};
        return {0, item.value()};
    }

    void deleteItem(const QString& service, const QString& account,
                    KeychainVariant variant) override {
        m_operations.append(QStringLiteral("delete %1 %2").arg(variantName(variant), account));
        m_items.remove({service, account, variant});
    }

private:
    using ItemId = std::tuple<QString, QString, KeychainVariant>;

    static QString variantName(KeychainVariant variant) {
        return variant == KeychainVariant::Legacy ? QStringLiteral("legacy") : QStringLiteral("dp");
    }

    QMap<ItemId, QByteArray> m_items;
    QMap<KeychainVariant, std::int32_t> m_readStatus;
    QStringList m_operations;
};

} // namespace kindrel::test
