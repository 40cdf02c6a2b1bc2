/*
 * Writes subtitle bytes to files below a caches folder and maps each copy's path to the name shown
 * for it. The first store makes a folder with a fresh UUID, later ones add numbered folders inside
 * it, and clear, which the destructor also runs, removes the tree and empties the map.
 */
#include "Corvane_iOS/Playback/SubtitleCopies.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"

#include <filesystem>

SubtitleCopies::~SubtitleCopies() {
    clear();
}

std::string SubtitleCopies::rootFolder() {
    return FileManager::defaultManager().cachesDirectory() + "/PlayerSubtitles";
}

std::optional<std::string> SubtitleCopies::store(const Data& bytes, const std::string& fileName,
                                                 const std::string& shownAs) {
    auto& files = FileManager::defaultManager();
    if (!folder_) {
        std::string folder = rootFolder() + "/" + UUID().uuidString();
        // A true result means failure. folder_ is set only after success, so the next store tries
        // again with a new UUID.
        if (files.createDirectory(folder, true, 0700)) {
            CXLogger::error("[SubtitleCopies] cannot make the folder for the engine's subtitle copies");
            return std::nullopt;
        }
        folder_ = folder;
    }
    // Only the name's last component, and never one that leaves the folder: names come from
    // files and servers.
    std::string name = std::filesystem::path(fileName).filename().string();
    // A name ending in a slash has no last component: "subs/" becomes "subtitle", while "a/b.ass"
    // becomes "b.ass".
    if (name.empty() || name == "." || name == "..") name = "subtitle";
    // A folder per copy keeps the original's name, so the engine guesses the format as before.
    const std::string folder = *folder_ + "/" + std::to_string(next_++);
    if (files.createDirectory(folder, true, 0700)) return std::nullopt;
    const std::string path = folder + "/" + name;
    if (files.writeAtomically(path, bytes, 0600)) {
        CXLogger::error("[SubtitleCopies] cannot write the engine's subtitle copy");
        return std::nullopt;
    }
    // Recorded only once the file is written, so lookups do not return a copy that failed.
    shownAs_[path] = shownAs;
    return path;
}

std::string SubtitleCopies::shownAs(const std::string& engineName) const {
    auto found = shownAs_.find(engineName);
    return found == shownAs_.end() ? engineName : found->second;
}

std::optional<std::string> SubtitleCopies::copyOf(const std::string& shownAs) const {
    // The walk follows path order, not age: with equal originals, the copy in folder "10" is found
    // before the one in "2".
    for (const auto& [copy, original] : shownAs_)
        if (original == shownAs) return copy;
    return std::nullopt;
}

void SubtitleCopies::clear() {
    shownAs_.clear();
    if (!folder_) return;
    // With an error_code, a failed removal is reported here instead of thrown, which matters
    // because the destructor takes this path.
    std::error_code ignored;
    std::filesystem::remove_all(*folder_, ignored);
    folder_.reset();
}
