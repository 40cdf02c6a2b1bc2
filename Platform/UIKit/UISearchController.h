#pragma once
// A search bar that a screen installs on its navigation item; every edit of its text asks the
// results updater to search again. Main thread only.

#include "Platform/UIKit/UISearchBar.h"

#include <memory>

class UISearchController;

class UISearchResultsUpdating {
public:
    virtual ~UISearchResultsUpdating() = default;
    virtual void updateSearchResultsForSearchController(UISearchController& searchController) = 0;
};

class UISearchController : public std::enable_shared_from_this<UISearchController> {
public:
    // No separate results screen: the installing screen shows the results itself.
    static std::shared_ptr<UISearchController> make();

    const std::shared_ptr<UISearchBar> searchBar = std::make_shared<UISearchBar>();
    std::weak_ptr<UISearchResultsUpdating> searchResultsUpdater;
    bool obscuresBackgroundDuringPresentation = true;
    bool hidesNavigationBarDuringPresentation = true;
};
