/*
 * Lists the stored accounts grouped by kind and starts their add, open, finish and delete flows.
 * reloadProviders rebuilds the sections, the set of accounts that own a source and the names of
 * Local accounts from the database; the table callbacks then read them by index, so the data has
 * to be complete before the table reloads. Deletion goes through removeAccount, which announces
 * the change to other screens, while this screen fetches again by itself. Closures hold the
 * controller weakly and accounts by value, since a reload replaces the vectors they came from.
 */
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceVC.h"
#include "Corvane_iOS/Files/Setup/FileProvidersAddListVC.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIListContentConfiguration.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <mutex>

namespace {
constexpr const char* kCell = "FileProviderCell";

// An account row: the long-press menu's interaction is attached once however often it is reused.
class FileProviderCell : public UITableViewCell {
public:
    // An expired pointer means the cell has no live interaction; cellForRowAt tests this before it
    // attaches a new one.
    std::weak_ptr<UIContextMenuInteraction> menuInteraction;
};
} // namespace

// The constructor is private, so make_shared cannot reach it and the object is created with new. A
// shared_ptr has to own it: viewDidLoad and the menu code call shared_from_this, which throws on
// an object without such an owner.
std::shared_ptr<FileProvidersVC> FileProvidersVC::make() {
    return std::shared_ptr<FileProvidersVC>(new FileProvidersVC());
}

// Registers the add list as well, because showAddList asks the same storyboard for that screen by
// name.
void FileProvidersVC::registerInterfaceFile() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIStoryboard::registerViewController("Files", "FileProvidersVC", [] { return make(); });
        FileProvidersAddListVC::registerInterfaceFile();
    });
}

void FileProvidersVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    title = localized("File.Title.AddEditSource");
    listTableView = std::make_shared<UITableView>(view()->bounds(), UITableView::Style::grouped);
    listTableView->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto self = std::static_pointer_cast<FileProvidersVC>(shared_from_this());
    listTableView->dataSource = self;
    listTableView->delegate = self;
    // Cells come from this factory, so the cast in cellForRowAt finds the type that carries
    // menuInteraction.
    listTableView->registerClass([] { return std::make_shared<FileProviderCell>(); }, kCell);
    view()->addSubview(listTableView);
    reloadProviders();
}

void FileProvidersVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Back from the add list or a form: an account may have been added.
    if (listTableView) reloadProviders();
}

// Sections follow the order of the add list's groups, and a kind without accounts gets none. Two
// SMB accounts and one WebDAV account give two sections, with two providers and one. An account
// whose kind is in no group is not listed.
void FileProvidersVC::reloadProviders() {
    sections.clear();
    accountsWithSources.clear();
    localAccountNames.clear();
    if (auto sources = LocalDBManager::shared().fetchAllFileSources())
        for (const auto& source : *sources) {
            accountsWithSources.insert(source.providerId);
            // emplace leaves an existing key alone, so the first source fetched names the account:
            // with "Films" before "Music", it is listed as Films.
            if (source.providerType == FileSourceProviderType::Local) localAccountNames.emplace(source.providerId, source.name);
        }
    auto stored = LocalDBManager::shared().fetchFileSourceProviders(false);
    const std::vector<FileSourceProvider> all = stored ? *stored : std::vector<FileSourceProvider>{};
    for (const auto& group : FileProvidersAddListVC::groups())
        for (auto type : group.types) {
            Section section{type, {}};
            for (const auto& provider : all)
                if (provider.type == type) section.providers.push_back(provider);
            if (!section.providers.empty()) sections.push_back(std::move(section));
        }
    if (listTableView) listTableView->reloadData();
}

void FileProvidersVC::removeAccount(const FileSourceProvider& provider, bool inCloud) {
    // A Local account's bookmark is stored under the account's path.
    if (provider.type == FileSourceProviderType::Local && provider.path)
        CXBookMark::shared().removeBookMark(*provider.path);
    LocalDBManager::shared().deleteFileSourceProvider(provider.id, inCloud);
    // Posted after the deletion, so an observer that fetches again no longer finds the account.
    NotificationCenter::defaultCenter()->post(kFileSourceChanged);
}

void FileProvidersVC::removeUnfinishedAccount(const FileSourceProvider& provider) {
    // Without a source it never went up (it waits for its first), so no deletion goes either.
    auto sources = LocalDBManager::shared().fetchFileSources(provider.id);
    // A failed fetch leaves the account alone; only a fetch that succeeded and came back empty
    // shows that it has no source.
    if (sources && sources->empty()) removeAccount(provider, false);
}

// This class does not observe the notification that removeAccount posts, so it has to fetch again
// itself.
void FileProvidersVC::deleteProvider(const FileSourceProvider& provider) {
    removeAccount(provider);
    reloadProviders();
}

// Answers from the set filled by the last reloadProviders, not from the database. Accounts of
// other kinds are not counted as unfinished, even when they have no source.
bool FileProvidersVC::isUnfinished(const FileSourceProvider& provider) const {
    return provider.type == FileSourceProviderType::Local && !accountsWithSources.count(provider.id);
}

// The alert outlives this call and a reload may replace the sections meanwhile, so both handlers
// copy the account and lock the screen when they run. Adding needs the account's path and does
// nothing without one; removing takes the ordinary route of deleteProvider, cloud record included.
void FileProvidersVC::finishOrRemove(const FileSourceProvider& provider) {
    std::weak_ptr<FileProvidersVC> weak = std::static_pointer_cast<FileProvidersVC>(shared_from_this());
    auto finish = [weak, provider] {
        auto self = weak.lock();
        if (!self || !provider.path) return;
        auto alert = loadFromNib<AddFileSourceAlert>();
        if (!alert) return;
        // The new fetch is what clears the unfinished mark: the account enters accountsWithSources
        // and takes its first source's name.
        alert->fileSourceAdded = [weak] {
            if (auto screen = weak.lock()) screen->reloadProviders();
        };
        // The folder's own name is passed along with the path: a path ending in /Films gives
        // Films.
        alert->show(provider, URL::fileURLWithPath(*provider.path).lastPathComponent(), std::nullopt, *provider.path);
    };
    auto remove = [weak, provider] {
        if (auto self = weak.lock()) self->deleteProvider(provider);
    };
    CXAlert::show(provider.name, localized("FileProvider.Incomplete.Message"), CXAlertType::warning,
                  localized("FileProvider.Incomplete.Add"), localized("FileProvider.Incomplete.Remove"), std::nullopt,
                  true, finish, remove);
}

void FileProvidersVC::showAddList() {
    auto storyboard = UIStoryboard::named("Files");
    auto next = storyboard ? storyboard->instantiateViewController("FileProvidersAddListVC") : nullptr;
    if (!next) return;
    if (auto* navigation = navigationController()) navigation->pushViewController(next, true);
}

// An empty list still reports one section, which holds the add row.
int FileProvidersVC::numberOfSections(UITableView&) {
    return std::max(1, int(sections.size()));
}

// Counts one row more than there are accounts: two accounts give rows 0 and 1, and row 2 is the
// add row. cellForRowAt, didSelectRowAt and the menu recognise that row by the same comparison, so
// they have to change together.
int FileProvidersVC::numberOfRowsInSection(UITableView&, int section) {
    if (sections.empty()) return 1;
    return section >= 0 && size_t(section) < sections.size() ? int(sections[size_t(section)].providers.size()) + 1
                                                             : 0;
}

std::optional<std::string> FileProvidersVC::titleForHeaderInSection(UITableView&, int section) {
    if (section < 0 || size_t(section) >= sections.size()) return std::nullopt;
    // The leading colons select the free function; a plain title would mean the controller's own
    // member.
    return ::title(sections[size_t(section)].type);
}

std::shared_ptr<UITableViewCell> FileProvidersVC::cellForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<FileProviderCell>(tableView.dequeueReusableCell(kCell, indexPath));
    if (!cell) cell = std::make_shared<FileProviderCell>();
    // The empty test comes first because sections[0] would be out of bounds when there are no
    // accounts.
    const bool add = sections.empty() || size_t(indexPath.row()) >= sections[size_t(indexPath.section)].providers.size();
    if (add) {
        UIListContentConfiguration content;
        content.text = localized("FileProvider.Add.Title");
        content.textColor = UIColor::named("MainTintColor").value_or(UIColor::systemBlue());
        cell->setContentConfiguration(content);
        cell->accessibilityIdentifier = "provider.add";
    } else {
        const auto& provider = sections[size_t(indexPath.section)].providers[size_t(indexPath.row())];
        UIListContentConfiguration content;
        const auto given = localAccountNames.find(provider.id);
        content.text = given != localAccountNames.end() ? given->second : provider.name;
        content.secondaryText = isUnfinished(provider) ? localized("FileProvider.Incomplete") : ::title(provider.type);
        cell->setContentConfiguration(content);
        cell->accessibilityIdentifier = "provider." + provider.id.uuidString();
        // A reused cell still has its interaction, and without this test it would gain another on
        // each pass. A cell that later serves as the add row keeps it too, but
        // configurationForMenuAtLocation gives no menu for that row.
        if (!cell->menuInteraction.lock()) {
            auto interaction = UIContextMenuInteraction::make(
                std::static_pointer_cast<FileProvidersVC>(shared_from_this()));
            interaction->attach(cell->contentView());
            cell->menuInteraction = interaction;
        }
    }
    return cell;
}

void FileProvidersVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    const bool add = sections.empty() || (size_t(indexPath.section) < sections.size() &&
                                          size_t(indexPath.row()) >= sections[size_t(indexPath.section)].providers.size());
    if (add) return showAddList();
    if (size_t(indexPath.section) >= sections.size()) return;
    const auto provider = sections[size_t(indexPath.section)].providers[size_t(indexPath.row())];
    // Has to precede the kind check below, which ends the tap for a Local account.
    if (isUnfinished(provider)) return finishOrRemove(provider);
    // A server account opens on its shares or folders, to pick another source of it.
    if (provider.type != FileSourceProviderType::SMB && provider.type != FileSourceProviderType::WebDAV) return;
    if (auto* navigation = navigationController())
        navigation->pushViewController(AddFileSourceVC::make(provider, std::nullopt, "/", provider.name), true);
}

// A cell may be reused for another account after its interaction was attached, so the account is
// found from the press point, converted to table coordinates, and not from anything stored in the
// cell.
std::shared_ptr<UIContextMenuConfiguration>
FileProvidersVC::configurationForMenuAtLocation(UIContextMenuInteraction& interaction, CGPoint location) {
    auto* view = interaction.view();
    if (!view || !listTableView) return nullptr;
    auto index = listTableView->indexPathForRow(view->convert(location, listTableView.get()));
    if (!index || size_t(index->section) >= sections.size()) return nullptr;
    const auto& providers = sections[size_t(index->section)].providers;
    if (size_t(index->row()) >= providers.size()) return nullptr;
    // Copied because the action runs later, when the same index could belong to another account.
    const FileSourceProvider provider = providers[size_t(index->row())];
    std::weak_ptr<FileProvidersVC> weak = std::static_pointer_cast<FileProvidersVC>(shared_from_this());
    return UIContextMenuConfiguration::make(std::nullopt, nullptr, [weak, provider](const auto&) {
        auto remove = UIAction::make(localized("Menu.FileSource.Delete"), "trash",
                                     UIMenuElementAttributes::destructive, [weak, provider](UIAction&) {
                                         if (auto self = weak.lock()) self->deleteProvider(provider);
                                     });
        return UIMenu::make("", {remove});
    });
}

void FileProvidersVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (!listTableView) return;
    // Below the navigation bar; the bottom inset keeps the last rows above the home indicator.
    const auto root = view();
    const auto safe = root->safeAreaInsets();
    // With a height of 844 and a top inset of 91 the table starts at 91 and is 753 high; max
    // prevents a negative height in a view shorter than the inset.
    listTableView->setFrame({0, safe.top, root->bounds().width(), std::max(0.0, root->bounds().height() - safe.top)});
    listTableView->contentInset = {0, 0, safe.bottom, 0};
}
