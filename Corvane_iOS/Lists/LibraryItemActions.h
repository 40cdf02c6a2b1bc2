#pragma once
// The one-item actions that the library list's and the search's long-press menus share: the
// playlist picker, the match editor, the season and series marks, the download of an item's
// file and the rescan of its folders. The seams start as the real launcher, scanner and Trakt
// sync; tests put recorders in their place.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/PlaylistPlayableMediaItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FileSource;
class UIAction;
class UIViewController;

namespace LibraryItemActions {

using PlaybackStarter = std::function<void(const std::shared_ptr<UIViewController>& from, const DisplayMediaItem& item,
                                           std::vector<PlaylistPlayableMediaItem> upNext)>;
PlaybackStarter& playbackStarter();
using FolderRefresher = std::function<void(const FileSource& fileSource, std::optional<std::string> path,
                                           std::optional<std::string> displayPath)>;
FolderRefresher& folderRefresher();
using TraktWatchedSync = std::function<void(bool isWatched, MediaType type, const std::vector<int64_t>& tmdbIDs)>;
TraktWatchedSync& traktWatchedSync();

// Movies, episodes and plain videos have a file of their own to match and download.
bool hasOwnFile(MediaType type);

// The question a removal from the library asks, naming what goes: the item of this type (a
// season, a show with every episode, ...), or the selected items. Never the text of a source's
// deletion, which removes a whole source.
std::string removalQuestion(MediaType type);
std::string removalQuestionForSelection();

// The playlist picker for the one item, titled with its title (an episode's or season's with
// its second line). Main queue.
void presentAddToPlaylist(UIViewController& from, const DisplayMediaItem& item);
// The match editor, presented from the screen's navigation controller; none: nothing.
void presentEditor(UIViewController& from, const DisplayMediaItem& item);

// The season's or the whole show's files marked watched, their episodes sent to Trakt. Nothing
// without a show (false); otherwise whether the store took the write. Blocks on the store.
enum class MarkOutcome { nothing, written, refused };
MarkOutcome markSeasonWatched(const DisplayMediaItem& item);
MarkOutcome markSeriesWatched(const DisplayMediaItem& item);

// The file a download of the item takes: a video's own, a movie's, or the episode's; none when
// a link is missing. Blocks on the store.
std::optional<MediaItem> downloadableFile(const DisplayMediaItem& item);
// Queues the file with the download manager; its answer shows the download result HUD.
void queueDownload(const MediaItem& file);

// The version chooser of a file with several versions: the chosen one is queued.
void showDownloadOptions(UIViewController& from, const MediaItem& file);
// The item's file queued, or the version chooser when a title's file has several versions;
// nothing without a file. Blocks on the store.
void download(UIViewController& from, const DisplayMediaItem& item);

// The HUD's failure display for a write the store refused.
void showWriteFailed();
// From any thread: on the main queue, the HUD for a favourites write (added, or removed) and a
// second later its notice; a refused write shows the failure and announces nothing.
void confirmFavorites(bool written, bool removed);

// Hands every folder of the item's files to the scanner once per source. Blocks on the store.
void rescanFolders(const DisplayMediaItem& item);

// The menu entries about an item's files, after its watched marks: match and download for an
// item with a file of its own, then the rescan (not for a plain video). They act while the
// screen is there.
void appendFileEntries(std::vector<std::shared_ptr<UIAction>>& entries, const std::shared_ptr<UIViewController>& screen,
                       const DisplayMediaItem& item);

} // namespace LibraryItemActions
