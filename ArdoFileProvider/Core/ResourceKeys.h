#pragma once
// The attribute keys of file and volume records, the progress keys of
// provider operations, the resource types of file-system items and the
// path character set of provider URLs.

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/FileManager.h"

#include <string>

// Keys of FileObject::allValues and VolumeObject::allValues. The platform's
// keys keep their platform strings so that stored dictionaries read alike.
// Every key here is never destroyed: listings, saves and transfers still
// running on other threads at exit read them.
using URLResourceKey = std::string;

namespace URLResourceKeys {
// Platform keys.
inline const URLResourceKey& nameKey = *new URLResourceKey("NSURLNameKey");
inline const URLResourceKey& pathKey = *new URLResourceKey("NSURLPathKey");
inline const URLResourceKey& fileSizeKey = *new URLResourceKey("NSURLFileSizeKey");
inline const URLResourceKey& creationDateKey = *new URLResourceKey("NSURLCreationDateKey");
inline const URLResourceKey& contentModificationDateKey = *new URLResourceKey("NSURLContentModificationDateKey");
inline const URLResourceKey& fileResourceTypeKey = *new URLResourceKey("NSURLFileResourceTypeKey");
inline const URLResourceKey& isHiddenKey = *new URLResourceKey("NSURLIsHiddenKey");
inline const URLResourceKey& isWritableKey = *new URLResourceKey("NSURLIsWritableKey");
inline const URLResourceKey& isDirectoryKey = *new URLResourceKey("NSURLIsDirectoryKey");
inline const URLResourceKey& isRegularFileKey = *new URLResourceKey("NSURLIsRegularFileKey");
inline const URLResourceKey& isSymbolicLinkKey = *new URLResourceKey("NSURLIsSymbolicLinkKey");
inline const URLResourceKey& isReadableKey = *new URLResourceKey("NSURLIsReadableKey");
inline const URLResourceKey& totalFileAllocatedSizeKey = *new URLResourceKey("NSURLTotalFileAllocatedSizeKey");
inline const URLResourceKey& fileAllocatedSizeKey = *new URLResourceKey("NSURLFileAllocatedSizeKey");
inline const URLResourceKey& contentAccessDateKey = *new URLResourceKey("NSURLContentAccessDateKey");
inline const URLResourceKey& fileResourceIdentifierKey = *new URLResourceKey("NSURLFileResourceIdentifierKey");
inline const URLResourceKey& volumeURLKey = *new URLResourceKey("NSURLVolumeURLKey");
inline const URLResourceKey& volumeNameKey = *new URLResourceKey("NSURLVolumeNameKey");
inline const URLResourceKey& volumeUUIDStringKey = *new URLResourceKey("NSURLVolumeUUIDStringKey");
inline const URLResourceKey& volumeTotalCapacityKey = *new URLResourceKey("NSURLVolumeTotalCapacityKey");
inline const URLResourceKey& volumeAvailableCapacityKey = *new URLResourceKey("NSURLVolumeAvailableCapacityKey");
inline const URLResourceKey& volumeCreationDateKey = *new URLResourceKey("NSURLVolumeCreationDateKey");
inline const URLResourceKey& volumeIsReadOnlyKey = *new URLResourceKey("NSURLVolumeIsReadOnlyKey");
inline const URLResourceKey& volumeIsEncryptedKey = *new URLResourceKey("NSURLVolumeIsEncryptedKey");

// The module's own keys.
inline const URLResourceKey& fileURLKey = *new URLResourceKey("NSURLFileURLKey");
inline const URLResourceKey& serverDateKey = *new URLResourceKey("NSURLServerDateKey");
inline const URLResourceKey& entryTagKey = *new URLResourceKey("NSURLEntryTagKey");
inline const URLResourceKey& mimeTypeKey = *new URLResourceKey("NSURLMIMETypeIdentifierKey");
inline const URLResourceKey& isEncryptedKey = *new URLResourceKey("NSURLIsEncryptedKey");
inline const URLResourceKey& childrensCountKey = *new URLResourceKey("TNPURLChildrensCount");

// Keys FileObject reads that have no platform counterpart.
inline const URLResourceKey& realPathKey = *new URLResourceKey("realPath");
inline const URLResourceKey& isVideoKey = *new URLResourceKey("isVideoKey");
inline const URLResourceKey& isXMLKey = *new URLResourceKey("isXMLKey");
inline const URLResourceKey& isNFOKey = *new URLResourceKey("isNFOKey");
inline const URLResourceKey& isVideoInfoImageKey = *new URLResourceKey("isVideoInfoImageKey");
inline const URLResourceKey& isSubtitleKey = *new URLResourceKey("isSubtitleKey");
inline const URLResourceKey& isTextSubtitleKey = *new URLResourceKey("isTextSubtitleKey");
inline const URLResourceKey& thumbnailLinkKey = *new URLResourceKey("ThumbnailLink");
inline const URLResourceKey& parentKey = *new URLResourceKey("parentKey");
inline const URLResourceKey& driveDiskKey = *new URLResourceKey("driveDisk");
inline const URLResourceKey& webViewLinkKey = *new URLResourceKey("WebViewLinkKey");
inline const URLResourceKey& webContentLinkKey = *new URLResourceKey("WebContentLinkKey");
} // namespace URLResourceKeys

// User-info keys of the Progress a provider operation returns.
namespace ProgressUserInfoKeys {
// The FileOperationType the progress belongs to.
inline const std::string& fileProviderOperationTypeKey = *new std::string("TNPOperationTypeKey");
// The Date the transfer or walk actually started.
inline const std::string& startingTimeKey = *new std::string("NSProgressStartingTimeKey");
} // namespace ProgressUserInfoKeys

// The resource type of a file-system item; text() gives the platform's
// short names ("directory", "regular", "symbolicLink", ...).
enum class URLFileResourceType {
    namedPipe,
    characterSpecial,
    directory,
    blockSpecial,
    regular,
    symbolicLink,
    socket,
    unknown
};

const char* text(URLFileResourceType type);
// The resource type of the same name; anything else is unknown.
URLFileResourceType resourceType(FileType fileAttributeType);

// The URL path character set less ":", so that "c:d" cannot read as a scheme.
const CharacterSet& filePathAllowedCharacterSet();
// The path percent-encoded with filePathAllowedCharacterSet(); the path
// itself when it cannot be encoded (invalid UTF-8).
std::string percentEncodedFilePath(const std::string& path);
