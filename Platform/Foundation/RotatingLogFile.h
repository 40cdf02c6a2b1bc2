#pragma once
// A log under one fixed name that rotates by number: "<stem>.log" is the file being written,
// "<stem>.1.log" the one before it, and so on; past `maximumFileSize` the files move up one and a
// new "<stem>.log" begins, and the oldest past `maximumNumberOfLogFiles` goes. Whole lines only:
// a line never straddles two files. Everything is opened through the folder held open (no link
// is followed; see ContainerFile).
//
// Not thread-safe: its owner serialises the writes.

#include "Platform/Foundation/ContainerFile.h"
#include "Platform/Foundation/LogFileLimits.h"

#include <string>
#include <string_view>

class RotatingLogFile {
public:
    // Nothing is opened before the first write; that one empties what an earlier run left
    // under the current name.
    RotatingLogFile(std::string folder, std::string stem, LogFileLimits limits = {});

    // False when the file cannot be opened (then nothing is written, and no later write tries).
    bool write(std::string_view line);

    std::string path() const { return folder_ + "/" + nameOf(0); }
    // "<stem>.log" for 0, "<stem>.<n>.log" for older ones.
    std::string nameOf(size_t generation) const;

private:
    bool open(bool empty);
    void rotate();

    std::string folder_;
    std::string stem_;
    LogFileLimits limits_;
    ContainerFile::Descriptor directory_;
    ContainerFile::Descriptor file_;
    uint64_t size_ = 0;
    bool failed_ = false;
};
