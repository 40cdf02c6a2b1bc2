#pragma once
// The configured accounts, one section per kind in the add list's order; every section ends in
// the row that opens the add list (with no account, that row alone). An account's long-press
// menu deletes it: a Local account's folder bookmark goes with it. A Local account without a
// source (its add did not finish) says so, and a tap offers to finish the add or remove it.
// Main queue only.

#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <map>
#include <memory>
#include <string>
#include <set>
#include <vector>

class FileProvidersVC : public UIViewController,
                        public UITableViewDataSource,
                        public UITableViewDelegate,
                        public UIContextMenuInteractionDelegate {
public:
    static std::shared_ptr<FileProvidersVC> make();
    // Registers the screen in the storyboard "Files"; idempotent.
    static void registerInterfaceFile();

    struct Section {
        FileSourceProviderType type;
        std::vector<FileSourceProvider> providers;
    };
    std::vector<Section> sections;
    // The accounts that have at least one source, as of the last fetch.
    std::set<UUID> accountsWithSources;
    // A Local account is listed under the name given to its first source: the account itself
    // keeps its folder's name, which the user never typed.
    std::map<UUID, std::string> localAccountNames;
    std::shared_ptr<UITableView> listTableView;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    // Fetches the accounts again and shows them.
    void reloadProviders();
    void deleteProvider(const FileSourceProvider& provider);
    // A Local account of which no folder became a source.
    bool isUnfinished(const FileSourceProvider& provider) const;
    // The add dialog for the account's folder, or its removal.
    void finishOrRemove(const FileSourceProvider& provider);
    // Deletes the account (its bookmark too; its cloud record unless `inCloud` is false) and
    // announces the change.
    static void removeAccount(const FileSourceProvider& provider, bool inCloud = true);
    // Removes an account whose add was given up, when it has no source after all.
    static void removeUnfinishedAccount(const FileSourceProvider& provider);
    void showAddList();

    int numberOfSections(UITableView&) override;
    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::optional<std::string> titleForHeaderInSection(UITableView&, int section) override;
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 52; }
    std::optional<double> heightForHeaderInSection(UITableView&, int) override { return 40; }
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::shared_ptr<UIContextMenuConfiguration>
    configurationForMenuAtLocation(UIContextMenuInteraction& interaction, CGPoint location) override;

private:
    FileProvidersVC() = default;
};
