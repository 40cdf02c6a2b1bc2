#pragma once
// The home section editor: the library section's rows in order, each with its on/off button,
// in a table that is always reordering. Nothing is written while editing. Done saves the order
// and the switches through the store (the home screen rebuilds on its notification) and closes
// the editor; a save the store refuses keeps the editor open with its edits and shows the
// error alert. Cancel closes it and drops the edits. Presented modally; main thread only.

#include "Corvane_iOS/Model/HomeResource.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <vector>

class EditCorvaneVC : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr const char* className = "EditCorvaneVC";
    static constexpr const char* cellIdentifier = "EditCorvaneCell";

    // Reads every home section from the store.
    EditCorvaneVC();

    // Outlets, set by the interface file.
    std::weak_ptr<UITableView> corvaneDisplayTypesTableView;
    std::weak_ptr<UINavigationBar> naviBar;

    std::vector<HomeResourceDisplayType> displayTypeList;
    std::vector<HomeResource> homeResources;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    virtual void setupViews();

    void cancelAction(UIControl* sender);
    void doneAction(UIControl* sender);

    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    bool canEditRowAt(UITableView&, const IndexPath&) override { return true; }
    bool canMoveRowAt(UITableView&, const IndexPath&) override { return true; }
    void moveRowAt(UITableView& tableView, const IndexPath& from, const IndexPath& to) override;
    UITableViewCellEditingStyle editingStyleForRowAt(UITableView&, const IndexPath&) override {
        return UITableViewCellEditingStyle::none;
    }
    bool shouldIndentWhileEditingRowAt(UITableView&, const IndexPath&) override { return false; }
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 52; }

private:
    void toggle(bool isOn, MediaDisplayType type);
    // The library section of homeResources takes a copy of the shown list.
    void mirrorIntoLibrarySection();
};
