/*
 * Edits a working copy of the home rows and writes it to the store in one step. The full section
 * list is read on construction and the shown rows when the views are set up; a switch or a move
 * changes the shown rows first and then copies them into the library section. That copy matters
 * because saving hands over the full section list, never the shown rows. The table asks this
 * controller for cells, and each cell reports its switch back through a closure.
 */
#include "Corvane_iOS/Home/EditCorvaneVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/EditCorvaneCell.h"
#include "Corvane_iOS/Home/LibraryViewInterfaceFiles.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>

namespace {

// Takes the first library section; with none the result is empty and the table shows no rows.
std::vector<HomeResourceDisplayType> librarySection(const std::vector<HomeResource>& resources) {
    auto it = std::find_if(resources.begin(), resources.end(),
                           [](const HomeResource& r) { return r.resourceSectionType == ListSectionType::corvane; });
    return it == resources.end() ? std::vector<HomeResourceDisplayType>{} : it->displayTypeList;
}

} // namespace

EditCorvaneVC::EditCorvaneVC() : homeResources(LocalDBManager::shared().fetchHomeResources(false)) {}

// Builds the view from its nib and finds the outlets by identifier. The controller must already be
// owned by a shared pointer, since shared_from_this() is used here and again in setupViews().
void EditCorvaneVC::loadView() {
    registerLibraryViewInterfaceFiles();
    auto objects = UINib::instantiate(className);
    if (objects.empty() || !objects.front()) {
        // The base view stands in and the outlets stay empty; setupViews() and the layout pass
        // test for that and leave the missing views alone.
        nibLoadingFailed(className, UINib::exists(className) ? "it has no top-level view" : "no such nib");
        return UIViewController::loadView();
    }
    auto root = objects.front();
    setView(root);
    // A view that is absent or of another class casts to null, which leaves the outlet empty.
    corvaneDisplayTypesTableView = std::dynamic_pointer_cast<UITableView>(root->viewWithIdentifier("corvaneDisplayTypesTableView"));
    naviBar = std::dynamic_pointer_cast<UINavigationBar>(root->viewWithIdentifier("editcorvane.navibar"));
    // The closures live in controls under this controller's own view, so a strong reference would
    // keep controller and view alive in a cycle.
    std::weak_ptr<EditCorvaneVC> weak = std::static_pointer_cast<EditCorvaneVC>(shared_from_this());
    if (auto cancel = std::dynamic_pointer_cast<UIControl>(root->viewWithIdentifier("editcorvane.cancel")))
        cancel->addTarget(
            [weak](UIControl& sender) {
                if (auto self = weak.lock()) self->cancelAction(&sender);
            },
            UIControlEvents::touchUpInside);
    if (auto done = std::dynamic_pointer_cast<UIControl>(root->viewWithIdentifier("editcorvane.done")))
        done->addTarget(
            [weak](UIControl& sender) {
                if (auto self = weak.lock()) self->doneAction(&sender);
            },
            UIControlEvents::touchUpInside);
}

void EditCorvaneVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    setupViews();
}

void EditCorvaneVC::viewDidLayoutSubviews() {
    auto bar = naviBar.lock();
    auto table = corvaneDisplayTypesTableView.lock();
    if (!bar || !table) return;
    const CGRect b = view()->bounds();
    // The bar also covers the top safe area: an inset of 47 and a bar of 44 make it 91 high, and
    // in a view of 844 the table gets the remaining 753.
    const double barHeight = view()->safeAreaInsets().top + UINavigationBar::barHeight;
    bar->setFrame({0, 0, b.width(), barHeight});
    // A view shorter than the bar gives a table of height 0 instead of a negative one.
    table->setFrame({0, barHeight, b.width(), std::max(0.0, b.height() - barHeight)});
}

void EditCorvaneVC::setupViews() {
    displayTypeList = librarySection(LocalDBManager::shared().fetchHomeResources(false));
    if (auto bar = naviBar.lock()) bar->titleLabel()->setText(localized("Home.Action.EditCorvane"));
    auto table = corvaneDisplayTypesTableView.lock();
    if (!table) return;
    auto self = std::static_pointer_cast<EditCorvaneVC>(shared_from_this());
    // Source, delegate and cell nib are all in place before reloadData(), which makes the table
    // ask for rows and dequeue cells by this identifier.
    table->dataSource = self;
    table->delegate = self;
    table->registerNib(EditCorvaneCell::className, cellIdentifier);
    table->setEditing(true, false);
    table->reloadData();
}

int EditCorvaneVC::numberOfRowsInSection(UITableView&, int) {
    return int(displayTypeList.size());
}

std::shared_ptr<UITableViewCell> EditCorvaneVC::cellForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<EditCorvaneCell>(tableView.dequeueReusableCell(cellIdentifier, indexPath));
    // A row out of range returns the cell unfilled, and a cell of another class returns null.
    if (!cell || indexPath.row() < 0 || indexPath.row() >= int(displayTypeList.size())) return cell;
    const HomeResourceDisplayType& row = displayTypeList[size_t(indexPath.row())];
    cell->selectionStyle = UITableViewCell::SelectionStyle::none;
    // Cells are reused, so kind, title, switch and closure are all set anew for the row.
    cell->displayType = row.mediaDisplayType;
    if (auto label = cell->displayTypeLabel.lock()) label->setText(::title(row.mediaDisplayType));
    if (auto button = cell->selectBtn.lock()) {
        button->setSelected(row.isEnable);
        button->setHidden(false);
    }
    std::weak_ptr<EditCorvaneVC> weak = std::static_pointer_cast<EditCorvaneVC>(shared_from_this());
    // The closure passes on the row's kind and no index: after a move an index kept here would
    // point at another row.
    cell->enableDisableDisplayType = [weak](bool isOn, std::optional<MediaDisplayType> type) {
        auto self = weak.lock();
        if (!self || !type) return;
        self->toggle(isOn, *type);
    };
    return cell;
}

// Looks the row up by kind and ignores a kind that is not listed. No reload is needed, as the
// button has already flipped itself.
void EditCorvaneVC::toggle(bool isOn, MediaDisplayType type) {
    auto it = std::find_if(displayTypeList.begin(), displayTypeList.end(),
                           [&](const HomeResourceDisplayType& row) { return row.mediaDisplayType == type; });
    if (it == displayTypeList.end()) return;
    it->isEnable = isOn;
    mirrorIntoLibrarySection();
}

// The target index counts rows after the removal. Moving row 0 to 2 in A, B, C, D first leaves B,
// C, D and then gives B, C, A, D.
void EditCorvaneVC::moveRowAt(UITableView&, const IndexPath& from, const IndexPath& to) {
    const int count = int(displayTypeList.size());
    if (from.row() < 0 || from.row() >= count) return;
    // Copied out first, because erase() destroys the element.
    HomeResourceDisplayType moved = displayTypeList[size_t(from.row())];
    displayTypeList.erase(displayTypeList.begin() + from.row());
    // The upper limit is the shortened size, so an index equal to it appends at the end.
    const int at = std::clamp(to.row(), 0, int(displayTypeList.size()));
    displayTypeList.insert(displayTypeList.begin() + at, moved);
    mirrorIntoLibrarySection();
}

// Must follow each change of the shown rows, or Done would save the old ones. Without a library
// section nothing is copied.
void EditCorvaneVC::mirrorIntoLibrarySection() {
    auto it = std::find_if(homeResources.begin(), homeResources.end(),
                           [](const HomeResource& r) { return r.resourceSectionType == ListSectionType::corvane; });
    if (it != homeResources.end()) it->displayTypeList = displayTypeList;
}

// The edits exist only in this controller's two lists, so closing without a save is enough to drop
// them.
void EditCorvaneVC::cancelAction(UIControl*) {
    dismiss(true);
}

void EditCorvaneVC::doneAction(UIControl*) {
    // A refused save must not look saved: the edits stay on screen for another try.
    if (!LocalDBManager::shared().saveHomeResources(homeResources)) {
        CXLogger::error("[EditCorvaneVC] the home rows could not be saved");
        CXAlert::show(std::nullopt, localized("Home.EditCorvane.SaveFailed"), CXAlertType::error, std::nullopt,
                      std::nullopt, std::nullopt, false);
        return;
    }
    dismiss(true);
}
