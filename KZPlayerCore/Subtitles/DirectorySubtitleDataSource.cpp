/*
 * Lists one folder and turns the names with an accepted extension into subtitle records, in a
 * single pass on the calling thread. Matches gather in a local list, which is sorted and then
 * copied into the public result. On every path the result is settled before the completion runs,
 * so the completion may read it.
 */
#include "KZPlayerCore/Subtitles/DirectorySubtitleDataSource.h"

#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "Platform/Foundation/FileManager.h"

#include <algorithm>

const std::vector<std::string>& DirectorySubtitleDataSource::supportedExtensions() {
    static const std::vector<std::string> extensions = {"srt", "ass", "ssa", "vtt"};
    return extensions;
}

void DirectorySubtitleDataSource::locateSubtitles(const std::optional<URL>& inDirectoryOf,
                                                  std::function<void()> completion) {
    infos.clear();
    if (!inDirectoryOf || !inDirectoryOf->isFileURL()) {
        if (completion) completion();
        return;
    }
    URL folder = inDirectoryOf->deletingLastPathComponent();
    auto listing = FileManager::defaultManager().contentsOfDirectory(folder.path());
    std::vector<std::shared_ptr<URLSubtitleInfo>> found;
    if (listing) {
        for (const auto& name : *listing) {
            URL entry = folder.appendingPathComponent(name);
            std::string extension = entry.pathExtension();
            // Lower-casing lets Movie.SRT match srt. The unsigned char parameter matters because
            // std::tolower is undefined for negative char values, which bytes of non-ASCII names
            // can be.
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            const auto& accepted = supportedExtensions();
            if (std::find(accepted.begin(), accepted.end(), extension) == accepted.end()) continue;
            found.push_back(std::make_shared<URLSubtitleInfo>(entry));
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
    infos.assign(found.begin(), found.end());
    if (completion) completion();
}
