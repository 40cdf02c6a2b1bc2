/*
 * Maps each kind of drive that signs in through OAuth 2 to its client and to the parameters of its
 * authorization page. Each client is a function-local static, built once on the first call even
 * when several threads ask together, and every later caller shares that object. oauthClient and
 * oauthAuthorizeRequest switch over the same seven kinds, so a new kind has to be added to both,
 * and to oauthTexts if its tokens are to be renewed.
 */
#include "Corvane_iOS/Accounts/DriveOAuthClients.h"

#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"

namespace {

// The id and secret are taken when the client is made and stay for the process. The addresses are
// passed as functions, so DriveHosts is asked when a function runs, not when the client is built.
std::shared_ptr<OAuth2Client> makeClient(const std::string& id, const std::string& secret,
                                         std::function<std::string()> authorizeURL,
                                         std::function<std::string()> tokenURL) {
    return OAuth2Client::make({id, secret, std::move(authorizeURL), std::move(tokenURL), "code"});
}

} // namespace

std::shared_ptr<OAuth2Client> dropboxOAuthClient() {
    static const auto client = makeClient(
        DriveCredentials::dropboxClientId(), DriveCredentials::dropboxClientSecret(),
        [] { return DriveHosts::dropboxWeb() + "/oauth2/authorize"; },
        [] { return DriveHosts::dropboxAPI() + "/oauth2/token"; });
    return client;
}

// The "common" segment in both addresses is Microsoft's endpoint for personal as well as work and
// school accounts.
std::shared_ptr<OAuth2Client> oneDriveOAuthClient() {
    static const auto client = makeClient(
        DriveCredentials::oneDriveClientId(), "",
        [] { return DriveHosts::microsoftLogin() + "/common/oauth2/v2.0/authorize"; },
        [] { return DriveHosts::microsoftLogin() + "/common/oauth2/v2.0/token"; });
    return client;
}

std::shared_ptr<OAuth2Client> googleDriveOAuthClient() {
    static const auto client = makeClient(
        DriveCredentials::googleDriveClientId(), "",
        [] { return DriveHosts::googleAccounts() + "/o/oauth2/auth"; },
        [] { return DriveHosts::googleAccounts() + "/o/oauth2/token"; });
    return client;
}

std::shared_ptr<OAuth2Client> baiduDriveOAuthClient() {
    static const auto client = makeClient(
        DriveCredentials::baiduDriveClientId(), DriveCredentials::baiduDriveClientSecret(),
        [] { return DriveHosts::baiduOpenAPI() + "/oauth/2.0/authorize?display=mobile"; },
        [] { return DriveHosts::baiduOpenAPI() + "/oauth/2.0/token"; });
    return client;
}

std::shared_ptr<OAuth2Client> aliyunDriveOAuthClient() {
    static const auto client = makeClient(
        DriveCredentials::aliyunDriveClientId(), DriveCredentials::aliyunDriveClientSecret(),
        [] { return DriveHosts::aliyunOpenAPI() + "/oauth/authorize"; },
        [] { return DriveHosts::aliyunOpenAPI() + "/oauth/access_token"; });
    return client;
}

std::shared_ptr<OAuth2Client> premiumizeOAuthClient() {
    static const auto client = makeClient(
        DriveCredentials::premiumizeClientId(), DriveCredentials::premiumizeClientSecret(),
        [] { return DriveHosts::premiumizeWeb() + "/authorize"; },
        [] { return DriveHosts::premiumizeWeb() + "/token"; });
    return client;
}

// Two hosts are in play: the user signs in on the web host, while the token comes from the open
// API host.
std::shared_ptr<OAuth2Client> drive123OAuthClient() {
    static const auto client = makeClient(
        DriveCredentials::drive123ClientId(), DriveCredentials::drive123ClientSecret(),
        [] { return DriveHosts::drive123Web() + "/auth"; },
        [] { return DriveHosts::drive123OpenAPI() + "/api/v1/oauth2/access_token"; });
    return client;
}

std::shared_ptr<OAuth2Client> oauthClient(FileSourceProviderType type) {
    switch (type) {
    case FileSourceProviderType::Dropbox:
        return dropboxOAuthClient();
    case FileSourceProviderType::OneDrive:
        return oneDriveOAuthClient();
    case FileSourceProviderType::GoogleDrive:
        return googleDriveOAuthClient();
    case FileSourceProviderType::BaiduDrive:
        return baiduDriveOAuthClient();
    case FileSourceProviderType::AliyunDrive:
        return aliyunDriveOAuthClient();
    case FileSourceProviderType::Premiumize:
        return premiumizeOAuthClient();
    case FileSourceProviderType::Drive123:
        return drive123OAuthClient();
    default:
        // Callers must expect null for other kinds. renewThroughOAuth does not test for it and
        // relies on oauthTexts naming the same seven kinds.
        return nullptr;
    }
}

// The values are filled in by position: redirect URI, scope, state, extra parameters, PKCE.
// Swapping two of the strings would still compile.
OAuth2Client::AuthorizeRequest oauthAuthorizeRequest(FileSourceProviderType type) {
    // Shared by Aliyun and 123; a change here alters what both ask the user to grant.
    const std::string driveScope = "user:base,file:all:read,file:all:write";
    switch (type) {
    case FileSourceProviderType::Dropbox:
        return {"lumora://oauth-callback/dropbox",
                "",
                "LumoraStateiOS-Dropbox",
                {{"token_access_type", "offline"}, {"disable_signup", "true"}},
                true};
    case FileSourceProviderType::OneDrive:
        return {"lumora://oauth-callback/onedrive",
                "offline_access User.Read Files.ReadWrite.All",
                "LumoraStateiOS-OneDrive",
                {},
                false};
    case FileSourceProviderType::GoogleDrive:
        // The scheme is the reversed client id, as Google requires of iOS clients, so it changes
        // together with that id.
        return {DriveCredentials::googleReversedClientId() + ":/oauth-callback",
                "https://www.googleapis.com/auth/drive.readonly profile",
                "LumoraStateiOS-GoogleDrive",
                {},
                true};
    case FileSourceProviderType::BaiduDrive:
        return {"lumora://oauth-callback/baidudrive", "basic,netdisk", "LumoraStateiOS-Baidu", {}, false};
    case FileSourceProviderType::AliyunDrive:
        return {"lumora://oauth-callback/aliyundrive", driveScope, "LumoraStateiOS-Aliyun", {}, false};
    case FileSourceProviderType::Premiumize:
        return {"lumora://oauth-callback/premiumize", "", "LumoraStateiOS-Premiumize", {}, false};
    case FileSourceProviderType::Drive123:
        // The drive registered the path with this spelling.
        return {"lumora://oauth-callback/123dirve", driveScope, "LumoraStateiOS-123", {}, false};
    default:
        return {};
    }
}
