#pragma once
// The server calls behind the item menu, shared by the home and the browser. Each state change
// runs under the progress HUD, which always goes away; `accepted` runs on the main queue only
// when the server took the change, so a screen shows a change once the server has it. Failed
// marks are logged; a refused deletion is shown. Called on the main queue.

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/Model/MediaServer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIViewController;

// A screen's clients (at most one is set) and the server's kind, which picks the request forms.
struct MediaServerClients {
    std::shared_ptr<MediaServerFileProvider> emby;
    std::shared_ptr<PlexServerFileProvider> plex;
    MediaServerType kind = MediaServerType::Emby;
};

namespace MediaServerItemActions {

using Accepted = std::function<void()>;

// The full item and what plays after it: an episode's season, else the item alone. `ready` runs
// on a client queue; it does not run when no item came back (`none` runs instead, if set).
void fetchForPlay(const MediaServerClients& clients, const std::string& itemId,
                  std::function<void(MediaServerItem full, std::vector<MediaServerItem> list)> ready,
                  std::function<void()> none = {});
// Fetches and hands the item to the launcher, presented from `from`; nothing without an item.
void play(const std::weak_ptr<UIViewController>& from, const MediaServerClients& clients, const std::string& itemId);

// The request of the server's kind alone, completed on the client's queue with its error;
// false (nothing sent, `finished` not called) without a client.
bool sendPlayed(const MediaServerClients& clients, const std::string& itemId, bool played,
                MediaServerFileProvider::ErrorCompletion finished);
bool sendFavorite(const MediaServerClients& clients, const std::string& itemId, bool favorite,
                  MediaServerFileProvider::ErrorCompletion finished);

void setPlayed(const MediaServerClients& clients, const std::string& itemId, bool played, Accepted accepted);
void setFavorite(const MediaServerClients& clients, const std::string& itemId, bool favorite, Accepted accepted);
void removeFromRecentlyPlayed(const MediaServerClients& clients, const std::string& itemId, Accepted accepted);
// Plex playlists. Removing needs the entry's id inside the playlist; without it nothing happens.
void removeFromPlaylist(const std::shared_ptr<PlexServerFileProvider>& plex, const std::string& playlistId,
                        std::optional<int64_t> playlistItemID, Accepted accepted);
// Asks first; deletes only on the confirm button.
void confirmDeletePlaylist(const std::shared_ptr<PlexServerFileProvider>& plex, const std::string& playlistId,
                           Accepted accepted);
// Asks with the files the server would remove (Emby) or the fixed text; only a press on the
// delete button deletes, never another dismissal (Escape included).
void confirmDeleteItem(const MediaServerClients& clients, const std::string& itemId, Accepted accepted);

} // namespace MediaServerItemActions
