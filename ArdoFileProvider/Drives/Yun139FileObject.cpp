/*
 * Turns the decoded catalog and content records of the 139 drive into file objects for listings,
 * item reads and the rename probe. Both factories fill the same base fields, using the item's id
 * as its path, and share helpers for dates and display paths. They send no requests and keep no
 * state apart from one date formatter per thread. A file also gets its type flags from the
 * lowercased suffix in the record.
 */
#include "ArdoFileProvider/Drives/Yun139FileObject.h"

#include "Platform/Foundation/DateFormatter.h"

#include <algorithm>
#include <cctype>

namespace {

// "20240131093000" reads as 31 January 2024, 09:30:00 local time. No text gives no date.
std::optional<Date> digitsDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // Formatters are not thread-safe; pages of several walks are read at once.
    thread_local DateFormatter formatter = [] {
        DateFormatter made;
        made.setDateFormat("yyyyMMddHHmmss");
        // The fixed POSIX locale keeps the user's region and clock settings from changing how the
        // digits are read.
        made.setLocale(Locale("en_US_POSIX"));
        // The zone is taken when a thread builds its formatter, that is, at its first date.
        made.setTimeZone(TimeZone::current());
        return made;
    }();
    return formatter.date(*text);
}

// The modification date comes from the update time when there is one, else from the creation
// time; a text that does not parse leaves it empty.
void setDates(FileObject& file, const std::optional<std::string>& created, const std::optional<std::string>& updated) {
    // The creation date is left untouched without a text, while the modification date is set in
    // either case, possibly to empty.
    if (created) file.setCreationDate(digitsDate(created));
    file.setModifiedDate(digitsDate(updated ? updated : created));
}

// "/Films" and "a.mkv" give "/Films/a.mkv"; without a parent path the result is "/a.mkv".
std::string realPathOf(const std::optional<std::string>& parentPath, const std::string& name) {
    return parentPath.value_or("") + "/" + name;
}

} // namespace

std::shared_ptr<Yun139FileObject> Yun139FileObject::make(const Yun139XML::CatalogInfo& info,
                                                         std::optional<std::string> parentPath) {
    auto folder = std::make_shared<Yun139FileObject>(PrivateKey{});
    folder->setIsFromCloudDrive(true);
    folder->setResourceIdentifier(info.catalogID);
    folder->setPath(info.catalogID);
    folder->setName(info.catalogName);
    // A folder without a parent id gets an empty one, whereas a file's parent stays unset. The
    // rename probe reads this value.
    folder->setParent(info.parentCatalogId.value_or(""));
    folder->setType(URLFileResourceType::directory);
    folder->setIsHidden(info.catalogName.starts_with("."));
    folder->setIdPath(info.path);
    folder->setRealPath(realPathOf(parentPath, info.catalogName));
    setDates(*folder, info.createTime, info.updateTime);
    // An absent flag differs from 1, so such a folder stays writable.
    folder->setIsReadOnly(info.isFixedDir == std::optional<int64_t>(1));
    return folder;
}

std::shared_ptr<Yun139FileObject> Yun139FileObject::make(const Yun139XML::ContentInfo& info,
                                                         std::optional<std::string> parentPath) {
    auto file = std::make_shared<Yun139FileObject>(PrivateKey{});
    file->setIsFromCloudDrive(true);
    file->setResourceIdentifier(info.contentID);
    file->setPath(info.contentID);
    file->setName(info.contentName);
    if (info.parentCatalogId) file->setParent(*info.parentCatalogId);
    file->setType(URLFileResourceType::regular);
    file->setIsHidden(info.contentName.starts_with("."));
    file->setSize(info.contentSize);
    file->setIdPath(info.path);
    file->setRealPath(realPathOf(parentPath, info.contentName));
    setDates(*file, info.uploadTime, info.updateTime);
    // The suffix comes from the record, not from the name. Lowercasing lets "XML" match "xml"
    // below; the unsigned char avoids undefined behaviour of tolower on negative values.
    std::string suffix = info.contentSuffix;
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    file->setIsVideo(FileObjectVocabulary::isVideoExtension(suffix));
    file->setIsSubtitle(FileObjectVocabulary::isSubtitleExtension(suffix));
    file->setIsTextSubtitle(FileObjectVocabulary::isTextSubtitleExtension(suffix));
    file->setIsXML(suffix == "xml");
    file->setDownloadURL(info.presentURL);
    file->setContentHash(info.digest);
    return file;
}
