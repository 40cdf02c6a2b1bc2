/*
 * Maps file-system item types to resource types and their names, and percent-encodes paths for
 * provider URLs. The functions keep no changing state; the character set is built once and then
 * only read.
 */
#include "ArdoFileProvider/Core/ResourceKeys.h"

#include "Platform/Foundation/PercentEncoding.h"

const char* text(URLFileResourceType type) {
    switch (type) {
    case URLFileResourceType::namedPipe:
        return "namedPipe";
    case URLFileResourceType::characterSpecial:
        return "characterSpecial";
    case URLFileResourceType::directory:
        return "directory";
    case URLFileResourceType::blockSpecial:
        return "blockSpecial";
    case URLFileResourceType::regular:
        return "regular";
    case URLFileResourceType::symbolicLink:
        return "symbolicLink";
    case URLFileResourceType::socket:
        return "socket";
    case URLFileResourceType::unknown:
        return "unknown";
    }
    // Reached only by a value outside the enumerators, since each of those returns above.
    return "unknown";
}

URLFileResourceType resourceType(FileType fileAttributeType) {
    switch (fileAttributeType) {
    case FileType::characterSpecial:
        return URLFileResourceType::characterSpecial;
    case FileType::directory:
        return URLFileResourceType::directory;
    case FileType::blockSpecial:
        return URLFileResourceType::blockSpecial;
    case FileType::regular:
        return URLFileResourceType::regular;
    case FileType::symbolicLink:
        return URLFileResourceType::symbolicLink;
    case FileType::socket:
        return URLFileResourceType::socket;
    // Any FileType without a case above ends here, so this mapping never yields namedPipe.
    default:
        return URLFileResourceType::unknown;
    }
}

const CharacterSet& filePathAllowedCharacterSet() {
    static const CharacterSet set = CharacterSet::urlPathAllowed().removing(":");
    return set;
}

// With ":" taken out of the allowed set, "c:d" becomes "c%3Ad". A caller can't tell from the
// result whether encoding failed, because the fallback is the unchanged path.
std::string percentEncodedFilePath(const std::string& path) {
    auto encoded = addingPercentEncoding(path, filePathAllowedCharacterSet());
    return encoded ? *encoded : path;
}
