#pragma once
// Browses one account to pick a place as a source: an SMB server's shares (tapping one opens
// it, its row spinning while it connects), then folders, or a WebDAV account's folders. A row's
// select button opens the add-file-source dialog for that place, and its save goes back to the
// list the add began from; places already stored as sources show selected. A folder listing also
// offers the folder itself ("Choose This Folder"), so a folder that holds only files can become
// the source. Main queue only; listings run on the providers' queues and come back holding the
// screen weakly.

#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class AddFileSourceAlert;
class FileProvider;
class SMBFileProvider;
class UIBarButtonItem;
class UILabel;

class AddFileSourceVC : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // No share on an SMB account: its share list. Otherwise the folder `path` (of `share`).
    static std::shared_ptr<AddFileSourceVC> make(FileSourceProvider account, std::optional<std::string> share,
                                                 std::string path, std::string title);

    struct Row {
        std::string name;
        std::string path; // "/" for a share
        bool isShare = false;
    };
    const FileSourceProvider account;
    const std::optional<std::string> share;
    const std::string path;
    std::vector<Row> rows;
    bool isLoading = true;
    std::optional<NSError> loadError;
    std::shared_ptr<UITableView> listTableView;
    // The line shown over an empty listing: no folders here, or the listing failed.
    std::shared_ptr<UILabel> emptyLabel;
    // The bar item that offers the listed folder itself; none over a server's share list.
    std::shared_ptr<UIBarButtonItem> chooseFolderItem;
    // Set by the form that stored the account just before this screen: when the screen leaves
    // the navigation stack and the account still has no source, the account is removed (it
    // waited here for its first source and never reached the cloud), so an add the user backed
    // out of leaves nothing behind.
    bool removesUnfinishedAccount = false;
    // The name the user typed into the account's form just before: the dialog suggests it for
    // the place chosen, so the source is not named twice. None when browsing a stored account.
    std::optional<std::string> formName;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void load();
    // Whether a stored source is this place.
    bool isSource(const Row& row) const;
    // The dialog for a row's place.
    void selectRow(size_t index);
    // Opens a share (connecting first) or a folder in a new browser.
    void openRow(size_t index);
    // The dialog for the listed folder itself.
    void chooseThisFolder();
    void didMoveToParent(UIViewController* parent) override;

    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 56; }
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;

private:
    AddFileSourceVC(FileSourceProvider account, std::optional<std::string> share, std::string path);
    std::weak_ptr<AddFileSourceVC> weakSelf();
    void show(std::vector<Row> rows, std::optional<NSError> error);
    void returnToFilesOnSave(AddFileSourceAlert& alert);
    std::shared_ptr<SMBFileProvider> smb_;
    std::shared_ptr<FileProvider> provider_;
};
