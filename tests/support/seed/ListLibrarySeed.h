#pragma once
// What the library lists need beyond the home library: people credited in seeded titles, the
// list settings in the user-defaults file, and the store file's path (to make it refuse writes).
//
//     auto people = seedListPeople(manager);   // after seedHomeLibrary
//     writeListSettings({.mediaListDisplayType = 0});

#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Platform/Foundation/PropertyList.h"

#include <optional>
#include <string>
#include <vector>

class LocalDBManager;

struct ListPeople {
    // Credited in the movie Heat and the show Harbor Lights, with a profile picture.
    MediaItemPersonInfo castMember;
    // No name and no picture, credited in Dune.
    MediaItemPersonInfo unnamed;
};
ListPeople seedListPeople(LocalDBManager& manager);

// Items no list may show, beside the home library: a movie on a second source that is then
// disabled, and a movie in a private folder of the library's share. Both are Drama, PG-13,
// rated 7.7, released in 2016, started (progress 0.3) and credit the cast member, so that every
// list kind that would otherwise hold them is tried. Returns their titles.
std::vector<std::string> seedHiddenListItems(LocalDBManager& manager, const FileSource& share);

// The list settings; an absent value removes the key, a value is written as given.
struct ListSettings {
    std::optional<PropertyListValue> mediaSortType;
    std::optional<PropertyListValue> mediaSortOrderType;
    std::optional<PropertyListValue> episodeSortType;
    std::optional<PropertyListValue> episodeSortOrderType;
    std::optional<PropertyListValue> mediaListDisplayType;
    std::optional<PropertyListValue> listDisplayType;
};
// Writes them into the standard user defaults and flushes its file.
void writeListSettings(const ListSettings& settings);

// The path of the store's file.
std::string storeFilePath(LocalDBManager& manager);
