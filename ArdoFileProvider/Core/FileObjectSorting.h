#pragma once
// Orders a folder listing for display by one criterion, optionally with
// folders first or videos first. A small value without state.

#include "ArdoFileProvider/Core/FileObject.h"

#include <memory>
#include <vector>

struct FileObjectSorting {
    enum class SortType : uint8_t { name = 0, extension = 1, modifiedDate = 2, creationDate = 3, size = 4 };

    SortType sortType = SortType::name;
    bool ascending = true;
    bool isDirectoriesFirst = false;
    // Videos first, then other files, then folders.
    bool isVideoFirst = false;

    FileObjectSorting(SortType sortType, bool ascending, bool isDirectoriesFirst = false,
                      bool isVideoFirst = false)
        : sortType(sortType), ascending(ascending), isDirectoriesFirst(isDirectoriesFirst),
          isVideoFirst(isVideoFirst) {}

    static const FileObjectSorting nameAscending, nameDescending, sizeAscending, sizeDescending,
        extensionAscending, extensionDescending, modifiedDateAscending, modifiedDateDescending,
        creationDateAscending, creationDateDescending;

    // A stable sort: items that compare equal keep their listing order.
    std::vector<std::shared_ptr<FileObject>>
    sort(const std::vector<std::shared_ptr<FileObject>>& files) const;
    bool isOrderedBefore(const FileObject& lhs, const FileObject& rhs) const;
};
