#pragma once
// The form of one account kind. SMB and WebDAV take the server and the account, test the
// connection through the provider and then store the account; in reload mode the form edits
// the given account instead, calls editAction once with the outcome and pops itself. Drive
// kinds start their sign-in and say how it went. A Local account has no name field: the page
// only opens the folder chooser, and the add-source dialog asks for the source's name once.
// Passwords go to the store only (which keeps them enciphered): never to the log, never back
// into a field. A new SMB share's form lists
// the servers that the network detector resolves while the machine is on a local network
// (wired counts as Wi-Fi here); a tap on one puts its address into the server field. Main
// queue only.

#include "Corvane_iOS/Files/Setup/DriveSignIn.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/Files/Sources/NetworkDetector.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIDocumentPickerViewController.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

class UIBarButtonItem;
class UILabel;

class AddFileProviderVC : public UIViewController,
                          public NetworkDetectorDelegate,
                          public UITableViewDataSource,
                          public UITableViewDelegate,
                          public UIDocumentPickerDelegate {
public:
    static std::shared_ptr<AddFileProviderVC> make(FileSourceProviderType type,
                                                   std::optional<FileSourceProvider> fileSourceProvider,
                                                   bool isReload);

    const FileSourceProviderType type;
    const std::optional<FileSourceProvider> fileSourceProvider;
    const bool isReload;
    // Reload mode: called once, with true and the stored account, or false and none.
    std::function<void(bool success, std::optional<FileSourceProvider>)> editAction;
    const std::shared_ptr<DriveSignIn> signIn = DriveSignIn::make();

    // The form (SMB and WebDAV).
    std::shared_ptr<UITextField> nameField, serverField, portField, userField, passwordField, domainField,
        pathField; // the share (SMB) or the folder path (WebDAV)
    std::shared_ptr<UIButton> schemeButton; // WebDAV: http or https
    SchemaType scheme = SchemaType::http;
    std::shared_ptr<UIBarButtonItem> saveItem;
    bool isTesting = false;

    // The found servers (a new SMB share only). Empty hooks: the shared detector and the app's
    // network state; tests set their own.
    std::shared_ptr<NetworkDetector> networkDetector;
    std::function<NetworkStatusType()> networkStatus;
    std::shared_ptr<UITableView> foundDevicesTableView;
    std::vector<std::shared_ptr<NetService>> foundDevices;
    ~AddFileProviderVC() override;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void toggleScheme();
    // WebDAV: an address typed or pasted whole into the server field ("https://host:8443/dav")
    // is taken apart into the scheme, the server, the port and (while empty) the path, the
    // user and the password, when the field is left and at Save.
    void takeAddressFromServerField();
    // Whether a field or the scheme differs from what the form showed when it opened.
    bool hasChanges() const;
    // Escape: the form goes at once when nothing was changed, else after the user agrees to
    // drop the changes.
    void leaveOrAskFirst();
    std::vector<UIKeyCommand> keyCommands() const override;
    // What the fields say; nothing while a required field (name, server) is blank or the port
    // is no number from 1 to 65535.
    std::optional<CloudFileConfig> formConfig() const;
    // Save: tests the connection, then stores; drive kinds sign in; Local opens the folder
    // picker, and the picked folder becomes the account (its access started and bookmarked)
    // and goes on to the add-file-source dialog.
    void saveAction();
    void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController& picker,
                                              const std::vector<URL>& urls) override;
    // Any thread: the outcome of the connection test of `config`.
    static void testConnection(const CloudFileConfig& config, std::function<void(std::optional<NSError>)> done);

    void networkDetectorWillSearch(NetworkDetector&) override {}
    void networkDetectorDidNotSearch(NetworkDetector&, const std::map<std::string, int>&) override {}
    void networkDetectorDidResolve(NetworkDetector& detector, const std::shared_ptr<NetService>& service) override;
    void networkDetectorDidStopSearch(NetworkDetector&, const std::vector<std::shared_ptr<NetService>>&) override {}
    int numberOfRowsInSection(UITableView&, int) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::optional<std::string> titleForHeaderInSection(UITableView&, int) override;
    std::optional<double> heightForHeaderInSection(UITableView&, int) override { return 36; }
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;

private:
    AddFileProviderVC(FileSourceProviderType type, std::optional<FileSourceProvider> provider, bool isReload);
    std::weak_ptr<AddFileProviderVC> weakSelf();
    void fillFromAccount();
    void finish(std::optional<FileSourceProvider> stored);
    void showFailure(const std::string& message);
    std::vector<std::shared_ptr<UITextField>> fields() const;
    bool onLocalNetwork() const;
    void startDiscovery();
    void networkChanged();
    void addLocalFolder(const URL& folder);
    ObserverGuard networkObserver_;
    // The fields' texts and the scheme as the form opened.
    std::vector<std::optional<std::string>> shownTexts_;
    SchemaType shownScheme_ = SchemaType::http;
    // Whether the last save stored a new account rather than finding it stored.
    bool storedNewAccount_ = false;
    // The fields' labels, shown where the form is at least kLabelledFormWidth wide.
    static constexpr double kLabelledFormWidth = 560, kFieldLabelWidth = 160;
    std::map<const UITextField*, std::shared_ptr<UILabel>> fieldLabels_;
    // Local: what the page does, and the button that opens the folder chooser.
    std::shared_ptr<UILabel> localHint_;
    std::shared_ptr<UIButton> chooseFolderButton_;
};
