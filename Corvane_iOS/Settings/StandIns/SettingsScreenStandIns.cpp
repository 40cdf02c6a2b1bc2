/*
 * Shows a page with one label naming the Trakt user, or a dash when there is none. The text is
 * built once, as the view loads, so traktUser has to be set before that.
 */
#include "Corvane_iOS/Settings/StandIns/SettingsScreenStandIns.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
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

void registerSettingsStandInScreens() {
    static std::once_flag once;
    // Repeated calls register the screen once; each run of the factory makes a fresh page.
    std::call_once(once, [] {
        UIStoryboard::registerViewController("Settings", "SyncSettingsVCStandIn",
                                             [] { return std::make_shared<SyncSettingsVCStandIn>(); });
    });
}
