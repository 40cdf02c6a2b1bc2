#pragma once
// Archives written by the tests themselves through libarchive's writer, and by Debian's zip
// and 7z where a packer's own output matters.

#include <string>
#include <vector>

struct ArchiveEntry {
    enum Kind { file, folder, symlink, device };
    ArchiveEntry(std::string name, std::string contents = {}, Kind kind = file, std::string linkTarget = {},
                 unsigned mode = 0644)
        : name(std::move(name)), contents(std::move(contents)), kind(kind), linkTarget(std::move(linkTarget)), mode(mode) {}
    std::string name;          // as stored: raw bytes, may hold ".." or start with "/"
    std::string contents;      // a file's body
    Kind kind;
    std::string linkTarget;    // for symlink
    unsigned mode;
};

// format: "zip", "7zip", "tar.gz", "tar"; `password` only for zip.
void writeArchive(const std::string& path, const std::string& format, const std::vector<ArchiveEntry>& entries,
                  const std::string& password = {});

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);
// Sorted names in a folder, hidden ones included.
std::vector<std::string> listing(const std::string& folder);
// A fresh empty folder under the test temporary directory.
std::string freshFolder(const std::string& name);
