/*
 * Builds small archives through libarchive's writer and gives tests the file helpers around them:
 * write a text, read one back, list a folder, get an empty folder to work in. A test usually asks
 * for a folder first, writes an archive or text into it, runs the code under test, then compares
 * the listing and the contents. The helpers share no state but the disk. Failures while opening an
 * archive or writing an entry's header throw, so a broken fixture stops the test early.
 */
#include "ArchiveFixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// Any format name other than "zip", "7zip" and "tar.gz" gives a plain tar, and a password is
// ignored unless the format is zip.
void writeArchive(const std::string& path, const std::string& format, const std::vector<ArchiveEntry>& entries,
                  const std::string& password) {
    archive* a = archive_write_new();
    if (format == "zip") {
        archive_write_set_format_zip(a);
        if (!password.empty()) {
            archive_write_set_options(a, "zip:encryption=zipcrypt");
            archive_write_set_passphrase(a, password.c_str());
        }
    } else if (format == "7zip") {
        archive_write_set_format_7zip(a);
    } else if (format == "tar.gz") {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
    }
    // Format, filter and encryption have to be chosen before this call, as libarchive fixes them
    // when the output is opened.
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(std::string("cannot write archive: ") + archive_error_string(a));
    for (auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, e.name.c_str());
        switch (e.kind) {
        case ArchiveEntry::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size must be known before the header is written, because tar stores it there,
            // ahead of the body.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.contents.size()));
            break;
        case ArchiveEntry::folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case ArchiveEntry::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_copy_symlink(entry, e.linkTarget.c_str());
            break;
        case ArchiveEntry::device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, 0x0103);
            break;
        }
        archive_entry_set_perm(entry, e.mode);
        // A fixed time keeps the entries independent of the clock.
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (archive_write_header(a, entry) != ARCHIVE_OK)
            throw std::runtime_error(std::string("cannot write entry: ") + archive_error_string(a));
        if (e.kind == ArchiveEntry::file && !e.contents.empty())
            archive_write_data(a, e.contents.data(), e.contents.size());
        archive_entry_free(entry);
    }
    // Closing writes the format's ending, such as zip's central directory, so the file is complete
    // when the function returns.
    archive_write_close(a);
    archive_write_free(a);
}

std::string readText(const std::string& path) {
    // A file that cannot be opened reads as an empty string, with no error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A missing folder gives an empty list, the same as an empty folder. The order of a directory
    // walk is unspecified, hence the sort below.
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string freshFolder(const std::string& name) {
    // Null when no test is running; the folder then gets the prefix "t" instead of the test's
    // name.
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Beside the test program's own home, which its main removes at the end of the run.
    const char* home = std::getenv("LUMORA_HOME");
    fs::path scratch = home ? fs::path(home).parent_path() / "subs"
                            : fs::temp_directory_path() / ("subs-" + std::to_string(::getpid()));
    fs::path folder = scratch / (std::string(info ? info->name() : "t") + "-" + name);
    // Asking twice for the same name within one test wipes what the first call's folder held.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}
