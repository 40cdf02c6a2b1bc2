// Stand-in until the library scan is built: the scans and chosen-file scrapes the Files tab
// starts are recorded in the refresh stand-in's list; nothing is walked or scraped.
#include "Corvane_iOS/Scraper/MediaScrapper.h"

void MediaScrapper::searchMediaFilesInSource(FileSourceProviderType kind, const FileSource& fileSource) {
    if (kind == FileSourceProviderType::otherDrives) return; // no walk for this kind
    record({"searchMediaFilesIn" + rawValue(kind) + "Source", fileSource, {}, nullptr, std::nullopt, std::nullopt});
}

void MediaScrapper::scrapeFileObjects(std::vector<std::shared_ptr<FileObject>> fileObjects,
                                      const FileSource& fileSource,
                                      std::shared_ptr<FileProviderBasic> fileProvider) {
    record({"scrapeFileObjects", fileSource, std::move(fileObjects), std::move(fileProvider), std::nullopt,
            std::nullopt});
}
