/*
 * The table of library resources: a fixed first section of five rows, then one section per account
 * that has folders. The account list is cached in fileProviders, while the folders are read from
 * the store again for each row count and each cell. Notices either refresh the visible rows of the
 * first section or reload the accounts, and their handlers move to the main queue before touching
 * the table. A folder switch runs its store call on a background queue, with a flag raised
 * meanwhile so that the folder notice it causes does not reload the table.
 */
#include "Corvane_iOS/Settings/ResourceSettingsVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Settings/CacheClearCell.h"
#include "Corvane_iOS/Settings/RefreshCorvaneCell.h"
#include "Corvane_iOS/Settings/ResourceSettingsCells.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <set>

namespace {
// The first section's rows, dequeued by their class names.
constexpr const char* kTopRows[] = {"MediaInfoSettingsCell", "RefreshCorvaneCell", "RefreshOnlineDataCell",
                                    "CacheClearCell", "CacheClearSubCell"};

// Folders of one account, in the store's order. A failed read gives an empty list, so callers see
// an account without folders and not an error.
std::vector<FileSource> sourcesOf(const UUID& providerID) {
    auto sources = LocalDBManager::shared().fetchFileSources(providerID);
    return sources.ok() ? *sources : std::vector<FileSource>{};
}
} // namespace

std::shared_ptr<ResourceSettingsVC> ResourceSettingsVC::make() {
    auto screen = std::make_shared<ResourceSettingsVC>();
    screen->title = localized("Preferences.Resource.Title");
    return screen;
}

void ResourceSettingsVC::viewDidLoad() {
    SettingsTableVC::viewDidLoad();
    // Cells must be registered before the first load, because that load ends in reloadData and the
    // table then dequeues by these identifiers.
    registerCells();
    loadFileProviders();
    auto center = NotificationCenter::defaultCenter();
    std::weak_ptr<ResourceSettingsVC> weak = std::static_pointer_cast<ResourceSettingsVC>(shared());
    auto observe = [&](const char* name, std::function<void(ResourceSettingsVC&)> handler) {
        // The observer captures the screen weakly, so being registered does not keep the screen
        // alive, and a notice that comes after it has gone does nothing. The guard stored in
        // observers_ pairs the center with the token.
        observers_.emplace_back(center, center->addObserver(name, nullptr, nullptr, [weak, handler](const Notification&) {
                                    if (auto screen = weak.lock()) handler(*screen);
                                }));
    };
    observe(kMediaItemUpdated, [](ResourceSettingsVC& s) { s.handleMediaItemUpdated(); });
    // Start and finish notices share one handler, since it reads the current flags and does not
    // depend on which notice came.
    for (const char* name : {kCloudSyncStart, kScrapperStart, kScrapperRefreshFileStart, kScrapperRefreshTmdbInfoStart,
                             kCloudSyncFinished, kScrapperFinished, kScrapperRefreshFileFinished,
                             kScrapperRefreshTmdbInfoFinished})
        observe(name, [](ResourceSettingsVC& s) { s.updateRefreshState(); });
    observe(kFileSourceChanged, [](ResourceSettingsVC& s) { s.handleFileSourceChanged(); });
}

void ResourceSettingsVC::registerCells() {
    auto table = tableView();
    // The identifiers for these five classes must equal the entries of kTopRows, which
    // cellForRowAt uses to dequeue them.
    table->registerClass([] { return std::make_shared<MediaInfoSettingsCell>(); }, "MediaInfoSettingsCell");
    table->registerClass([] { return std::make_shared<RefreshCorvaneCell>(); }, "RefreshCorvaneCell");
    table->registerClass([] { return std::make_shared<RefreshOnlineDataCell>(); }, "RefreshOnlineDataCell");
    table->registerClass([] { return std::make_shared<CacheClearCell>(); }, "CacheClearCell");
    table->registerClass([] { return std::make_shared<CacheClearSubCell>(); }, "CacheClearSubCell");
    // Puts in place the nib names that the next two calls refer to.
    registerResourceSettingsNibs();
    table->registerNib("FileSourceSettingsCell", "FileSourceSettingsCell");
    table->registerHeaderFooterNib("FileSourceSettingsHeaderView", "FileSourceSettingsHeaderView");
}

// Rebuilds the account list from the available accounts, keeping their order and leaving out those
// that own no folder. If accounts A, B and C exist and only A and C have folders, the table gets
// sections 1 and 2 for them. When either read fails the list ends up empty and only the first
// section remains.
void ResourceSettingsVC::loadFileProviders() {
    auto& store = LocalDBManager::shared();
    auto providers = store.getAllAvailableFileSourcesProviders();
    auto sources = store.fetchAllFileSources();
    std::set<UUID> withSources;
    if (sources.ok())
        for (const auto& source : *sources) withSources.insert(source.providerId);
    fileProviders.clear();
    if (providers.ok())
        for (const auto& provider : *providers)
            if (withSources.count(provider.id)) fileProviders.push_back(provider);
    ++providerLoads_;
    tableView()->reloadData();
}

void ResourceSettingsVC::handleMediaItemUpdated() {
    std::weak_ptr<ResourceSettingsVC> weak = std::static_pointer_cast<ResourceSettingsVC>(shared());
    DispatchQueue::main()->async([weak] {
        auto screen = weak.lock();
        if (!screen) return;
        // Row 0 is the statistics row. If the table has no cell for it at the moment the cast
        // gives null and nothing is done, as cellForRowAt updates the cell when it is next
        // dequeued.
        if (auto cell = std::dynamic_pointer_cast<MediaInfoSettingsCell>(
                screen->tableView()->cellForRow(IndexPath::forRow(0, 0))))
            cell->updateMediaInfo();
    });
}

void ResourceSettingsVC::updateRefreshState() {
    std::weak_ptr<ResourceSettingsVC> weak = std::static_pointer_cast<ResourceSettingsVC>(shared());
    DispatchQueue::main()->async([weak] {
        auto screen = weak.lock();
        if (!screen) return;
        auto table = screen->tableView();
        // Rows 1 and 2 must match the positions in kTopRows. The casts also guard against a row
        // that has no cell now.
        if (auto rescan = std::dynamic_pointer_cast<RefreshCorvaneCell>(table->cellForRow(IndexPath::forRow(1, 0))))
            rescan->updateRescanState();
        if (auto online = std::dynamic_pointer_cast<RefreshOnlineDataCell>(table->cellForRow(IndexPath::forRow(2, 0))))
            online->updateOnlineRefreshState();
    });
}

void ResourceSettingsVC::handleFileSourceChanged() {
    // Our own switch's notice comes while the flag is up: the table stays as the finger left it.
    if (isChangeFileSource.load()) return;
    std::weak_ptr<ResourceSettingsVC> weak = std::static_pointer_cast<ResourceSettingsVC>(shared());
    DispatchQueue::main()->async([weak] {
        if (auto screen = weak.lock()) screen->loadFileProviders();
    });
}

// A failed read counts as no folders, which hides the account headers and selects the footer text
// for an empty library.
bool ResourceSettingsVC::libraryHasSources() const {
    auto sources = LocalDBManager::shared().fetchAllFileSources();
    return sources.ok() && !sources->empty();
}

int ResourceSettingsVC::numberOfRowsInSection(UITableView&, int section) {
    // Must equal the length of kTopRows, which is indexed by row without a bounds check.
    if (section == 0) return 5;
    // Section n shows account n - 1. With two accounts, sections 1 and 2 are valid, and section 3
    // gives 2 >= 2 and so no rows.
    if (section - 1 >= int(fileProviders.size())) return 0;
    return int(sourcesOf(fileProviders[size_t(section - 1)].id).size());
}

std::shared_ptr<UITableViewCell> ResourceSettingsVC::cellForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto cell = tableView.dequeueReusableCell(kTopRows[indexPath.row()], indexPath);
        // The updates run on every dequeue, so a row scrolled back into view shows the present
        // counts, sizes and busy state.
        if (auto c = std::dynamic_pointer_cast<MediaInfoSettingsCell>(cell)) c->updateMediaInfo();
        else if (auto c = std::dynamic_pointer_cast<RefreshCorvaneCell>(cell)) c->updateRescanState();
        else if (auto c = std::dynamic_pointer_cast<RefreshOnlineDataCell>(cell)) c->updateOnlineRefreshState();
        else if (auto c = std::dynamic_pointer_cast<CacheClearCell>(cell)) c->updateCacheSize();
        else if (auto c = std::dynamic_pointer_cast<CacheClearSubCell>(cell)) c->updateSubtitleCacheSize();
        return cell;
    }
    const auto sources = sourcesOf(fileProviders.at(size_t(indexPath.section - 1)).id);
    auto cell = std::dynamic_pointer_cast<FileSourceSettingsCell>(
        tableView.dequeueReusableCell("FileSourceSettingsCell", indexPath));
    if (!cell) return nullptr;
    auto label = cell->providerNameLabel.lock();
    auto button = cell->selectedBtn.lock();
    // The folders were read again for this cell and may be fewer than when the rows were counted.
    // Such a row is left blank, and without a callback its button changes nothing in the store.
    if (indexPath.row() >= int(sources.size())) {
        if (label) label->setText("");
        if (button) button->setSelected(false);
        cell->stateChanged = nullptr;
        return cell;
    }
    const FileSource source = sources[size_t(indexPath.row())];
    if (label) label->setText(source.name);
    if (button) button->setSelected(source.isEnable);
    std::weak_ptr<ResourceSettingsVC> weak = std::static_pointer_cast<ResourceSettingsVC>(shared());
    // The cell owns this callback, so a strong pointer to the cell inside it would be a cycle that
    // never frees. The folder is captured by value and does not depend on the list read above.
    std::weak_ptr<FileSourceSettingsCell> weakCell = cell;
    cell->stateChanged = [weak, weakCell, source](bool enable) {
        auto screen = weak.lock();
        auto row = weakCell.lock();
        if (screen && row) screen->changeFileSource(source, row, enable);
    };
    return cell;
}

// Carries out one folder switch in three steps: lock the button and raise the flag on the main
// thread, write to the store on a global queue, then come back to the main queue to undo both. The
// button already shows the new state when this is called.
void ResourceSettingsVC::changeFileSource(const FileSource& source, const std::shared_ptr<UITableViewCell>& cell,
                                          bool enable) {
    auto row = std::dynamic_pointer_cast<FileSourceSettingsCell>(cell);
    auto button = row ? row->selectedBtn.lock() : nullptr;
    if (button) button->setEnabled(false);
    // Raised before the work is queued, so the notice from the store call finds it up and
    // handleFileSourceChanged returns early.
    isChangeFileSource = true;
    std::weak_ptr<ResourceSettingsVC> weak = std::static_pointer_cast<ResourceSettingsVC>(shared());
    // The row is held strongly so its button can be enabled again afterwards, while the screen is
    // weak and may close during the store call. Only the folder's id travels along, not the whole
    // record.
    DispatchQueue::global()->async([weak, row, id = source.id, enable] {
        if (enable) LocalDBManager::shared().enableFileSource(id);
        else LocalDBManager::shared().disableFileSource(id);
        DispatchQueue::main()->async([weak, row] {
            if (row)
                if (auto button = row->selectedBtn.lock()) button->setEnabled(true);
            if (auto screen = weak.lock()) {
                // Lowered only after the store call has returned. From here on folder notices
                // reload the accounts again.
                screen->isChangeFileSource = false;
                ++screen->finishedSwitches_;
            }
        });
    });
}

std::shared_ptr<UIView> ResourceSettingsVC::viewForHeaderInSection(UITableView& tableView, int section) {
    // The first section has no account, and the bounds check covers a section the list no longer
    // reaches. Section 1 takes the name of account 0.
    if (section == 0 || section - 1 >= int(fileProviders.size()) || !libraryHasSources()) return nullptr;
    auto header = std::dynamic_pointer_cast<FileSourceSettingsHeaderView>(
        tableView.dequeueReusableHeaderFooterView("FileSourceSettingsHeaderView"));
    if (!header) return nullptr;
    if (auto label = header->fileProvideNameLabel.lock()) label->setText(fileProviders[size_t(section - 1)].name);
    return header;
}

std::optional<std::string> ResourceSettingsVC::titleForFooterInSection(UITableView&, int section) {
    if (section != 0) return std::nullopt;
    // The first section's footer sits right above the folder sections, so its text depends on
    // whether there are folders to follow.
    return localized(libraryHasSources() ? "Preferences.Resource.File" : "Preferences.Resource.NoFileResources");
}

std::optional<double> ResourceSettingsVC::heightForHeaderInSection(UITableView& tableView, int section) {
    if (section == 0) return UITableViewController::heightForHeaderInSection(tableView, section);
    // The same height that the account header reports from its sizeThatFits.
    return 30;
}

std::optional<double> ResourceSettingsVC::heightForFooterInSection(UITableView&, int section) {
    return section == 0 ? 60 : 12;
}

// Selecting a row does what its button does, by finding the cell's type and calling its action.
// The statistics row matches no branch and is merely deselected.
void ResourceSettingsVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    auto cell = tableView.cellForRow(indexPath);
    if (auto c = std::dynamic_pointer_cast<RefreshCorvaneCell>(cell)) c->refreshCorvaneAction();
    else if (auto c = std::dynamic_pointer_cast<RefreshOnlineDataCell>(cell)) c->refreshOnlineDataAction();
    else if (auto c = std::dynamic_pointer_cast<CacheClearCell>(cell)) c->clearCacheAction();
    else if (auto c = std::dynamic_pointer_cast<CacheClearSubCell>(cell)) c->clearCachedSubtitlsAction();
    else if (auto c = std::dynamic_pointer_cast<FileSourceSettingsCell>(cell)) {
        // The enabled check matters because selectAction itself does not look at it: without it,
        // selecting the row while its store call runs would flip the folder again and queue a
        // second switch.
        if (auto button = c->selectedBtn.lock(); button && button->isEnabled()) c->selectAction();
    }
}
