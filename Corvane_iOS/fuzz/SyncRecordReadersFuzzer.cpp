// The sync engine's record readers, on fetched records of any field values. The input is one
// byte naming the kind, one byte giving the length of the record name, the name, then the
// record's fields in the cloud store's coding. A value a reader takes must write a record that
// reads back to a value writing the very same record; paths and image addresses it keeps must
// obey the readers' rules.
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Platform/CloudKit/Internal/FieldCoding.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

void checkSandboxPath(const std::optional<std::string>& path) {
    if (!path) return;
    if (!path->empty() && path->front() == '/') std::abort();
    if (path->find('\0') != std::string::npos) std::abort();
    for (auto& part : std::filesystem::path(*path))
        if (part == "..") std::abort();
}

void checkImage(const std::optional<URL>& url) {
    if (!url) return;
    auto scheme = url->scheme();
    if (!scheme) std::abort();
    std::string lower = *scheme;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower != "http" && lower != "https") std::abort();
}

template <class V> void checkRules(const V&) {}
template <> void checkRules(const FileSourceProvider& v) { checkSandboxPath(v.relativePathForDocumentsSandBox); }
template <> void checkRules(const FileSource& v) { checkSandboxPath(v.relativePathForDocumentsSandBox); }
void checkListed(const ListedMediaItem& v) {
    checkImage(v.backdropImage);
    checkImage(v.thumbnailImage);
}
template <> void checkRules(const PlaylistMediaItem& v) { checkListed(v); }
template <> void checkRules(const FavoriteMediaItem& v) { checkListed(v); }

CKRecordZoneID zoneOf(CloudRecordType type) {
    return recordZoneID(type == CloudRecordType::MediaItem ? RecordZone::mediaItem : RecordZone::others);
}

template <class V> CKRecord written(const V& v) {
    using Kind = SyncRecordKind<V>;
    return RecordKeys::write(Kind::keys(), v, cloudRecordTypeName(Kind::type),
                             CKRecordID{Kind::recordName(v), zoneOf(Kind::type)});
}

bool sameRecord(const CKRecord& a, const CKRecord& b) {
    return a.recordType() == b.recordType() && a.recordID() == b.recordID() &&
           cloudkit::encodeFieldMap(a.fields()) == cloudkit::encodeFieldMap(b.fields()) &&
           a.clearedKeys() == b.clearedKeys();
}

template <class V> void readBack(const CKRecord& fetched) {
    auto value = SyncValue<V>::read(fetched);
    if (!value) return;
    checkRules(*value);
    CKRecord record = written(*value);
    // As fetched from the store: the written fields, nothing assigned.
    CKRecord stored(record.recordType(), record.recordID(), record.fields());
    auto again = SyncValue<V>::read(stored);
    if (!again) std::abort();
    if (!sameRecord(written(*again), record)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size_t(data[1]) + 2 > size) return 0;
    std::string name(reinterpret_cast<const char*>(data) + 2, data[1]);
    size_t fieldsAt = 2 + data[1];
    auto fields = cloudkit::decodeFieldMap(data + fieldsAt, size - fieldsAt);
    auto kind = static_cast<CloudRecordType>(data[0] % 9);
    CKRecord record(cloudRecordTypeName(kind), CKRecordID{name, zoneOf(kind)}, std::move(fields));
    switch (kind) {
    case CloudRecordType::MediaItem: readBack<CloudSyncMediaItem>(record); break;
    case CloudRecordType::FileSourceProvider: readBack<FileSourceProvider>(record); break;
    case CloudRecordType::FileSource: readBack<FileSource>(record); break;
    case CloudRecordType::Playlist: readBack<Playlist>(record); break;
    case CloudRecordType::PlaylistMediaItem: readBack<PlaylistMediaItem>(record); break;
    case CloudRecordType::FavoriteMediaItem: readBack<FavoriteMediaItem>(record); break;
    case CloudRecordType::MediaServer: readBack<MediaServer>(record); break;
    case CloudRecordType::HomeResource: readBack<HomeResourceDisplayType>(record); break;
    case CloudRecordType::PrivacyFolder: readBack<PrivacyFolder>(record); break;
    }
    return 0;
}
