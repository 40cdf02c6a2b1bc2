#pragma once
// What the library lists need beyond the home library: people credited in seeded titles, the
// list settings in the user-defaults file, and the store file's path (to make it refuse writes).
//
//     auto people = seedListPeople(manager);   // after seedHomeLibrary
//     writeListSettings({.mediaListDisplayType = 0});

#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Platform/Foundation/PropertyList.h"

#include <optional>
#include <string>

class LocalDBManager;

struct ListPeople {
    // Credited in the movie Heat and the show Harbor Lights, with a profile picture.
    MediaItemPersonInfo castMember;
    // No name and no picture, credited in Dune.
    MediaItemPersonInfo unnamed;
};
ListPeople seedListPeople(LocalDBManager& manager);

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
