/*
 * Renews the access tokens of drive accounts shortly before they run out and stores the result.
 * refreshCloudDriverToken decides whether a renewal is possible and due, then hands over to the
 * OAuth clients, the 139 request or the 115 request; refreshAllTokensAtStartup runs it over the
 * stored accounts one after another. Tokens are enciphered in the account record and deciphered
 * just for the request. A failed renewal gives the caller its old record back, so completion alone
 * does not tell that a token is new. The one piece of shared state is the flag that keeps 115
 * renewals apart.
 */
#include "Corvane_iOS/Accounts/DriveTokenRefresh.h"

#include "Corvane_iOS/Accounts/AccountRequests.h"
#include "Corvane_iOS/Accounts/DriveOAuthClients.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormatter.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>

namespace SharedUtils {

namespace {

// True from the moment a 115 renewal is claimed until about 60 seconds after its answer. There is
// one flag for the process, not one per account, so a call for another 115 account in that time
// gets its stored record instead of a request.
std::atomic<bool> refreshingDrive115{false};

// Seconds left before expiry at which a token becomes due; this one is 30 minutes.
constexpr double oauthThreshold = 1800;
constexpr double yun139Threshold = 1296000; // 15 days
constexpr double drive115Hold = 60;

// The failure text ends in ": " because the reason is appended to it. The pointers are to string
// literals, so a copy held by a callback stays valid.
struct OAuthTexts {
    const char* failed;
    const char* succeeded;
    const char* notDue; // nullptr: no line
};

// Also serves as the test for renewal through an OAuth client: a kind without texts takes another
// path in refreshCloudDriverToken.
std::optional<OAuthTexts> oauthTexts(FileSourceProviderType type) {
    switch (type) {
    case FileSourceProviderType::Dropbox:
        return OAuthTexts{"Failed to refresh token of dropbox: ", "Succeed to refresh token of dropbox",
                          nullptr};
    case FileSourceProviderType::OneDrive:
        return OAuthTexts{"Failed to refresh token of onedrive: ", "Succeed to refresh token of onedrive",
                          nullptr};
    case FileSourceProviderType::GoogleDrive:
        return OAuthTexts{
            "Failed to refresh token of google drive: ", "Succeed to refresh token of google drive", nullptr};
    case FileSourceProviderType::BaiduDrive:
        return OAuthTexts{
            "Failed to refresh token of baidu drive: ", "Succeed to refresh token of baidu drive", nullptr};
    case FileSourceProviderType::AliyunDrive:
        return OAuthTexts{"AliyunToken: Failed to refresh token of aliyun drive: ",
                          "AliyunToken: Succeed to refresh token of aliyun drive",
                          "AliyunToken: No need to refresh token, will expire on "};
    case FileSourceProviderType::Premiumize:
        return OAuthTexts{"PremiumizeToken: Failed to refresh token of premiumize drive: ",
                          "PremiumizeToken: Succeed to refresh token of premiumize drive",
                          "PremiumizeToken: No need to refresh token, will expire on "};
    case FileSourceProviderType::Drive123:
        return OAuthTexts{"Drive123Token: Failed to refresh token of drive 123: ",
                          "Drive123Token: Succeed to refresh token of drive 123",
                          "Drive123Token: No need to refresh token, will expire on "};
    default:
        return std::nullopt;
    }
}

std::string fullDescription(const Date& date) {
    DateFormatter formatter;
    formatter.setDateStyle(DateFormatter::Style::fullStyle);
    formatter.setTimeStyle(DateFormatter::Style::fullStyle);
    return formatter.string(date);
}

// Stores the renewed copy; a failed store is the store's to log, and the caller still gets it.
void store(const FileSourceProvider& renewed) {
    LocalDBManager::shared().updateFileSourceProvider(renewed);
}

void renewThroughOAuth(const FileSourceProvider& provider, const std::string& refreshToken,
                       const OAuthTexts& texts, const RefreshCompletion& completion) {
    auto client = oauthClient(provider.type);
    // Captured by value, because the caller's references may be gone when the answer comes.
    client->renew(refreshToken, [provider, texts, completion](OAuth2Result result) {
        if (!result.ok()) {
            CXLogger::error(texts.failed + result.errorDescription);
            completion(provider);
            return;
        }
        FileSourceProvider renewed = provider;
        auto token = aesEncrypted(result.credential->accessToken);
        std::optional<std::string> refresh;
        // A service may leave the refresh token out when the old one goes on being valid. The copy
        // then keeps the old one, already enciphered.
        if (!result.credential->refreshToken.empty()) refresh = aesEncrypted(result.credential->refreshToken);
        // Both tokens must be enciphered before anything is stored; otherwise a new access token
        // could be saved beside an outdated refresh token.
        if (!token || (!result.credential->refreshToken.empty() && !refresh)) {
            CXLogger::error(texts.failed + std::string("the renewed tokens could not be enciphered"));
            completion(provider);
            return;
        }
        renewed.token = token;
        if (refresh) renewed.refreshToken = refresh;
        // An answer without an expiry clears the old date, which refreshCloudDriverToken counts as
        // already expired, so the next call renews again.
        renewed.tokenExpireDate = result.credential->expireDate;
        // Stored before completion runs, so a callback that reads the database finds the new
        // tokens.
        store(renewed);
        CXLogger::info(texts.succeeded);
        completion(renewed);
    });
}

void renewYun139(const FileSourceProvider& provider, const std::string& refreshToken,
                 const RefreshCompletion& completion) {
    nlohmann::json body{{"appId", DriveCredentials::yun139AppId()},
                        {"appSecret", DriveCredentials::yun139AppSecret()},
                        {"refreshToken", refreshToken}};
    auto request = AccountRequests::jsonRequest(
        DriveHosts::yun139OpenPlatform() + "/open-mpplatform/oauth2/refreshToken", "POST", body.dump());
    AccountRequests::send(request, [provider, completion](std::optional<Data> data,
                                                          std::optional<HTTPURLResponse>,
                                                          std::optional<NSError> error) {
        if (error) {
            CXLogger::error("Yun139Token: Failed to refresh token of yun139 drive: " +
                            error->localizedDescription());
            completion(provider);
            return;
        }
        auto json = AccountRequests::jsonBody(data);
        // Each contains() must stand before its lookup: operator[] on this non-const value would
        // add a missing key as null. Success needs an integer code of 0, a text token and an
        // integer expiry.
        bool ok = json.is_object() && !json.empty() && json.contains("code") &&
                  json["code"].is_number_integer() && json["code"].get<int64_t>() == 0 &&
                  json.contains("data") && json["data"].is_object() && json["data"].contains("accessToken") &&
                  json["data"]["accessToken"].is_string() && json["data"].contains("expiresIn") &&
                  json["data"]["expiresIn"].is_number_integer();
        std::optional<std::string> token;
        if (ok) token = aesEncrypted(json["data"]["accessToken"].get<std::string>());
        if (!token) {
            CXLogger::info(
                "Yun139Token: Failed to refresh token of yun139 drive without accessToken and expireIn");
            completion(provider);
            return;
        }
        FileSourceProvider renewed = provider;
        // The 139 access token is its own refresh token.
        renewed.token = token;
        renewed.refreshToken = token;
        // The expiry counts hours, not seconds: 720 means 30 days. If the calendar gives no date,
        // the same span is added as 720 * 3600 = 2592000 seconds.
        auto hours = json["data"]["expiresIn"].get<int64_t>();
        renewed.tokenExpireDate = Calendar::current()
                                      .date(CalendarComponent::hour, static_cast<int>(hours), Date::now())
                                      .value_or(Date::now() + static_cast<double>(hours) * 3600);
        store(renewed);
        CXLogger::info("Yun139Token: Succeed to refresh token of yun139 drive");
        completion(renewed);
    });
}

// To be called only after refreshingDrive115 has been claimed, since its answer is what releases
// the flag.
void renewDrive115(const FileSourceProvider& provider, const std::string& refreshToken,
                   const RefreshCompletion& completion) {
    auto request = AccountRequests::formRequest(DriveHosts::drive115Passport() + "/open/refreshToken",
                                                OAuth2Client::formEncoded({{"refresh_token", refreshToken}}));
    AccountRequests::send(request, [provider, completion](std::optional<Data> data,
                                                          std::optional<HTTPURLResponse>,
                                                          std::optional<NSError> error) {
        // Scheduled ahead of the checks so that every outcome releases the flag, also a bad
        // address, which send answers at once. Placed after an early return, it would leave 115
        // renewals blocked for the rest of the process.
        DispatchQueue::global()->asyncAfter(drive115Hold, [] { refreshingDrive115 = false; });
        if (error) {
            CXLogger::error("Drive115Token: Failed to refresh token of drive 115: " +
                            error->localizedDescription());
            completion(provider);
            return;
        }
        auto json = AccountRequests::jsonBody(data);
        if (!json.is_object() || json.empty() || !json.contains("data") || !json["data"].is_object()) {
            // The body is logged only when it is no JSON object; one with tokens is masked below.
            std::string text = data ? data->toString() : std::string();
            if (json.is_object() || json.is_array()) text = AccountRequests::maskedTokens(json);
            CXLogger::info("Drive115Token: Failed to refresh token of drive 115 without accessToken and "
                           "expireIn, data string: " +
                           text);
            completion(provider);
            return;
        }
        const auto& fields = json["data"];
        // Unlike the OAuth path, this one insists on a new refresh token as well, and it refuses a
        // negative lifetime. The contains() tests go first because a const lookup of a missing key
        // is undefined.
        bool ok = !fields.empty() && fields.contains("access_token") && fields["access_token"].is_string() &&
                  fields.contains("refresh_token") && fields["refresh_token"].is_string() &&
                  fields.contains("expires_in") && fields["expires_in"].is_number_integer() &&
                  fields["expires_in"].get<int64_t>() >= 0;
        std::optional<std::string> token, refresh;
        if (ok) {
            token = aesEncrypted(fields["access_token"].get<std::string>());
            refresh = aesEncrypted(fields["refresh_token"].get<std::string>());
        }
        if (!token || !refresh) {
            CXLogger::info("Drive115Token: Failed to refresh token of drive 115 without accessToken and "
                           "expireIn, response: " +
                           AccountRequests::maskedTokens(json));
            completion(provider);
            return;
        }
        FileSourceProvider renewed = provider;
        renewed.token = token;
        renewed.refreshToken = refresh;
        // Seconds here, in contrast to the hours of 139: 7200 means two hours from now.
        renewed.tokenExpireDate = Date::now() + static_cast<double>(fields["expires_in"].get<int64_t>());
        store(renewed);
        CXLogger::info("Drive115Token: Succeed to refresh token of drive 115");
        completion(renewed);
    });
}

// Reads the record again by id, because the renewal that holds the flag may have stored newer
// tokens than the caller's copy has. A failed read gives the caller none.
void completeWithStored(const FileSourceProvider& provider, const RefreshCompletion& completion) {
    CXLogger::info("isRefreshDrive115Token is true return");
    auto stored = LocalDBManager::shared().fetchFileSourceProvider(provider.id);
    completion(stored.ok() ? *stored : std::nullopt);
}

} // namespace

bool isRefreshDrive115Token() {
    return refreshingDrive115;
}

// The checks run from cheap to costly: no record, kinds without a renewal here, a 115 renewal
// under way, no readable refresh token, not yet due. Each of these completes on the calling thread
// before the function returns; otherwise completion comes with the answer to the request.
void refreshCloudDriverToken(const std::optional<FileSourceProvider>& provider,
                             RefreshCompletion completion) {
    if (!provider) {
        completion(std::nullopt);
        return;
    }
    const auto type = provider->type;
    switch (type) {
    case FileSourceProviderType::Local:
    case FileSourceProviderType::SMB:
    case FileSourceProviderType::WebDAV:
    case FileSourceProviderType::Drive189:
    case FileSourceProviderType::otherDrives:
        completion(provider);
        return;
    default:
        break;
    }
    // This early look spares the deciphering and the due check. It does not claim the flag; two
    // calls can both pass here, and the exchange further down settles which one sends.
    if (type == FileSourceProviderType::Drive115 && refreshingDrive115) {
        completeWithStored(*provider, completion);
        return;
    }
    std::optional<std::string> refreshToken;
    if (provider->refreshToken) refreshToken = aesDecrypted(*provider->refreshToken);
    // Without a refresh token that can be deciphered nothing can be renewed, so the record goes
    // back as it is.
    if (!refreshToken) {
        completion(provider);
        return;
    }

    // OneDrive skips the due check and is renewed on every call that gets this far.
    if (type != FileSourceProviderType::OneDrive) {
        // A missing expiry counts as 1970, which makes the remaining time negative and the token
        // due.
        double expiry = provider->tokenExpireDate ? provider->tokenExpireDate->secondsSince1970 : 0;
        double remaining = expiry - Date::now().secondsSince1970;
        double threshold = type == FileSourceProviderType::Yun139 ? yun139Threshold : oauthThreshold;
        // With 2400 seconds left a Dropbox token is kept, with exactly 1800 it is renewed. A 139
        // token with 10 days left, 864000 seconds, is under its 15-day limit and is renewed.
        if (remaining > threshold) {
            completion(provider);
            const char* line = type == FileSourceProviderType::Yun139
                                   ? "Yun139Token: No need to refresh token, will expire on "
                               : oauthTexts(type) ? oauthTexts(type)->notDue
                                                  : nullptr;
            // The date is present here, since without one the remaining time could not exceed the
            // threshold. Kinds without a text, 115 among them, log nothing.
            if (line) CXLogger::info(line + fullDescription(*provider->tokenExpireDate));
            return;
        }
    }

    if (auto texts = oauthTexts(type)) return renewThroughOAuth(*provider, *refreshToken, *texts, completion);
    if (type == FileSourceProviderType::Yun139) return renewYun139(*provider, *refreshToken, completion);
    if (type == FileSourceProviderType::Drive115) {
        // Claimed in one step: of two calls at the same moment only one sends.
        if (refreshingDrive115.exchange(true)) {
            completeWithStored(*provider, completion);
            return;
        }
        return renewDrive115(*provider, *refreshToken, completion);
    }
    completion(provider);
}

// Blocks the calling thread, up to 10 seconds for each account in turn: three accounts that do not
// answer take 30 seconds.
void refreshAllTokensAtStartup() {
    auto providers = LocalDBManager::shared().fetchFileSourceProviders(false);
    // A failed read is treated as an empty list, so the closing log line appears in that case too.
    for (const auto& provider : providers.ok() ? *providers : std::vector<FileSourceProvider>{}) {
        switch (provider.type) {
        case FileSourceProviderType::BaiduDrive:
        case FileSourceProviderType::Dropbox:
        case FileSourceProviderType::GoogleDrive:
        case FileSourceProviderType::OneDrive:
        case FileSourceProviderType::AliyunDrive:
        case FileSourceProviderType::Premiumize:
        case FileSourceProviderType::Yun139:
        case FileSourceProviderType::Drive123:
        case FileSourceProviderType::Drive115:
        case FileSourceProviderType::Drive189:
            break;
        default:
            // Moves on to the next account, whereas the break above only leaves the switch.
            continue;
        }
        // Shared: a renewal that answers after the wait still signals it.
        auto done = std::make_shared<DispatchSemaphore>(0);
        // Completion may run before the wait begins; the semaphore counts the signal, so the wait
        // then ends at once.
        refreshCloudDriverToken(provider, [done](std::optional<FileSourceProvider>) { done->signal(); });
        // Running out of time only logs. The renewal is not cancelled and still stores its tokens
        // if the answer comes later.
        if (!waitOnClock(*done, 10))
            CXLogger::error("refresh " + rawValue(provider.type) + " token timeout when start up");
    }
    CXLogger::info("Finish refresh token when start up");
}

} // namespace SharedUtils
