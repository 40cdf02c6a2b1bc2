/*
 * Shows the title and the current server's name on the search screen. viewDidLoad sets the
 * background, and each viewWillAppear goes through showServerName, so a server assigned while the
 * screen was hidden appears the next time it is shown.
 */
#include "Corvane_iOS/MediaServer/StandIns/MediaServerTabScreensStandIn.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/UILabel.h"

namespace {

void showServerName(UIViewController& screen, const std::optional<MediaServer>& server, const char* titleKey) {
    screen.navigationItem.title = localized(titleKey);
    // Looked up first because this runs on every appearance; creating a label each time would
    // stack them.
    auto label = std::dynamic_pointer_cast<UILabel>(screen.view()->viewWithIdentifier("standin.server"));
    if (!label) {
        label = UILabel::make();
        label->accessibilityIdentifier = "standin.server";
        label->setFrame({20, 120, std::max(0.0, screen.view()->bounds().width() - 40), 40});
        label->autoresizingMask = UIViewAutoresizing::flexibleWidth;
        screen.view()->addSubview(label);
    }
    // Without a server the text is emptied, so the name of an earlier one does not linger.
    label->setText(server ? server->name : std::string());
}

} // namespace

void MediaServerSearchVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::systemBackground());
}

void MediaServerSearchVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // The search picks the server up itself each time it is shown.
    showServerName(*this, mediaServer, "MediaServer.Search.Title");
}
