#pragma once
// The position of an item in a sectioned list (collection and table views). Foundation's value,
// kept with the kit because only lists use it. `item` and `row` name the same index.

#include <compare>

struct IndexPath {
    int section = 0;
    int item = 0;

    constexpr IndexPath() = default;
    constexpr IndexPath(int item, int section) : section(section), item(item) {}
    static constexpr IndexPath forRow(int row, int section) { return {row, section}; }
    constexpr int row() const { return item; }

    auto operator<=>(const IndexPath&) const = default;
};
