#pragma once
// Bookmarks of files and folders outside the app's container (a Local account's folder, a file
// picked or handed over for playback), keyed by file-system path and mirrored whole in the
// user defaults under "kCXBookMarks". The store does not own the access it restores: callers
// start access to a fresh URL before they save it.
//
// Save, remove and stop run on the main thread; startAccessing works only on the dictionary it
// is handed, so the launch may run it on any thread.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"

#include <map>
#include <string>
#include <vector>

class CXBookMark {
public:
    using BookMarks = std::map<std::string, Data>;
    static constexpr const char* kDefaultsKey = "kCXBookMarks";

    // Made on first use, from the stored dictionary.
    static CXBookMark& shared();
    CXBookMark();
    virtual ~CXBookMark() = default;

    BookMarks currentBookMarks;

    // Adds or replaces the bookmark of each file URL (others are skipped), then writes the store.
    virtual void saveBookMarks(const std::vector<URL>& urls);
    // Then writes the store, also when the key was absent.
    virtual void removeBookMark(const std::string& key);
    // Stops access to every bookmark whose path still exists; the stored dictionary (not the
    // one in memory) loses the entries of vanished paths.
    virtual void stopAccessingBookMarks();
    // Starts access to every bookmark of `bookMarks` that resolves and is not stale.
    void startAccessing(const BookMarks& bookMarks) const;

private:
    static void write(const BookMarks& bookMarks);
};
