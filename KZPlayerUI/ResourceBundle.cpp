/*
 * Finds the resource folder once and answers text and image lookups from it. shared() keeps the
 * first candidate folder that holds the bundle and builds its instance on that path; the
 * constructor then fixes the order of languages. Text lookups go through a cache of parsed tables
 * under a mutex, while image lookups test the disk on each call.
 */
#include "KZPlayerUI/ResourceBundle.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/StringTable.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Parsed tables by file, shared by every instance.
const StringTable* tableAt(const std::string& file) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<StringTable>> tables;
    std::lock_guard lock(mutex);
    // A file that cannot be loaded gets an empty table, which is cached as well: it is not tried
    // again, and its lookups fall through to the next language.
    auto& slot = tables[file];
    if (!slot) {
        auto loaded = StringTable::load(file);
        slot = std::make_unique<StringTable>(loaded ? std::move(*loaded) : StringTable());
    }
    // The pointer stays valid after the lock is released, because entries are never erased or
    // replaced once filled.
    return slot.get();
}

// dladdr finds the binary that contains the given function, so the address of any function
// compiled here would do. A failure gives an empty string, which candidateFolders() drops.
std::string folderOfThisLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&tableAt), &info) == 0 || !info.dli_fname) return {};
    std::error_code ec;
    auto path = fs::canonical(info.dli_fname, ec);
    return ec ? std::string() : path.parent_path().string();
}

std::string folderOfProgram() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.parent_path().string();
}

} // namespace

std::vector<std::string> ResourceBundle::candidateFolders() {
    std::vector<std::string> folders;
    for (auto folder : {Bundle::main().resourcePath(), folderOfThisLibrary(), folderOfProgram()})
        if (!folder.empty()) folders.push_back(folder);
    return folders;
}

std::optional<std::string> ResourceBundle::find(const std::vector<std::string>& candidateFolders) {
    for (auto& folder : candidateFolders) {
        std::error_code ec;
        auto candidate = fs::path(folder) / bundleName;
        // With the error code, a folder that cannot be examined counts as not found instead of
        // throwing.
        if (fs::is_directory(candidate, ec)) return candidate.string();
    }
    return std::nullopt;
}

const ResourceBundle& ResourceBundle::shared() {
    static const ResourceBundle bundle = [] {
        auto path = find(candidateFolders());
        // A build without the bundle still works, in English keys; it is a packaging fault.
        if (!path) NSLog("unable to find bundle named KZPlayerUI_KZPlayerUI");
        return ResourceBundle(path);
    }();
    return bundle;
}

ResourceBundle::ResourceBundle(std::optional<std::string> path) : path_(std::move(path)) {
    languages_ = {Bundle::main().preferredLocalization()};
    // With "de" preferred the order is de, en; with "en" the list has one entry, so the same table
    // is not searched twice.
    if (languages_.front() != "en") languages_.push_back("en");
}

std::string ResourceBundle::localizedString(const std::string& key) const {
    if (!path_) return key;
    for (auto& language : languages_) {
        auto text = tableAt(*path_ + "/Strings/" + language + ".json")->lookup(key);
        if (text) return *text;
    }
    return key;
}

std::optional<std::string> ResourceBundle::imagePath(const std::string& name) const {
    if (!path_) return std::nullopt;
    // The SVG wins when both files exist.
    for (auto extension : {".svg", ".png"}) {
        std::error_code ec;
        auto file = fs::path(*path_) / "Images" / (name + extension);
        if (fs::is_regular_file(file, ec)) return file.string();
    }
    return std::nullopt;
}
