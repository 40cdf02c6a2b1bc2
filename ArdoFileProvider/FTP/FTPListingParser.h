#pragma once
// The line grammars of FTP listings: MLSD and MLST facts lines (RFC 3659), UNIX "ls -l" lines
// and DOS lines. A line that does not fit yields no entry; nothing here reports an error.
// Entry paths are provider paths: relative to the base URL's path, beginning with "/".
// UNIX and DOS times are the device's local time, facts times UTC. Any thread, one thread at a
// time per instance: an instance remembers the times it read (a listing repeats them often).

#include "ArdoFileProvider/Core/FileObject.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FTPListingParser {
public:
    // A name past the system's name limit (NAME_MAX bytes) cannot be a file read or made here:
    // such a name, and a line too long to hold a name and its facts or columns (a full path is
    // at most PATH_MAX bytes), yield no entry, and are logged. A listing of one line of
    // megabytes is then no entry of that size, and the lines after it are read as usual.
    static constexpr size_t maximumNameBytes = 255;
    static constexpr size_t maximumLineBytes = 4096 + 1024;

    // `basePath`: the base URL's path without a trailing "/" ("" for the server's root);
    // `urlOf` gives the URL of a relative path.
    FTPListingParser(std::string basePath, std::function<URL(std::string_view relativePath)> urlOf)
        : basePath_(std::move(basePath)), urlOf_(std::move(urlOf)) {}

    // `folderPath` is the listed folder's provider path ("/" or "/a/b"). A name that would lead
    // out of the folder ("." or "..", a "/" inside it, a full path with such a segment) yields
    // no entry, whatever its type.
    std::shared_ptr<FileObject> factsLine(const std::string& line, const std::string& folderPath) const;
    // Nine columns or more; the name is the rest of the line after the date, a link's
    // " -> target" cut off.
    std::shared_ptr<FileObject> unixLine(const std::string& line, const std::string& folderPath) const;
    // Four columns or more.
    std::shared_ptr<FileObject> dosLine(const std::string& line, const std::string& folderPath) const;
    // A LIST line: DOS when it begins with a DOS date, else UNIX from nine columns, else DOS
    // from four.
    std::shared_ptr<FileObject> listLine(const std::string& line, const std::string& folderPath) const;

    // The "unique" fact of a facts listing's "type=cdir" line: the server's identity of the
    // listed folder itself.
    static std::optional<std::string> listedFolderIdentity(const std::vector<std::string>& lines);

private:
    ResourceValues entryValues(std::string name, const std::string& folderPath) const;
    std::shared_ptr<FileObject> makeEntry(std::string name, const std::string& folderPath) const;
    std::optional<Date> localDate(const std::string& text, const char* pattern) const;

    std::string basePath_;
    std::function<URL(std::string_view)> urlOf_;
    // Local times already read, by pattern and text.
    mutable std::unordered_map<std::string, std::optional<Date>> localDates_;
    // The last UNIX time text read and its date.
    mutable std::string lastDateText_;
    mutable std::optional<Date> lastDate_;
};
