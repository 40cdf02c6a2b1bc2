/*
 * Builds the object that talks to a storage service, from either a ready configuration or a stored
 * account. A stored account is first deciphered into a configuration, which then goes through one
 * dispatch on its type to the matching builder; local folders and SMB accounts branch off before
 * that. Most builders just assemble a login and an address, but the Plex and WebDAV ones also
 * start background work and block the calling thread until it answers or a time limit passes. A
 * null result means that no provider could be made.
 */
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"

#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Model/KFEmbyHeaderPlugin.h"
#include "Corvane_iOS/Model/SMBServerConfig+FileProvider.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <mutex>

namespace {

// A saved Plex server holds no address: the account's resources are read and the first
// published address that answers is taken. The caller's thread waits a bounded time; an
// answer after that is dropped.
std::shared_ptr<FileProvider> plexProvider(const MediaServerConfig& config) {
    // The identity values are read on the calling thread, before the work is queued, and the
    // callbacks carry copies of them.
    const std::string device =
        UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad ? "iPad" : "iPhone";
    const std::string clientId = SharedUtils::persistentUUID();
    const std::string version = SharedUtils::appVersion();
    // Shared between the waiting caller and the connection callback. The mutex guards provider and
    // abandoned, and the semaphore tells the caller that an answer is in.
    struct Outcome {
        std::mutex mutex;
        std::shared_ptr<PlexServerFileProvider> provider;
        bool abandoned = false;
        DispatchSemaphore done;
    };
    // Held by shared pointer because the callback can run after this function has given up and
    // returned, when a local variable would be gone.
    auto outcome = std::make_shared<Outcome>();
    // Capturing by value copies the configuration too, although it came in as a reference, so the
    // queued work does not depend on the caller's object. Both optionals dereferenced inside were
    // checked by fileProvider before it chose this path.
    DispatchQueue::global()->async([=] {
        PlexServerFileProvider::connectToServer(
            clientId, *config.plexAccessToken, *config.plexServerId,
            [=](std::optional<std::string> serverId, std::optional<URL> baseURL) {
                std::shared_ptr<PlexServerFileProvider> provider;
                // Without an address or a server token the provider stays null, but the semaphore
                // is still signalled below, so the caller gets its null result at once instead of
                // waiting out the limit.
                if (baseURL && config.token)
                    provider = PlexServerFileProvider::make(*baseURL, serverId, config.plexAccessToken, config.token,
                                                            "Lumora_iOS", device, clientId, version);
                std::lock_guard lock(outcome->mutex);
                // A late answer stops here, before the artwork headers are touched, so an attempt
                // the caller has given up on leaves no registration behind.
                if (outcome->abandoned) return;
                // Plex artwork never carries an Emby-family server's headers.
                if (baseURL) KFEmbyHeaderPlugin::registerServer(*baseURL, std::nullopt, std::nullopt);
                outcome->provider = std::move(provider);
                outcome->done.signal();
            });
    });
    bool answered = outcome->done.wait(PlexAccountSettings::openServerWait());
    // Setting abandoned under the same mutex the callback takes means the callback sees either a
    // caller still interested or one that has left, not something in between. The provider is read
    // under it for the same reason.
    std::lock_guard lock(outcome->mutex);
    if (!answered) {
        outcome->abandoned = true;
        return nullptr;
    }
    return outcome->provider;
}

std::shared_ptr<FileProvider> webDAVProvider(const WebDAVServerConfig& config) {
    std::string path = config.path.value_or("");
    if (!path.starts_with("/")) path = "/" + path;
    std::string text =
        rawValue(config.httpScheme) + "://" + config.server + ":" + std::to_string(config.httpPort) + path;
    auto base = URL::string(text);
    if (!base) return nullptr;
    std::optional<URLCredential> credential;
    if (config.user && !config.user->empty() && config.password && !config.password->empty())
        credential = URLCredential(config.user, config.password, URLCredential::Persistence::forSession);
    // A missing login is no failure: the provider is then made with an empty credential.
    auto provider = WebDAVFileProvider::make(*base, credential, nullptr);
    if (!provider) return nullptr;
    provider->setShowHiddenFiles(config.showHiddenFiles);
    // Whether it is an Alist server is known before anyone uses it. The detection's own 3 s
    // time-out ends the wait; the longer bound only guards against a lost answer.
    auto detected = std::make_shared<DispatchSemaphore>(0);
    // Both lambdas hold the provider and the semaphore by shared pointer, so an answer that comes
    // after the wait has ended still finds them alive.
    DispatchQueue::global()->async([provider, detected] {
        provider->checkAlistServer([provider, detected](bool alist) {
            // The flag is set before the signal, so a caller woken by it already sees the right
            // value.
            provider->setIsAlistWebDav(alist);
            detected->signal();
        });
    });
    // The result of the wait is not looked at: after 30 seconds without an answer the provider is
    // returned all the same, with its Alist flag as it was.
    detected->wait(30);
    return provider;
}

// The account's token as the password of a user-less credential, no cache; the user name keys
// the account's request limiter.
std::shared_ptr<FileProvider> aliyunProvider(const AliyunDriveConfig& config) {
    auto provider = AliyunDriveFileProvider::make(
        URLCredential(std::string(), config.token, URLCredential::Persistence::none), config.username);
    provider->setShowHiddenFiles(config.showHiddenFiles);
    return provider;
}

// The account's token as the password of a user-less credential, no cache; the pan host is the
// provider's own setting.
std::shared_ptr<FileProvider> baiduProvider(const BaiduDriveConfig& config) {
    auto provider =
        BaiduDriveFileProvider::make(URLCredential(std::string(), config.token, URLCredential::Persistence::none));
    provider->setShowHiddenFiles(config.showHiddenFiles);
    return provider;
}

// The drive's hosts are its own settings, which the sign-in's "driveHostDropboxAPI" shares.
std::shared_ptr<FileProvider> dropboxProvider(const DropboxConfig& config) {
    auto provider =
        DropboxFileProvider::make(URLCredential(std::string(), config.token, URLCredential::Persistence::none));
    provider->setShowHiddenFiles(config.showHiddenFiles);
    return provider;
}

// The account's token as the password of a user-less credential; the drives' own providers
// keep their hosts as their own settings and take no cache.
template <class Config> URLCredential tokenLogin(const Config& config) {
    return URLCredential(std::string(), config.token, URLCredential::Persistence::none);
}
// Takes the provider as its concrete type and returns it as the base type, so one helper serves
// several drives. The pointer must not be null, as it is used at once.
template <class Provider, class Config>
std::shared_ptr<FileProvider> tokenProvider(std::shared_ptr<Provider> provider, const Config& config) {
    provider->setShowHiddenFiles(config.showHiddenFiles);
    return provider;
}

// The drives' provider stand-ins, on the same API bases the sign-in uses; the access token
// is the credential's password and the user name its user.
template <class Provider, class Config>
std::shared_ptr<FileProvider> driveProvider(const Config& config, const std::string& apiBase) {
    auto provider = std::make_shared<Provider>(
        URLCredential(config.username, config.token, URLCredential::Persistence::none), apiBase);
    provider->setShowHiddenFiles(config.showHiddenFiles);
    return provider;
}

} // namespace

std::shared_ptr<FileProvider> fileProvider(const CloudFileConfig& config) {
    // The type held by the variant picks the builder at compile time. decay_t strips the const and
    // the reference, without which none of the is_same tests would match. A configuration type
    // with no branch of its own falls to the last else and gives null, so a newly added type
    // compiles without a branch but yields no provider.
    return std::visit(
        [](const auto& c) -> std::shared_ptr<FileProvider> {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, WebDAVServerConfig>)
                return webDAVProvider(c);
            else if constexpr (std::is_same_v<C, SMBServerConfig>)
                return smbFileProvider(c);
            else if constexpr (std::is_same_v<C, DropboxConfig>)
                return dropboxProvider(c);
            else if constexpr (std::is_same_v<C, OneDriveConfig>)
                return tokenProvider(OneDriveFileProvider::make(tokenLogin(c)), c);
            else if constexpr (std::is_same_v<C, GoogleDriveConfig>)
                return tokenProvider(GoogleDriveFileProvider::make(tokenLogin(c)), c);
            else if constexpr (std::is_same_v<C, BaiduDriveConfig>)
                return baiduProvider(c);
            else if constexpr (std::is_same_v<C, AliyunDriveConfig>)
                return aliyunProvider(c);
            else if constexpr (std::is_same_v<C, PremiumizeConfig>)
                return tokenProvider(PremiumizeFileProvider::make(tokenLogin(c)), c);
            else if constexpr (std::is_same_v<C, Drive123Config>)
                return tokenProvider(Drive123FileProvider::make(tokenLogin(c)), c);
            else if constexpr (std::is_same_v<C, Drive115Config>)
                return tokenProvider(Drive115FileProvider::make(tokenLogin(c)), c);
            else if constexpr (std::is_same_v<C, Drive189Config>)
                return tokenProvider(Drive189FileProvider::make(tokenLogin(c), DriveCredentials::cloud189AppSecret()), c);
            else if constexpr (std::is_same_v<C, Yun139DriveConfig>) {
                // The account's MSISDN names its rename style; the device id is the sign-in's.
                return tokenProvider(Yun139FileProvider::make(c.deviceId, c.username, tokenLogin(c)), c);
            } else if constexpr (std::is_same_v<C, MediaServerConfig>) {
                // Both Plex values are needed, since plexProvider dereferences them unchecked.
                // With just one of them the configuration is treated as an ordinary media server
                // and then needs a server address.
                if (c.plexServerId && c.plexAccessToken) return plexProvider(c);
                return mediaServerFileProvider(c);
            } else
                return nullptr;
        },
        config);
}

std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider(const MediaServerConfig& config) {
    if (!config.server || config.server->empty()) return nullptr;
    auto scheme = config.httpScheme.value_or(SchemaType::http);
    // An empty path becomes "/emby" and "jellyfin" becomes "/jellyfin", while a path of "/" is
    // kept and so means the server's root.
    std::string path = config.path.value_or("");
    if (path.empty()) path = "/emby";
    else if (!path.starts_with("/")) path = "/" + path;
    // The scheme's own port is left out, so the same server saved with or without it
    // gives one base address (play addresses, image keys and equality read it).
    const int64_t defaultPort = scheme == SchemaType::https ? 443 : 80;
    const bool writePort = config.httpPort && *config.httpPort != defaultPort;
    std::string text = rawValue(scheme) + "://" + *config.server +
                       (writePort ? ":" + std::to_string(*config.httpPort) : "") + path;
    auto base = URL::string(text);
    if (!base) return nullptr;
    // Unlike the WebDAV login, this credential is made even when user or password is missing, with
    // empty text in their place.
    URLCredential credential(config.user.value_or(""), config.password.value_or(""),
                             URLCredential::Persistence::forSession);
    const char* device = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad ? "iPad" : "iPhone";
    auto provider = MediaServerFileProvider::make(*base, credential, "Lumora_iOS", device,
                                                  SharedUtils::persistentUUID(), SharedUtils::appVersion(),
                                                  config.token, config.userId);
    if (!provider) return nullptr;
    // Set before the client is registered, so the header plugin does not receive one whose kind is
    // still to be filled in.
    provider->setIsFunOS(config.isFunOS);
    KFEmbyHeaderPlugin::registerClient(provider);
    return provider;
}

std::optional<CloudFileConfig> driveConfig(const FileSourceProvider& provider) {
    using T = FileSourceProviderType;
    // The refresh token is required although no provider built in fileProvider is given it,
    // because the configuration carries it along.
    if (!provider.token || !provider.refreshToken || !provider.username) return std::nullopt;
    auto token = aesDecrypted(*provider.token);
    auto refreshToken = aesDecrypted(*provider.refreshToken);
    if (!token || !refreshToken) return std::nullopt;
    // Takes a blank configuration of any drive type by value and returns it with the shared fields
    // set, so the switch below only has to name the type. The user name is copied without
    // deciphering, unlike the tokens.
    auto fill = [&](auto config) {
        config.name = provider.name;
        config.username = *provider.username;
        config.token = *token;
        config.refreshToken = *refreshToken;
        return config;
    };
    // For drives whose accounts are told apart by e-mail address; without one there is no
    // configuration at all.
    auto withEmail = [&](auto config) -> std::optional<CloudFileConfig> {
        if (!provider.email) return std::nullopt;
        config = fill(config);
        config.email = *provider.email;
        return CloudFileConfig(config);
    };
    switch (provider.type) {
    case T::Dropbox:
        return withEmail(DropboxConfig{});
    case T::OneDrive:
        return withEmail(OneDriveConfig{});
    case T::GoogleDrive:
        return withEmail(GoogleDriveConfig{});
    case T::BaiduDrive:
        return CloudFileConfig(fill(BaiduDriveConfig{}));
    case T::AliyunDrive:
        return CloudFileConfig(fill(AliyunDriveConfig{}));
    case T::Premiumize:
        return CloudFileConfig(fill(PremiumizeConfig{}));
    case T::Drive123:
        return CloudFileConfig(fill(Drive123Config{}));
    case T::Drive115:
        return CloudFileConfig(fill(Drive115Config{}));
    case T::Drive189:
        return CloudFileConfig(fill(Drive189Config{}));
    case T::Yun139: {
        auto config = fill(Yun139DriveConfig{});
        // Copied as stored, with no check that it is present. fileProvider later hands it to the
        // drive's provider.
        config.deviceId = provider.deviceId;
        return CloudFileConfig(config);
    }
    // Local, SMB and WebDAV accounts end here, as they have no token-based configuration.
    default:
        return std::nullopt;
    }
}

// Order matters: the kinds with their own handling are taken out first, then everything that is
// not WebDAV goes through driveConfig, so the code at the end can assume a WebDAV account.
std::shared_ptr<FileProvider> makeFileProvider(const FileSourceProvider& provider) {
    if (provider.type == FileSourceProviderType::Local) {
        if (!provider.path) return nullptr;
        auto local = LocalFileProvider::make(URL::fileURLWithPath(*provider.path, true));
        return local.ok() ? std::shared_ptr<FileProvider>(*local) : nullptr;
    }
    if (provider.type == FileSourceProviderType::SMB) return smbFileProvider(provider);
    // Handled apart from the other drives because it is more lenient: a missing user name, or a
    // token that is missing or does not decipher, becomes empty text, and no refresh token is
    // asked for. Through driveConfig each of these would give null.
    if (provider.type == FileSourceProviderType::AliyunDrive) {
        AliyunDriveConfig config;
        config.name = provider.name;
        config.username = provider.username.value_or("");
        if (provider.token) config.token = aesDecrypted(*provider.token).value_or("");
        return fileProvider(CloudFileConfig(config));
    }
    if (provider.type != FileSourceProviderType::WebDAV) {
        auto config = driveConfig(provider);
        return config ? fileProvider(*config) : nullptr;
    }
    if (!provider.server) return nullptr;
    WebDAVServerConfig config;
    config.name = provider.name;
    config.server = *provider.server;
    config.httpScheme = provider.httpScheme.value_or(SchemaType::http);
    // The scheme has to be settled first, since it decides the default port: a stored https
    // account without a port gets 443, one with neither scheme nor port gets http and 80.
    config.httpPort = provider.httpPort.value_or(config.httpScheme == SchemaType::https ? 443 : 80);
    config.path = provider.path;
    config.domain = provider.domain;
    // The user name is enciphered for WebDAV accounts, whereas the drives' is used as stored. If
    // either value fails to decipher it stays absent, and webDAVProvider then makes no credential.
    if (provider.username) config.user = aesDecrypted(*provider.username);
    if (provider.password) config.password = aesDecrypted(*provider.password);
    return fileProvider(config);
}
