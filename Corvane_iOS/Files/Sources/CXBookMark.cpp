/*
 * Keeps bookmarks in a map by path and copies that map to the user defaults after each save or
 * removal. The constructor reads it back, and startAccessing and stopAccessingBookMarks resolve
 * the stored data to URLs to open and close access. A bookmark that fails to resolve is logged and
 * passed over, so one bad entry does not stop the rest.
 */
#include "Corvane_iOS/Files/Sources/CXBookMark.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URLBookmark.h"

CXBookMark& CXBookMark::shared() {
    // Never destroyed: the launch starts the bookmarks' access on a thread of its own.
    static auto& store = *new CXBookMark;
    return store;
}

CXBookMark::CXBookMark() {
    auto stored = CXDefaults::defaults()->dictionary(kDefaultsKey);
    if (!stored) return;
    BookMarks read;
    for (const auto& [path, value] : *stored) {
        // One foreign value makes the whole dictionary untrusted; the next write replaces it.
        if (!value.isData()) return;
        read.emplace(path, *value.dataValue());
    }
    currentBookMarks = std::move(read);
}

// Replaces the whole stored dictionary, so the map passed in has to be complete and not just the
// changed entries.
void CXBookMark::write(const BookMarks& bookMarks) {
    PropertyListValue::Dictionary dictionary;
    for (const auto& [path, data] : bookMarks)
        dictionary.emplace(path, PropertyListValue(data));
    CXDefaults::defaults()->set(dictionary, kDefaultsKey);
}

void CXBookMark::saveBookMarks(const std::vector<URL>& urls) {
    for (const auto& url : urls) {
        if (!url.isFileURL()) continue;
        auto data = bookmarkData(url, NSURLBookmarkCreationMinimalBookmark);
        if (!data) {
            CXLogger::error("generate book mark failed " + data.error().localizedDescription());
            continue;
        }
        // Reached only when the bookmark was made, so a failed renewal keeps the earlier one for
        // that path.
        currentBookMarks[url.path()] = *data;
    }
    write(currentBookMarks);
}

void CXBookMark::removeBookMark(const std::string& key) {
    currentBookMarks.erase(key);
    write(currentBookMarks);
}

void CXBookMark::startAccessing(const BookMarks& bookMarks) const {
    for (const auto& [path, data] : bookMarks) {
        auto resolved = resolveBookmarkData(data);
        if (!resolved) {
            CXLogger::error("Generate book mark url failed " + resolved.error().localizedDescription());
            continue;
        }
        // Stale entries are skipped here and in stopAccessingBookMarks, which keeps starts and
        // stops matched.
        if (resolved->isStale) continue;
        bool accessed = startAccessingSecurityScopedResource(resolved->url);
        CXLogger::info(std::string("Accessed status: ") + (accessed ? "true" : "false") + " " +
                       resolved->url.path());
    }
}

void CXBookMark::stopAccessingBookMarks() {
    std::vector<std::string> vanished;
    for (const auto& [path, data] : currentBookMarks) {
        if (!FileManager::defaultManager().fileExists(path)) {
            vanished.push_back(path);
            continue;
        }
        auto resolved = resolveBookmarkData(data);
        if (!resolved) {
            CXLogger::error("init bookmark url failed " + resolved.error().localizedDescription());
            continue;
        }
        if (!resolved->isStale) stopAccessingSecurityScopedResource(resolved->url);
    }
    if (vanished.empty()) return;
    // Erased from a copy after the loop, since erasing from the map while iterating would
    // invalidate the iterator in use.
    auto kept = currentBookMarks;
    for (const auto& path : vanished)
        kept.erase(path);
    write(kept);
}
