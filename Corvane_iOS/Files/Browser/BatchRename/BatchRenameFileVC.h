#pragma once
// Renames the items selected in the browser by one rule: a live preview, a check of the new
// names, then one batch request on Dropbox or one move per item elsewhere (the moves run
// together on batchRenameFileQueue; their completions may come from any queue). A renamed
// folder loses its privacy-folder records. All went well: `changed`, then the screen closes;
// otherwise one alert and the screen stays, showing the names the items carry now.
// Main queue only, except where a member says otherwise.

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Core/FileProviderBasic.h"
#include "Corvane_iOS/Files/FileListFilters.h"
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameRule.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/UIKit/UIListContentConfiguration.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <mutex>

class DispatchQueue;
class FileProvider;

class BatchRenameFileVC : public UIViewController,
                          public UITableViewDataSource,
                          public UITableViewDelegate,
                          public BatchRenameRule {
public:
    static constexpr const char* className = "BatchRenameFileVC";
    // `fileObjects` in the browser's sort order; numbering follows it.
    static std::shared_ptr<BatchRenameFileVC> make(FileObjects fileObjects, std::shared_ptr<FileProvider> fileProvider,
                                                   std::optional<FileSourceProvider> fileSourceProvider,
                                                   bool isSelectFileSource, std::optional<FileSource> selectedFileSource,
                                                   std::shared_ptr<FileObject> selectedFileFolderObject,
                                                   FileObjects parentFileFolderObjects);
    BatchRenameFileVC();

    std::weak_ptr<UITableView> contentTableView;
    FileObjects fileObjects;
    FileObjects parentFileFolderObjects;
    std::shared_ptr<FileProvider> fileProvider;
    std::optional<FileSourceProvider> fileSourceProvider;
    bool isSelectFileSource = true;
    std::optional<FileSource> selectedFileSource;
    std::shared_ptr<FileObject> selectedFileFolderObject;
    // After a run without errors, before the screen closes; also when the screen is closed
    // after a run that renamed only some items, so the opener lists what the drive holds.
    std::function<void()> changed;
    std::shared_ptr<DispatchQueue> batchRenameFileQueue;

    std::string newFileName(const FileObject& item, size_t index) const {
        return BatchRenameRule::newFileName(item.name(), item.isDirectory(), index);
    }

    // Any queue: on the global queue, waits for the root-name answer (file-id drives).
    virtual void removePrivacyFolders(FileSourceProviderType providerType, const UUID& fileSourceID,
                                      std::shared_ptr<FileObject> folder);
    virtual void moveFilesInBatch(const FileObjects& items, const std::vector<std::string>& names,
                                  OperationCompletion completion);
    // Any queue; the completion may come on any queue.
    virtual void renameFile(std::shared_ptr<FileObject> item, const std::string& newName, OperationCompletion completion);
    void saveAction();
    virtual void renameFilesInBatch();
    virtual void renameFiles();
    void dismissAction();
    void finishRename(std::optional<NSError> error);

    // The move's source and target of one item under the browsed folder.
    std::pair<std::string, std::string> moveSourceAndTarget(const FileObject& item, const std::string& newName) const;
    // The error of a name that cannot be sent, or none: clashes within the batch, then names
    // that would leave the folder.
    std::optional<NSError> nameError(const std::string& newName) const;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    int numberOfSections(UITableView&) override { return 3; }
    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::optional<std::string> titleForHeaderInSection(UITableView&, int section) override;
    std::optional<std::string> titleForFooterInSection(UITableView&, int section) override;
    std::optional<std::string> footerTitle(int section) const;
    std::optional<double> heightForHeaderInSection(UITableView&, int) override { return 36; }
    std::optional<double> heightForFooterInSection(UITableView&, int section) override;

    // The rule rows of the current mode, in order: a menu row has no text type.
    std::vector<std::optional<BatchRenameTextType>> ruleRows() const;

private:
    UIListContentConfiguration previewConfiguration(size_t index) const;
    void reloadPreview();
    void reloadRules();
    void modeChanged(BatchRenameModeType mode);
    // A renamed item carries its new name and path from now on, so a second save starts from
    // what the drive holds.
    void applyNewName(const std::shared_ptr<FileObject>& item, const std::string& newName);
    void closeScreen();

    bool renamedSomething_ = false;
    // The names the items carry when a run starts: the clash test reads these off the main queue.
    std::vector<std::string> runNames_;
};
