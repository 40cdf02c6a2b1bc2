/*
 * Decides what a side file found beside a video describes, working mainly from its name, and
 * converts its record between file listings, stored rows and JSON. make builds a new record from a
 * listing, fromEntity rebuilds one from a row, and isChangedFrom later compares the recorded size
 * and date with a fresh listing. The name rules rest on sideFileBaseName and ignore letter case,
 * so the season, show and related-video answers fit together. Unknown kind or role text is dropped
 * when it comes from a row but fails the value when it comes from JSON.
 */
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/SideFileRecordChoice.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Platform/Foundation/StringCompare.h"

#include <charconv>
#include <cmath>
#include <memory>

#include <unicode/regex.h>
#include <unicode/unistr.h>

using ModelCoding::get;
using ModelCoding::put;

std::optional<ScrapperInfoType> ScrapperInfoTypeFromRawValue(std::string_view raw) {
    if (raw == "local") return ScrapperInfoType::local;
    if (raw == "online") return ScrapperInfoType::online;
    return std::nullopt;
}

// An explicit choice settles it: only the exact text "local" gives true, so "online" or unknown
// text gives false. With no choice, a missing type or "video" in any letter case gives true
// whatever the settings say. Other types fall through to the setting for images or for NFO files,
// each with its own default.
bool sideFileRecordsApply(const std::optional<std::string>& scrapperInfoType, const std::optional<std::string>& type,
                          bool images) {
    if (scrapperInfoType) return *scrapperInfoType == "local";
    if (!type || lowercased(*type) == "video") return true;
    return images ? CXDefaults::boolForKey("useLocalScrapperImagesFirst", true)
                  : CXDefaults::boolForKey("useLocalScrapperNfoFirst", false);
}

// A Movie without an episode record is the one case that gives false; the other kinds ignore
// hasEpisodeRecord.
bool sideFileShowApplies(MediaType kind, bool hasEpisodeRecord) {
    if (kind == MediaType::Movie) return hasEpisodeRecord;
    return true;
}

// Whatever is not local is written as "online", so a third enumerator would need its own branch
// here and in ScrapperInfoTypeFromRawValue to survive a round trip.
std::string rawValue(ScrapperInfoType type) {
    return type == ScrapperInfoType::local ? "local" : "online";
}

void to_json(nlohmann::json& j, ScrapperInfoType value) {
    j = rawValue(value);
}

void from_json(const nlohmann::json& j, ScrapperInfoType& value) {
    auto text = ModelCoding::readValue<std::string>(j);
    auto type = ScrapperInfoTypeFromRawValue(text);
    // The dereference below depends on fail leaving the function, since type is empty in that
    // case.
    if (!type) ModelCoding::fail("no scrapper info type named \"" + text + "\"");
    value = *type;
}

// Takes the stored words, not the ones found in file names: "fanart" or "thumb" gives none here,
// and make has its own table for those.
std::optional<LocalInfoImageType> LocalInfoImageTypeFromRawValue(std::string_view raw) {
    if (raw == "poster") return LocalInfoImageType::poster;
    if (raw == "logo") return LocalInfoImageType::logo;
    if (raw == "backdrop") return LocalInfoImageType::backdrop;
    if (raw == "thumbnail") return LocalInfoImageType::thumbnail;
    return std::nullopt;
}

std::string rawValue(LocalInfoImageType type) {
    switch (type) {
    case LocalInfoImageType::poster:
        return "poster";
    case LocalInfoImageType::logo:
        return "logo";
    case LocalInfoImageType::backdrop:
        return "backdrop";
    case LocalInfoImageType::thumbnail:
        return "thumbnail";
    }
    // Reached only by a value outside the four enumerators; the empty text reads back as no role.
    return "";
}

std::optional<LocalInfoFileType> LocalInfoFileTypeFromRawValue(std::string_view raw) {
    if (raw == "nfo") return LocalInfoFileType::nfo;
    if (raw == "image") return LocalInfoFileType::image;
    return std::nullopt;
}

std::string rawValue(LocalInfoFileType type) {
    return type == LocalInfoFileType::nfo ? "nfo" : "image";
}

void to_json(nlohmann::json& j, LocalInfoFileType value) {
    j = rawValue(value);
}

void from_json(const nlohmann::json& j, LocalInfoFileType& value) {
    auto text = ModelCoding::readValue<std::string>(j);
    auto type = LocalInfoFileTypeFromRawValue(text);
    // An unknown kind stops the decoding here, while fromEntity leaves the field empty for the
    // same text.
    if (!type) ModelCoding::fail("no side-file type named \"" + text + "\"");
    value = *type;
}

void to_json(nlohmann::json& j, LocalInfoImageType value) {
    j = rawValue(value);
}

void from_json(const nlohmann::json& j, LocalInfoImageType& value) {
    auto text = ModelCoding::readValue<std::string>(j);
    auto type = LocalInfoImageTypeFromRawValue(text);
    if (!type) ModelCoding::fail("no image role named \"" + text + "\"");
    value = *type;
}

std::string sideFileBaseName(std::string_view fileName) {
    auto dot = fileName.rfind('.');
    auto slash = fileName.rfind('/');
    // The name is kept whole when it has no dot, when the dot starts it, or when the dot lies in a
    // folder part or starts the last component. "Movie.2020.nfo" gives "Movie.2020" and ".nfo"
    // stays ".nfo"; "a.b/c" has its dot at 1 and its slash at 3, so 1 <= 4 keeps it whole. Folders
    // before the name are not removed: "a/b.nfo" gives "a/b".
    if (dot == std::string_view::npos || dot == 0 || (slash != std::string_view::npos && dot <= slash + 1))
        return std::string(fileName);
    return std::string(fileName.substr(0, dot));
}

namespace {

// Compiled once: the pattern is constant and a compiled pattern may be shared by threads.
const icu::RegexPattern* seasonPattern() {
    // The static initialiser runs once even when several threads arrive together. A compile
    // failure is logged that one time and the null is kept, so callers must test for it.
    static const icu::RegexPattern* pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8("season(\\d+)-"), UREGEX_CASE_INSENSITIVE, parseError, status));
        if (U_FAILURE(status)) {
            CXLogger::error(std::string("Regex error: ") + u_errorName(status));
            return static_cast<icu::RegexPattern*>(nullptr);
        }
        // Released from its owner and never deleted, so the pattern outlives the matchers made
        // from it.
        return compiled.release();
    }();
    return pattern;
}

} // namespace

std::optional<int64_t> sideFileImageSeasonNumber(const std::optional<std::string>& fileTypeRaw,
                                                 const std::optional<std::string>& fileName) {
    // An empty fileTypeRaw compares unequal to "image", so a record with no kind leaves here too.
    if (fileTypeRaw != "image" || !fileName) return std::nullopt;
    // The prefix is tested apart because find below accepts a match at any position: "Movie
    // season2-poster.jpg" holds the pattern but is turned away here.
    if (!lowercased(*fileName).starts_with("season")) return std::nullopt;
    // The pattern ignores case like the prefix test: a "Season02-poster.jpg" beside the media is
    // as much a season image as "season02-poster.jpg".
    const icu::RegexPattern* pattern = seasonPattern();
    if (!pattern) return std::nullopt;
    // The matcher refers to this string instead of copying it, so it has to be a named variable
    // that outlives the matcher. For "season02-poster.jpg" it holds "season02-poster", group 1
    // takes "02" and the result is 2.
    const icu::UnicodeString base = icu::UnicodeString::fromUTF8(sideFileBaseName(*fileName));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(base, status));
    // The status is tested first because the matcher may be null after a failure, and again after
    // find because find reports its errors through it.
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    std::string digits;
    matcher->group(1, status).toUTF8String(digits);
    if (U_FAILURE(status) || digits.empty()) return std::nullopt;
    // \d also matches digits outside ASCII, which the conversion refuses.
    int64_t number = 0;
    // Leading zeros do no harm in base 10, so "00" gives 0. A run of digits too long for int64_t
    // sets ec, and a stop before the last byte means a digit was refused; both give no number
    // instead of a partial one.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

// The number rule goes first and the word form is the fallback: "season-all-poster.jpg" has no
// digits but starts with "season-", so it counts, while "seasons-poster.jpg" passes neither test.
bool sideFileIsSeasonArtwork(const std::optional<std::string>& fileTypeRaw,
                             const std::optional<std::string>& fileName) {
    if (sideFileImageSeasonNumber(fileTypeRaw, fileName)) return true;
    return fileTypeRaw == "image" && fileName && lowercased(sideFileBaseName(*fileName)).starts_with("season-");
}

// Leaves localPath, the linked records and outsideSourceFolder empty. A file that is neither an
// NFO nor a video-info image still gets a record, with no kind and no role.
LocalScrapperFileInfo LocalScrapperFileInfo::make(const FileObject& fileObject,
                                                  const FileSource& fileSource) {
    LocalScrapperFileInfo info;
    info.id = UUID();
    info.fileSourceID = fileSource.id;
    info.fileSourceProviderID = fileSource.providerId;
    info.fileSourceProviderType = fileSource.providerType;
    info.fileName = fileObject.name();
    info.path = fileObject.path();
    info.realPath = fileObject.realPath();
    if (isCloudDrive(fileSource.providerType)) info.cloudDriveFileID = fileObject.resourceIdentifier();
    if (fileObject.isNFO()) {
        info.fileType = LocalInfoFileType::nfo;
    } else if (fileObject.isVideoInfoImage()) {
        info.fileType = LocalInfoFileType::image;
        const std::string base = lowercased(sideFileBaseName(fileObject.name()));
        static const std::pair<const char*, LocalInfoImageType> roles[] = {
            {"clearlogo", LocalInfoImageType::logo},    {"logo", LocalInfoImageType::logo},
            {"poster", LocalInfoImageType::poster},     {"fanart", LocalInfoImageType::backdrop},
            {"backdrop", LocalInfoImageType::backdrop}, {"thumb", LocalInfoImageType::thumbnail},
        };
        // The first suffix that fits wins, and a name that fits none leaves imageType empty.
        // "Movie-Fanart.jpg" becomes "movie-fanart", which ends with "fanart" and gives backdrop.
        // If one suffix is the tail of another, as "logo" is of "clearlogo", the longer one has to
        // stay first should their roles ever differ.
        for (const auto& [suffix, role] : roles)
            if (base.ends_with(suffix)) {
                info.imageType = role;
                break;
            }
    }
    // The size and date form the baseline that isChangedFrom compares a later listing with.
    info.fileSize = fileObject.size();
    info.fileModifiedDate = fileObject.modifiedDate();
    info.createDate = Date::now();
    info.updateDate = Date::now();
    return info;
}

bool LocalScrapperFileInfo::isChangedFrom(const FileObject& listed) const {
    if (listed.size() != fileSize) return true;
    auto modified = listed.modifiedDate();
    // Past this test both dates are present or both absent, so checking modified alone makes the
    // dereference of fileModifiedDate below valid. Two absent dates with equal sizes mean
    // unchanged. A gap of 0.0004 seconds counts as the same date, one of 0.002 as a change.
    if (modified.has_value() != fileModifiedDate.has_value()) return true;
    // The stored date goes through a floating-point column: a millisecond apart is the same date.
    return modified && std::abs(modified->secondsSince1970 - fileModifiedDate->secondsSince1970) >= 0.001;
}

std::optional<LocalScrapperFileInfo> LocalScrapperFileInfo::fromEntity(const LocalScrapperFileInfoRow& row) {
    // The id is the one value a row must have; a row lacking any other still gives a record.
    if (!row.id) return std::nullopt;
    LocalScrapperFileInfo info;
    info.id = *row.id;
    info.hasMatched = row.hasMatched;
    info.fileSourceID = row.fileSourceID;
    info.fileSourceProviderID = row.fileSourceProviderID;
    if (row.fileSourceProviderType)
        info.fileSourceProviderType = FileSourceProviderTypeFromRawValue(*row.fileSourceProviderType);
    info.fileName = row.fileName;
    if (row.fileType) info.fileType = LocalInfoFileTypeFromRawValue(*row.fileType);
    info.localPath = row.localPath;
    if (row.imageType) info.imageType = LocalInfoImageTypeFromRawValue(*row.imageType);
    info.cloudDriveFileID = row.cloudDriveFileID;
    info.realPath = row.realPath;
    info.path = row.path;
    info.createDate = row.createDate;
    info.updateDate = row.updateDate;
    info.fileSize = row.fileSize;
    info.fileModifiedDate = row.fileModifiedDate;
    info.outsideSourceFolder = row.outsideSourceFolder;
    return info;
}

// A missing and an empty localPath are treated alike. A record fresh from make has none, so this
// gives "" until one is set.
std::string LocalScrapperFileInfo::absoluteLocalPath() const {
    if (!localPath || localPath->empty()) return std::string();
    return sideFileAbsolutePath(*localPath, outsideSourceFolder);
}

// The whole base name has to match, so "TVShow.nfo" counts and "tvshow-extra.nfo" does not. A
// record without a kind fails the comparison with nfo.
bool LocalScrapperFileInfo::isTVShowNFO() const {
    return fileName && fileType == LocalInfoFileType::nfo &&
           lowercased(sideFileBaseName(*fileName)) == "tvshow";
}

// Compares the whole name as isTVShowNFO does, so "season.nfo" passes and "season01.nfo" does not.
bool LocalScrapperFileInfo::isSeasonNFO() const {
    return fileName && fileType == LocalInfoFileType::nfo &&
           lowercased(sideFileBaseName(*fileName)) == "season";
}

std::optional<std::string> LocalScrapperFileInfo::relatedVideoName() const {
    if (!fileName || !fileType) return std::nullopt;
    const std::string base = sideFileBaseName(*fileName);
    if (*fileType == LocalInfoFileType::nfo) {
        if (isTVShowNFO() || isSeasonNFO()) return std::nullopt;
        return base;
    }
    const std::string lower = lowercased(base);
    // A role word alone belongs to the folder, not to one video. The comparison is on the whole
    // name, so "poster.jpg" stops here while "Movie-poster.jpg" goes on.
    for (const char* folderLevel : {"poster", "clearlogo", "logo", "fanart", "backdrop"})
        if (lower == folderLevel) return std::nullopt;
    if (lower.starts_with("season")) return std::nullopt;
    // The last dash sets off the role, so "Spider-Man-poster.jpg" gives "Spider-Man". The cut is
    // made in base, not in lower, which keeps the letter case of the name. "thumb.jpg" has no dash
    // and gives none.
    auto dash = base.rfind('-');
    if (dash == std::string::npos) return std::nullopt;
    return base.substr(0, dash);
}

std::optional<int64_t> LocalScrapperFileInfo::imageSeasonNumber() const {
    // The shared rule takes the kind as text, so the enum goes back to its raw value first; an
    // absent kind stays absent and gives no number.
    return sideFileImageSeasonNumber(
        fileType ? std::optional<std::string>(rawValue(*fileType)) : std::nullopt, fileName);
}

// Season 0 counts. Artwork named by word, such as "season-specials-poster.jpg", has no number and
// gives false here, though sideFileIsSeasonArtwork accepts it.
bool LocalScrapperFileInfo::isSeasonImage() const {
    auto season = imageSeasonNumber();
    return season && *season >= 0;
}

std::optional<std::string> LocalScrapperFileInfo::realFolderPath() const {
    if (!realPath) return std::nullopt;
    auto slash = realPath->rfind('/');
    if (slash == std::string::npos) return std::string();
    // "/a.nfo" has its slash at 0, where the general cut would give "", the answer for a bare
    // name; "/" keeps the root apart from that. "/lib/a.nfo" gives "/lib".
    if (slash == 0) return std::string("/");
    return realPath->substr(0, slash);
}

std::optional<LocalScrapperFileInfoWithPath>
LocalScrapperFileInfoWithPath::fromDictionary(const NSDictionaryRow& row) {
    // Gives none both for a missing key and for a value held as another type, so the one check
    // after the four reads covers both cases.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = row.find(key);
        if (it == row.end()) return std::nullopt;
        auto value = std::get_if<std::string>(&it->second);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    auto id = text("id");
    auto source = text("fileSourceID");
    auto path = text("path");
    auto realPath = text("realPath");
    if (!id || !source || !path || !realPath) return std::nullopt;
    auto uuid = UUID::fromString(*id);
    auto sourceID = UUID::fromString(*source);
    // Text that does not parse as a UUID rejects the row just like a missing value.
    if (!uuid || !sourceID) return std::nullopt;
    return LocalScrapperFileInfoWithPath{*uuid, *sourceID, *path, *realPath};
}

// Different ids do not make two records unequal: the second test lets a record built by make match
// the stored one for the same file. Absent values compare equal to each other. Since records with
// different ids can be equal, a hash over the id alone would not agree with this operator.
bool LocalScrapperFileInfo::operator==(const LocalScrapperFileInfo& other) const {
    if (id == other.id) return true;
    return fileSourceProviderID == other.fileSourceProviderID && fileSourceID == other.fileSourceID &&
           path == other.path;
}

// fileSize, fileModifiedDate and outsideSourceFolder are not written, so decoding into a fresh
// record leaves the size at -1 and the date absent.
void to_json(nlohmann::json& j, const LocalScrapperFileInfo& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "hasMatched", v.hasMatched);
    put(j, "fileSourceID", v.fileSourceID);
    put(j, "fileSourceProviderID", v.fileSourceProviderID);
    put(j, "fileSourceProviderType", v.fileSourceProviderType);
    put(j, "fileName", v.fileName);
    put(j, "fileType", v.fileType);
    put(j, "localPath", v.localPath);
    put(j, "imageType", v.imageType);
    put(j, "cloudDriveFileID", v.cloudDriveFileID);
    put(j, "realPath", v.realPath);
    put(j, "path", v.path);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "localTVInfo", v.localTVInfo);
    put(j, "localTVSeasonInfo", v.localTVSeasonInfo);
    put(j, "localTVEpisodeInfo", v.localTVEpisodeInfo);
    put(j, "localMovieInfo", v.localMovieInfo);
}

// Fields are read straight into v, so a failure partway leaves the earlier ones already replaced;
// a caller that needs all or nothing has to decode into a temporary.
void from_json(const nlohmann::json& j, LocalScrapperFileInfo& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "hasMatched", v.hasMatched);
    get(j, "fileSourceID", v.fileSourceID);
    get(j, "fileSourceProviderID", v.fileSourceProviderID);
    get(j, "fileSourceProviderType", v.fileSourceProviderType);
    get(j, "fileName", v.fileName);
    get(j, "fileType", v.fileType);
    get(j, "localPath", v.localPath);
    get(j, "imageType", v.imageType);
    get(j, "cloudDriveFileID", v.cloudDriveFileID);
    get(j, "realPath", v.realPath);
    get(j, "path", v.path);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "localTVInfo", v.localTVInfo);
    get(j, "localTVSeasonInfo", v.localTVSeasonInfo);
    get(j, "localTVEpisodeInfo", v.localTVEpisodeInfo);
    get(j, "localMovieInfo", v.localMovieInfo);
}

// Writes the same four keys that fromDictionary looks up in a row, so both forms of the light row
// share one set of names.
void to_json(nlohmann::json& j, const LocalScrapperFileInfoWithPath& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "fileSourceID", v.fileSourceID);
    put(j, "path", v.path);
    put(j, "realPath", v.realPath);
}

void from_json(const nlohmann::json& j, LocalScrapperFileInfoWithPath& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "fileSourceID", v.fileSourceID);
    get(j, "path", v.path);
    get(j, "realPath", v.realPath);
}
