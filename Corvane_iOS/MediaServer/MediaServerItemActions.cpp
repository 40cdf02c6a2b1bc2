/*
 * Turns a tap in an item's menu into the request that the connected server understands, and
 * reports the outcome back on the main queue. Functions that change something first check that a
 * client exists, then raise the HUD, then send the request with a completion built by ended or
 * endedWithFlag, which takes the HUD down. Deletions go through an alert before any request that
 * removes something. Playback fetches the full item, then its neighbours if it is an episode, and
 * ends in the launcher. No state is kept here: the clients travel by value inside the closures,
 * which keeps them alive until the answers arrive.
 */
#include "Corvane_iOS/MediaServer/MediaServerItemActions.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"

namespace MediaServerItemActions {

namespace {

// "%@" replaced by `argument`.
std::string formatted(std::string format, const std::string& argument) {
    // Only the first placeholder is filled, and the argument is pasted as plain text, so percent
    // signs inside a file path are not read as format codes. A format without a placeholder comes
    // back unchanged.
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

// The completion of a state call: on the main queue, the HUD away, then the log or the change.
PlexServerFileProvider::ErrorCompletion ended(Accepted accepted) {
    // The answer may come on a client queue, while the HUD and the screen's callback belong to the
    // main one, hence the hop. The HUD goes before the error check so that a failure takes it down
    // too.
    return [accepted](std::optional<NSError> error) {
        DispatchQueue::main()->async([accepted, error] {
            ProgressHUD::dismiss();
            if (error) {
                CXLogger::error(error->localizedDescription());
                return;
            }
            if (accepted) accepted();
        });
    };
}

// The same as ended for calls that answer with a bare flag. There is no error text, so a false
// answer only removes the HUD.
PlexServerFileProvider::FlagCompletion endedWithFlag(Accepted accepted) {
    return [accepted](bool ok) {
        DispatchQueue::main()->async([accepted, ok] {
            ProgressHUD::dismiss();
            if (ok && accepted) accepted();
        });
    };
}

// FNOS shares Jellyfin's request forms. The choice matters for deleting, unmarking as played and
// removing a favourite; marking and adding use one form for every kind.
bool jellyfinForm(MediaServerType kind) { return kind == MediaServerType::Jellyfin || kind == MediaServerType::FNOS; }

// Runs after the user has confirmed. The request is started from a global queue, and done returns
// to the main queue for the HUD, the failure alert and accepted.
void deleteNow(const MediaServerClients& clients, const std::string& itemId, Accepted accepted) {
    ProgressHUD::show();
    DispatchQueue::global()->async([clients, itemId, accepted] {
        auto done = [accepted](std::optional<NSError> error) {
            DispatchQueue::main()->async([accepted, error] {
                ProgressHUD::dismiss();
                if (error) {
                    CXAlert::show(std::nullopt, localized("MediaServer.DeleteFileFailed"), CXAlertType::error,
                                  std::nullopt, std::nullopt, std::nullopt, false);
                    return;
                }
                if (accepted) accepted();
            });
        };
        if (clients.emby) {
            if (jellyfinForm(clients.kind)) clients.emby->deleteJellyfinItem(itemId, done);
            else clients.emby->deleteEmbyItem(itemId, done);
        } else if (clients.plex) {
            clients.plex->deleteLibraryItem(itemId, done);
        } else {
            // With no client nothing will ever call done, so the HUD raised above has to be taken
            // down here.
            DispatchQueue::main()->async([] { ProgressHUD::dismiss(); });
        }
    });
}

// Has to be called on the main queue, as it presents an alert. The clients, the id and accepted
// are copied into the button's closure and so outlive this call.
void askToDelete(const MediaServerClients& clients, const std::string& itemId, const std::string& message,
                 Accepted accepted) {
    // The delete button is the cancel-side one; Escape also ends the alert on that side, so the
    // deletion is tied to the button's own press.
    auto alert = CXAlert::show(localized("MediaServer.DeleteFileAlert.Title"), message, CXAlertType::warning,
                               localized("MediaServer.DeleteFileAlert.CancelBtn"),
                               localized("MediaServer.DeleteFileAlert.DeleteBtn"), std::nullopt, true, {},
                               [clients, itemId, accepted] { deleteNow(clients, itemId, accepted); });
    alert->escapeDismissesOnly = true;
}

} // namespace

void fetchForPlay(const MediaServerClients& clients, const std::string& itemId,
                  std::function<void(MediaServerItem, std::vector<MediaServerItem>)> ready, std::function<void()> none) {
    auto missing = [none] {
        if (none) none();
    };
    // The closure holds its own reference to the client, because a second request may have to be
    // sent from inside the first one's answer.
    if (auto emby = clients.emby) {
        emby->getItem(itemId, [emby, ready, missing](std::optional<MediaServerItem> full, std::optional<NSError>) {
            if (!full) return missing();
            // Episodes are asked for by series, with the season passed along even when it is
            // unset. An episode without a series id is played alone.
            if (full->type == MediaServerItemType::Episode && full->seriesId) {
                emby->getEpisodes(*full->seriesId, full->seasonId,
                                  [ready, full](std::optional<std::vector<MediaServerItem>> list, std::optional<NSError>) {
                                      // A failed list still lets the episode play, as a list of
                                      // one. An empty list that did arrive is handed on as it is.
                                      ready(*full, list ? *list : std::vector<MediaServerItem>{*full});
                                  });
                return;
            }
            ready(*full, {*full});
        });
        return;
    }
    auto plex = clients.plex;
    if (!plex) return missing();
    plex->getItemMetadata(itemId, [plex, ready, missing](std::optional<MediaServerItem> full) {
        if (!full) return missing();
        // Here the season's id is what is needed, since a season's children are its episodes; the
        // series id plays no part.
        if (full->type == MediaServerItemType::Episode && full->seasonId) {
            plex->getChildren(*full->seasonId, [ready, full](std::optional<std::vector<MediaServerItem>> list) {
                ready(*full, list ? *list : std::vector<MediaServerItem>{*full});
            });
            return;
        }
        ready(*full, {*full});
    });
}

void play(const std::weak_ptr<UIViewController>& from, const MediaServerClients& clients, const std::string& itemId) {
    fetchForPlay(clients, itemId, [from, clients](MediaServerItem full, std::vector<MediaServerItem> list) {
        // The fetch can outlast the screen. The weak reference lets the screen go in the meantime,
        // and then nothing is launched.
        auto screen = from.lock();
        if (!screen) return;
        std::optional<MediaServerMediaSource> source;
        // The first media source is the one played. An item that lists none is still launched,
        // with the source left unset.
        if (!full.mediaSources.empty()) source = full.mediaSources.front();
        PlayLauncher::shared().startPlayMediaServerItem(screen, false, full, source, clients.emby, clients.plex,
                                                        std::move(list));
    });
}

bool sendPlayed(const MediaServerClients& clients, const std::string& itemId, bool played,
                MediaServerFileProvider::ErrorCompletion finished) {
    if (auto emby = clients.emby) {
        // Just one branch runs, so finished is moved once. If both clients were set, emby would
        // win.
        if (played) emby->markPlayed(itemId, std::move(finished));
        else if (jellyfinForm(clients.kind)) emby->markUnplayedJellyfin(itemId, std::move(finished));
        else emby->markUnplayed(itemId, std::move(finished));
    } else if (auto plex = clients.plex) {
        if (played) plex->scrobble(itemId, std::move(finished));
        else plex->unscrobble(itemId, std::move(finished));
    } else {
        return false;
    }
    return true;
}

bool sendFavorite(const MediaServerClients& clients, const std::string& itemId, bool favorite,
                  MediaServerFileProvider::ErrorCompletion finished) {
    auto emby = clients.emby;
    if (!emby) return false; // Plex has no favourites
    if (favorite) emby->addFavorite(itemId, std::move(finished));
    else if (jellyfinForm(clients.kind)) emby->removeFavoriteJellyfin(itemId, std::move(finished));
    else emby->removeFavorite(itemId, std::move(finished));
    return true;
}

void setPlayed(const MediaServerClients& clients, const std::string& itemId, bool played, Accepted accepted) {
    // This check must come before the HUD: without a client sendPlayed returns false and never
    // calls its completion, so nothing would take the HUD down.
    if (!clients.emby && !clients.plex) return;
    ProgressHUD::show();
    sendPlayed(clients, itemId, played, ended(std::move(accepted)));
}

void setFavorite(const MediaServerClients& clients, const std::string& itemId, bool favorite, Accepted accepted) {
    // A Plex client is turned away here, before the HUD, because sendFavorite would send nothing
    // for it.
    if (!clients.emby) return;
    ProgressHUD::show();
    sendFavorite(clients, itemId, favorite, ended(std::move(accepted)));
}

void removeFromRecentlyPlayed(const MediaServerClients& clients, const std::string& itemId, Accepted accepted) {
    if (!clients.emby && !clients.plex) return;
    ProgressHUD::show();
    auto done = ended(std::move(accepted));
    // The check at the top guarantees that plex is set when emby is not.
    if (clients.emby) clients.emby->hideFromResume(itemId, done);
    else clients.plex->removeFromContinueWatching(itemId, done);
}

void removeFromPlaylist(const std::shared_ptr<PlexServerFileProvider>& plex, const std::string& playlistId,
                        std::optional<int64_t> playlistItemID, Accepted accepted) {
    // Both are tested before the HUD is raised, and the id is dereferenced only after this test.
    if (!plex || !playlistItemID) return;
    ProgressHUD::show();
    plex->removeFromPlaylist(playlistId, *playlistItemID, endedWithFlag(std::move(accepted)));
}

void confirmDeletePlaylist(const std::shared_ptr<PlexServerFileProvider>& plex, const std::string& playlistId,
                           Accepted accepted) {
    // An alert left open must not keep the client alive. If the client is gone by the time of the
    // press, nothing is sent and no HUD appears.
    std::weak_ptr<PlexServerFileProvider> weakPlex = plex;
    CXAlert::show(std::nullopt, localized("MediaServer.Delete.Msg"), CXAlertType::warning, std::nullopt, std::nullopt,
                  std::nullopt, true, [weakPlex, playlistId, accepted] {
                      auto client = weakPlex.lock();
                      if (!client) return;
                      ProgressHUD::show();
                      client->deletePlaylist(playlistId, endedWithFlag(accepted));
                  });
}

void confirmDeleteItem(const MediaServerClients& clients, const std::string& itemId, Accepted accepted) {
    // Only Emby proper is asked which files would go. The question is shown once that answer is
    // in.
    if (clients.emby && clients.kind == MediaServerType::Emby) {
        clients.emby->getDeleteInfo(itemId, [clients, itemId, accepted](std::optional<std::vector<std::string>> paths,
                                                                         std::optional<NSError>) {
            if (!paths) return; // no confirmation without the server's list, and no deletion
            std::string joined;
            // The separator goes in front of every path but the first: "/a.mkv" and "/a.srt"
            // become "/a.mkv", a line break, "/a.srt".
            for (const auto& path : *paths) joined += (joined.empty() ? "" : "\n") + path;
            DispatchQueue::main()->async([clients, itemId, accepted, joined] {
                askToDelete(clients, itemId, formatted(localized("MediaServer.DeleteFileAlert.Message"), joined),
                            accepted);
            });
        });
        return;
    }
    if (!clients.emby && !clients.plex) return;
    DispatchQueue::main()->async([clients, itemId, accepted] {
        askToDelete(clients, itemId, localized("MediaServer.JellyfinDeleteFileAlert.Message"), accepted);
    });
}

} // namespace MediaServerItemActions
