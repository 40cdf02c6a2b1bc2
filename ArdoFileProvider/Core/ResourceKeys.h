#pragma once
// The attribute keys of file and volume records, the progress keys of
// provider operations, the resource types of file-system items and the
// path character set of provider URLs.

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/FileManager.h"

#include <string>

// Keys of FileObject::allValues and VolumeObject::allValues. The platform's
// keys keep their platform strings so that stored dictionaries read alike.
using URLResourceKey = std::string;

namespace URLResourceKeys {
// Platform keys.
inline const URLResourceKey nameKey = "NSURLNameKey";
inline const URLResourceKey pathKey = "NSURLPathKey";
inline const URLResourceKey fileSizeKey = "NSURLFileSizeKey";
inline const URLResourceKey creationDateKey = "NSURLCreationDateKey";
inline const URLResourceKey contentModificationDateKey = "NSURLContentModificationDateKey";
inline const URLResourceKey fileResourceTypeKey = "NSURLFileResourceTypeKey";
inline const URLResourceKey isHiddenKey = "NSURLIsHiddenKey";
inline const URLResourceKey isWritableKey = "NSURLIsWritableKey";
inline const URLResourceKey isDirectoryKey = "NSURLIsDirectoryKey";
inline const URLResourceKey isRegularFileKey = "NSURLIsRegularFileKey";
inline const URLResourceKey isSymbolicLinkKey = "NSURLIsSymbolicLinkKey";
inline const URLResourceKey isReadableKey = "NSURLIsReadableKey";
inline const URLResourceKey totalFileAllocatedSizeKey = "NSURLTotalFileAllocatedSizeKey";
inline const URLResourceKey fileAllocatedSizeKey = "NSURLFileAllocatedSizeKey";
inline const URLResourceKey contentAccessDateKey = "NSURLContentAccessDateKey";
inline const URLResourceKey fileResourceIdentifierKey = "NSURLFileResourceIdentifierKey";
inline const URLResourceKey volumeURLKey = "NSURLVolumeURLKey";
inline const URLResourceKey volumeNameKey = "NSURLVolumeNameKey";
inline const URLResourceKey volumeUUIDStringKey = "NSURLVolumeUUIDStringKey";
inline const URLResourceKey volumeTotalCapacityKey = "NSURLVolumeTotalCapacityKey";
inline const URLResourceKey volumeAvailableCapacityKey = "NSURLVolumeAvailableCapacityKey";
inline const URLResourceKey volumeCreationDateKey = "NSURLVolumeCreationDateKey";
inline const URLResourceKey volumeIsReadOnlyKey = "NSURLVolumeIsReadOnlyKey";
inline const URLResourceKey volumeIsEncryptedKey = "NSURLVolumeIsEncryptedKey";

// The module's own keys.
inline const URLResourceKey fileURLKey = "NSURLFileURLKey";
inline const URLResourceKey serverDateKey = "NSURLServerDateKey";
inline const URLResourceKey entryTagKey = "NSURLEntryTagKey";
inline const URLResourceKey mimeTypeKey = "NSURLMIMETypeIdentifierKey";
inline const URLResourceKey isEncryptedKey = "NSURLIsEncryptedKey";
inline const URLResourceKey childrensCountKey = "TNPURLChildrensCount";

// Keys FileObject reads that have no platform counterpart.
inline const URLResourceKey realPathKey = "realPath";
inline const URLResourceKey isVideoKey = "isVideoKey";
inline const URLResourceKey isXMLKey = "isXMLKey";
inline const URLResourceKey isNFOKey = "isNFOKey";
inline const URLResourceKey isVideoInfoImageKey = "isVideoInfoImageKey";
inline const URLResourceKey isSubtitleKey = "isSubtitleKey";
inline const URLResourceKey isTextSubtitleKey = "isTextSubtitleKey";
inline const URLResourceKey thumbnailLinkKey = "ThumbnailLink";
inline const URLResourceKey parentKey = "parentKey";
inline const URLResourceKey driveDiskKey = "driveDisk";
inline const URLResourceKey webViewLinkKey = "WebViewLinkKey";
inline const URLResourceKey webContentLinkKey = "WebContentLinkKey";
} // namespace URLResourceKeys

// User-info keys of the Progress a provider operation returns.
namespace ProgressUserInfoKeys {
// The FileOperationType the progress belongs to.
inline const std::string fileProviderOperationTypeKey = "TNPOperationTypeKey";
// The Date the transfer or walk actually started.
inline const std::string startingTimeKey = "NSProgressStartingTimeKey";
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
