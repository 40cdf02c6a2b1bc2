#pragma once
// The kinds of file source that can be added, in three groups (local, network, cloud). A row
// opens the account form of its kind; the other-drives row opens the help article; the 139 and
// 123 rows carry their drives' offers until the user says they were taken. Main queue only.

#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <vector>

class FileSourceAddItemCell : public UITableViewCell {
public:
    static constexpr const char* className = "FileSourceAddItemCell";
    FileSourceAddItemCell();

    std::shared_ptr<UIImageView> sourceImgView;
    std::shared_ptr<UILabel> sourceNameLabel;
    std::shared_ptr<UIButton> getFreeBtn;
    std::function<void(UIButton&)> getFreeClicked;

    void getFreeAction();
    void layoutSubviews() override;
};

class FileProvidersAddListVC : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    static std::shared_ptr<FileProvidersAddListVC> make();
    // Registers the screen in the storyboard "Files" and its cells' interface files; idempotent.
    static void registerInterfaceFile();

    // Built afresh on every call, so the titles follow the language.
    static std::vector<FileAddSourceGroup> groups();

    std::weak_ptr<UITableView> listTableView;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    virtual void setupViews();

    void showDrivePromotion(FileSourceProviderType type, UIButton& button);
    // Opens the page only when the system can open it.
    static void openDrivePromotionPage(const std::optional<URL>& url);

    int numberOfSections(UITableView&) override;
    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::optional<std::string> titleForHeaderInSection(UITableView&, int section) override;
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 52; }
    std::optional<double> heightForHeaderInSection(UITableView&, int) override { return 40; }
    std::optional<double> heightForFooterInSection(UITableView&, int) override;
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;

private:
    FileProvidersAddListVC() = default;
    std::shared_ptr<UITableView> table_;
};
