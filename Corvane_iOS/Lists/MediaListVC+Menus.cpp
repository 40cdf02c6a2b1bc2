// The screen's menu: edit, sort (or the episode sort of a given list), item-kind filter, list or
// grid, and the playlist's deletion. Rebuilt from the settings every time it is set, so its
// marks never go stale.
#include "Corvane_iOS/Lists/MediaListVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"

namespace {
// Turns a body that takes the screen into an action handler. The handler holds the screen weakly,
// because the screen keeps the button, the button its menu and the menu its actions; a strong
// capture would close that circle and the screen would never be freed.
template <class F>
UIAction::Handler weakHandler(std::weak_ptr<MediaListVC> weak, F body) {
    return [weak, body](UIAction&) {
        if (auto screen = weak.lock()) body(*screen);
    };
}
} // namespace

std::shared_ptr<UIBarButtonItem> MediaListVC::moreMenuItem() {
    return UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), moreMenu());
}

// Refreshes the bar only while this screen is on top of its navigation stack, so a covered screen
// does not disturb the bar of the one above it.
void MediaListVC::updateBars() {
    if (auto* navigation = navigationController(); navigation && navigation->topViewController().get() == this)
        navigation->updateBar();
}

// Replaces the button as a whole, which is what brings new check marks and arrows into the menu.
// Call it after a setting has been written, not before, or the menu shows the old choice.
void MediaListVC::updateNavigationItems() {
    navigationItem.rightBarButtonItems = {moreMenuItem()};
    updateBars();
}

std::shared_ptr<UIMenu> MediaListVC::moreMenu() {
    auto weak = weakSelf();
    auto edit = UIAction::make(localized("Menu.Edit"), {}, 0, weakHandler(weak, [](MediaListVC& s) { s.beginEditingMode(); }));
    auto menu = UIMenu::make("", {edit});
    // A given list is sorted by the episode settings and gets neither the filter nor the media
    // sort, so its menu is complete here.
    if (isGivenList()) {
        menu->menus = {episodeSortMenu(), displayTypeMenu()};
        return menu;
    }
    menu->menus.push_back(mediaSortMenu());
    using enum MediaDisplayType;
    // These three modes already hold a single kind of item, so a kind filter would be pointless
    // there. A list without a mode, such as a person's, does get it.
    if (displayType != allMovies && displayType != allTVShows && displayType != others) menu->menus.push_back(filterMenu());
    menu->menus.push_back(displayTypeMenu());
    if (displayType == playlists) {
        auto remove = UIAction::make(localized("Menu.DeletePlaylist"), {}, 0,
                                     weakHandler(weak, [](MediaListVC& s) { s.deletePlaylistAction(); }));
        menu->menus.push_back(UIMenu::make("", {remove}, UIMenuOptions::displayInline));
    }
    return menu;
}

// Lists the sort types and marks the current one with a check and an arrow for its direction.
// Choosing the marked entry again reverses that direction, see chooseMediaSortType.
std::shared_ptr<UIMenu> MediaListVC::mediaSortMenu() {
    const auto current = CXSettings::mediaSortType();
    const bool ascending = CXSettings::mediaSortOrderType() == MediaSortOrderType::ascending;
    std::vector<std::shared_ptr<UIAction>> actions;
    for (auto type : settingsEnumAllCases<MediaSortType>()) {
        auto action = UIAction::make(::title(type), {}, 0,
                                     weakHandler(weakSelf(), [type](MediaListVC& s) { s.chooseMediaSortType(type); }));
        if (type == current) {
            action->state = UIAction::State::on;
            action->imageName = ascending ? "arrow.up" : "arrow.down";
        }
        actions.push_back(action);
    }
    return UIMenu::make(localized("Menu.Sort"), std::move(actions), UIMenuOptions::displayInline);
}

// The counterpart of mediaSortMenu for given lists, with its own pair of settings, so changing the
// episode sort leaves the order of the other lists alone.
std::shared_ptr<UIMenu> MediaListVC::episodeSortMenu() {
    const auto current = CXSettings::episodeSortType();
    const bool descending = CXSettings::episodeSortOrderType() == EpisodeSortOrderType::descending;
    std::vector<std::shared_ptr<UIAction>> actions;
    for (auto type : settingsEnumAllCases<EpisodeSortType>()) {
        auto action = UIAction::make(::title(type), {}, 0,
                                     weakHandler(weakSelf(), [type](MediaListVC& s) { s.chooseEpisodeSortType(type); }));
        if (type == current) {
            action->state = UIAction::State::on;
            action->imageName = descending ? "arrow.down" : "arrow.up";
        }
        actions.push_back(action);
    }
    return UIMenu::make(localized("Menu.Sort"), std::move(actions), UIMenuOptions::displayInline);
}

std::shared_ptr<UIMenu> MediaListVC::filterMenu() {
    // Indexed by the filter's raw value, so the titles must stay in the order of the enum, and a
    // new case needs a title here; otherwise the lookup runs past the end.
    static constexpr const char* kTitles[] = {"Media.Filter.All", "Media.Filter.Movie", "Media.Filter.TV",
                                              "Media.Filter.Others"};
    std::vector<std::shared_ptr<UIAction>> actions;
    for (auto type : settingsEnumAllCases<MediaFilterType>()) {
        auto action = UIAction::make(localized(kTitles[rawValue(type)]), {}, 0,
                                     weakHandler(weakSelf(), [type](MediaListVC& s) { s.chooseFilterType(type); }));
        // The filter is compared with the screen's own field, not with a stored setting: it
        // applies to this screen alone.
        if (type == mediaFilterType) action->state = UIAction::State::on;
        actions.push_back(action);
    }
    return UIMenu::make(localized("FileSource.FilterType.Title"), std::move(actions));
}

// Exactly one of the two entries is marked: grid when that is the setting, and list for any other
// value.
std::shared_ptr<UIMenu> MediaListVC::displayTypeMenu() {
    const auto current = CXSettings::mediaListDisplayType();
    auto grid = UIAction::make(localized("ListDisplayType.Grid.Title"), "square.grid.2x2", 0,
                               weakHandler(weakSelf(), [](MediaListVC& s) { s.chooseDisplayType(ListDisplayType::grid); }));
    auto list = UIAction::make(localized("ListDisplayType.List.Title"), "list.bullet", 0,
                               weakHandler(weakSelf(), [](MediaListVC& s) { s.chooseDisplayType(ListDisplayType::list); }));
    (current == ListDisplayType::grid ? grid : list)->state = UIAction::State::on;
    return UIMenu::make("", {grid, list}, UIMenuOptions::displayInline);
}

void MediaListVC::chooseMediaSortType(MediaSortType type) {
    // Another type starts descending; the current one flips.
    if (type != CXSettings::mediaSortType())
        CXDefaults::set(int64_t{1}, "mediaSortOrderType");
    else
        CXDefaults::set(int64_t{CXDefaults::integer("mediaSortOrderType", 1) != 0 ? 0 : 1}, "mediaSortOrderType");
    // Written after the order, because the comparison above needs the previous type. Both values
    // are stored before the menu is rebuilt and the load reads them. With nothing stored, tapping
    // the current type again turns the assumed order 1 into 0.
    CXDefaults::set(rawValue(type), "mediaSortType");
    updateNavigationItems();
    loadDisplayMediaItems();
}

// Works as chooseMediaSortType does, but an order that was never stored counts as 0 here. The
// first tap on the current type therefore stores 1, and the next one 0.
void MediaListVC::chooseEpisodeSortType(EpisodeSortType type) {
    if (type != CXSettings::episodeSortType())
        CXDefaults::set(int64_t{1}, "episodeSortOrderType");
    else
        CXDefaults::set(int64_t{CXDefaults::integer("episodeSortOrderType", 0) == 1 ? 0 : 1}, "episodeSortOrderType");
    CXDefaults::set(rawValue(type), "episodeSortType");
    updateNavigationItems();
    loadDisplayMediaItems();
}

// The filter has to be set before the load, which copies it into its request.
void MediaListVC::chooseFilterType(MediaFilterType type) {
    mediaFilterType = type;
    updateNavigationItems();
    loadDisplayMediaItems();
}

// Switching between table and grid shows the same items, so nothing is loaded again. The setting
// is stored first, because the rebuilt menu takes its check mark from it.
void MediaListVC::chooseDisplayType(ListDisplayType type) {
    CXDefaults::set(rawValue(type), "mediaListDisplayType");
    applyDisplayType();
    updateNavigationItems();
}
