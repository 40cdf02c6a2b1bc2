#pragma once
// What answers an authentication challenge: a user and password, or (for a server-trust
// challenge) the trust being vouched for. A plain value. The password is a secret: never log
// it; `description()` leaves it out.

#include "Platform/Foundation/URLProtectionSpace.h"

#include <optional>
#include <string>

struct URLCredential {
    // The platform's raw values.
    enum class Persistence { none = 0, forSession = 1, permanent = 2, synchronizable = 3 };

    URLCredential() = default;
    URLCredential(std::optional<std::string> user, std::optional<std::string> password,
                  Persistence persistence = Persistence::forSession)
        : user(std::move(user)), password(std::move(password)), persistence(persistence) {}
    static URLCredential forTrust(URLServerTrust trust) {
        URLCredential credential;
        credential.serverTrust = std::move(trust);
        return credential;
    }

    std::optional<std::string> user;
    std::optional<std::string> password;
    Persistence persistence = Persistence::forSession;
    std::optional<URLServerTrust> serverTrust;

    bool hasPassword() const { return password.has_value(); }
    std::string description() const { return "URLCredential(user: " + user.value_or("") + ")"; }
    bool operator==(const URLCredential& other) const {
        return user == other.user && password == other.password && persistence == other.persistence &&
               serverTrust.has_value() == other.serverTrust.has_value();
    }
};
