/*
 * Signs a user in to a cloud drive and stores the account, by one of two roads. signIn runs an
 * OAuth client and does the rest in its answer. The paged road opens a web page, and the answer
 * comes back later as a URL that observeCallbacks passes to a handle method. Both then ask the
 * drive who the account is, fill a config and store it. Each open method leaves a mark on the
 * object that its handler checks and clears, so page and answer must meet on the same instance,
 * which has to be kept alive meanwhile.
 */
#include "Corvane_iOS/Files/Setup/DriveSignIn.h"

#include "ArdoFileProvider/Drives/Yun139XML.h"
#include "Corvane_iOS/Accounts/AccountRequests.h"
#include "Corvane_iOS/Accounts/DriveOAuthClients.h"
#include "Corvane_iOS/Accounts/OAuth2Client.h"
#include "Corvane_iOS/Accounts/SignInPages.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/CXLoadingView.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UUID.h"

#include <nlohmann/json.hpp>

namespace {

// The log lines of signIn for one drive. authFailed is a prefix that the client's error
// description is appended to; the others are logged as they stand.
struct FlowTexts {
    const char* authFailed;
    const char* incomplete;
    const char* noAccount;
    const char* storeFailed;
    const char* stored;
};

std::optional<FlowTexts> flowTexts(FileSourceProviderType type) {
    switch (type) {
    case FileSourceProviderType::Dropbox:
        return FlowTexts{"Failed to auth with dropbox: ", "Dropbox token info is not completed",
                         "Faile to get dropbox name/email", "Failed to add dropbox config",
                         "Succeed to auth with dropbox"};
    case FileSourceProviderType::OneDrive:
        return FlowTexts{"Failed to auth with onedrive: ", "OneDrive token info is not completed",
                         "Faile to get onedrive name/email", "Failed to add onedrive config",
                         "Succeed to auth with onedrive"};
    case FileSourceProviderType::GoogleDrive:
        return FlowTexts{"Failed to auth with google drive: ", "Google Drive token info is not completed",
                         "Faile to get google drive name/email", "Failed to add google drive config",
                         "Succeed to auth with google drive"};
    case FileSourceProviderType::BaiduDrive:
        return FlowTexts{"Failed to auth with baidu drive: ", "Baidu Drive token info is not completed",
                         "Faile to get baidu drive name", "Failed to add baidu drive config",
                         "Succeed to auth with baidu drive"};
    case FileSourceProviderType::AliyunDrive:
        return FlowTexts{"Failed to auth with aliyun drive: ", "aliyun Drive token info is not completed",
                         "Faile to get aliyun drive name", "Failed to add aliyun drive config",
                         "Succeed to auth with aliyun drive"};
    case FileSourceProviderType::Premiumize:
        return FlowTexts{
            "Failed to auth with Premiumize drive: ", "Premiumize Drive token info is not completed",
            "Failed to get Premiumize drive name", "Failed to add Premiumize drive config",
            "Succeed to auth with Premiumize drive"};
    case FileSourceProviderType::Drive123:
        return FlowTexts{"Failed to auth with 123 drive: ", "123 Drive token info is not completed",
                         "Faile to get 123 drive name", "Failed to add 123 drive config",
                         "Succeed to auth with 123 drive"};
    // Types without texts do not use this road: signIn completes with no account before it asks
    // for any authorization.
    default:
        return std::nullopt;
    }
}

// These are the types that configFor fills through fillEmail. Keep the two in step, or an account
// could be stored with an empty email.
bool needsEmail(FileSourceProviderType type) {
    return type == FileSourceProviderType::Dropbox || type == FileSourceProviderType::OneDrive ||
           type == FileSourceProviderType::GoogleDrive;
}

// The access token travels as the password of the credential. Persistence none keeps it out of the
// system's credential storage.
URLCredential tokenCredential(const std::string& token) {
    return URLCredential(std::string(), token, URLCredential::Persistence::none);
}

// Posted to the main queue so that network answers can call it from their own queue. hideProgress
// posts to the same serial queue, so a hide requested after a show also runs after it.
void showProgress() {
    DispatchQueue::main()->async([] { CXLoadingView::show(); });
}

void hideProgress() {
    DispatchQueue::main()->async([] {
        // With no loading view present there is nothing to hide, so an extra call does no harm.
        if (auto view = CXLoadingView::shared()) view->hide();
    });
}

// Here name is what the caller chose for the account and username is what the drive reported. Two
// fillers are needed because the configs come from two base types, of which only one has an email.
CloudFileConfig configFor(FileSourceProviderType type, const std::string& name, const std::string& username,
                          const OAuth2Credential& credential, const std::optional<std::string>& email) {
    auto fillUser = [&](UserDriveConfig& c) {
        c.name = name;
        c.username = username;
        c.token = credential.accessToken;
        c.refreshToken = credential.refreshToken;
        c.tokenExpireDate = credential.expireDate;
    };
    auto fillEmail = [&](EmailDriveConfig& c) {
        c.name = name;
        c.username = username;
        c.token = credential.accessToken;
        c.refreshToken = credential.refreshToken;
        c.tokenExpireDate = credential.expireDate;
        c.email = email.value_or("");
    };
    switch (type) {
    case FileSourceProviderType::Dropbox: {
        DropboxConfig c;
        fillEmail(c);
        return c;
    }
    case FileSourceProviderType::OneDrive: {
        OneDriveConfig c;
        fillEmail(c);
        return c;
    }
    case FileSourceProviderType::GoogleDrive: {
        GoogleDriveConfig c;
        fillEmail(c);
        return c;
    }
    case FileSourceProviderType::BaiduDrive: {
        BaiduDriveConfig c;
        fillUser(c);
        return c;
    }
    case FileSourceProviderType::AliyunDrive: {
        AliyunDriveConfig c;
        fillUser(c);
        return c;
    }
    case FileSourceProviderType::Premiumize: {
        PremiumizeConfig c;
        fillUser(c);
        return c;
    }
    // Stands for 123 drive alone when reached through signIn, since flowTexts has already turned
    // away types outside its list. A drive added there needs its own case here too, or it would be
    // stored with a Drive123Config.
    default: {
        Drive123Config c;
        fillUser(c);
        return c;
    }
    }
}

// The reason for a failed insert is dropped here; callers only learn that there is no record.
std::optional<FileSourceProvider> store(FileSourceProviderType type, const std::string& name,
                                        const CloudFileConfig& config) {
    auto stored = LocalDBManager::shared().addFileSourceProvider(type, name, std::nullopt, config);
    if (!stored.ok()) return std::nullopt;
    return *stored;
}

// A text member at the top of the answer or under its "data".
std::optional<nlohmann::json> member(const nlohmann::json& answer, const char* key) {
    if (!answer.is_object()) return std::nullopt;
    // The top level wins over "data", and each key is looked up by itself. In
    // {"code":200,"data":{"accessToken":"x"}} the code comes from the top and the token from
    // "data". A member that is present but null is returned as null, so callers must check the
    // type before reading it.
    if (answer.contains(key)) return answer[key];
    if (answer.contains("data") && answer["data"].is_object() && answer["data"].contains(key))
        return answer["data"][key];
    return std::nullopt;
}

} // namespace

// Keeps the observers' guards together, so that replacing or dropping this one object lets go of
// all of them.
struct DriveSignIn::Observers {
    std::vector<ObserverGuard> guards;
};

std::shared_ptr<DriveSignIn> DriveSignIn::make() {
    // The object must be owned by a shared_ptr: signIn and observeCallbacks use weak_from_this,
    // which gives an empty pointer for an object without such an owner, and their answers would
    // then find no sign-in.
    return std::shared_ptr<DriveSignIn>(new DriveSignIn());
}

// This and the other named entries differ only in the type they pass; the checks, the requests and
// the storing are all in signIn.
void DriveSignIn::signInDropbox(const std::string& name, Completion completion) {
    signIn(FileSourceProviderType::Dropbox, name, std::move(completion));
}
void DriveSignIn::signInOneDrive(const std::string& name, Completion completion) {
    signIn(FileSourceProviderType::OneDrive, name, std::move(completion));
}
void DriveSignIn::signInGoogleDrive(const std::string& name, Completion completion) {
    signIn(FileSourceProviderType::GoogleDrive, name, std::move(completion));
}
void DriveSignIn::signInBaiduDrive(const std::string& name, Completion completion) {
    signIn(FileSourceProviderType::BaiduDrive, name, std::move(completion));
}
void DriveSignIn::signInAliyunDrive(const std::string& name, Completion completion) {
    signIn(FileSourceProviderType::AliyunDrive, name, std::move(completion));
}
void DriveSignIn::signInPremiumize(const std::string& name, Completion completion) {
    signIn(FileSourceProviderType::Premiumize, name, std::move(completion));
}
void DriveSignIn::signInDrive123(const std::string& name, Completion completion) {
    signIn(FileSourceProviderType::Drive123, name, std::move(completion));
}

// Authorizes, checks the tokens, builds the drive's provider, asks it for the account's name and
// stores the result. The completion gets the stored record, or nothing on any failure; the reason
// goes to the log only.
void DriveSignIn::signIn(FileSourceProviderType type, const std::string& name, Completion completion) {
    auto client = oauthClient(type);
    auto texts = flowTexts(type);
    if (!client || !texts) {
        // This is the one completion that runs before signIn returns, so a caller must have its
        // own state ready before the call.
        completion(std::nullopt);
        return;
    }
    // Authorization lasts as long as the user takes. The weak pointer lets the owner drop the
    // sign-in meanwhile; the answer then completes without an account.
    std::weak_ptr<DriveSignIn> weak = weak_from_this();
    client->authorize(oauthAuthorizeRequest(type), [weak, type, name, texts = *texts,
                                                    completion = std::move(completion)](OAuth2Result result) {
        // A failed authorization completes directly and not through finish, because the progress
        // view is not up yet.
        if (!result.ok()) {
            CXLogger::error(texts.authFailed + result.errorDescription);
            completion(std::nullopt);
            return;
        }
        showProgress();
        // Once the progress view is up, every way out must go through finish, or the view would
        // stay on screen.
        auto finish = [texts, completion](std::optional<FileSourceProvider> record) {
            hideProgress();
            if (record) {
                CXLogger::info(texts.stored);
                completion(record);
            } else {
                CXLogger::error(texts.storeFailed);
                completion(std::nullopt);
            }
        };
        auto credential = *result.credential;
        // An access token alone is not enough: the refresh token is stored in the config as well,
        // so an answer lacking either is turned down before any request to the drive.
        if (credential.accessToken.empty() || credential.refreshToken.empty()) {
            CXLogger::error(texts.incomplete);
            finish(std::nullopt);
            return;
        }
        auto self = weak.lock();
        if (!self) {
            finish(std::nullopt);
            return;
        }
        auto login = tokenCredential(credential.accessToken);
        // The provider is kept in a member because the local hold on the sign-in ends with this
        // callback, while the request for the user's details is still running. A later sign-in to
        // the same drive replaces it.
        switch (type) {
        case FileSourceProviderType::Dropbox:
            // The drive's own provider; its hosts are its own settings.
            self->dropBoxFileProvider = DropboxFileProvider::make(login);
            break;
        case FileSourceProviderType::OneDrive:
            // The drive's own provider on the route "me"; its service root is its own setting.
            self->oneDriveFileProvider = OneDriveFileProvider::make(login);
            break;
        case FileSourceProviderType::GoogleDrive:
            // The drive's own provider; its API host is its own setting.
            self->googleDriveFileProvider = GoogleDriveFileProvider::make(login);
            break;
        case FileSourceProviderType::BaiduDrive:
            // The drive's own provider; its pan host is its own setting.
            self->baiduDriveFileProvider = BaiduDriveFileProvider::make(login);
            break;
        case FileSourceProviderType::AliyunDrive:
            // The drive's own provider, new and without a user id: the account is not known yet.
            self->aliyunDriveFileProvider = AliyunDriveFileProvider::make(login);
            break;
        case FileSourceProviderType::Premiumize:
            // The drive's own provider; its API host is its own setting.
            self->premiumizeFileProvider = PremiumizeFileProvider::make(login);
            break;
        default:
            // The drive's own provider; its API origin is its own setting.
            self->drive123FileProvider = Drive123FileProvider::make(login);
            break;
        }
        // One handler for all drives, so the check and the storing exist once. It captures copies
        // because it runs after this callback has returned.
        std::function<void(std::optional<ThirdPartyCloudUserInfo>)> answer =
            [type, name, credential, texts, finish](std::optional<ThirdPartyCloudUserInfo> info) {
                // A name is needed for every drive, an email only where needsEmail says so. With
                // the name "demo" and no email, Dropbox is refused and Baidu is accepted.
                bool complete = info && info->name && !info->name->empty() &&
                                (!needsEmail(type) || (info->email && !info->email->empty()));
                if (!complete) {
                    finish(std::nullopt);
                    CXLogger::error(texts.noAccount);
                    return;
                }
                // The first name is the caller's label for the account; the one from the drive
                // becomes the username.
                auto config = configFor(type, name, *info->name, credential, info->email);
                finish(store(type, name, config));
            };
        // The error argument is ignored in these branches: missing details are what the handler
        // treats as failure.
        if (type == FileSourceProviderType::AliyunDrive)
            self->aliyunDriveFileProvider->getUserInfo(
                [answer](std::optional<ThirdPartyCloudUserInfo> info, std::optional<NSError>) { answer(info); });
        else if (type == FileSourceProviderType::Dropbox)
            self->dropBoxFileProvider->getUserInfo(
                [answer](std::optional<ThirdPartyCloudUserInfo> info, std::optional<NSError>) { answer(info); });
        else if (type == FileSourceProviderType::BaiduDrive)
            self->baiduDriveFileProvider->getUserInfo(
                [answer](std::optional<ThirdPartyCloudUserInfo> info, std::optional<NSError>) { answer(info); });
        else if (type == FileSourceProviderType::OneDrive)
            self->oneDriveFileProvider->getUserInfo(
                [answer](std::optional<ThirdPartyCloudUserInfo> info, std::optional<NSError>) { answer(info); });
        else if (type == FileSourceProviderType::Premiumize)
            // The account's customer id names the source.
            self->premiumizeFileProvider->getAccountName([answer](std::optional<std::string> name) {
                // Wraps the bare name so that it fits the common handler. The missing email does
                // no harm, because needsEmail is false for this type.
                answer(name ? std::optional(ThirdPartyCloudUserInfo{name, std::nullopt}) : std::nullopt);
            });
        else if (type == FileSourceProviderType::GoogleDrive)
            self->googleDriveFileProvider->getUserInfo(
                [answer](std::optional<ThirdPartyCloudUserInfo> info, std::optional<NSError>) { answer(info); });
        else
            self->drive123FileProvider->getUserInfo(
                [answer](std::optional<ThirdPartyCloudUserInfo> info, std::optional<NSError>) { answer(info); });
    });
}

bool DriveSignIn::openDrive115AuthorizationPage() {
    auto state = SignInPages::makeDrive115StateCode();
    if (!state) {
        CXLogger::error("Could not open the 115 sign-in page: the random source failed");
        return false;
    }
    // Stored before the page opens, so the callback can find it. Each opening makes a new code,
    // which means the answer of a page opened earlier no longer matches.
    drive115StateCode = *state;
    return SignInPages::openPage(SignInPages::drive115PageURL(drive115StateCode), "115");
}

bool DriveSignIn::openCloud189AuthorizationPage() {
    // The time in whole milliseconds: 12.5 seconds become 12500.
    auto timestamp = static_cast<int64_t>(Date::now().secondsSince1970 * 1000);
    // A new code for each opening. The page address carries it, and the handler later uses the
    // same code to ask the relay for the token.
    cloud189UserCode = UUID().uuidString();
    auto address = SignInPages::cloud189PageURL(cloud189UserCode, timestamp);
    if (!address) {
        CXLogger::error("Could not open the 189 sign-in page: its signature could not be made");
        return false;
    }
    return SignInPages::openPage(*address, "189");
}

bool DriveSignIn::openYun139AuthorizationPage() {
    // Pending follows whether the page really opened. After a failed opening the handler ignores
    // callbacks, even if an earlier page was still waiting.
    yun139SignInPending = SharedUtils::openYun139AuthorizationPage();
    return yun139SignInPending;
}

namespace {

using Failure = DriveCallbackResult::Failure;

// A failure never carries a record. The message is for text from the drive itself, which only the
// Yun139 handler supplies; elsewhere it stays empty.
DriveCallbackResult failed(Failure failure, std::string driveMessage = {}) {
    return DriveCallbackResult{failure, std::nullopt, std::move(driveMessage)};
}

// The end of every paged road: hide the indicator, store the account, hand the outcome on.
void finishCallback(FileSourceProviderType type, const std::string& name, const CloudFileConfig& config,
                    const DriveSignIn::CallbackCompletion& completion, const char* storeFailedLine) {
    // Hiding is harmless when no indicator is up, so every handler can end here, whether or not it
    // showed one.
    hideProgress();
    auto record = store(type, name, config);
    if (!record) {
        // A null line means that a storing failure is not logged here and shows only in the
        // result.
        if (storeFailedLine) CXLogger::info(storeFailedLine);
        return completion(failed(Failure::storeFailed));
    }
    completion(DriveCallbackResult{Failure::none, record, {}});
}

// What the 115 passport's refusal may be logged with: its "state" and its error fields, never
// the rest of the body, which can carry tokens.
std::string drive115Refusal(const nlohmann::json& json) {
    if (!json.is_object()) return "(no JSON object)";
    nlohmann::json kept = nlohmann::json::object();
    // Nested values are left out even under a permitted key. An answer
    // {"state":0,"message":"expired","data":{...}} is logged as {"message":"expired","state":0}.
    for (const char* key : {"state", "code", "errno", "error", "message", "error_description"})
        if (json.contains(key) && !json[key].is_object() && !json[key].is_array()) kept[key] = json[key];
    return kept.dump();
}

} // namespace

// Returns true when the URL belongs to this sign-in, and the completion then follows later. On
// false the completion is not called, so the URL can be offered elsewhere.
bool DriveSignIn::handleDrive115AuthCallback(const URL& url, const std::string& name,
                                             CallbackCompletion completion) {
    auto state = AccountRequests::queryItem(url.absoluteString(), "state");
    // The test for an empty stored code comes first because the code is cleared after use: a URL
    // with an empty state would otherwise equal it when no page is waiting.
    if (drive115StateCode.empty() || !state || *state != drive115StateCode) return false;
    // One answer per page opened.
    drive115StateCode.clear();
    auto code = AccountRequests::queryItem(url.absoluteString(), "code");
    showProgress();
    // Every name and value is form-encoded: the code comes from outside and must stay one value.
    std::vector<std::pair<std::string, std::string>> fields{
        {"client_id", DriveCredentials::drive115AppId()},
        {"client_secret", DriveCredentials::drive115AppSecret()},
        {"grant_type", "authorization_code"},
        {"redirect_uri", DriveHosts::drive115RedirectPage()}};
    if (code) fields.emplace_back("code", *code);
    AccountRequests::send(
        AccountRequests::formRequest(DriveHosts::drive115Passport() + "/open/authCodeToToken",
                                     OAuth2Client::formEncoded(fields)),
        [name, completion](std::optional<Data> data, std::optional<HTTPURLResponse>,
                           std::optional<NSError> error) {
            if (error) {
                hideProgress();
                CXLogger::error("Failed to get drive 115 accessToken: " + error->localizedDescription());
                return completion(failed(Failure::transport));
            }
            auto json = AccountRequests::jsonBody(data);
            // The state must be the integer 1; a JSON true or the string "1" does not count. Types
            // are tested before values are read, because get throws on a value of the wrong type.
            bool ok = json.is_object() && json.contains("state") && json["state"].is_number_integer() &&
                      json["state"].get<int64_t>() == 1 && json.contains("data") && json["data"].is_object();
            // Refers into json without a copy. After a failed check it points at the whole answer
            // just to have a target, and the leading "ok &&" below stops it from being read.
            const auto& fields = ok ? json["data"] : json;
            ok = ok && fields.contains("access_token") && fields["access_token"].is_string() &&
                 fields.contains("refresh_token") && fields["refresh_token"].is_string() &&
                 fields.contains("expires_in") && fields["expires_in"].is_number_integer();
            if (!ok) {
                hideProgress();
                CXLogger::info("Add Drive 115 Failed error: " + drive115Refusal(json));
                return completion(failed(Failure::tokenRejected));
            }
            // The lifetime is given in seconds: 7200 sets the expiry two hours from now.
            OAuth2Credential credential{
                fields["access_token"].get<std::string>(), fields["refresh_token"].get<std::string>(),
                Date::now() + static_cast<double>(fields["expires_in"].get<int64_t>())};
            auto provider = Drive115FileProvider::make(tokenCredential(credential.accessToken));
            // The callback captures the provider itself, as nothing else here holds it; without
            // that it could be destroyed before the answer arrives.
            provider->getUserID([provider, name, credential, completion](std::optional<std::string> userID) {
                if (!userID) {
                    hideProgress();
                    CXLogger::error("Failed to get drive 115 name");
                    return completion(failed(Failure::noName));
                }
                Drive115Config config;
                config.name = name;
                config.username = *userID;
                config.token = credential.accessToken;
                config.refreshToken = credential.refreshToken;
                config.tokenExpireDate = credential.expireDate;
                // Storing and the completion are moved to the main queue, so the caller gets a
                // successful sign-in where it can touch its views.
                DispatchQueue::main()->async([name, config, completion] {
                    finishCallback(FileSourceProviderType::Drive115, name, config, completion,
                                   "Add Drive 115 Failed without FileSourceProvider");
                });
            });
        });
    return true;
}

bool DriveSignIn::handleCloud189AuthCallback(const URL& url, const std::string& name,
                                             CallbackCompletion completion) {
    // Only a sign-in this screen started and has not had its answer yet: other screens have no
    // user code and would report a failure beside a sign-in that worked.
    if (cloud189UserCode.empty() || url.scheme().value_or("") != "lumora" ||
        url.host().value_or("") != "cloud189-callback")
        return false;
    // Copied before the member is cleared, since both the request and the stored config still need
    // it. Clearing it before sending makes a second callback for the same page return false.
    std::string userCode = cloud189UserCode;
    cloud189UserCode.clear();
    auto address = DriveHosts::cloud189Relay() +
                   "/api/tianyi/getAccessToken?userCode=" + AccountRequests::percentEncoded(userCode, "-") +
                   "&from=lumora";
    AccountRequests::send(
        AccountRequests::jsonRequest(address, "GET", std::nullopt),
        [name, completion, userCode](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                     std::optional<NSError> error) {
            if (error) {
                CXLogger::error("Failed to get cloud 189 accessToken: " + error->localizedDescription());
                return completion(failed(Failure::transport));
            }
            auto json = AccountRequests::jsonBody(data);
            auto code = member(json, "code");
            auto token = member(json, "accessToken");
            auto expires = member(json, "expiresIn");
            // The status and both token fields must be present with the right type, at the top or
            // under "data". A missing token and a code other than 200 are reported alike, as a
            // rejected token.
            if (!code || !code->is_number_integer() || code->get<int64_t>() != 200 || !token ||
                !token->is_string() || !expires || !expires->is_number_integer())
                return completion(failed(Failure::tokenRejected));
            const std::string accessToken = token->get<std::string>();
            // Seconds again: 86400 gives an expiry one day from now.
            const Date expiry = Date::now() + static_cast<double>(expires->get<int64_t>());
            auto provider = Drive189FileProvider::make(tokenCredential(accessToken),
                                                       DriveCredentials::cloud189AppSecret());
            // As with 115, the provider stays alive through its own callback until the login name
            // arrives.
            provider->getLoginName([provider, name, accessToken, expiry, completion,
                                    userCode](std::optional<std::string> loginName) {
                if (!loginName) {
                    CXLogger::error("Failed to get cloud 189 drive name");
                    return completion(failed(Failure::noName));
                }
                Drive189Config config;
                config.name = name;
                config.username = *loginName;
                // The relay hands out one token; it is also the one that renews.
                config.token = accessToken;
                config.refreshToken = accessToken;
                config.tokenExpireDate = expiry;
                // Stored with the account because the code belongs to this token's sign-in and the
                // member that held it has been cleared.
                config.userCode = userCode;
                DispatchQueue::main()->async([name, config, completion] {
                    finishCallback(FileSourceProviderType::Drive189, name, config, completion, nullptr);
                });
            });
        });
    return true;
}

bool DriveSignIn::handleYun139AuthCallback(const URL& url, const std::string& name,
                                           CallbackCompletion completion) {
    // The one uuid is exchanged once, by the screen that opened the page.
    if (!yun139SignInPending || url.absoluteString() != "lumora://yun139-callback") return false;
    // Cleared before the request goes out, so the same URL arriving again is not taken a second
    // time.
    yun139SignInPending = false;
    showProgress();
    // The uuid is read from the defaults and not from a member, as the open method here keeps only
    // whether the page opened.
    nlohmann::json body{{"uuid", CXDefaults::string("yun139AuthUUID").value_or("")}};
    AccountRequests::send(
        AccountRequests::jsonRequest(
            DriveHosts::yun139OpenPlatform() + "/open-mpplatform/oauth2/accessToken1", "POST", body.dump()),
        [name, completion](std::optional<Data> data, std::optional<HTTPURLResponse>,
                           std::optional<NSError> error) {
            if (error) {
                hideProgress();
                CXLogger::error("Failed to get Yun139 accessToken: " + error->localizedDescription());
                return completion(failed(Failure::transport));
            }
            // The platform's answer may carry the token at the top or under "data": both are read.
            auto json = AccountRequests::jsonBody(data);
            auto token = member(json, "accessToken");
            // This lifetime is in hours, unlike the seconds of the 115 and 189 answers.
            auto hours = member(json, "expiresIn");
            if (!token || !token->is_string() || token->get<std::string>().empty() || !hours ||
                !hours->is_number_integer()) {
                hideProgress();
                return completion(failed(Failure::tokenRejected));
            }
            auto accessToken = token->get<std::string>();
            // The calendar adds the hours; if it yields no date, they are converted to seconds, so
            // 2 hours become 7200.
            auto expiry =
                Calendar::current()
                    .date(CalendarComponent::hour, static_cast<int>(hours->get<int64_t>()), Date::now())
                    .value_or(Date::now() + static_cast<double>(hours->get<int64_t>()) * 3600);
            // The same device id is used for the provider now and stored in the config, so the
            // account keeps the id it signed in with.
            auto deviceId = SharedUtils::deviceIdentifier().value_or("");
            auto provider = Yun139FileProvider::make(deviceId, std::nullopt, tokenCredential(accessToken));
            provider->getUserInfo(
                [provider, name, accessToken, expiry, deviceId,
                 completion](std::optional<Yun139FileProvider::UserInfo> info, std::optional<NSError> error) {
                    // The drive's own error is tested before the missing details, since only then
                    // does its text reach the caller. Errors of other domains fall through and are
                    // reported as a missing name when no details came.
                    if (error && error->domain == Yun139Error::domain) {
                        hideProgress();
                        return completion(failed(Failure::driveError, error->localizedDescription()));
                    }
                    if (!info || !info->msisdn) {
                        hideProgress();
                        CXLogger::error("Failed to get yun139 drive name");
                        return completion(failed(Failure::noName));
                    }
                    Yun139DriveConfig config;
                    config.name = name;
                    config.username = *info->msisdn;
                    // The 139 access token is also the token that renews it.
                    config.token = accessToken;
                    config.refreshToken = accessToken;
                    config.tokenExpireDate = expiry;
                    config.deviceId = deviceId;
                    // The answer comes on the provider's terms, so the last step is posted to the
                    // main queue as on the other paged roads.
                    DispatchQueue::main()->async([name, config, completion] {
                        finishCallback(FileSourceProviderType::Yun139, name, config, completion, nullptr);
                    });
                });
        });
    return true;
}

// Connects the three callback notifications to their handlers. accountName is asked when a
// callback arrives and not now, so a name changed while the page was open is the one used. The
// same result closure serves all three drives.
void DriveSignIn::observeCallbacks(AccountName accountName, CallbackCompletion result) {
    // A second call starts with a new set and lets go of the previous guards.
    observers_ = std::make_shared<Observers>();
    auto center = NotificationCenter::defaultCenter();
    // The sign-in holds the guards of closures that the notification center keeps, so the closures
    // must not own the sign-in in return.
    std::weak_ptr<DriveSignIn> weak = weak_from_this();
    // Takes the handler as a member pointer, which lets the three drives share one observer body.
    // This lambda captures by reference but is used only within this call; the closure given to
    // the center holds copies.
    auto observe = [&](const char* name, FileSourceProviderType type,
                       bool (DriveSignIn::*handler)(const URL&, const std::string&, CallbackCompletion)) {
        auto token = center->addObserver(name, nullptr, DispatchQueue::main(),
                                         [weak, type, handler, accountName, result](const Notification& n) {
                                             auto self = weak.lock();
                                             auto found = n.userInfo.find("url");
                                             if (!self || found == n.userInfo.end()) return;
                                             // The pointer form of any_cast gives null for a value
                                             // of another type, where the plain form would throw.
                                             // Such a notification is ignored.
                                             if (const auto* url = std::any_cast<URL>(&found->second))
                                                 ((*self).*handler)(*url, accountName(type), result);
                                         });
        // The guard is kept with the others for as long as this sign-in listens.
        observers_->guards.emplace_back(center, token);
    };
    // Each name reaches only its own drive's handler, which still checks its mark: several screens
    // may be listening, but only the one that opened the page should answer.
    observe("kDrive115AuthCallback", FileSourceProviderType::Drive115,
            &DriveSignIn::handleDrive115AuthCallback);
    observe("kCloud189AuthCallback", FileSourceProviderType::Drive189,
            &DriveSignIn::handleCloud189AuthCallback);
    observe("kYun139AuthCallback", FileSourceProviderType::Yun139, &DriveSignIn::handleYun139AuthCallback);
}
