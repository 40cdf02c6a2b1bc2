/*
 * Keeps an in-memory map from hashed media URL to subtitle links and mirrors it in a property list
 * on disk. Creation queues the load, additions change the map and rewrite the file, and searches
 * turn recorded links back into subtitle records. The map has no lock: it is touched only in
 * blocks on the serial queue, whose order puts the load ahead of later work. Those blocks hold a
 * shared pointer to the object, so it outlives its pending work.
 */
#include "KZPlayerCore/Subtitles/DiskCachedSubtitleDataSource.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PropertyList.h"

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0xAF gives index 10, then 15, hence "af". The 32
        // bytes of a SHA-256 digest become 64 characters.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Writes the bytes beside the target, flushes them and renames over the target.
bool writeAtomically(const std::string& path, const Data& data) {
    return !FileManager::defaultManager().writeAtomically(path, data);
}

} // namespace

std::shared_ptr<DiskCachedSubtitleDataSource> DiskCachedSubtitleDataSource::shared() {
    static std::shared_ptr<DiskCachedSubtitleDataSource> instance =
        make(FileManager::defaultManager().temporaryDirectory() + "/sub-caches/subtitle.plist");
    return instance;
}

std::shared_ptr<DiskCachedSubtitleDataSource> DiskCachedSubtitleDataSource::make(std::string indexPath) {
    std::shared_ptr<DiskCachedSubtitleDataSource> cache(
        new DiskCachedSubtitleDataSource(std::move(indexPath)));
    // The load calls shared_from_this(), which needs an owning shared_ptr to exist already, so it
    // cannot be started from the constructor.
    cache->loadCache();
    return cache;
}

DiskCachedSubtitleDataSource::DiskCachedSubtitleDataSource(std::string indexPath)
    : srtCacheInfoPath_(std::move(indexPath)),
      queue_(DispatchQueue::make("com.kzp.subtitles.cache", DispatchQueue::Attributes::serial)) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(srtCacheInfoPath_).parent_path(), ec);
}

std::string DiskCachedSubtitleDataSource::mediaKey(const URL& mediaURL) {
    return sha256Hex(mediaURL.absoluteString());
}

void DiskCachedSubtitleDataSource::loadCache() {
    auto self = shared_from_this();
    queue_->async([self] {
        std::ifstream in(self->srtCacheInfoPath_, std::ios::binary);
        if (!in) return;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        auto plist = PropertyListSerialization::propertyList(Data(std::move(bytes)));
        if (!plist) return;
        const auto* root = plist->dictionaryValue();
        if (!root) return;
        std::map<std::string, std::vector<std::string>> index;
        for (const auto& [key, value] : *root) {
            const auto* list = value.arrayValue();
            // The load is all or nothing: one value of the wrong type leaves the whole index
            // empty, because the map is replaced only after the full walk.
            if (!list) return;
            std::vector<std::string> links;
            for (const auto& item : *list) {
                const auto* text = item.stringValue();
                if (!text) return;
                links.push_back(*text);
            }
            index[key] = std::move(links);
        }
        // Additions queued during the load come after it, so the loaded index is the base.
        self->srtInfoCaches_ = std::move(index);
    });
}

// Must run on the queue, because it reads the map without a lock. A failed write is only logged,
// and the map keeps the new link in memory.
void DiskCachedSubtitleDataSource::saveCache() {
    PropertyListValue::Dictionary root;
    for (const auto& [key, links] : srtInfoCaches_)
        root[key] = PropertyListValue(links);
    if (!writeAtomically(srtCacheInfoPath_, PropertyListSerialization::data(PropertyListValue(root))))
        KZLogger::warning("Could not write the subtitle link index");
}

void DiskCachedSubtitleDataSource::addCache(const URL& forMediaFileOf, const URL& downloadURL,
                                            std::function<void()> completion) {
    auto self = shared_from_this();
    std::string key = mediaKey(forMediaFileOf);
    std::string link = downloadURL.absoluteString();
    queue_->async([self, key, link, completion] {
        // operator[] creates the empty list when this is the first link for the media URL.
        auto& links = self->srtInfoCaches_[key];
        if (std::find(links.begin(), links.end(), link) == links.end()) {
            links.push_back(link);
            self->saveCache();
        }
        if (completion) completion();
    });
}

void DiskCachedSubtitleDataSource::searchSubtitle(const std::optional<URL>& fileURL,
                                                  std::function<void()> completion) {
    // Cleared on the calling thread, while the refill happens on the queue, so a second search
    // must wait until the first has completed. With no URL the completion runs right here, on the
    // caller's thread.
    infos.clear();
    if (!fileURL) {
        if (completion) completion();
        return;
    }
    auto self = shared_from_this();
    std::string key = mediaKey(*fileURL);
    queue_->async([self, key, completion] {
        std::vector<std::shared_ptr<SubtitleInfo>> found;
        // find() keeps a mere lookup from adding an empty entry, which the next save would write
        // to disk.
        auto it = self->srtInfoCaches_.find(key);
        if (it != self->srtInfoCaches_.end())
            for (const auto& link : it->second)
                if (auto url = URL::string(link)) found.push_back(std::make_shared<URLSubtitleInfo>(*url));
        self->infos = std::move(found);
        if (completion) completion();
    });
}

void DiskCachedSubtitleDataSource::waitUntilIdle() const {
    // The empty block runs after all earlier ones on the serial queue. A completion running on
    // that queue must not call this, as it would wait for itself.
    queue_->sync([] {});
}
