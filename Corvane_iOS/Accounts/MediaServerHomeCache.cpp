#include "Corvane_iOS/Accounts/MediaServerHomeCache.h"

#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Platform/Foundation/FileManager.h"

std::shared_ptr<DiskStorage> DiskStorage::make(const std::string& name) {
    auto& files = FileManager::defaultManager();
    std::string folder = files.cachesDirectory() + "/" + name;
    bool isDirectory = false;
    if (!files.fileExists(folder, &isDirectory) || !isDirectory) {
        if (files.createDirectory(folder, true)) return nullptr;
    }
    return std::shared_ptr<DiskStorage>(new DiskStorage(std::move(folder)));
}

std::string DiskStorage::fileFor(const std::string& key) const {
    // Keys are ids today, but any text must stay a plain name inside the folder.
    return folder_ + "/" + sha256String(key);
}

Status DiskStorage::setData(const Data& data, const std::string& key) {
    // Rows name the user's libraries and what they watch: readable by the user alone.
    return FileManager::defaultManager().writeAtomically(fileFor(key), data, 0600);
}

std::optional<Data> DiskStorage::data(const std::string& key) const {
    return FileManager::defaultManager().contents(fileFor(key));
}

Status DiskStorage::removeObject(const std::string& key) {
    auto& files = FileManager::defaultManager();
    std::string file = fileFor(key);
    if (!files.fileExists(file)) return std::nullopt;
    return files.removeItem(file);
}

const std::shared_ptr<DiskStorage>& mediaServerHomeCache() {
    // Never destroyed: a server's home load still running on its queue at exit may read it.
    static const auto& cache = *new std::shared_ptr<DiskStorage>(DiskStorage::make("MediaServer"));
    return cache;
}
