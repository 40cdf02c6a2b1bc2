/*
 * Narrows a folder listing by name or by privacy, and runs a path assignment over it. The filters
 * build a new vector but share the FileObject pointers with the input, so a change to an item
 * shows in both lists.
 */
#include "Corvane_iOS/Files/FileListFilters.h"

#include "Corvane_iOS/App/Foundation/CXUtils.h"

#include <algorithm>
#include <unicode/unistr.h>

namespace FileListFilters {
namespace {

std::string lowercased(const std::string& text) {
    std::string out;
    // ICU lowercases beyond ASCII, so the key "été" finds "ÉTÉ.TXT".
    icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
    return out;
}

std::string trimmed(const std::string& text) {
    const char* blank = " \t\n\r\v\f";
    auto first = text.find_first_not_of(blank);
    if (first == std::string::npos) return {};
    // For "  ab " the first kept index is 2 and the last is 3, giving a length of 3 - 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

} // namespace

FileObjects search(const FileObjects& items, const std::string& key) {
    auto needle = lowercased(trimmed(key));
    if (needle.empty()) return items;
    FileObjects kept;
    for (const auto& item : items)
        if (lowercased(item->name()).find(needle) != std::string::npos) kept.push_back(item);
    return kept;
}

FileObjects hideLocalPrivacyFolders(const FileObjects& items,
                                    const std::vector<std::string>& privacyFolderPathes) {
    FileObjects kept;
    for (const auto& item : items) {
        // An item for which trailingPath gives nothing is compared as an empty string, so it stays
        // unless the list has an empty entry.
        auto below = trailingPath(item->realPath(), "").value_or("");
        if (std::find(privacyFolderPathes.begin(), privacyFolderPathes.end(), below) ==
            privacyFolderPathes.end())
            kept.push_back(item);
    }
    return kept;
}

FileObjects hidePrivacyFolders(const FileObjects& items,
                               const std::function<bool(const FileObject&)>& isPrivacy) {
    FileObjects kept;
    for (const auto& item : items)
        if (!isPrivacy(*item)) kept.push_back(item);
    return kept;
}

FileObjects assignNamePaths(const FileObjects& items, const std::function<void(FileObject&)>& assign) {
    // The items themselves are changed, and the list returned holds the same pointers.
    for (const auto& item : items)
        assign(*item);
    return items;
}

} // namespace FileListFilters
