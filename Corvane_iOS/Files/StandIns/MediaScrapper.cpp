#include "Corvane_iOS/Files/StandIns/MediaScrapper.h"

#include "Platform/Dispatch/DispatchQueue.h"

MediaScrapper& MediaScrapper::shared() {
    static MediaScrapper scrapper;
    return scrapper;
}

void MediaScrapper::record(Call call) {
    call.onMainThread = DispatchQueue::isMainThread();
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void MediaScrapper::searchMediaFilesInSource(FileSourceProviderType kind, const FileSource& fileSource) {
    if (kind == FileSourceProviderType::otherDrives) return; // no walk for this kind
    record({"searchMediaFilesIn" + rawValue(kind) + "Source",
            fileSource,
            {},
            nullptr,
            std::nullopt,
            std::nullopt});
}

void MediaScrapper::scrapeFileObjects(std::vector<std::shared_ptr<FileObject>> fileObjects,
                                      const FileSource& fileSource,
                                      std::shared_ptr<FileProviderBasic> fileProvider) {
    record({"scrapeFileObjects", fileSource, std::move(fileObjects), std::move(fileProvider), std::nullopt,
            std::nullopt});
}

void MediaScrapper::refreshMediaItemFiles(const FileSource& fileSource, std::optional<std::string> path,
                                          std::optional<std::string> namePath) {
    record({"refreshMediaItemFiles", fileSource, {}, nullptr, std::move(path), std::move(namePath)});
}

std::vector<MediaScrapper::Call> MediaScrapper::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void MediaScrapper::reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}
