#pragma once
// File-system operations and the app container's folders.
// Container: $LUMORA_HOME (default ~/.local/share/lumora) with Documents/,
// Library/Caches/, Library/Preferences/, Library/Application Support/ and
// tmp/ (mode 0700); folders are created on first use. Cloud: $LUMORA_CLOUD
// (default ~/.local/share/lumora-cloud). Paths are read from the environment
// on every call, so tests may point them elsewhere.
// Stateless and thread-safe. Failures are NSErrors in NSCocoaErrorDomain with
// the errno as underlying NSPOSIXErrorDomain error.

#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

enum class SearchPathDirectory {
    documentDirectory,
    libraryDirectory,
    cachesDirectory,
    applicationSupportDirectory,
    preferencesDirectory,
    downloadsDirectory,  // Documents/Lumora_Downloads is the app's; this is Library/Downloads
};
enum class SearchPathDomainMask { userDomainMask };

enum class FileType { regular, directory, symbolicLink, socket, characterSpecial, blockSpecial, fifo, unknown };

struct FileAttributes {
    FileType type = FileType::unknown;
    uint64_t size = 0;
    Date modificationDate;
    Date creationDate;  // birth time where the file system keeps one, else the change time
    uint32_t posixPermissions = 0;
    uid_t ownerAccountID = 0;
    gid_t groupOwnerAccountID = 0;
    uint64_t systemFileNumber = 0;  // inode
    uint64_t referenceCount = 0;
    uint64_t allocatedSize = 0;  // bytes of the blocks the item holds
    Date accessDate;
};

// Attributes that setAttributes changes; absent ones are left alone.
struct FileAttributeChanges {
    std::optional<Date> modificationDate;
    std::optional<uint32_t> posixPermissions;
};

// A depth-first walk below a folder, yielding paths relative to it (folders
// before their contents, names sorted). Symbolic links are not followed.
// A folder that cannot be listed, or an entry whose attributes cannot be read (other than one
// that is gone by then), goes to the error handler with its full path; the walk goes on when
// the handler returns true and ends when it returns false. Without a handler such folders
// read as empty and such entries as having no attributes.
class DirectoryEnumerator {
public:
    using ErrorHandler = std::function<bool(const std::string& path, const NSError& error)>;
    explicit DirectoryEnumerator(std::string root, ErrorHandler errorHandler = nullptr);
    std::optional<std::string> nextObject();
    // Do not descend into the folder just returned.
    void skipDescendants();
    // Depth of the last returned item, 1 for the root's children.
    int level() const { return lastLevel_; }
    // Attributes of the last returned item.
    const FileAttributes& fileAttributes() const { return lastAttributes_; }
    // Whether they could be read (an entry gone or unreadable has none).
    bool hasFileAttributes() const { return lastAttributesRead_; }

private:
    struct Frame {
        std::string relative;
        std::vector<std::string> names;
        size_t next = 0;
    };
    void fail(const std::string& path, int error);

    std::string root_;
    ErrorHandler errorHandler_;
    bool ended_ = false;
    std::vector<Frame> stack_;
    std::optional<std::string> pendingDirectory_;
    int lastLevel_ = 0;
    FileAttributes lastAttributes_;
    bool lastAttributesRead_ = false;
};

class FileManager {
public:
    static FileManager& defaultManager();

    // Container folders (created on first use).
    std::string homeDirectory() const;
    std::string documentsDirectory() const;
    std::string libraryDirectory() const;
    std::string cachesDirectory() const;
    std::string applicationSupportDirectory() const;
    std::string preferencesDirectory() const;
    std::string temporaryDirectory() const;  // private: mode 0700
    std::string cloudDirectory() const;
    // "iCloud Drive": $LUMORA_CLOUD/Drive.
    std::string ubiquityDirectory() const;

    std::vector<URL> urls(SearchPathDirectory directory, SearchPathDomainMask domain = SearchPathDomainMask::userDomainMask) const;
    std::string path(SearchPathDirectory directory) const;

    std::string currentDirectoryPath() const;

    bool fileExists(const std::string& path, bool* isDirectory = nullptr) const;
    bool isReadableFile(const std::string& path) const;
    bool isWritableFile(const std::string& path) const;
    bool isDeletableFile(const std::string& path) const;

    Status createDirectory(const std::string& path, bool withIntermediateDirectories = true,
                           std::optional<uint32_t> posixPermissions = std::nullopt) const;
    // Names in the folder (no "." or ".."), sorted.
    Result<std::vector<std::string>> contentsOfDirectory(const std::string& path) const;
    // Every path below the folder, relative to it.
    Result<std::vector<std::string>> subpathsOfDirectory(const std::string& path) const;
    // None when `path` is not a folder.
    std::unique_ptr<DirectoryEnumerator> enumerator(const std::string& path,
                                                    DirectoryEnumerator::ErrorHandler errorHandler = nullptr) const;

    // Does not follow a final symbolic link.
    Result<FileAttributes> attributesOfItem(const std::string& path) const;
    // The same for the entry `name` of a folder open as `folder` (a descriptor), looked up from
    // the folder so that a long listing does not walk the folder's path for every entry.
    // `path` names the entry in errors.
    Result<FileAttributes> attributesOfItem(int folder, const std::string& name, const std::string& path) const;
    Status setAttributes(const FileAttributeChanges& attributes, const std::string& path) const;

    // Recursive; a missing item is an error (NSFileNoSuchFileError).
    Status removeItem(const std::string& path) const;
    // Fails if the destination exists. Across file systems: copy, then remove.
    Status moveItem(const std::string& source, const std::string& destination) const;
    // Recursive; links are copied as links. Fails if the destination exists.
    Status copyItem(const std::string& source, const std::string& destination) const;
    // A hard link.
    Status linkItem(const std::string& source, const std::string& destination) const;
    Status createSymbolicLink(const std::string& path, const std::string& destination) const;
    Result<std::string> destinationOfSymbolicLink(const std::string& path) const;
    // Puts `newItem` in place of `original` in one step (files and folders);
    // `newItem` is gone afterwards. Returns the resulting path.
    Result<std::string> replaceItemAt(const std::string& original, const std::string& newItem) const;

    std::optional<Data> contents(const std::string& path) const;
    Result<Data> readFile(const std::string& path) const;
    // Atomic write: a private temporary file in the same folder, fsync, rename
    // over the target, fsync of the folder. Readers see the old or the new
    // content, never a part. Mode: `posixPermissions`, else the replaced file's, else 0644.
    Status writeAtomically(const std::string& path, const Data& contents,
                           std::optional<uint32_t> posixPermissions = std::nullopt) const;
    // Like the platform: true on success. Written atomically.
    bool createFile(const std::string& path, const Data& contents = Data(),
                    std::optional<uint32_t> posixPermissions = std::nullopt) const;

    // The name to show for a path: its last component.
    std::string displayName(const std::string& path) const;

private:
    FileManager() = default;
};
