#pragma once
// Opening the files the app writes in its own container so that a link planted there cannot send
// the write elsewhere. Below the container every folder is opened as itself, one name at a time
// without following a link, and the file is opened without following a final link. A link found
// where the app keeps a file or folder of its own is set aside (renamed "<name>.link-<UTC time>",
// the link itself and never what it points to), logged, and a fresh one is made in its place.
//
// The container ($LUMORA_HOME, and the local cloud store $LUMORA_CLOUD) may itself be a link: a
// user may keep it on another disk. Its user-visible folders (Documents, the cloud's Drive) hold
// the user's own links, which are followed; there and outside the container only the file's own
// name is opened without following.
//
// Any thread.

#include "Platform/Foundation/NSError.h"

#include <cstdio>
#include <string>
#include <sys/types.h>

namespace ContainerFile {

// An open descriptor, closed with this object.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    int get() const { return fd_; }
    int release();
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The folder at `path`, opened for reading as itself; missing folders are made (mode `mode`)
// when `create`.
Result<Descriptor> openFolder(const std::string& path, bool create = true, mode_t mode = 0755);

// The file at `path` with open(2)'s `flags` (O_NOFOLLOW and O_CLOEXEC are added), in its folder
// opened as above (made when `flags` hold O_CREAT).
Result<Descriptor> openFile(const std::string& path, int flags, mode_t mode = 0644);

// The file `name` of a folder already open as `folder`; `path` names it in errors and the log.
Result<Descriptor> openFileIn(int folder, const std::string& name, int flags, mode_t mode,
                              const std::string& path);

// A stdio stream on openFile: "a" appends (made when missing), "w" empties or makes it. Null
// with errno set when it cannot be opened.
std::FILE* openStream(const std::string& path, const char* mode, mode_t permissions = 0644);

// Sets aside the entry `name` of `folder` when it is a link (logging what it found). True when
// it was one and is now out of the way.
bool setAsideIfLink(int folder, const std::string& name, const std::string& path);

// Removes the entry `name` of `folder` with everything below it; links are removed, never
// followed. `path` names it in errors.
Status removeItemIn(int folder, const std::string& name, const std::string& path);

// The same by path: the entry's folder is walked as above (nothing is made).
bool setAsideLink(const std::string& path);

// Before a library that opens files by name (SQLite) opens the database `path`: its folder is
// walked as above, and a link in the place of the file or of its journals ("-wal", "-shm",
// "-journal") is set aside, so that they are made afresh rather than written through.
void setAsideLinksOfDatabase(const std::string& path);

} // namespace ContainerFile
