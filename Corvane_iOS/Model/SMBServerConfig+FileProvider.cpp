/*
 * Builds an SMB provider from a share configuration. A stored account has its user and password
 * deciphered into a temporary configuration, which then goes through the same builder, so the
 * address and guest rules live in one place.
 */
#include "Corvane_iOS/Model/SMBServerConfig+FileProvider.h"

#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"

std::shared_ptr<SMBFileProvider> smbFileProvider(const SMBServerConfig& config) {
    if (config.server.empty()) return nullptr;
    std::string text =
        config.server.find("://") == std::string::npos ? "smb://" + config.server : config.server;
    auto url = URL::string(text);
    if (!url) return nullptr;
    std::optional<URLCredential> credential;
    // An empty user name counts as no user, so the credential stays unset even when a password is
    // given.
    if (config.user && !config.user->empty())
        credential =
            URLCredential(config.user, config.password.value_or(""), URLCredential::Persistence::forSession);
    auto provider = SMBFileProvider::make(*url, credential, config.domain, config.showHiddenFiles);
    if (provider) provider->setServer(config.server);
    return provider;
}

std::shared_ptr<SMBFileProvider> smbFileProvider(const FileSourceProvider& provider) {
    if (provider.type != FileSourceProviderType::SMB || !provider.server) return nullptr;
    SMBServerConfig config;
    config.name = provider.name;
    config.server = *provider.server;
    config.domain = provider.domain;
    config.share = provider.sharedFolder;
    if (provider.username) {
        config.user = aesDecrypted(*provider.username);
        // A failed decipher ends here; going on without a user would build a guest provider
        // instead.
        if (!config.user) return nullptr;
    }
    if (provider.password) {
        config.password = aesDecrypted(*provider.password);
        if (!config.password) return nullptr;
    }
    return smbFileProvider(config);
}
