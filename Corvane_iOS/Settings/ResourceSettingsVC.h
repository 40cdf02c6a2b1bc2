#pragma once
// The library's resources: statistics, rescan, online refresh and the two cache rows, then one
// section per account with folders, each folder with its on/off button. A switch marks the
// folder and its items enabled or disabled through the store (nothing is deleted) and does not
// reload the table under the finger: its own folder notice arrives while the switch is marked
// as under way. Notices from elsewhere reload the accounts; the scraper's and sync's notices
// update the busy rows. Main thread only, apart from the notice handlers, which hop there.

#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Settings/SettingsTableVC.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <atomic>
#include <vector>

class ResourceSettingsVC : public SettingsTableVC {
public:
    static std::shared_ptr<ResourceSettingsVC> make();

    std::vector<FileSourceProvider> fileProviders;
    // Read by the folder notice's handler on the posting thread.
    std::atomic<bool> isChangeFileSource{false};

    void viewDidLoad() override;
    void registerCells();
    void loadFileProviders();
    void handleMediaItemUpdated();
    void updateRefreshState();
    void handleFileSourceChanged();
    // The folder switch of a row, for the new state.
    void changeFileSource(const FileSource& source, const std::shared_ptr<UITableViewCell>& cell, bool enable);
    // Folder switches whose store calls have ended (tests wait on it).
    int finishedSwitches() const { return finishedSwitches_; }
    int providerLoads() const { return providerLoads_; }

    int numberOfSections(UITableView&) override { return int(fileProviders.size()) + 1; }
    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::shared_ptr<UIView> viewForHeaderInSection(UITableView& tableView, int section) override;
    std::optional<std::string> titleForHeaderInSection(UITableView&, int) override { return std::nullopt; }
    std::optional<std::string> titleForFooterInSection(UITableView& tableView, int section) override;
    std::optional<double> heightForHeaderInSection(UITableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(UITableView& tableView, int section) override;
    // The space bar on a row of the first section presses its button.
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;

private:
    bool libraryHasSources() const;
    std::vector<ObserverGuard> observers_;
    int finishedSwitches_ = 0;
    int providerLoads_ = 0;
};
