// The answers of the 139, 189 and 115 sign-in pages that a failed listing's re-add opened. The
// exchanges are the sign-in service's; each browser answers only the page it opened itself.
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"

namespace {

// A missing "url" entry and an entry of another type both end as no URL, and the handlers then
// return without a word.
std::optional<URL> callbackURL(const Notification& notification) {
    auto found = notification.userInfo.find("url");
    if (found == notification.userInfo.end()) return std::nullopt;
    // The pointer form of any_cast gives null on a type mismatch, where the value form would
    // throw.
    if (const auto* url = std::any_cast<URL>(&found->second)) return *url;
    return std::nullopt;
}

// Shows the text as it is given, so a caller with a text key has to localize it first.
void showError(const std::string& message) {
    CXAlert::show(std::nullopt, message, CXAlertType::error, std::nullopt, std::nullopt, std::nullopt, false);
}

} // namespace

// Called once, from setupViews. A second call would register the three handlers again and have
// each callback handled twice.
void FilesBrowserVC::observeSignInCallbacks() {
    auto center = NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    // This lambda may capture by reference because it runs only within this function. The block it
    // registers outlives the call, so that one copies the weak pointer and the handler.
    auto observe = [&](const char* name, void (FilesBrowserVC::*handler)(const Notification&)) {
        observers_.emplace_back(center,
                                center->addObserver(name, nullptr, DispatchQueue::main(),
                                                    [weak, handler](const Notification& notification) {
                                                        if (auto self = weak.lock())
                                                            ((*self).*handler)(notification);
                                                    }));
    };
    // Every browser whose view has loaded listens to these same three names, so one posted
    // callback reaches all of them that still exist.
    observe("kYun139AuthCallback", &FilesBrowserVC::handleYun139AuthCallback);
    observe("kCloud189AuthCallback", &FilesBrowserVC::handleCloud189AuthCallback);
    observe("kDrive115AuthCallback", &FilesBrowserVC::handleDrive115AuthCallback);
}

// Signing in again passes on the name the account already has; the type's title stands in only
// when there is no account record.
std::string FilesBrowserVC::signInAccountName(FileSourceProviderType type) const {
    return fileSourceProvider ? fileSourceProvider->name : ownerTitle(type);
}

namespace {
// The result back on the main queue, for a browser that still exists.
DriveSignIn::CallbackCompletion onMain(std::weak_ptr<FilesBrowserVC> weak) {
    // The completion may be called on another queue. The weak pointer is locked only inside the
    // main-queue block, so a waiting result does not keep a closed browser alive, and the alert
    // and the reload happen on the main queue.
    return [weak](DriveCallbackResult result) {
        DispatchQueue::main()->async([weak, result = std::move(result)] {
            if (auto self = weak.lock()) self->signInCallbackFinished(result);
        });
    };
}
} // namespace

// The three handlers take the same path: read the URL, pass it on with the account name, and get
// the result back through onMain in signInCallbackFinished.
void FilesBrowserVC::handleYun139AuthCallback(const Notification& notification) {
    auto url = callbackURL(notification);
    if (!url) return;
    signIn->handleYun139AuthCallback(*url, signInAccountName(FileSourceProviderType::Yun139),
                                     onMain(weakSelf()));
}

void FilesBrowserVC::handleCloud189AuthCallback(const Notification& notification) {
    // The router always sends the reopening URL; the service checks it with the pending user code.
    auto url = callbackURL(notification);
    // Without a URL there is nothing to exchange, and the browser stays as it is.
    if (!url) return;
    signIn->handleCloud189AuthCallback(*url, signInAccountName(FileSourceProviderType::Drive189),
                                       onMain(weakSelf()));
}

void FilesBrowserVC::handleDrive115AuthCallback(const Notification& notification) {
    auto url = callbackURL(notification);
    if (!url) return;
    signIn->handleDrive115AuthCallback(*url, signInAccountName(FileSourceProviderType::Drive115),
                                       onMain(weakSelf()));
}

// Where the three callback exchanges end, on the main queue. Only a new record changes the
// browser; a failure leaves the present account in place.
void FilesBrowserVC::signInCallbackFinished(const DriveCallbackResult& result) {
    using Failure = DriveCallbackResult::Failure;
    switch (result.failure) {
    case Failure::none:
        // No failure but also no record: neither a reload nor an alert follows.
        if (!result.record) return;
        // The new record is put in place before the reload starts, not after it.
        fileSourceProvider = result.record;
        refreshContent();
        return;
    // Both cases leave the user without a renewed account, so they share one general message.
    case Failure::tokenRejected:
    case Failure::storeFailed:
        showError(localized("FileSourceProvider.AddFailed"));
        return;
    case Failure::driveError:
        // This text comes from the drive and is shown unchanged, without a lookup in the app's own
        // strings.
        showError(result.driveMessage);
        return;
    case Failure::transport:
    case Failure::noName:
        return; // logged by the service; no alert
    }
}
