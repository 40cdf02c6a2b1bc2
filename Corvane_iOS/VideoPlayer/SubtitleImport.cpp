#include "Corvane_iOS/VideoPlayer/SubtitleImport.h"

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/MediaFileTypes.h"
#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"
#include "Corvane_iOS/VideoPlayer/VideoSettingsVC.h"
#include "Platform/UIKit/UIDocumentPickerViewController.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::optional<std::string> contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

} // namespace

URL withoutPrivatePrefix(const URL& url) {
    const std::string path = url.path();
    if (path.rfind("/private/", 0) != 0) return url;
    return URL::fileURLWithPath(path.substr(8));
}

std::optional<URL> importPickedSubtitle(const URL& picked) {
    if (!isSubtitleFile(picked)) return std::nullopt;
    auto folder = CXUtils::localSubtitlesFolder();
    if (!folder.ok()) return std::nullopt;
    const URL candidate = folder->appendingPathComponent(picked.lastPathComponent());
    URL destination = withoutPrivatePrefix(candidate);
    std::error_code error;
    if (std::filesystem::exists(destination.path(), error) && contentsOf(destination.path()) == contentsOf(picked.path()))
        return destination;
    destination = withoutPrivatePrefix(uniqueFileURL(candidate));
    std::printf("Copy subtitle from %s to %s\n", picked.absoluteString().c_str(), destination.absoluteString().c_str());
    std::filesystem::copy_file(picked.path(), destination.path(), error);
    if (error) {
        std::printf("%s\n", error.message().c_str());
        return std::nullopt;
    }
    return destination;
}

std::shared_ptr<UIDocumentPickerViewController> subtitleDocumentPicker(const URL& folder) {
    std::vector<UTType> types;
    for (const auto& extension : VideoSettingsVC::subtitleFileExtensions(usesPlayerCore()))
        if (auto type = UTType::fromFilenameExtension(extension, UTType::data())) types.push_back(*type);
    auto picker = std::make_shared<UIDocumentPickerViewController>(types, true);
    picker->allowsMultipleSelection = false;
    picker->shouldShowFileExtensions = true;
    picker->directoryURL = folder;
    return picker;
}
