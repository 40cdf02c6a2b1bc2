#include "Corvane_iOS/Settings/StandIns/SettingsScreenStandIns.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Trakt/TraktClient.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

namespace {
void showNote(UIViewController& screen, const std::string& text) {
    auto label = UILabel::make();
    label->setText(text);
    label->setNumberOfLines(0);
    label->setFrame({20, 120, 350, 80});
    screen.view()->addSubview(label);
}
} // namespace

void SyncSettingsVCStandIn::viewDidLoad() {
    UIViewController::viewDidLoad();
    title = localized("Preferences.Sync.Title");
    showNote(*this, traktUser ? "Trakt: " + traktUser->name : std::string("Trakt: -"));
}

void PrivacySettingsVCStandIn::viewDidLoad() {
    UIViewController::viewDidLoad();
    title = localized("Preferences.Privacy.Title");
    showNote(*this, localized("Preferences.Privacy.Title"));
}

void TraktUserInfoViewStandIn::show(const TraktUserProfile& user, UIViewController& from) {
    auto alert = UIAlertController::make(user.name, std::nullopt, UIAlertController::Style::alert);
    alert->addAction(UIAlertAction::make(localized("Trakt.Logout"), UIAlertAction::Style::destructive,
                                         [](UIAlertAction&) { logout(); }));
    alert->addAction(UIAlertAction::make(localized("Cancel"), UIAlertAction::Style::cancel));
    from.present(alert, true);
}

void TraktUserInfoViewStandIn::logout() {
    for (const char* key : {"traktWatchedMoviesCount", "traktWatchedEpisodeCount", "traktWatchedTVShowsCount"})
        CXDefaults::set(int64_t(0), key);
    CXDefaults::set(std::nullopt, "traktUserName");
    CXDefaults::set(std::nullopt, "traktUserAvatar");
    TraktClient::shared().signOut();
    NotificationCenter::defaultCenter()->post(TraktSignedOut);
}

void registerSettingsStandInScreens() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIStoryboard::registerViewController("Settings", "SyncSettingsVCStandIn",
                                             [] { return std::make_shared<SyncSettingsVCStandIn>(); });
        UIStoryboard::registerViewController("Settings", "PrivacySettingsVCStandIn",
                                             [] { return std::make_shared<PrivacySettingsVCStandIn>(); });
    });
}
