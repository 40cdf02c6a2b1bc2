#pragma once
// Reads the accounts ("FileSourceProvider.json") and library folders ("FileSource.json") that
// earlier versions kept in Documents/SyncEngine, for the one-time move of the legacy JSON stores
// into the library database. Never writes, moves or deletes the files. Stateless; runs on the
// caller's thread.

#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Platform/Foundation/URL.h"

#include <optional>
#include <vector>

class OldFileSourceManager {
public:
    static OldFileSourceManager& shared();

    // Earliest "createDate" first (an account without one counts as made now); equal dates keep
    // the file's order. Absent when the file is missing or cannot be read or decoded as a whole
    // (one bad element fails the file); such a file is copied aside for the logs and left as it is.
    std::optional<std::vector<FileSourceProvider>> listAllFileSourceProviders() const;
    // The folders in the requested order (stable). Absent as above.
    std::optional<std::vector<FileSource>> listAllFileSources(FileSourceSortType sortType,
                                                              bool isDescending) const;

    static URL providersFileURL();
    static URL sourcesFileURL();
};
