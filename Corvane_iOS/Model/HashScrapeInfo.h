#pragma once
// A drive's content hash of one video with the code of the drive kind, as the metadata proxy
// reads them ("content_hash", "provider_type"). Plain value.

#include "Corvane_iOS/Model/FileSourceProviderType.h"

#include <cstdint>
#include <optional>
#include <string>

class FileObject;

struct HashScrapeInfo {
    std::string contentHash; // never empty
    int64_t providerType = 0;

    // The proxy's code of a drive kind; none for the kinds whose hashes it does not know
    // (Local, SMB, WebDAV, Premiumize, Drive189, otherDrives).
    static std::optional<int64_t> providerTypeCode(FileSourceProviderType kind);
    // The pair for a file of a source of `kind`: none when the kind has no code or the file
    // carries no hash, or an empty one.
    static std::optional<HashScrapeInfo> of(const FileObject& fileObject, FileSourceProviderType kind);

    bool operator==(const HashScrapeInfo&) const = default;
};
