/*
 * Turns fetched cloud records into typed sync items by looking up the record's type in a table of
 * readers, where an unknown type or an unreadable value comes back as null rather than as an
 * error.
 */
#include "Corvane_iOS/Sync/RecordReaders.h"
#include "Corvane_iOS/Sync/SyncRecords.h"

namespace {
// The lambda captures nothing; V decides how the fields are parsed and Record which item class
// wraps the result.
template <class Record, class V> RecordReader readerOf() {
    return [](const CKRecord& record) -> SyncItem {
        // The value is moved into its record, so nothing may use it afterwards.
        auto value = SyncValue<V>::read(record);
        return value ? std::make_shared<Record>(std::move(*value)) : nullptr;
    };
}
} // namespace

// A new kind needs a row here, or its records are dropped as null.
const std::map<CloudRecordType, RecordReader>& recordReadersByType() {
    // Never destroyed, as the key tables: a pull still running at exit reads its records.
    static const auto& readers = *new std::map<CloudRecordType, RecordReader>{
        {CloudRecordType::MediaItem, readerOf<CloudSyncMediaItemRecord, CloudSyncMediaItem>()},
        {CloudRecordType::FileSourceProvider, readerOf<FileSourceProviderRecord, FileSourceProvider>()},
        {CloudRecordType::FileSource, readerOf<FileSourceRecord, FileSource>()},
        {CloudRecordType::Playlist, readerOf<PlaylistRecord, Playlist>()},
        {CloudRecordType::PlaylistMediaItem, readerOf<PlaylistMediaItemRecord, PlaylistMediaItem>()},
        {CloudRecordType::FavoriteMediaItem, readerOf<FavoriteMediaItemRecord, FavoriteMediaItem>()},
        {CloudRecordType::MediaServer, readerOf<MediaServerRecord, MediaServer>()},
        {CloudRecordType::HomeResource, readerOf<HomeResourceRecord, HomeResourceDisplayType>()},
        {CloudRecordType::PrivacyFolder, readerOf<PrivacyFolderRecord, PrivacyFolder>()},
    };
    return readers;
}

SyncItem readRecord(const CKRecord& record) {
    auto type = cloudRecordType(record.recordType());
    if (!type) return nullptr;
    auto& readers = recordReadersByType();
    auto it = readers.find(*type);
    // A type that is known but has no row gives null, the same answer as a failed read.
    return it == readers.end() ? nullptr : it->second(record);
}
