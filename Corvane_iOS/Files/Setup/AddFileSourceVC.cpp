/*
 * Lists the shares or folders of one account and lets the user store one of them as a source or go
 * a level deeper. load picks the way to list by account type and share, and show takes each
 * outcome on the main queue and refreshes the table. Opening a row pushes a new instance for the
 * next level, so account, share and path stay fixed for a screen's life. Both the select buttons
 * and the bar item end in an AddFileSourceAlert, which returnToFilesOnSave has prepared first.
 */
#include "Corvane_iOS/Files/Setup/AddFileSourceVC.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceCell.h"
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/Model/SMBServerConfig+FileProvider.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"

AddFileSourceVC::AddFileSourceVC(FileSourceProvider account, std::optional<std::string> share, std::string path)
    : account(std::move(account)), share(std::move(share)), path(std::move(path)) {}

std::shared_ptr<AddFileSourceVC> AddFileSourceVC::make(FileSourceProvider account, std::optional<std::string> share,
                                                       std::string path, std::string title) {
    // Comes first because viewDidLoad registers the cell by its class name and the dialogs are
    // loaded from interface files.
    ensureInterfaceFilesRegistered();
    // The constructor is private, which std::make_shared cannot reach. The screen must still be
    // owned by a shared_ptr, since weakSelf and viewDidLoad call shared_from_this, which throws
    // without an owner.
    auto screen = std::shared_ptr<AddFileSourceVC>(new AddFileSourceVC(std::move(account), std::move(share), std::move(path)));
    screen->title = std::move(title);
    return screen;
}

std::weak_ptr<AddFileSourceVC> AddFileSourceVC::weakSelf() {
    return std::static_pointer_cast<AddFileSourceVC>(shared_from_this());
}

void AddFileSourceVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    listTableView = std::make_shared<UITableView>(view()->bounds());
    auto self = std::static_pointer_cast<AddFileSourceVC>(shared_from_this());
    listTableView->dataSource = self;
    listTableView->delegate = self;
    listTableView->registerNib(AddFileSourceCell::className, AddFileSourceCell::className);
    view()->addSubview(listTableView);
    emptyLabel = UILabel::make();
    emptyLabel->accessibilityIdentifier = "addsource.empty";
    emptyLabel->setNumberOfLines(0);
    emptyLabel->textAlignment = NSTextAlignment::center;
    emptyLabel->textColor = UIColor::secondaryLabel();
    emptyLabel->setHidden(true);
    view()->addSubview(emptyLabel);
    // A server's share list has no folder of its own to offer.
    if (account.type != FileSourceProviderType::SMB || share) {
        // The item is made without an action and gets one holding the screen weakly. A strong
        // capture would be a cycle: the screen owns the item and the item owns its action.
        chooseFolderItem = UIBarButtonItem::make(localized("FileSource.Add.ThisFolder"), nullptr, nullptr);
        auto weak = weakSelf();
        chooseFolderItem->action = [weak] {
            if (auto self = weak.lock()) self->chooseThisFolder();
        };
        navigationItem.rightBarButtonItems = {chooseFolderItem};
    }
    // Runs last because load can call show at once when no provider can be made, and show needs
    // the table, the label and chooseFolderItem to be settled.
    load();
}

void AddFileSourceVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (!listTableView) return;
    const auto root = view();
    const auto safe = root->safeAreaInsets();
    // The table reaches down to the screen's bottom edge; the bottom inset set next lets the last
    // row scroll clear of the safe area.
    listTableView->setFrame({0, safe.top, root->bounds().width(), std::max(0.0, root->bounds().height() - safe.top)});
    listTableView->contentInset = {0, 0, safe.bottom, 0};
    emptyLabel->setFrame({24, safe.top + 40, std::max(0.0, root->bounds().width() - 48), 80});
}

// Has three ways to list: an SMB server's shares, a folder of an SMB share after connecting to it,
// or a folder of another account type. Each ends in show, which clears isLoading.
void AddFileSourceVC::load() {
    isLoading = true;
    auto weak = weakSelf();
    auto folders = [weak](std::vector<std::shared_ptr<FileObject>> items, std::optional<NSError> error) {
        std::vector<Row> rows;
        // Files are dropped here, so a folder that holds only files gives an empty list and the
        // "no folders" line.
        for (const auto& item : items)
            if (item->isDirectory()) rows.push_back({item->name(), item->path(), false});
        // The rows are built where the listing answers and handed over on the main queue. If the
        // screen has gone by then, the result is dropped.
        DispatchQueue::main()->async([weak, rows = std::move(rows), error] {
            if (auto self = weak.lock()) self->show(rows, error);
        });
    };
    if (account.type == FileSourceProviderType::SMB) {
        smb_ = smbFileProvider(account);
        if (!smb_) return show({}, NSError("AddFileSourceVC", 1));
        auto smb = smb_;
        if (!share) {
            smb->listShares([weak](std::vector<SMBShare> shares, std::optional<NSError> error) {
                std::vector<Row> rows;
                // Administrative shares ("IPC$", "C$") hold no media.
                for (const auto& s : shares)
                    if (!s.name.empty() && s.name.back() != '$') rows.push_back({s.name, "/", true});
                DispatchQueue::main()->async([weak, rows = std::move(rows), error] {
                    if (auto self = weak.lock()) self->show(rows, error);
                });
            });
            return;
        }
        const auto where = path;
        // The closure holds the provider, so it lives until the connection answers, and a copy of
        // the path, so it does not need the screen.
        smb->connectShare(*share, [smb, where, folders](bool connected, std::optional<NSError> error) {
            // An error is made up when the connection fails without one. With none, show would
            // take the failure for a folder without subfolders.
            if (!connected) return folders({}, error ? error : std::optional<NSError>(NSError("AddFileSourceVC", 2)));
            smb->contentsOfDirectory(where, folders);
        });
        return;
    }
    provider_ = makeFileProvider(account);
    if (!provider_) return show({}, NSError("AddFileSourceVC", 1));
    provider_->contentsOfDirectory(path, folders);
}

void AddFileSourceVC::show(std::vector<Row> list, std::optional<NSError> error) {
    // The rows must be replaced before reloadData, because the table reads its count and cells
    // from them.
    rows = std::move(list);
    loadError = std::move(error);
    isLoading = false;
    if (listTableView) listTableView->reloadData();
    if (!emptyLabel) return;
    // An error decides the text first. Without one, chooseFolderItem tells the two kinds of
    // listing apart, as it exists only where a folder is listed.
    emptyLabel->setText(localized(loadError ? "FileSource.Add.ListFailed"
                                  : chooseFolderItem ? "FileSource.Add.NoFolders"
                                                     : "FileSource.Add.NoShares"));
    emptyLabel->setHidden(!rows.empty());
}

// A place matches on account, path and share together. A share row "Media" is compared as share
// "Media" with path "/", a folder row with the screen's own share. A missing share equals an empty
// one, because selectRow passes an empty share for accounts without shares. If the sources cannot
// be read, the row counts as not stored.
bool AddFileSourceVC::isSource(const Row& row) const {
    auto all = LocalDBManager::shared().fetchAllFileSources();
    if (!all) return false;
    const auto rowShare = row.isShare ? std::optional<std::string>(row.name) : share;
    for (const auto& source : *all)
        if (source.providerId == account.id && source.path == row.path &&
            source.share.value_or("") == rowShare.value_or(""))
            return true;
    return false;
}

int AddFileSourceVC::numberOfRowsInSection(UITableView&, int) {
    return int(rows.size());
}

std::shared_ptr<UITableViewCell> AddFileSourceVC::cellForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<AddFileSourceCell>(
        tableView.dequeueReusableCell(AddFileSourceCell::className, indexPath));
    if (!cell || size_t(indexPath.row()) >= rows.size()) return std::make_shared<UITableViewCell>();
    const size_t index = size_t(indexPath.row());
    const auto& row = rows[index];
    cell->iconImgView->setImage(UIImage::named("ic_filesource_list"));
    cell->sourceNameLabel->setText(row.name);
    // Cells are reused, so the selected and connecting states are set for every row, or a cell
    // would keep those of the row it showed before.
    cell->selectedBtn->setSelected(isSource(row));
    cell->setConnecting(false);
    auto weak = weakSelf();
    // Keeps the index and not the row; selectRow checks it again, as the list may have been
    // replaced since.
    cell->selectAction = [weak, index](UIButton&) {
        if (auto self = weak.lock()) self->selectRow(index);
    };
    return cell;
}

void AddFileSourceVC::selectRow(size_t index) {
    if (index >= rows.size()) return;
    const auto row = rows[index];
    auto alert = loadFromNib<AddFileSourceAlert>();
    if (!alert) return;
    returnToFilesOnSave(*alert);
    if (row.isShare)
        alert->show(account, formName.value_or(row.name), row.name, std::string("/"));
    else
        alert->show(account, formName.value_or(row.name), share.value_or(""), row.path);
}

// Call it before the alert is shown. The alert gets only a weak hold on the navigation controller;
// without a controller no closure is set and saving leaves the stack alone.
void AddFileSourceVC::returnToFilesOnSave(AddFileSourceAlert& alert) {
    auto* navigation = navigationController();
    if (!navigation) return;
    // Saved, the new source is shown where the add began: the Files tab's list (or Home).
    std::weak_ptr<UIViewController> weakNavigation = navigation->shared();
    alert.fileSourceAdded = [weakNavigation] {
        if (auto n = std::dynamic_pointer_cast<UINavigationController>(weakNavigation.lock()))
            n->popToRootViewController(true);
    };
}

void AddFileSourceVC::chooseThisFolder() {
    if (account.type == FileSourceProviderType::SMB && !share) return;
    auto alert = loadFromNib<AddFileSourceAlert>();
    if (!alert) return;
    returnToFilesOnSave(*alert);
    // The top of a share is named after it, the top of a folder account after its folder.
    std::string suggested = URL::fileURLWithPath(path).lastPathComponent();
    // With share "Media" at "/" the name is "Media". Without a share, an account folder
    // "/dav/films" gives "films", and an account with no folder or just "/" gives the account's
    // own name. Deeper down, "/Media/Films" simply gives "Films".
    if (path == "/" || path.empty()) {
        const std::string accountFolder =
            account.path ? URL::fileURLWithPath(*account.path).lastPathComponent() : std::string();
        suggested = share ? *share : accountFolder.empty() || accountFolder == "/" ? account.name : accountFolder;
    }
    alert->show(account, formName.value_or(suggested), share.value_or(""), path);
}

void AddFileSourceVC::didMoveToParent(UIViewController* parent) {
    UIViewController::didMoveToParent(parent);
    // A non-null parent means the screen is being added, so only a removal goes on.
    if (parent || !removesUnfinishedAccount) return;
    // Checked a turn later: a stack set anew takes a screen out and puts it back at once.
    std::weak_ptr<AddFileSourceVC> weak = weakSelf();
    // The account is copied into the closure because the screen may already be destroyed when it
    // runs. In that case the lock fails and the removal goes ahead.
    DispatchQueue::main()->async([weak, account = account] {
        if (auto self = weak.lock(); self && self->parent()) return;
        FileProvidersVC::removeUnfinishedAccount(account);
    });
}

void AddFileSourceVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    openRow(size_t(indexPath.row()));
}

void AddFileSourceVC::openRow(size_t index) {
    if (index >= rows.size()) return;
    // A copy, since the connection's answer needs the row after this call has returned, when the
    // list may have changed.
    const auto row = rows[index];
    auto* navigation = navigationController();
    if (!navigation) return;
    if (!row.isShare) {
        auto folder = make(account, share, row.path, row.name);
        // Passed down every level, so the name typed in the form is still suggested for a folder
        // several levels deep.
        folder->formName = formName;
        navigation->pushViewController(folder, true);
        return;
    }
    // The share must open before its folders can be listed; its row spins meanwhile.
    auto cell = std::dynamic_pointer_cast<AddFileSourceCell>(listTableView->cellForRow(IndexPath(int(index), 0)));
    if (cell) cell->setConnecting(true);
    auto weak = weakSelf();
    std::weak_ptr<AddFileSourceCell> weakCell = cell;
    auto smb = smbFileProvider(account);
    if (!smb) return;
    smb->connectShare(row.name, [weak, weakCell, smb, row](bool connected, std::optional<NSError>) {
        DispatchQueue::main()->async([weak, weakCell, connected, row] {
            // The spinner stops before the other checks, so the row gets its button back after a
            // failed connection too.
            if (auto c = weakCell.lock()) c->setConnecting(false);
            auto self = weak.lock();
            if (!self || !connected) return;
            // The navigation controller is looked up again, because the user may have left this
            // screen while the share was connecting.
            if (auto* navigation = self->navigationController()) {
                auto folders = make(self->account, row.name, "/", row.name);
                folders->formName = self->formName;
                navigation->pushViewController(folders, true);
            }
        });
    });
}
