#pragma once
// Temporary files made safely: a random name for a new file (O_EXCL, O_NOFOLLOW) in
// its folder opened as itself (see ContainerFile), or no name at all (O_TMPFILE);
// files are mode 0600.
// The default folder is the container's private tmp/.
// Owns its descriptor; move-only.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <string>
#include <string_view>

class TemporaryFile {
public:
    // "<directory>/<prefix><16 random characters><suffix>". With unlinkOnClose the file is
    // removed when this object goes (or close() is called).
    static Result<TemporaryFile> create(const std::string& directory = {}, std::string_view prefix = "tmp",
                                        std::string_view suffix = {}, bool unlinkOnClose = true);
    // A file with no name (O_TMPFILE); where the file system lacks it, a
    // mkstemp file unlinked at once. path() is empty.
    static Result<TemporaryFile> anonymous(const std::string& directory = {});

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    bool unlinkOnClose() const { return unlinkOnClose_; }

    // Writes all bytes (retrying short writes).
    Status write(const Data& data);
    Status write(const void* bytes, size_t count);
    Status sync();
    // Closes the descriptor and, if asked at creation, removes the file.
    Status close();
    // Closes the descriptor and keeps the file; returns its path.
    std::string release();

private:
    TemporaryFile(int fd, std::string path, bool unlinkOnClose)
        : fd_(fd), path_(std::move(path)), unlinkOnClose_(unlinkOnClose) {}
    int fd_ = -1;
    std::string path_;
    bool unlinkOnClose_ = true;
};
