/*
 * Decides which entries an item's context menu offers on the browser, home and list screens, and
 * turns such a list into a menu. Each screen has a builder that starts from the same common
 * entries and then appends its own, so the order of the pushes is the order on screen. The result
 * is plain enum values, which makeItemMenu pairs with their title, symbol and style from one
 * table. The builders only read their arguments; running an entry is left to the callback.
 */
#include "Corvane_iOS/MediaServer/MediaServerItemMenu.h"

#include "Corvane_iOS/App/Foundation/Localized.h"

using E = MediaServerItemMenuEntry;
using T = MediaServerItemType;

// The enum value is the row index, so the rows must stay in the order of the enum, and a new entry
// needs its row at the same position. The table is static, which keeps the returned reference
// valid.
const MediaServerItemMenuEntryLook& look(MediaServerItemMenuEntry entry) {
    static const MediaServerItemMenuEntryLook looks[] = {
        {"Menu.Play", "play", false},
        {"Menu.Download", "arrow.down.to.line.compact", false},
        {"Menu.MarkAsWatched", "flag.fill", false},
        {"Menu.MarkAsUnwatched", "flag", false},
        {"Menu.AddToFav", "star.fill", false},
        {"Menu.RemoveFromFav", "star", false},
        {"Menu.AddToPlaylist", "list.triangle", false},
        {"Menu.RemoveFromPlaylist", "trash", true},
        {"Menu.Playlist.Delete", "trash", true},
        {"Menu.RemoveFromRecentlyPlayed", "minus.circle", false},
        {"Menu.Delete", "trash", true},
        {"Menu.Delete", "trash", true},
    };
    return looks[size_t(entry)];
}

namespace {

// Play and Download, then the watched and favourite entries: the part both screens share.
void appendCommonEntries(std::vector<E>& out, const MediaServerItem& item, MediaServerType kind) {
    const auto type = item.type;
    if (type && isVideo(*type)) {
        out.push_back(E::play);
        out.push_back(E::download);
    }
    if (type && !isBrowsable(*type) && *type != T::PlexMovieCollection) {
        // An item without a watched state counts as unwatched, since an empty optional does not
        // equal true. The favourite test below works the same way.
        out.push_back(item.isPlayed == true ? E::markAsUnwatched : E::markAsWatched);
        if (kind != MediaServerType::Plex)
            out.push_back(item.isFavorite == true ? E::removeFromFavorites : E::addToFavorites);
    }
}

} // namespace

std::vector<MediaServerItemMenuEntry> browserMenuEntries(const MediaServerItem& item, MediaServerType kind,
                                                         const std::optional<MediaServerItem>& parent) {
    std::vector<E> out;
    appendCommonEntries(out, item, kind);
    // An absent parent makes both flags false, so the item gets the entries of an ordinary folder.
    const bool inPlaylist = parent && parent->type == T::PlexPlaylist;
    const bool inPlaylists = parent && parent->type == T::PlexPlaylists;
    if (kind == MediaServerType::Plex) {
        if (item.type && isWatchable(*item.type) && !inPlaylist) out.push_back(E::addToPlaylist);
        if (inPlaylist) out.push_back(E::removeFromPlaylist);
        if (inPlaylists) out.push_back(E::deletePlaylist);
    }
    // In the list of playlists the playlist entry above already covers deletion, so the general
    // one is held back to avoid two delete entries.
    if (item.canDelete == true && !inPlaylists) out.push_back(E::deleteItem);
    return out;
}

std::vector<MediaServerItemMenuEntry> homeMenuEntries(const MediaServerItem& item, MediaServerType kind,
                                                      MediaServerDisplayType row) {
    std::vector<E> out;
    appendCommonEntries(out, item, kind);
    if (kind == MediaServerType::Plex && item.type && isWatchable(*item.type)) out.push_back(E::addToPlaylist);
    // Being in the resume row is not enough: other server kinds get no removal entry there.
    if (row == MediaServerDisplayType::ResumePlayback &&
        (kind == MediaServerType::Emby || kind == MediaServerType::Plex))
        out.push_back(E::removeFromRecentlyPlayed);
    if (item.canDelete == true) out.push_back(item.type == T::PlexPlaylist ? E::deletePlexPlaylist : E::deleteItem);
    return out;
}

std::vector<MediaServerItemMenuEntry> listMenuEntries(const MediaServerItem& item, MediaServerType kind,
                                                      bool favouritesList) {
    std::vector<E> out;
    appendCommonEntries(out, item, kind);
    if (favouritesList) {
        // Membership in the list outweighs the item's own flag, which may be empty. An unwatched
        // Emby video without that flag gets play, download, markAsWatched and addToFavorites from
        // the common part, and the last one becomes removeFromFavorites in place. For Plex the
        // loop finds nothing to change.
        for (auto& entry : out)
            if (entry == E::addToFavorites) entry = E::removeFromFavorites;
    } else if (kind == MediaServerType::Plex && item.type && isWatchable(*item.type)) {
        out.push_back(E::addToPlaylist);
    }
    if (item.canDelete == true) out.push_back(E::deleteItem);
    return out;
}

std::shared_ptr<UIMenu> makeItemMenu(const std::vector<MediaServerItemMenuEntry>& entries,
                                     std::function<void(MediaServerItemMenuEntry)> run) {
    std::vector<std::shared_ptr<UIAction>> actions;
    for (auto entry : entries) {
        const auto& l = look(entry);
        actions.push_back(UIAction::make(localized(l.titleKey), l.symbol,
                                         l.destructive ? UIMenuElementAttributes::destructive : 0u,
                                         [run, entry](UIAction&) {
                                             if (run) run(entry);
                                         }));
    }
    return UIMenu::make("", actions);
}
