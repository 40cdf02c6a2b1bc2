#pragma once
// Stand-in until the metadata scraper is built: the calls the Files tab makes of it, each
// recorded with what it was handed and whether it came on the main thread. Nothing is walked
// or scraped. Any thread.

#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class FileObject;
class FileProviderBasic;

class MediaScrapper {
public:
    static MediaScrapper& shared();

    struct Call {
        // "searchMediaFilesInLocalSource" ..., "scrapeFileObjects", "refreshMediaItemFiles".
        std::string name;
        FileSource fileSource;
        std::vector<std::shared_ptr<FileObject>> fileObjects;
        std::shared_ptr<FileProviderBasic> fileProvider;
        std::optional<std::string> path;
        std::optional<std::string> namePath;
        bool onMainThread = false;
    };

    // The walk of one kind's source (the thirteen searchMediaFilesIn…Source calls).
    void searchMediaFilesInSource(FileSourceProviderType kind, const FileSource& fileSource);
    void scrapeFileObjects(std::vector<std::shared_ptr<FileObject>> fileObjects, const FileSource& fileSource,
                           std::shared_ptr<FileProviderBasic> fileProvider);
    void refreshMediaItemFiles(const FileSource& fileSource, std::optional<std::string> path,
                               std::optional<std::string> namePath);

    std::vector<Call> calls() const;
    void reset();

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    void record(Call call);
};
