#include "Corvane_iOS/Model/HashScrapeInfo.h"

#include "ArdoFileProvider/Core/FileObject.h"

std::optional<int64_t> HashScrapeInfo::providerTypeCode(FileSourceProviderType kind) {
    using K = FileSourceProviderType;
    switch (kind) {
    case K::AliyunDrive: return 0;
    case K::BaiduDrive: return 1;
    case K::Dropbox: return 2;
    case K::GoogleDrive: return 3;
    case K::OneDrive: return 4;
    case K::Yun139: return 5;
    case K::Drive123: return 6;
    case K::Drive115: return 7;
    case K::Local:
    case K::SMB:
    case K::WebDAV:
    case K::Premiumize:
    case K::Drive189:
    case K::otherDrives: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<HashScrapeInfo> HashScrapeInfo::of(const FileObject& fileObject, FileSourceProviderType kind) {
    auto code = providerTypeCode(kind);
    if (!code) return std::nullopt;
    auto hash = fileObject.contentHash();
    if (!hash || hash->empty()) return std::nullopt;
    return HashScrapeInfo{*hash, *code};
}
