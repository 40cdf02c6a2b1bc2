#pragma once
// A drive provider made again from its archive: the account's user name and the cache settings.

#include "ArdoFileProvider/Core/ResourceValue.h"
#include "Platform/Foundation/URLCredential.h"

#include <memory>
#include <optional>
#include <string>

template <class Provider> std::shared_ptr<Provider> decodeDriveProvider(const ResourceValues& archive) {
    std::optional<URLCredential> credential;
    if (auto user = resourceValue<std::string>(archive, "credential"))
        credential = URLCredential(*user, std::nullopt, URLCredential::Persistence::none);
    auto provider = Provider::make(std::move(credential));
    if (auto use = resourceValue<bool>(archive, "useCache")) provider->setUseCache(*use);
    if (auto validate = resourceValue<bool>(archive, "validatingCache")) provider->setValidatingCache(*validate);
    return provider;
}
