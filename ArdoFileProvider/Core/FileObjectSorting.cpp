#include "ArdoFileProvider/Core/FileObjectSorting.h"

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/StringCompare.h"

#include <algorithm>

using SortType = FileObjectSorting::SortType;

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
    if (lowercased(key).rfind("the ", 0) == 0)
        key = trimmingCharacters(key.substr(4), CharacterSet::whitespacesAndNewlines());
    return key;
}

std::string extensionKey(const FileObject& file) {
    if (file.isDirectory()) return "folder";
    std::string path = file.path();
    std::string last =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    auto dot = last.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    return last.substr(dot + 1);
}

bool ordered(ComparisonResult result, bool ascending) {
    return ascending ? result == ComparisonResult::orderedAscending
                     : result == ComparisonResult::orderedDescending;
}

} // namespace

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
            return d.value_or(Date::distantPast());
        };
        return ascending ? date(lhs) < date(rhs) : date(lhs) > date(rhs);
    }
    case SortType::size:
        return ascending ? lhs.size() < rhs.size() : lhs.size() > rhs.size();
    }
    return false;
}

std::vector<std::shared_ptr<FileObject>>
FileObjectSorting::sort(const std::vector<std::shared_ptr<FileObject>>& files) const {
    std::vector<std::shared_ptr<FileObject>> sorted = files;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [this](const auto& a, const auto& b) { return isOrderedBefore(*a, *b); });
    return sorted;
}
