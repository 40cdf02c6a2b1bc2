/*
 * Maps a configuration to its provider kind by the position of the variant's active case.
 */
#include "Corvane_iOS/Model/CloudFileConfig.h"

std::optional<FileSourceProviderType> providerType(const CloudFileConfig& config) {
    // Must keep the order of the variant's cases, as the index picks the entry: 0 is SMB, 2 is
    // Dropbox. The media server has no entry, so it returns before the lookup.
    static constexpr FileSourceProviderType kinds[] = {
        FileSourceProviderType::SMB,         FileSourceProviderType::WebDAV,
        FileSourceProviderType::Dropbox,     FileSourceProviderType::OneDrive,
        FileSourceProviderType::GoogleDrive, FileSourceProviderType::BaiduDrive,
        FileSourceProviderType::AliyunDrive, FileSourceProviderType::Premiumize,
        FileSourceProviderType::Yun139,      FileSourceProviderType::Drive123,
        FileSourceProviderType::Drive115,    FileSourceProviderType::Drive189};
    if (std::holds_alternative<MediaServerConfig>(config)) return std::nullopt;
    return kinds[config.index()];
}
