#pragma once
// The record of one file or folder, as every provider reports it. Attributes
// live in one dictionary keyed by resource keys; typed accessors read it with
// fixed fallbacks, so a missing or mistyped value never fails. A few
// provider-neutral facts without a resource key are plain fields.
//
// Shared between queues (a listing is built on a provider queue and read on
// the main queue, drives fill media facts later): every accessor takes the
// object's lock, so reads and writes from several queues are safe.

#include "ArdoFileProvider/Core/FilePredicate.h"
#include "ArdoFileProvider/Core/ResourceValue.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class FileObject {
public:
    explicit FileObject(ResourceValues allValues);
    FileObject(std::optional<URL> url, std::string name, std::string path);
    virtual ~FileObject() = default;
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    // The whole dictionary (a copy) and a change of it under the lock.
    ResourceValues allValues() const;
    void setAllValues(ResourceValues values);
    std::optional<ResourceValue> value(const URLResourceKey& key) const;
    // An absent value removes the key.
    void setValue(const URLResourceKey& key, std::optional<ResourceValue> value);

    // Without a stored URL: the path, percent-encoded (":" too), without its
    // leading "/", as a relative URL; "/" when that makes no URL.
    virtual URL url() const;
    virtual void setUrl(const URL& url);
    virtual std::string name() const;
    virtual void setName(const std::string& name);
    virtual std::string path() const;
    virtual void setPath(const std::string& path);
    virtual std::string realPath() const;
    virtual void setRealPath(const std::string& path);
    // -1 when unknown. Only an Int64 value counts.
    virtual int64_t size() const;
    virtual void setSize(int64_t size);
    virtual std::optional<int> childrenCount() const;
    virtual void setChildrenCount(std::optional<int> count);
    virtual std::optional<Date> creationDate() const;
    virtual void setCreationDate(std::optional<Date> date);
    virtual std::optional<Date> modifiedDate() const;
    virtual void setModifiedDate(std::optional<Date> date);
    virtual URLFileResourceType type() const;
    virtual void setType(URLFileResourceType type);
    virtual bool isHidden() const;
    virtual void setIsHidden(bool hidden);
    // Stored negated as "is writable"; a missing value reads writable.
    virtual bool isReadOnly() const;
    virtual void setIsReadOnly(bool readOnly);

    // Classification: a Bool stored under the flag's key wins; otherwise
    // only regular files qualify, by extension (see FileObject.cpp).
    virtual bool isVideo() const;
    virtual void setIsVideo(bool value);
    virtual bool isXML() const;
    virtual void setIsXML(bool value);
    virtual bool isNFO() const;
    virtual void setIsNFO(bool value);
    virtual bool isVideoInfoImage() const;
    virtual void setIsVideoInfoImage(bool value);
    virtual bool isSubtitle() const;
    virtual void setIsSubtitle(bool value);
    virtual bool isTextSubtitle() const;
    virtual void setIsTextSubtitle(bool value);

    // The server's entity tag ("NSURLEntryTagKey"); none removes it.
    virtual std::optional<std::string> entryTag() const;
    virtual void setEntryTag(std::optional<std::string> tag);
    virtual std::optional<std::string> thumbnailLink() const;
    virtual void setThumbnailLink(std::optional<std::string> link);
    virtual std::optional<std::string> parent() const;
    virtual void setParent(std::optional<std::string> parent);
    virtual std::optional<AliyunDriveDisk> driveDisk() const;
    virtual void setDriveDisk(std::optional<AliyunDriveDisk> disk);
    virtual std::optional<std::string> resourceIdentifier() const;
    virtual void setResourceIdentifier(std::optional<std::string> identifier);

    bool isDirectory() const { return type() == URLFileResourceType::directory; }
    bool isRegularFile() const { return type() == URLFileResourceType::regular; }
    bool isSymLink() const { return type() == URLFileResourceType::symbolicLink; }

    // Plain facts without a resource key.
    bool isDownloadable() const;
    void setIsDownloadable(bool value);
    bool isFromCloudDrive() const;
    void setIsFromCloudDrive(bool value);
    bool isLocalFile() const;
    void setIsLocalFile(bool value);
    bool trashed() const;
    void setTrashed(bool value);
    std::optional<std::string> downloadURL() const;
    void setDownloadURL(std::optional<std::string> value);
    std::optional<int> videoWidth() const;
    void setVideoWidth(std::optional<int> value);
    std::optional<int> videoHeight() const;
    void setVideoHeight(std::optional<int> value);
    std::optional<int> videoDuration() const; // whole seconds
    void setVideoDuration(std::optional<int> value);
    std::optional<double> videoFramerate() const;
    void setVideoFramerate(std::optional<double> value);
    std::optional<std::string> videoCodec() const;
    void setVideoCodec(std::optional<std::string> value);
    std::optional<int> videoBitrate() const;
    void setVideoBitrate(std::optional<int> value);
    std::optional<std::string> audioCodec() const;
    void setAudioCodec(std::optional<std::string> value);
    std::optional<int> audioChannels() const;
    void setAudioChannels(std::optional<int> value);
    std::optional<int> audioSampleRate() const;
    void setAudioSampleRate(std::optional<int> value);
    std::optional<std::string> idPath() const;
    void setIdPath(std::optional<std::string> value);
    std::optional<std::string> contentHash() const;
    void setContentHash(std::optional<std::string> value);
    std::optional<std::string> pickCode115() const;
    void setPickCode115(std::optional<std::string> value);

    // Same concrete class, then: both with stored URLs -> equal URLs and
    // sizes; otherwise equal path, size and modification date.
    virtual bool isEqual(const FileObject& other) const;
    // Consistent with isEqual: equal objects always hash alike.
    virtual size_t hash() const;

    // The attributes a search predicate is evaluated on ("name", "path",
    // "fileSize", "isDirectory", "type", ...).
    ResourceValues predicateAttributes() const;
    // The predicate written in metadata-query attribute names ("kMDItemFSName",
    // ...) rewritten in the resource keys above; other parts kept.
    static FilePredicate resourceKeyPredicate(const FilePredicate& from);

protected:
    // For a record that keeps what it was made from in a form of its own until its dictionary
    // is first read or changed: fillValues() then writes it there, once, under the record's
    // lock. It writes no classification flag (isVideoKey, ...), so those are looked up without
    // a fill.
    struct Deferred {};
    explicit FileObject(Deferred) : deferred_(true) {}
    virtual void fillValues(ResourceValues&) const {}
    // False while a deferred record's dictionary is still unfilled.
    bool valuesFilled() const;

    // For subclasses that replace an accessor but keep the storage.
    template <class T> std::optional<T> stored(const URLResourceKey& key) const {
        std::lock_guard lock(mutex_);
        fillIfDeferred();
        return resourceValue<T>(values_, key);
    }

private:
    bool storedFlag(const URLResourceKey& key, bool& flag) const;
    // With the lock held.
    void fillIfDeferred() const {
        if (!deferred_) return;
        deferred_ = false;
        fillValues(values_);
    }

    mutable std::mutex mutex_;
    mutable ResourceValues values_;
    mutable bool deferred_ = false;

    bool isDownloadable_ = true;
    bool isFromCloudDrive_ = false;
    bool isLocalFile_ = false;
    bool trashed_ = false;
    std::optional<std::string> downloadURL_;
    std::optional<int> videoWidth_, videoHeight_, videoDuration_;
    std::optional<double> videoFramerate_;
    std::optional<std::string> videoCodec_;
    std::optional<int> videoBitrate_;
    std::optional<std::string> audioCodec_;
    std::optional<int> audioChannels_, audioSampleRate_;
    std::optional<std::string> idPath_, contentHash_, pickCode115_;
};

inline bool operator==(const FileObject& a, const FileObject& b) {
    return a.isEqual(b);
}

// File-name vocabularies of the classification (lower-case).
namespace FileObjectVocabulary {
bool isVideoExtension(const std::string& lowerExtension);
bool isSubtitleExtension(const std::string& lowerExtension);
bool isTextSubtitleExtension(const std::string& lowerExtension);
// Whether a regular file at `path` is a video by its name.
bool isVideoPath(const std::string& path);
// Every video extension, in the vocabulary's order.
std::vector<std::string> videoExtensions();
} // namespace FileObjectVocabulary
