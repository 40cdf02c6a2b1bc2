#pragma once
// The drive sign-in service of one screen: the file browser and the two source-setup screens
// each own one and wrap its results in their own messages.
//
// The seven OAuth 2 drives sign in through their clients (DriveOAuthClients.h): authorize in the
// browser, check the tokens, ask the drive for the account's name, store the account. The 115,
// 189 and 139 drives open their sign-in pages; their answers come back as the router's
// notifications, which the handlers here turn into stored accounts. Stored tokens are
// enciphered by the store.
//
// Sign-ins start on the main queue. Completions are called once with the stored account, or
// with nothing when the sign-in failed (never when the browser does not come back), on the
// thread the last answer arrives on. The progress indicator is shown and hidden on the main
// queue. No token, code, state, user code, uuid or e-mail address is logged.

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
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// How the answer of a 115, 189 or 139 sign-in page ended; each screen shows its own messages.
struct DriveCallbackResult {
    enum class Failure {
        none,          // stored: `record` is the stored account (or the updated equal one)
        transport,     // the token request got no answer (logged)
        tokenRejected, // the token answer was unreadable, refused or incomplete
        driveError,    // the drive refused the account request: `driveMessage` is its message
        noName,        // the account's name was not obtained (logged)
        storeFailed,   // the library database did not store the account
    };
    Failure failure = Failure::none;
    std::optional<FileSourceProvider> record;
    std::string driveMessage;
};

class DriveSignIn : public std::enable_shared_from_this<DriveSignIn> {
public:
    using Completion = std::function<void(std::optional<FileSourceProvider>)>;
    using CallbackCompletion = std::function<void(DriveCallbackResult)>;
    // The display name a paged drive's account is stored under.
    using AccountName = std::function<std::string(FileSourceProviderType)>;

    static std::shared_ptr<DriveSignIn> make();

    // The provider made for the account request of the last sign-in of each kind.
    std::shared_ptr<DropboxFileProvider> dropBoxFileProvider;
    std::shared_ptr<OneDriveFileProvider> oneDriveFileProvider;
    std::shared_ptr<GoogleDriveFileProvider> googleDriveFileProvider;
    std::shared_ptr<BaiduDriveFileProvider> baiduDriveFileProvider;
    std::shared_ptr<AliyunDriveFileProvider> aliyunDriveFileProvider;
    std::shared_ptr<PremiumizeFileProvider> premiumizeFileProvider;
    std::shared_ptr<Drive123FileProvider> drive123FileProvider;

    // What the 115 and 189 pages opened last, and whether a 139 page is waiting for its answer;
    // an answer must match them, and each is cleared by the answer that uses it.
    std::string drive115StateCode;
    std::string cloud189UserCode;
    bool yun139SignInPending = false;

    void signInDropbox(const std::string& name, Completion completion);
    void signInOneDrive(const std::string& name, Completion completion);
    void signInGoogleDrive(const std::string& name, Completion completion);
    void signInBaiduDrive(const std::string& name, Completion completion);
    void signInAliyunDrive(const std::string& name, Completion completion);
    void signInPremiumize(const std::string& name, Completion completion);
    void signInDrive123(const std::string& name, Completion completion);
    // The sign-in of an OAuth 2 kind; other kinds complete with nothing at once.
    void signIn(FileSourceProviderType type, const std::string& name, Completion completion);

    // Each writes its value and opens the page; false when it could not (logged).
    bool openDrive115AuthorizationPage();
    bool openCloud189AuthorizationPage();
    bool openYun139AuthorizationPage();

    // The answers the router posts. Each returns false, and does nothing more, when the URL is
    // not the answer to a sign-in this screen started and still waits for; otherwise the
    // completion follows once: for a stored account (and a store failure) on the main queue, for
    // the other failures on the thread the answer arrived on. `name` names the stored account.
    bool handleDrive115AuthCallback(const URL& url, const std::string& name, CallbackCompletion completion);
    bool handleCloud189AuthCallback(const URL& url, const std::string& name, CallbackCompletion completion);
    bool handleYun139AuthCallback(const URL& url, const std::string& name, CallbackCompletion completion);

    // Observes "kDrive115AuthCallback", "kCloud189AuthCallback" and "kYun139AuthCallback" on
    // the main queue for as long as this service lives, handing each result to `result`.
    void observeCallbacks(AccountName accountName, CallbackCompletion result);

private:
    DriveSignIn() = default;
    struct Observers;
    std::shared_ptr<Observers> observers_;
};
