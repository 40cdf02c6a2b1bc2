#pragma once
// The eight synced kinds beside the media item: providers and file sources (the parents), the
// playlists, their entries and the favourites, the media servers, the home rows and the privacy
// folders. Each kind's record is said once by its key table (RecordKeyTables.cpp); its merge
// against the library store is in the kind's source.

#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/Sync/CKRecordConvertible.h"

#include <memory>
#include <string>
#include <vector>

#define LUMORA_SYNC_RECORD_KIND(V, Type, TypeName, Parent, Naming)                                           \
    template <> struct SyncRecordKind<V> : Naming {                                                          \
        static constexpr CloudRecordType type = CloudRecordType::Type;                                       \
        static constexpr const char* typeName = TypeName;                                                    \
        static constexpr bool hasChildRelation = Parent;                                                     \
        static const std::vector<RecordKeys::Key<V>>& keys();                                                \
        static LocalMergeOutcome merge(const V& v, const MergeContext& context);                             \
    };

// A home row is named by its display type's number, so the rows of one type on all devices
// meet in one record.
struct DisplayTypeNamedRecord {
    static std::string recordName(const HomeResourceDisplayType& v);
    // An optional sign, then digits only, within the 64-bit range, naming a display type.
    static bool readName(const std::string& name, HomeResourceDisplayType& v);
};

LUMORA_SYNC_RECORD_KIND(FileSourceProvider, FileSourceProvider, "FileSourceProvider", true, IdNamedRecord)
LUMORA_SYNC_RECORD_KIND(FileSource, FileSource, "FileSource", true, IdNamedRecord)
LUMORA_SYNC_RECORD_KIND(Playlist, Playlist, "Playlist", false, IdNamedRecord)
LUMORA_SYNC_RECORD_KIND(PlaylistMediaItem, PlaylistMediaItem, "PlaylistMediaItem", false, IdNamedRecord)
LUMORA_SYNC_RECORD_KIND(FavoriteMediaItem, FavoriteMediaItem, "FavoriteMediaItem", false, IdNamedRecord)
LUMORA_SYNC_RECORD_KIND(MediaServer, MediaServer, "MediaServer", false, IdNamedRecord)
LUMORA_SYNC_RECORD_KIND(HomeResourceDisplayType, HomeResource, "HomeResourceDisplayType", false,
                        DisplayTypeNamedRecord)
LUMORA_SYNC_RECORD_KIND(PrivacyFolder, PrivacyFolder, "PrivacyFolder", false, IdNamedRecord)
#undef LUMORA_SYNC_RECORD_KIND

using FileSourceProviderRecord = SyncValue<FileSourceProvider>;
using PlaylistRecord = SyncValue<Playlist>;
using PlaylistMediaItemRecord = SyncValue<PlaylistMediaItem>;
using FavoriteMediaItemRecord = SyncValue<FavoriteMediaItem>;
using MediaServerRecord = SyncValue<MediaServer>;
using HomeResourceRecord = SyncValue<HomeResourceDisplayType>;
using PrivacyFolderRecord = SyncValue<PrivacyFolder>;

// A file source as the engine pushes it: its parent is its provider.
class FileSourceRecord : public SyncValue<FileSource>, public ParentRelationRequired {
public:
    explicit FileSourceRecord(FileSource source) : SyncValue(std::move(source)) {}
    std::optional<UUID> parentID() const override { return value_.providerId; }
    // Its provider as the library holds it now (the engine's store), or none.
    SyncItem parentRecord() const override;
};

// The record of an entry or a favourite; none for a value without id, which the store does not
// hold under any name (one log line names the kind).
SyncItem playlistMediaItemRecord(const PlaylistMediaItem& entry);
SyncItem favoriteMediaItemRecord(const FavoriteMediaItem& favorite);
