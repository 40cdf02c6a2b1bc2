/*
 * Builds the server menu in two passes: each entry is complete at once with its name, type icon
 * and check mark, and its picture follows when a download ends. The download holds the entry only
 * weakly, so a late picture for a discarded menu is dropped. A failure at any step leaves the type
 * icon in place.
 */
#include "Corvane_iOS/MediaServer/MediaServerSwitchMenu.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/MediaServer/MediaServerCells.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIImageCircle.h"

namespace {

constexpr double kServerPictureSide = 30;

void loadServerPicture(const MediaServer& server, const std::shared_ptr<UIAction>& action, double screenScale) {
    auto url = server.primaryImage ? URL::string(*server.primaryImage) : std::nullopt;
    if (!url) return;
    std::weak_ptr<UIAction> weak = action;
    ImageDownloader::shared().retrieveImage(ImageResource{url->absoluteString(), *url}, [weak, screenScale](Result<Data> bytes) {
        if (!bytes.ok()) {
            CXLogger::error("Error: " + bytes.error().localizedDescription());
            return;
        }
        auto picture = UIImage::fromData(*bytes);
        if (!picture) {
            CXLogger::error("Error: the server's picture is no image");
            return;
        }
        // The entry is touched only on the main queue, whichever thread the download reports on;
        // the bytes are decoded before the hop.
        DispatchQueue::main()->async([weak, picture, screenScale] {
            auto entry = weak.lock();
            if (!entry) return;
            if (auto badge = circledImage(*picture, kServerPictureSide, screenScale)) entry->image = badge;
        });
    });
}

} // namespace

std::shared_ptr<UIMenu> makeMediaServerSwitchMenu(const std::optional<UUID>& current,
                                                  std::function<void(const MediaServer&)> choose, double screenScale) {
    std::vector<std::shared_ptr<UIAction>> actions;
    auto servers = LocalDBManager::shared().listAllMediaServers();
    // A failed listing gives an empty menu, not an error.
    if (servers.ok())
        for (const auto& server : *servers) {
            // The handler owns copies of the server and the callback, because the list it was
            // built from ends with this function.
            auto action = UIAction::make(server.name, {}, 0, [choose, server](UIAction&) {
                if (choose) choose(server);
            });
            action->image = UIImage::named(mediaServerIconName(server.type));
            // With no current server, no entry is checked.
            action->state = current && *current == server.id ? UIAction::State::on : UIAction::State::off;
            loadServerPicture(server, action, screenScale);
            actions.push_back(action);
        }
    return UIMenu::make("", actions);
}
