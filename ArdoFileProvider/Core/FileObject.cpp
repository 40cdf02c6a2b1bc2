/*
 * Keeps the record of one file as a dictionary of resource values plus some plain members, all
 * guarded by one mutex. The dictionary may be filled late: allValues, value and setValue run a
 * pending fill first, while setAllValues cancels it. The kind tests, such as isVideo, take a
 * stored flag if there is one and otherwise judge by file type and name. Equality goes by class,
 * size and either URL or path and date, and the hash uses only what both ways share. For searches,
 * the record is offered under attribute names and a predicate's metadata names are turned into
 * dictionary keys.
 */
#include "ArdoFileProvider/Core/FileObject.h"

#include "Platform/Foundation/StringCompare.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <typeinfo>

namespace K = URLResourceKeys;

namespace {

// The comparison is exact and the lists are in lower case, so callers lower the value first.
template <size_t N> bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

const std::array<std::string_view, 48> videoExtensions{
    "mkv",   "mp4",  "flv", "f4v",  "f4p",   "f4a",  "f4b", "swf", "rmvb", "rm",   "vob",  "ogm",
    "ogv",   "avi",  "mov", "wmv",  "qt",    "divx", "dv",  "asf", "wtv",  "mpg",  "mpeg", "mpeg1",
    "mpeg2", "m1v",  "m2v", "mpv",  "mpeg4", "m4v",  "m2p", "ps",  "ts",   "m2ts", "mts",  "mt2s",
    "3gp",   "3gpp", "3g2", "3gp2", "webm",  "amv",  "mxf", "mcf", "xvid", "yuv",  "strm", "iso"};
const std::array<std::string_view, 12> subtitleExtensions{"srt", "ass", "ssa", "sub", "sup", "vtt",
                                                          "scc", "mks", "utf", "smi", "rt",  "aqt"};
// Each entry is also in subtitleExtensions, so a file judged by its extension to be a text
// subtitle is judged a subtitle too.
const std::array<std::string_view, 4> textSubtitleExtensions{"srt", "ass", "ssa", "vtt"};
const std::array<std::string_view, 3> artworkExtensions{"png", "jpg", "jpeg"};
const std::array<std::string_view, 6> artworkSuffixes{"-poster", "-clearlogo", "-logo",
                                                      "-fanart", "-backdrop",  "-thumb"};
// Whole names, without "thumb": "movie-thumb.jpg" counts as artwork through its suffix, but
// "thumb.jpg" doesn't.
const std::array<std::string_view, 5> artworkNames{"poster", "clearlogo", "logo", "fanart", "backdrop"};

// The extension of a name or path: after the last "." of the last
// component, empty when there is none or the name starts with it.
std::string extensionOf(const std::string& name) {
    // Cutting at the last slash keeps a dot in a folder name from counting: "a.b/file" has no
    // extension. "x.tar.gz" gives "gz", while ".nfo" and "file." give an empty text.
    std::string_view last = name;
    if (auto slash = last.find_last_of('/'); slash != std::string_view::npos) last = last.substr(slash + 1);
    auto dot = last.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return "";
    return std::string(last.substr(dot + 1));
}

// The extra 1 is the dot: "poster.jpg" has 10 characters, and 10 - 3 - 1 leaves the 6 of "poster".
// With an empty extension the name comes back whole, so "file." keeps its dot.
std::string deletingExtension(const std::string& name) {
    std::string ext = extensionOf(name);
    return ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The seed is mixed in shifted as well as plain, so swapping the two arguments generally gives
// another result. Unsigned overflow simply wraps.
size_t combine(size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

namespace FileObjectVocabulary {
// The leading :: reaches the array, which this function's own name hides here. The caller gets a
// copy it may change.
std::vector<std::string> videoExtensions() {
    return {::videoExtensions.begin(), ::videoExtensions.end()};
}
// This and the two tests below expect a lower-case extension without its dot: "MKV" and ".mkv"
// aren't found.
bool isVideoExtension(const std::string& e) {
    return contains(::videoExtensions, e);
}
bool isSubtitleExtension(const std::string& e) {
    return contains(subtitleExtensions, e);
}
bool isTextSubtitleExtension(const std::string& e) {
    return contains(textSubtitleExtensions, e);
}
bool isVideoPath(const std::string& path) {
    // TypeScript declarations share the "ts" extension.
    if (endsWith(path, ".d.ts")) return false;
    // Every name a walk lists comes here: the extension is found from the end and an ASCII one
    // is compared without case in place, with no copy; anything else goes through the full
    // case mapping.
    size_t dot = path.size();
    // dot ends up just after the last "." or "/": for "/a/Film.MKV" it stops at 8, and the
    // extension is "MKV". A slash met first means the last component has no dot.
    while (dot > 0 && path[dot - 1] != '.' && path[dot - 1] != '/')
        --dot;
    if (dot == 0 || path[dot - 1] != '.') return false;
    // A name whose last dot is its first character has no extension.
    if (dot == 1 || path[dot - 2] == '/') return false;
    // A view into path, valid only while path lives. For a name ending in a dot it is empty and
    // matches nothing.
    const std::string_view extension = std::string_view(path).substr(dot);
    if (!std::all_of(extension.begin(), extension.end(), [](unsigned char c) { return c < 0x80; }))
        return contains(::videoExtensions, lowercased(std::string(extension)));
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // The lengths must be compared first, since std::equal reads as many characters from the
    // extension as the known one has.
    return std::any_of(::videoExtensions.begin(), ::videoExtensions.end(), [&](std::string_view known) {
        return known.size() == extension.size() && std::equal(known.begin(), known.end(), extension.begin(),
                                                              [&](char k, char e) { return k == lower(e); });
    });
}
} // namespace FileObjectVocabulary

FileObject::FileObject(ResourceValues allValues) : values_(std::move(allValues)) {}

FileObject::FileObject(std::optional<URL> url, std::string name, std::string path) {
    // Without a url the key stays absent, and url() then builds one from the path.
    if (url) values_[K::fileURLKey] = *url;
    values_[K::nameKey] = std::move(name);
    // The path is copied here and moved only on the next line; the other way round this key would
    // get a moved-from string.
    values_[K::pathKey] = path;
    values_[K::realPathKey] = std::move(path);
}

bool FileObject::valuesFilled() const {
    std::lock_guard lock(mutex_);
    return !deferred_;
}

// Returns a copy, so the caller can walk it without the lock and later changes don't show in it.
ResourceValues FileObject::allValues() const {
    std::lock_guard lock(mutex_);
    fillIfDeferred();
    return values_;
}

void FileObject::setAllValues(ResourceValues values) {
    std::lock_guard lock(mutex_);
    // Drops a pending fill, so that no later read runs it on the values set here.
    deferred_ = false;
    values_ = std::move(values);
}

std::optional<ResourceValue> FileObject::value(const URLResourceKey& key) const {
    std::lock_guard lock(mutex_);
    fillIfDeferred();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

// Filling comes first so that the change is made to the filled dictionary. Passing none removes
// the key, and the typed getter then answers with its default or none.
void FileObject::setValue(const URLResourceKey& key, std::optional<ResourceValue> value) {
    std::lock_guard lock(mutex_);
    fillIfDeferred();
    if (value)
        values_.insert_or_assign(key, std::move(*value));
    else
        values_.erase(key);
}

URL FileObject::url() const {
    if (auto stored = this->stored<URL>(K::fileURLKey)) return *stored;
    // With no stored URL the path is encoded and loses one leading slash: "/Movies/x.mkv" becomes
    // the relative "Movies/x.mkv".
    std::string text = percentEncodedFilePath(path());
    if (!text.empty() && text[0] == '/') text.erase(0, 1);
    if (auto made = URL::string(text)) return *made;
    // The last resort when the text makes no URL. It is dereferenced unchecked, so "/" has to be a
    // text URL::string accepts.
    return *URL::string("/");
}

void FileObject::setUrl(const URL& url) {
    setValue(K::fileURLKey, url);
}
// An absent name reads as empty, so callers that must tell the two apart need value().
std::string FileObject::name() const {
    return stored<std::string>(K::nameKey).value_or("");
}
void FileObject::setName(const std::string& name) {
    setValue(K::nameKey, name);
}
std::string FileObject::path() const {
    return stored<std::string>(K::pathKey).value_or("");
}
void FileObject::setPath(const std::string& path) {
    setValue(K::pathKey, path);
}
std::string FileObject::realPath() const {
    return stored<std::string>(K::realPathKey).value_or("");
}
void FileObject::setRealPath(const std::string& path) {
    setValue(K::realPathKey, path);
}
// -1 means the size isn't known; 0 is a real, empty file.
int64_t FileObject::size() const {
    return stored<int64_t>(K::fileSizeKey).value_or(-1);
}
void FileObject::setSize(int64_t size) {
    setValue(K::fileSizeKey, size);
}
std::optional<int> FileObject::childrenCount() const {
    return stored<int>(K::childrensCountKey);
}
// The conditional needs one common type, hence the wrapped value; none removes the key instead of
// storing an empty value.
void FileObject::setChildrenCount(std::optional<int> count) {
    setValue(K::childrensCountKey, count ? std::optional<ResourceValue>(*count) : std::nullopt);
}
std::optional<Date> FileObject::creationDate() const {
    return stored<Date>(K::creationDateKey);
}
void FileObject::setCreationDate(std::optional<Date> date) {
    setValue(K::creationDateKey, date ? std::optional<ResourceValue>(*date) : std::nullopt);
}
std::optional<Date> FileObject::modifiedDate() const {
    return stored<Date>(K::contentModificationDateKey);
}
void FileObject::setModifiedDate(std::optional<Date> date) {
    setValue(K::contentModificationDateKey, date ? std::optional<ResourceValue>(*date) : std::nullopt);
}
// With no stored type this is unknown.
URLFileResourceType FileObject::type() const {
    return stored<URLFileResourceType>(K::fileResourceTypeKey).value_or(URLFileResourceType::unknown);
}
void FileObject::setType(URLFileResourceType type) {
    setValue(K::fileResourceTypeKey, type);
}
bool FileObject::isHidden() const {
    return stored<bool>(K::isHiddenKey).value_or(false);
}
void FileObject::setIsHidden(bool hidden) {
    setValue(K::isHiddenKey, hidden);
}
// The dictionary holds the opposite fact, writable. With nothing stored, the file counts as
// writable and this is false.
bool FileObject::isReadOnly() const {
    return !stored<bool>(K::isWritableKey).value_or(true);
}
void FileObject::setIsReadOnly(bool readOnly) {
    setValue(K::isWritableKey, !readOnly);
}

// The result tells whether a flag is stored, and flag carries its value; when none is stored, flag
// is left as the caller set it. So a stored false still settles the question and keeps the caller
// from judging by extension.
bool FileObject::storedFlag(const URLResourceKey& key, bool& flag) const {
    std::lock_guard lock(mutex_);
    // An unfilled dictionary holds no flag, nor would its fill.
    if (deferred_) return false;
    auto value = resourceValue<bool>(values_, key);
    if (value) flag = *value;
    return value.has_value();
}

// A stored flag wins even over the file type: with true stored, a folder is reported as video.
bool FileObject::isVideo() const {
    bool flag = false;
    if (storedFlag(K::isVideoKey, flag)) return flag;
    // The path decoded once: this runs for every file a walk lists.
    const std::string path = url().path();
    return isRegularFile() && FileObjectVocabulary::isVideoPath(path);
}

// Takes the extension from the URL, whereas isNFO takes it from the name, so the two can look at
// different texts when URL and name disagree.
bool FileObject::isXML() const {
    bool flag = false;
    if (storedFlag(K::isXMLKey, flag)) return flag;
    return isRegularFile() && lowercased(url().pathExtension()) == "xml";
}

// "Movie.NFO" passes after lowering, but a file called just ".nfo" has no extension by extensionOf
// and fails.
bool FileObject::isNFO() const {
    bool flag = false;
    if (storedFlag(K::isNFOKey, flag)) return flag;
    return isRegularFile() && lowercased(extensionOf(name())) == "nfo";
}

// Traced for "Movie-Poster.JPG": the extension lowers to "jpg", the base to "movie-poster", and
// the suffix "-poster" matches. "poster.png" matches no suffix, as it has no hyphen, and is found
// by its whole name below.
bool FileObject::isVideoInfoImage() const {
    bool flag = false;
    if (storedFlag(K::isVideoInfoImageKey, flag)) return flag;
    if (!isRegularFile()) return false;
    std::string fileName = name();
    if (!contains(artworkExtensions, lowercased(extensionOf(fileName)))) return false;
    // Lowered once here, since both the suffixes and the whole names are compared exactly.
    std::string base = lowercased(deletingExtension(fileName));
    for (auto suffix : artworkSuffixes)
        if (endsWith(base, suffix)) return true;
    return contains(artworkNames, base);
}

// Wider than isTextSubtitle: "sup" and "sub" count here but not there.
bool FileObject::isSubtitle() const {
    bool flag = false;
    if (storedFlag(K::isSubtitleKey, flag)) return flag;
    return isRegularFile() && contains(subtitleExtensions, lowercased(url().pathExtension()));
}

bool FileObject::isTextSubtitle() const {
    bool flag = false;
    if (storedFlag(K::isTextSubtitleKey, flag)) return flag;
    return isRegularFile() && contains(textSubtitleExtensions, lowercased(url().pathExtension()));
}

// This and the five setters below store a fixed answer, false included, which from then on
// replaces the test by name. To go back to that test the key has to be removed, by setValue with
// none.
void FileObject::setIsVideo(bool value) {
    setValue(K::isVideoKey, value);
}
void FileObject::setIsXML(bool value) {
    setValue(K::isXMLKey, value);
}
void FileObject::setIsNFO(bool value) {
    setValue(K::isNFOKey, value);
}
void FileObject::setIsVideoInfoImage(bool value) {
    setValue(K::isVideoInfoImageKey, value);
}
void FileObject::setIsSubtitle(bool value) {
    setValue(K::isSubtitleKey, value);
}
void FileObject::setIsTextSubtitle(bool value) {
    setValue(K::isTextSubtitleKey, value);
}

namespace {
// Turns an absent text into the none that makes setValue remove the key; an empty text is still
// stored as a value.
std::optional<ResourceValue> optionalText(const std::optional<std::string>& text) {
    return text ? std::optional<ResourceValue>(*text) : std::nullopt;
}
} // namespace

std::optional<std::string> FileObject::entryTag() const {
    return stored<std::string>(K::entryTagKey);
}
void FileObject::setEntryTag(std::optional<std::string> tag) {
    setValue(K::entryTagKey, optionalText(tag));
}
std::optional<std::string> FileObject::thumbnailLink() const {
    return stored<std::string>(K::thumbnailLinkKey);
}
void FileObject::setThumbnailLink(std::optional<std::string> link) {
    setValue(K::thumbnailLinkKey, optionalText(link));
}
std::optional<std::string> FileObject::parent() const {
    return stored<std::string>(K::parentKey);
}
void FileObject::setParent(std::optional<std::string> parent) {
    setValue(K::parentKey, optionalText(parent));
}
std::optional<AliyunDriveDisk> FileObject::driveDisk() const {
    return stored<AliyunDriveDisk>(K::driveDiskKey);
}
// The disk is stored whole as one dictionary value, so it travels with allValues and is lost when
// setAllValues brings a dictionary without it.
void FileObject::setDriveDisk(std::optional<AliyunDriveDisk> disk) {
    setValue(K::driveDiskKey, disk ? std::optional<ResourceValue>(*disk) : std::nullopt);
}
std::optional<std::string> FileObject::resourceIdentifier() const {
    return stored<std::string>(K::fileResourceIdentifierKey);
}
void FileObject::setResourceIdentifier(std::optional<std::string> identifier) {
    setValue(K::fileResourceIdentifierKey, optionalText(identifier));
}

// Makes a getter and setter for a plain member. The getter returns by value, so the copy is made
// before the lock is released and no reference to guarded data gets out.
#define FILE_OBJECT_FIELD(Type, getter, setter, member)                                                      \
    Type FileObject::getter() const {                                                                        \
        std::lock_guard lock(mutex_);                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void FileObject::setter(Type value) {                                                                    \
        std::lock_guard lock(mutex_);                                                                        \
        member = std::move(value);                                                                           \
    }

// These fields live outside the dictionary: allValues doesn't carry them, setAllValues doesn't
// reset them, and reading them starts no fill. Code that copies a record through its values must
// copy these separately.
FILE_OBJECT_FIELD(bool, isDownloadable, setIsDownloadable, isDownloadable_)
FILE_OBJECT_FIELD(bool, isFromCloudDrive, setIsFromCloudDrive, isFromCloudDrive_)
FILE_OBJECT_FIELD(bool, isLocalFile, setIsLocalFile, isLocalFile_)
FILE_OBJECT_FIELD(bool, trashed, setTrashed, trashed_)
FILE_OBJECT_FIELD(std::optional<std::string>, downloadURL, setDownloadURL, downloadURL_)
FILE_OBJECT_FIELD(std::optional<int>, videoWidth, setVideoWidth, videoWidth_)
FILE_OBJECT_FIELD(std::optional<int>, videoHeight, setVideoHeight, videoHeight_)
FILE_OBJECT_FIELD(std::optional<int>, videoDuration, setVideoDuration, videoDuration_)
FILE_OBJECT_FIELD(std::optional<double>, videoFramerate, setVideoFramerate, videoFramerate_)
FILE_OBJECT_FIELD(std::optional<std::string>, videoCodec, setVideoCodec, videoCodec_)
FILE_OBJECT_FIELD(std::optional<int>, videoBitrate, setVideoBitrate, videoBitrate_)
FILE_OBJECT_FIELD(std::optional<std::string>, audioCodec, setAudioCodec, audioCodec_)
FILE_OBJECT_FIELD(std::optional<int>, audioChannels, setAudioChannels, audioChannels_)
FILE_OBJECT_FIELD(std::optional<int>, audioSampleRate, setAudioSampleRate, audioSampleRate_)
FILE_OBJECT_FIELD(std::optional<std::string>, idPath, setIdPath, idPath_)
FILE_OBJECT_FIELD(std::optional<std::string>, contentHash, setContentHash, contentHash_)
FILE_OBJECT_FIELD(std::optional<std::string>, pickCode115, setPickCode115, pickCode115_)
#undef FILE_OBJECT_FIELD

bool FileObject::isEqual(const FileObject& other) const {
    if (this == &other) return true;
    // A subclass object never equals one of the base class, even with the same values.
    if (typeid(*this) != typeid(other)) return false;
    // Reads the stored URLs, not url(), which would make one from the path and so hide that none
    // is stored.
    auto myURL = stored<URL>(K::fileURLKey);
    auto otherURL = other.stored<URL>(K::fileURLKey);
    // With both URLs present, path and date don't count: the same URL and size are equal even
    // after the date changed. If either record lacks a URL, the line below decides instead.
    if (myURL && otherURL) return *myURL == *otherURL && size() == other.size();
    return path() == other.path() && size() == other.size() && modifiedDate() == other.modifiedDate();
}

// Collisions are expected: two files of 10 bytes with different paths hash alike, and isEqual
// tells them apart.
size_t FileObject::hash() const {
    // Equality may decide by stored URL and size (dates ignored) or by path,
    // size and date (URLs ignored); only the class and the size are common
    // to both, so equal objects always hash alike.
    return combine(std::hash<std::string_view>()(typeid(*this).name()), std::hash<int64_t>()(size()));
}

ResourceValues FileObject::predicateAttributes() const {
    static const std::array<std::pair<std::string_view, std::string_view>, 11> names{{
        {"NSURLFileURLKey", "url"},
        {"NSURLNameKey", "name"},
        {"NSURLPathKey", "path"},
        {"NSURLFileSizeKey", "fileSize"},
        {"NSURLCreationDateKey", "creationDate"},
        {"NSURLContentModificationDateKey", "modifiedDate"},
        {"NSURLIsHiddenKey", "isHidden"},
        {"NSURLIsWritableKey", "isWritable"},
        {"NSURLServerDateKey", "serverDate"},
        {"NSURLEntryTagKey", "entryTag"},
        {"NSURLMIMETypeIdentifierKey", "mimeType"},
    }};
    // One copy serves all the lookups, so the mapped attributes belong to the same moment; the
    // getters called further down read the record again.
    ResourceValues values = allValues();
    ResourceValues result;
    // A key with no stored value gets no attribute, so a predicate may find it absent.
    for (const auto& [key, attribute] : names) {
        auto it = values.find(std::string(key));
        if (it != values.end()) result.insert_or_assign(std::string(attribute), it->second);
    }
    // The same value is offered under a second spelling, so predicates written with either one
    // work; the size gets the same treatment below.
    if (auto it = result.find("entryTag"); it != result.end()) result.insert_or_assign("eTag", it->second);
    if (auto it = result.find("fileSize"); it != result.end())
        result.insert_or_assign("filesize", it->second);
    // These attributes are set whether or not the dictionary holds anything on them, so they are
    // always there to test.
    result.insert_or_assign("isReadOnly", isReadOnly());
    result.insert_or_assign("isDirectory", isDirectory());
    result.insert_or_assign("isRegularFile", isRegularFile());
    result.insert_or_assign("isSymLink", isSymLink());
    URLFileResourceType t = type();
    // Only these three types keep their own text; any other is given as "unknown".
    bool named = t == URLFileResourceType::directory || t == URLFileResourceType::regular ||
                 t == URLFileResourceType::symbolicLink;
    result.insert_or_assign("type", std::string(named ? text(t) : "unknown"));
    return result;
}

// Builds a new predicate and leaves the given one as it is: a comparison of kMDItemFSSize with
// 1000 becomes the same comparison on the file size key.
FilePredicate FileObject::resourceKeyPredicate(const FilePredicate& from) {
    static const std::map<std::string, std::string> keys{
        {"kMDItemURL", K::fileURLKey},
        {"kMDItemFSName", K::nameKey},
        {"kMDItemPath", K::pathKey},
        {"kMDItemFSSize", K::fileSizeKey},
        {"kMDItemFSCreationDate", K::creationDateKey},
        {"kMDItemFSContentChangeDate", K::contentModificationDateKey},
        {"kMDItemFSInvisible", K::isHiddenKey},
        {"kMDItemFSIsWriteable", K::isWritableKey},
        {"kMDItemKind", K::mimeTypeKey},
    };
    // Constants and key paths not in the table pass through unchanged, so a predicate already
    // using dictionary keys survives a second pass.
    auto rewrite = [&](const FilePredicate::Expression& side) {
        if (!side.isKeyPath) return side;
        auto it = keys.find(side.keyPath);
        return it == keys.end() ? side : FilePredicate::Expression::forKeyPath(it->second);
    };
    std::vector<FilePredicate> parts;
    switch (from.kind()) {
    case FilePredicate::Kind::andPredicate:
    case FilePredicate::Kind::orPredicate:
    case FilePredicate::Kind::notPredicate:
        // Recursion reaches comparisons at any depth, with the order of the parts kept.
        for (const auto& part : from.subpredicates())
            parts.push_back(resourceKeyPredicate(part));
        if (from.kind() == FilePredicate::Kind::andPredicate)
            return FilePredicate::andPredicate(std::move(parts));
        if (from.kind() == FilePredicate::Kind::orPredicate)
            return FilePredicate::orPredicate(std::move(parts));
        // A negation has one part, and front() relies on its being there.
        return FilePredicate::notPredicate(std::move(parts.front()));
    case FilePredicate::Kind::comparison:
        // Both sides are rewritten, because the key may stand on the right, as in 1000 <
        // kMDItemFSSize. Operator and options are carried over, so case handling and the like stay
        // the same.
        return FilePredicate::comparison(rewrite(from.left()), from.operatorType(), rewrite(from.right()),
                                         from.options());
    // Kinds with nothing to rewrite come back as they are.
    default:
        return from;
    }
}
