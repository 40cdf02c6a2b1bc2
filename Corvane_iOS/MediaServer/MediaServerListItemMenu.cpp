/*
 * Builds the item menu of a list screen and carries out the chosen entry. The entries come from
 * the shared menu rules, and each choice goes to run, which calls the server or presents a screen.
 * Edits of the screen's list are passed along as completions that look again whether the screen
 * still exists.
 */
#include "Corvane_iOS/MediaServer/MediaServerListItemMenu.h"

#include "Corvane_iOS/MediaServer/MediaServerItemDownload.h"
#include "Corvane_iOS/MediaServer/MediaServerItemMenu.h"
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddVC.h"
#include "Platform/UIKit/UIViewController.h"

using E = MediaServerItemMenuEntry;

namespace {

void run(E entry, const MediaServerItem& item, const MediaServerListMenuHost& host) {
    const auto& clients = host.clients;
    const std::string id = item.id;
    // Holds the screen weakly, so a pending request does not keep it alive through this check.
    auto alive = [screen = host.screen] { return !screen.expired(); };
    // Wraps an edit as a completion: the item is looked up by id when the answer arrives, and
    // nothing happens if the screen has gone or gave no changeItem.
    auto change = [host, id, alive](std::function<void(MediaServerItem&)> edit) {
        return [host, id, alive, edit] {
            if (alive() && host.changeItem) host.changeItem(id, edit);
        };
    };
    switch (entry) {
    case E::play:
        MediaServerItemActions::play(host.screen, clients, id);
        return;
    case E::download:
        MediaServerItemDownload::afterDisclaimer([host, id, alive] {
            MediaServerItemDownload::fetchVersions(host.clients, id, [host, alive](MediaServerItem full) {
                MediaServerItemDownload::chooseVersion(full, [host, alive](const MediaServerItem& several) {
                    if (alive() && host.selectVersionToDownload) host.selectVersionToDownload(several);
                });
            });
        });
        return;
    case E::markAsWatched:
    case E::markAsUnwatched: {
        // One flag feeds both the request and the local edit, so they agree: markAsUnwatched sends
        // false and sets isPlayed to false.
        const bool played = entry == E::markAsWatched;
        MediaServerItemActions::setPlayed(clients, id, played, change([played](MediaServerItem& i) { i.isPlayed = played; }));
        return;
    }
    case E::addToFavorites:
    case E::removeFromFavorites: {
        const bool favorite = entry == E::addToFavorites;
        // In the favourites list an item that is no longer a favourite has no place, so its tile
        // goes instead of being edited.
        if (!favorite && host.favouritesList) {
            MediaServerItemActions::setFavorite(clients, id, false, [host, id, alive] {
                if (alive() && host.removeItem) host.removeItem(id);
            });
            return;
        }
        MediaServerItemActions::setFavorite(clients, id, favorite,
                                            change([favorite](MediaServerItem& i) { i.isFavorite = favorite; }));
        return;
    }
    case E::addToPlaylist: {
        auto screen = host.screen.lock();
        // Adding to a playlist needs the Plex client; without it, or without a screen, the entry
        // does nothing.
        if (!screen || !clients.plex) return;
        auto picker = std::make_shared<MediaServerPlaylistAddVC>();
        picker->selectedMediaItem = item;
        picker->plexServerFileProvider = clients.plex;
        screen->present(picker, true);
        return;
    }
    case E::deleteItem:
        if (!alive()) return;
        MediaServerItemActions::confirmDeleteItem(clients, id, [host, id, alive] {
            if (alive() && host.removeItem) host.removeItem(id);
        });
        return;
    case E::removeFromPlaylist:
    case E::deletePlaylist:
    case E::removeFromRecentlyPlayed:
    case E::deletePlexPlaylist:
        return; // entries of the home and the browser
    }
}

} // namespace

std::shared_ptr<UIMenu> makeListItemMenu(const MediaServerItem& item, MediaServerListMenuHost host) {
    auto entries = listMenuEntries(item, host.clients.kind, host.favouritesList);
    // The closure keeps its own copies of item and host, since the menu can be used after this
    // call returns.
    return makeItemMenu(entries, [item, host](E entry) { run(entry, item, host); });
}
