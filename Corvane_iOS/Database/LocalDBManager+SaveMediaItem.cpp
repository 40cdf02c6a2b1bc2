// The way into the library: storing a scanned and matched video with its shared metadata rows,
// and the clean-up of items whose source, folder or file is gone.

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace {

NSError storeError(const std::string& what) {
    return NSError("LocalDBManager", 1, {{"NSLocalizedDescription", what}});
}

} // namespace

LocalDBManager::ThumbnailTokens LocalDBManager::thumbnailTokens(const MediaItem& item) {
    ThumbnailTokens tokens;
    if (!item.fileSourceProviderID || !item.fileSourceProviderType) return tokens;
    auto type = *item.fileSourceProviderType;
    if (type != FileSourceProviderType::WebDAV && type != FileSourceProviderType::GoogleDrive) return tokens;
    auto read = fetchFileSourceProvider(*item.fileSourceProviderID);
    std::optional<FileSourceProvider> provider = read ? *read : std::nullopt;
    auto clear = [](const std::optional<std::string>& stored) -> std::optional<std::string> {
        return stored ? aesDecrypted(*stored) : std::nullopt;
    };
    if (type == FileSourceProviderType::WebDAV) {
        std::string user = provider ? clear(provider->username).value_or("") : "";
        std::erase(user, ':');
        std::string text = user + ":" + (provider ? clear(provider->password).value_or("") : "");
        tokens.basic = Data(text).base64EncodedString();
    } else if (provider) {
        tokens.bearer = clear(provider->token);
    }
    return tokens;
}

Result<std::optional<DisplayMediaItem>>
LocalDBManager::saveNewMediaItem(const MediaItem& mediaItem, const std::optional<MediaItemTVInfo>& tvInfo,
                                 const std::optional<URL>& thumbnailURL, bool fromCloud) {
    using Tile = std::optional<DisplayMediaItem>;
    // The checks, the duplicate check and the insert are one block on the serial context: a
    // save waits for the context once, not once per read, while a scan's other saves keep it
    // busy; concurrent saves of one file store one row, and a failed check stores nothing.
    Result<Tile> result{Tile{}};
    bool stored = false;
    ThumbnailTokens tokens;
    managedContext_->performAndWait([&] {
        result = [&]() -> Result<Tile> {
            std::optional<FileSource> source;
            if (mediaItem.fileSourceID) {
                auto read = fetchFileSource(*mediaItem.fileSourceID);
                if (!read) return read.error();
                if (!*read) return Tile{};
                source = **read;
            }
            tokens = thumbnailTokens(mediaItem);

            // A file opened from its local URL earlier joins the Local source that now scans it.
            if (source && source->providerType == FileSourceProviderType::Local) {
                auto stray = fetchMediaItemWithoutFileSource(mediaItem.path);
                if (stray && *stray)
                    if (auto tile = reattachMediaItem((*stray)->id, source->id)) return Tile(tile);
            }

            auto duplicate = fetchMediaItemAtPath(mediaItem.fileSourceID, mediaItem.path);
            if (!duplicate) return duplicate.error();
            if (*duplicate) return Tile{};
            auto inserted = insertMediaItemRows(mediaItem, tvInfo);
            if (!inserted) {
                managedContext_->rollback();
                return inserted.error();
            }
            auto row = *inserted;
            if (mediaItem.fileSourceID) {
                auto current = fetchFileSource(*mediaItem.fileSourceID);
                if (!current || !*current) {
                    managedContext_->rollback();
                    if (!current) return current.error();
                    return Tile{};
                }
                row->setIsEnable((*current)->isEnable);
                auto isPrivate =
                    isInPrivacyFolder((*current)->providerType, *mediaItem.fileSourceID, mediaItem.realPath);
                if (!isPrivate) {
                    managedContext_->rollback();
                    return isPrivate.error();
                }
                if (*isPrivate) row->setIsPrivacy(true);
            }
            if (!coreDataStack_->saveContext()) return storeError("Could not save the new media item");
            stored = true;
            return displayMediaItem(*row, true, MediaType::TV);
        }();
    });
    if (!stored) return result;

    if (!fromCloud) addMediaItemToCloud(mediaItem);
    if (thumbnailURL) getThumbnailOperation(mediaItem, *thumbnailURL, tokens.basic, tokens.bearer);
    return result;
}

std::vector<Result<std::optional<DisplayMediaItem>>>
LocalDBManager::saveNewCloudMediaItems(const std::vector<MediaItem>& items,
                                       const std::vector<std::optional<MediaItemTVInfo>>& tvInfos) {
    return saveNewMediaItems(items, tvInfos, std::vector<std::optional<URL>>(items.size()), true);
}

std::vector<Result<std::optional<DisplayMediaItem>>>
LocalDBManager::saveNewMediaItems(const std::vector<MediaItem>& items,
                                  const std::vector<std::optional<MediaItemTVInfo>>& tvInfos,
                                  const std::vector<std::optional<URL>>& thumbnailURLs, bool fromCloud) {
    using Tile = std::optional<DisplayMediaItem>;
    std::vector<Result<Tile>> results(items.size(), Result<Tile>(Tile{}));
    auto oneByOne = [&] {
        for (size_t i = 0; i < items.size(); ++i)
            results[i] = saveNewMediaItem(items[i], tvInfos[i], thumbnailURLs[i], fromCloud);
        return std::move(results);
    };
    // The checks saveNewMediaItem makes before its write block; an item whose source is gone
    // stores nothing, one that takes over a stray row goes the single way, and a failed read
    // sends every item that way.
    enum class Way { none, batch, single };
    std::vector<Way> ways(items.size(), Way::none);
    std::vector<ThumbnailTokens> tokens(items.size());
    // Most items of a batch share a few sources: each is read once before the block and once
    // inside it (nothing else runs on the context meanwhile, so one read inside holds for all).
    std::map<UUID, std::optional<FileSource>> sources;
    std::vector<size_t> local;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (thumbnailURLs[i]) tokens[i] = thumbnailTokens(item);
        if (!item.fileSourceID) {
            ways[i] = Way::batch;
            continue;
        }
        auto known = sources.find(*item.fileSourceID);
        if (known == sources.end()) {
            auto read = fetchFileSource(*item.fileSourceID);
            if (!read) return oneByOne();
            known = sources.emplace(*item.fileSourceID, *read).first;
        }
        if (!known->second) continue;
        ways[i] = Way::batch;
        if (known->second->providerType == FileSourceProviderType::Local) local.push_back(i);
    }
    // A file opened from its local URL earlier joins the Local source that now scans it: that
    // item is stored as saveNewMediaItem stores it, after the others.
    if (!local.empty())
        managedContext_->performAndWait([&] {
            for (size_t i : local) {
                auto stored = fetchMediaItemWithoutFileSource(items[i].path);
                if (stored && *stored) ways[i] = Way::single;
            }
        });

    // The same block as saveNewMediaItem's, for every item, with one save at the end.
    bool failed = false;
    std::vector<std::shared_ptr<MediaItemEntity>> rows(items.size());
    std::vector<Tile> tiles(items.size());
    // A source's privacy folders are read with it, once: a query per item would also write out
    // every pending row before it, one item at a time.
    struct Current {
        FileSource source;
        std::vector<PrivacyFolder> folders;
    };
    std::map<UUID, Current> current;
    managedContext_->performAndWait([&] {
        for (size_t i = 0; i < items.size() && !failed; ++i) {
            if (ways[i] != Way::batch) continue;
            const auto& item = items[i];
            auto duplicate = fetchMediaItemAtPath(item.fileSourceID, item.path);
            if (!duplicate) {
                failed = true;
                break;
            }
            if (*duplicate) continue;
            auto inserted = insertMediaItemRows(item, tvInfos[i]);
            if (!inserted) {
                failed = true;
                break;
            }
            auto row = *inserted;
            if (item.fileSourceID) {
                auto known = current.find(*item.fileSourceID);
                if (known == current.end()) {
                    auto read = fetchFileSource(*item.fileSourceID);
                    if (!read || !*read) {
                        failed = true;
                        break;
                    }
                    auto folders = fetchPrivacyFoldersOfSource(*item.fileSourceID);
                    if (!folders) {
                        failed = true;
                        break;
                    }
                    known = current.emplace(*item.fileSourceID, Current{**read, std::move(*folders)}).first;
                }
                const auto& [source, folders] = known->second;
                row->setIsEnable(source.isEnable);
                if (isInPrivacyFolder(source.providerType, folders, item.realPath)) row->setIsPrivacy(true);
            }
            rows[i] = std::move(row);
        }
        if (failed) {
            managedContext_->rollback();
            return;
        }
        if (!coreDataStack_->saveContext()) {
            failed = true;
            return;
        }
        for (size_t i = 0; i < items.size(); ++i)
            if (rows[i]) tiles[i] = displayMediaItem(*rows[i], true, MediaType::TV);
    });
    if (failed) return oneByOne();
    for (size_t i = 0; i < items.size(); ++i) {
        if (ways[i] == Way::single) {
            results[i] = saveNewMediaItem(items[i], tvInfos[i], thumbnailURLs[i], fromCloud);
            continue;
        }
        if (!rows[i]) continue;
        results[i] = tiles[i];
        if (!fromCloud) addMediaItemToCloud(items[i]);
        if (thumbnailURLs[i]) getThumbnailOperation(items[i], *thumbnailURLs[i], tokens[i].basic, tokens[i].bearer);
    }
    return results;
}

Result<std::shared_ptr<MediaItemEntity>>
LocalDBManager::insertMediaItemRows(const MediaItem& mediaItem,
                                    const std::optional<MediaItemTVInfo>& tvInfo) {
    auto row = managedContext_->insertNew<MediaItemEntity>();
    row->fill(mediaItem);
    if (mediaItem.localInfo) {
        auto info = managedContext_->insertNew<MediaInfoEntity>();
        info->fill(*mediaItem.localInfo);
        row->setLocalInfo(info);
    }
    if (mediaItem.movieInfo) {
        row->setIsScrapedFailed(false);
        const auto& movie = *mediaItem.movieInfo;
        auto found = fetchMovieInfoEntity(movie.tmdbID);
        if (!found) return found.error();
        if (*found) {
            row->setMovieInfo(*found);
        } else {
            auto entity = managedContext_->insertNew<MovieInfoEntity>();
            entity->fill(movie);
            if (auto error = attachMovieMetadata(*entity, movie, false)) return *error;
            row->setMovieInfo(entity);
        }
    }
    if (tvInfo) {
        row->setIsScrapedFailed(false);
        auto found = fetchTVInfoEntity(tvInfo->tmdbID);
        if (!found) return found.error();
        if (auto show = *found) {
            row->setTvInfo(show);
            if (tvInfo->seasonInfoList && !tvInfo->seasonInfoList->empty()) {
                std::set<int64_t> known;
                for (const auto& season : show->seasons())
                    known.insert(season->tmdbID());
                auto seasons = fetchOrInsertSeasonEntities(*tvInfo->seasonInfoList, false);
                if (!seasons) return seasons.error();
                for (const auto& season : *seasons)
                    if (known.insert(season->tmdbID()).second) show->addSeasonsObject(season);
            }
        } else {
            auto newShow = managedContext_->insertNew<TVInfoEntity>();
            newShow->fill(*tvInfo);
            if (auto error = attachShowMetadata(*newShow, *tvInfo, false)) return *error;
            row->setTvInfo(newShow);
            if (auto error = attachWaitingVideoItems(newShow)) return *error;
        }
    } else if (mediaItem.relatedTmdbTVID >= 1 && mediaItem.seasonNumber >= 0 &&
               mediaItem.episodeNumber >= 0) {
        auto found = fetchTVInfoEntity(mediaItem.relatedTmdbTVID);
        if (!found) return found.error();
        if (*found) {
            row->setIsScrapedFailed(false);
            row->setTvInfo(*found);
            row->setType(std::string("TV"));
        }
    }
    return row;
}

// ---- The clean-up ---------------------------------------------------------------------

namespace {

bool exists(const std::string& path) {
    return !path.empty() && FileManager::defaultManager().fileExists(path);
}

// The folder of a Local source or provider: its Documents-relative path made absolute.
std::string localFolder(const std::optional<std::string>& relative, const std::string& path) {
    return relative ? absolutePathFromDocuments(*relative) : path;
}

// A folder is gone only when the folder that holds it is there: a missing parent (an unmounted
// volume, a container being moved) is an absence that may pass.
bool isGone(const std::string& folder) {
    if (folder.empty() || exists(folder)) return false;
    auto parent = std::filesystem::path(folder).lexically_normal().parent_path();
    return exists(parent.string());
}

} // namespace

void LocalDBManager::clearAllDirtyMediaItems(bool checkLocalFileSources) {
    managedContext_->perform([this, checkLocalFileSources] {
        CXLogger::info("clearAllDirtyMediaItems start");
        auto inUse = fetchAllEnabledMediaItemEntities(true);
        auto sources = fetchAllFileSources();
        // A failed read is no evidence that anything is gone.
        if (inUse && sources) {
            std::set<UUID> usedIDs, existing;
            for (const auto& row : *inUse)
                if (auto id = row->fileSourceID()) usedIDs.insert(*id);
            for (const auto& source : *sources)
                existing.insert(source.id);
            for (const auto& id : usedIDs) {
                if (!existing.count(id)) {
                    CXLogger::info(
                        "clearAllDirtyMediaItems has media items in db which file source not existed");
                    deleteMediaItems(id,
                                     true); // the item goes; its source already went, cloud record included
                    NotificationCenter::defaultCenter()->post("kMediaItemUpdated");
                    continue;
                }
                if (!checkLocalFileSources) continue;
                auto source = fetchFileSource(id);
                if (!source || !*source || (*source)->providerType != FileSourceProviderType::Local) continue;
                if (!isGone(localFolder((*source)->relativePathForDocumentsSandBox, (*source)->path)))
                    continue;
                deleteFileSource(id);
                auto provider = fetchFileSourceProvider((*source)->providerId);
                if (!provider || !*provider || !(*provider)->path) continue;
                if (!isGone(localFolder((*provider)->relativePathForDocumentsSandBox, *(*provider)->path)))
                    continue;
                CXLogger::info("[LocalDBManager+MediaItem] delete file source provider with name " +
                               (*provider)->name);
                deleteFileSourceProvider((*provider)->id);
            }
        }
        if (auto orphans = fetchMediaItemEntitiesWithoutFileSource()) {
            std::vector<UUID> missing;
            for (const auto& row : *orphans) {
                auto path = row->path();
                auto id = row->id();
                if (!path || !id) continue;
                URL file = CXUtils::relocatedDownloadURL(URL::fileURLWithPath(*path, false));
                if (!FileManager::defaultManager().fileExists(file.path())) missing.push_back(*id);
            }
            deleteMediaItems(missing);
        }
        // The deletes above removed the entries and favourites of their items. No sweep of every
        // entry whose item is absent: those of another device's own files are never here.
        CXLogger::info("clearAllDirtyMediaItems end");
    });
}
