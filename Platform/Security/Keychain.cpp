/*
 * Maps a service and account pair to one secret store name and hands each call on to the store.
 */
#include "Platform/Security/Keychain.h"

Status GenericPasswordItem::addOrUpdate(std::string_view data, SecretStore& store) const {
    return store.set(storeName(), data);
}

Result<std::optional<std::string>> GenericPasswordItem::read(SecretStore& store) const {
    return store.get(storeName());
}

Status GenericPasswordItem::remove(SecretStore& store) const {
    return store.remove(storeName());
}
