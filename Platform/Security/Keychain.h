#pragma once
// Generic-password items (a service and an account name holding bytes), kept sealed in the
// secret store; there is no second store. Any thread, as the secret store.

#include "Platform/Security/SecretStore.h"

#include <optional>
#include <string>
#include <string_view>

struct GenericPasswordItem {
    std::string service;
    std::string account;

    // Adds the item or replaces its bytes.
    Status addOrUpdate(std::string_view data, SecretStore& store = SecretStore::shared()) const;
    // None when the item does not exist; an error when the store cannot be read.
    Result<std::optional<std::string>> read(SecretStore& store = SecretStore::shared()) const;
    // Removing an item that does not exist succeeds.
    Status remove(SecretStore& store = SecretStore::shared()) const;

    // The secret store's name of the item.
    std::string storeName() const { return "generic-password/" + service + "/" + account; }
};
