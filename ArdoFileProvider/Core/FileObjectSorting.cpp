/*
 * Puts a folder listing in display order, either by testing two files directly or by sorting a
 * whole list. isOrderedBefore() reads two live objects, while sort() first reads one SortEntry per
 * file and then compares only those. Both apply the grouping flags before the criterion and build
 * their text keys with nameKey() and extensionKey(). The rules exist in both places, so a change
 * in one has to be made in the other as well.
 */
#include "ArdoFileProvider/Core/FileObjectSorting.h"

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/StringCompare.h"

#include <algorithm>

using SortType = FileObjectSorting::SortType;

// The presets leave both grouping flags at false, so folders, videos and other files are mixed by
// the criterion alone.
const FileObjectSorting FileObjectSorting::nameAscending{SortType::name, true};
const FileObjectSorting FileObjectSorting::nameDescending{SortType::name, false};
const FileObjectSorting FileObjectSorting::sizeAscending{SortType::size, true};
const FileObjectSorting FileObjectSorting::sizeDescending{SortType::size, false};
const FileObjectSorting FileObjectSorting::extensionAscending{SortType::extension, true};
const FileObjectSorting FileObjectSorting::extensionDescending{SortType::extension, false};
const FileObjectSorting FileObjectSorting::modifiedDateAscending{SortType::modifiedDate, true};
const FileObjectSorting FileObjectSorting::modifiedDateDescending{SortType::modifiedDate, false};
const FileObjectSorting FileObjectSorting::creationDateAscending{SortType::creationDate, true};
const FileObjectSorting FileObjectSorting::creationDateDescending{SortType::creationDate, false};

namespace {

// "The Matrix" sorts under M; "Theater" keeps its T.
std::string nameKey(const std::string& name) {
    std::string key = trimmingCharacters(name, CharacterSet::whitespacesAndNewlines());
    // Tests the trimmed text, so a match means that something follows the article: "the" alone has
    // no blank left behind it and stays as it is. The second trim removes extra blanks, as in "The
    // Matrix".
    if (lowercased(key).rfind("the ", 0) == 0)
        key = trimmingCharacters(key.substr(4), CharacterSet::whitespacesAndNewlines());
    return key;
}

// Folders share one made-up extension and so sort together among the files, for example between
// "flv" and "gz". For files the last path component counts: "a.tar.gz" gives "gz", while no dot,
// or only a leading one as in ".nomedia", gives an empty key.
std::string extensionKey(const FileObject& file) {
    if (file.isDirectory()) return "folder";
    std::string path = file.path();
    std::string last =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    auto dot = last.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    return last.substr(dot + 1);
}

// Equal keys give false in both directions, as a strict ordering requires.
bool ordered(ComparisonResult result, bool ascending) {
    return ascending ? result == ComparisonResult::orderedAscending
                     : result == ComparisonResult::orderedDescending;
}

} // namespace

// The flags decide first and ignore the direction, so descending order turns the files within a
// group around but never the groups. With both flags on, the order is folders, videos, others,
// because a folder paired with a file is settled before the video rule is reached.
bool FileObjectSorting::isOrderedBefore(const FileObject& lhs, const FileObject& rhs) const {
    if (isDirectoriesFirst) {
        bool l = lhs.isDirectory(), r = rhs.isDirectory();
        if (l && !r) return true;
        if (r && !l) return false;
    }
    if (isVideoFirst) {
        bool l = lhs.isVideo(), r = rhs.isVideo();
        if (l && !r) return true;
        if (r && !l) return false;
        bool ld = lhs.isDirectory(), rd = rhs.isDirectory();
        if (ld && !rd) return false;
        if (rd && !ld) return true;
    }
    switch (sortType) {
    case SortType::name:
        return ordered(localizedStandardCompare(nameKey(lhs.name()), nameKey(rhs.name())), ascending);
    case SortType::extension:
        return ordered(localizedCaseInsensitiveCompare(extensionKey(lhs), extensionKey(rhs)), ascending);
    case SortType::modifiedDate:
    case SortType::creationDate: {
        auto date = [&](const FileObject& f) {
            auto d = sortType == SortType::modifiedDate ? f.modifiedDate() : f.creationDate();
            // An undated file counts as the oldest: first when ascending, last when descending.
            return d.value_or(Date::distantPast());
        };
        return ascending ? date(lhs) < date(rhs) : date(lhs) > date(rhs);
    }
    // An unknown size reads -1 and so sorts below an empty file.
    case SortType::size:
        return ascending ? lhs.size() < rhs.size() : lhs.size() > rhs.size();
    }
    return false;
}

namespace {

// One item's sort keys, read once: the values sit in maps and names collate slowly, so reading
// them at every comparison made a large folder's sort the larger part of its listing.
struct SortEntry {
    // Points into the caller's list, so moving entries during the sort touches no reference count.
    // The list has to outlive the entries.
    const std::shared_ptr<FileObject>* file = nullptr;
    bool directory = false;
    bool video = false;
    std::string text; // collation key of the name or the extension
    Date date;
    int64_t size = 0;
};

} // namespace

std::vector<std::shared_ptr<FileObject>>
FileObjectSorting::sort(const std::vector<std::shared_ptr<FileObject>>& files) const {
    std::vector<SortEntry> entries(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SortEntry& e = entries[i];
        const FileObject& f = *files[i];
        e.file = &files[i];
        // Only what the comparison will read is filled in; the other fields keep their defaults.
        if (isDirectoriesFirst || isVideoFirst) e.directory = f.isDirectory();
        if (isVideoFirst) e.video = f.isVideo();
        switch (sortType) {
        case SortType::name: e.text = localizedStandardSortKey(nameKey(f.name())); break;
        case SortType::extension: e.text = localizedCaseInsensitiveSortKey(extensionKey(f)); break;
        case SortType::modifiedDate: e.date = f.modifiedDate().value_or(Date::distantPast()); break;
        case SortType::creationDate: e.date = f.creationDate().value_or(Date::distantPast()); break;
        case SortType::size: e.size = f.size(); break;
        }
    }
    // The same order as isOrderedBefore, on the keys.
    auto before = [this](const SortEntry& l, const SortEntry& r) {
        if (isDirectoriesFirst && l.directory != r.directory) return l.directory;
        if (isVideoFirst) {
            if (l.video != r.video) return l.video;
            if (l.directory != r.directory) return r.directory;
        }
        switch (sortType) {
        case SortType::name:
        case SortType::extension: {
            const int c = l.text.compare(r.text);
            return ascending ? c < 0 : c > 0;
        }
        case SortType::modifiedDate:
        case SortType::creationDate: return ascending ? l.date < r.date : l.date > r.date;
        case SortType::size: return ascending ? l.size < r.size : l.size > r.size;
        }
        return false;
    };
    // Descending tests for "greater" instead of reversing an ascending result, so ties keep their
    // listing order in both directions.
    std::stable_sort(entries.begin(), entries.end(), before);
    // The result shares its file objects with the input list, which stays unchanged.
    std::vector<std::shared_ptr<FileObject>> sorted;
    sorted.reserve(entries.size());
    for (const auto& e : entries)
        sorted.push_back(*e.file);
    return sorted;
}
