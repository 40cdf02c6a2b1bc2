/*
 * Maps the sync enums to the strings used for zones, record types and actions, and turns an engine
 * error into text for the user.
 */
#include "Corvane_iOS/Sync/SyncTypes.h"
#include "Corvane_iOS/App/Foundation/Localized.h"

const char* recordZoneName(RecordZone zone) {
    return zone == RecordZone::mediaItem ? "lumora.recordzone.mediaitem" : "lumora.recordzone.others";
}

CKRecordZoneID recordZoneID(RecordZone zone) { return CKRecordZoneID{recordZoneName(zone)}; }

std::span<const RecordZone> allRecordZones() {
    static constexpr RecordZone zones[] = {RecordZone::mediaItem, RecordZone::others};
    return zones;
}

namespace {
// Indexed by the enum's numeric value, so the order must match CloudRecordType. A new kind needs
// its name here and a higher bound in the lookup loop.
const char* const kTypeNames[] = {"MediaItem", "FileSourceProvider", "FileSource", "Playlist", "PlaylistMediaItem",
                                  "FavoriteMediaItem", "MediaServer", "HomeResource", "PrivacyFolder"};
}

const char* cloudRecordTypeName(CloudRecordType type) { return kTypeNames[static_cast<int>(type)]; }

std::optional<CloudRecordType> cloudRecordType(const std::string& name) {
    // The match is exact: "Playlist" is found at index 3 and gives CloudRecordType::Playlist,
    // while "playlist" or an empty name gives nullopt.
    for (int i = 0; i < 9; ++i)
        if (name == kTypeNames[i]) return static_cast<CloudRecordType>(i);
    return std::nullopt;
}

const char* cloudActionName(CloudAction action) {
    switch (action) {
    case CloudAction::save: return "save";
    case CloudAction::update: return "update";
    case CloudAction::delete_: return "delete";
    }
    return "save";
}

std::string SyncEngineError::localizedMessage() const {
    switch (kind) {
    case Kind::operationFailed:
    // Only these two kinds show the underlying error's description; the others ignore it even when
    // it is set.
    case Kind::unknown: return underlying ? underlying->localizedDescription() : localized("CloudError.CloudNotAvailable");
    case Kind::syncDisabled: return localized("CloudError.CloudSyncDisabled");
    case Kind::iCloudNotAvailable:
    case Kind::zoneNotCreated: return localized("CloudError.CloudNotAvailable");
    }
    return {};
}
