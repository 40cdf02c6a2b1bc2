#pragma once
// The form of one account kind. SMB and WebDAV take the server and the account, test the
// connection through the provider and then store the account; in reload mode the form edits
// the given account instead, calls editAction once with the outcome and pops itself. Drive
// kinds start their sign-in and say how it went. Passwords go to the store only (which keeps
// them enciphered): never to the log, never back into a field. Main queue only.

#include "Corvane_iOS/Accounts/DriveSignIn.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>

class UIBarButtonItem;

class AddFileProviderVC : public UIViewController {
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

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void toggleScheme();
    // What the fields say; nothing while a required field (name, server) is blank or the port
    // is no number from 1 to 65535.
    std::optional<CloudFileConfig> formConfig() const;
    // Save: tests the connection, then stores; drive kinds sign in.
    void saveAction();
    // Any thread: the outcome of the connection test of `config`.
    static void testConnection(const CloudFileConfig& config, std::function<void(std::optional<NSError>)> done);

private:
    AddFileProviderVC(FileSourceProviderType type, std::optional<FileSourceProvider> provider, bool isReload);
    std::weak_ptr<AddFileProviderVC> weakSelf();
    void fillFromAccount();
    void finish(std::optional<FileSourceProvider> stored);
    void showFailure(const std::string& message);
    std::vector<std::shared_ptr<UITextField>> fields() const;
};
