#pragma once
// The values every part of cloud sync shares: the two zones, the record types, what a
// submission does, the verdict on a fetched record, and the engine's error.

#include "Platform/CloudKit/CKError.h"
#include "Platform/CloudKit/CKRecord.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

enum class RecordZone { mediaItem, others };

// The zone's name, which is its ID with the default owner.
const char* recordZoneName(RecordZone zone);
CKRecordZoneID recordZoneID(RecordZone zone);
// mediaItem, then others: every loop over the zones goes in this order. A constant array, never
// destroyed: sync tasks still running while the process exits loop over it.
std::span<const RecordZone> allRecordZones();

enum class CloudRecordType {
    MediaItem, FileSourceProvider, FileSource, Playlist, PlaylistMediaItem, FavoriteMediaItem, MediaServer,
    HomeResource, PrivacyFolder
};
// The record type in the cloud, which is the case name.
const char* cloudRecordTypeName(CloudRecordType type);
std::optional<CloudRecordType> cloudRecordType(const std::string& name);

// Encoded as 0, 1, 2. `delete_`: the case name is a keyword here.
enum class CloudAction { save = 0, update = 1, delete_ = 2 };
const char* cloudActionName(CloudAction action);

enum class LocalMergeAction { save, update, nothing };

struct SyncEngineError {
    enum class Kind { operationFailed, unknown, syncDisabled, iCloudNotAvailable, zoneNotCreated };
    Kind kind = Kind::unknown;
    std::optional<CKError> underlying;

    static SyncEngineError of(Kind kind, std::optional<CKError> underlying = std::nullopt) { return {kind, underlying}; }
    // The user-facing text: the underlying error's description, or the localized text.
    std::string localizedMessage() const;
    bool operator==(const SyncEngineError& other) const { return kind == other.kind; }
};

// What a throwing sync call gives: a value, or the error it threw.
template <class T> struct SyncOutcome {
    std::optional<T> value;
    std::optional<SyncEngineError> error;
    static SyncOutcome success(T v) { return {std::move(v), std::nullopt}; }
    static SyncOutcome failure(SyncEngineError e) { return {std::nullopt, e}; }
    bool ok() const { return !error.has_value(); }
};
