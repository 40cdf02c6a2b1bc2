#pragma once
// The smbd peer's test account as the app's account form stores it. Header only: the shared
// test library must not link the app's model.

#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "tests/support/SmbPeer.h"

#include <optional>
#include <string>

// Signed in with the test account; `share` is left unset when not given.
inline SMBServerConfig smbPeerConfig(const std::string& name, std::optional<std::string> share = std::nullopt,
                                     std::string server = SmbPeer::url()) {
    SMBServerConfig config;
    config.name = name;
    config.server = std::move(server);
    config.user = SmbPeer::user();
    config.password = SmbPeer::password();
    config.share = std::move(share);
    return config;
}
