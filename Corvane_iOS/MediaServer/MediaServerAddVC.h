#pragma once
// The form that adds an Emby, Jellyfin or fnOS account, or edits a saved server. Nothing is
// saved before a sign-in with the typed values works; then the user's avatar address and, with
// no name typed, the server's own name are fetched and the account is stored (credentials
// enciphered by the store or here) and the form pops itself. Every failure shows the shared
// error alert and keeps what was typed.
//
// The fields are filled on the first appearance only, so a screen shown on top (or a switch of
// the main tab) does not throw away an edit in progress. Main queue; the avatar and name
// requests answer on the client's queue, one after the other, before the save returns here.

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>

// What a submission hands to the add or update path.
struct MediaServerFormValues {
    std::string name;
    std::string server;
    std::optional<std::string> path; // Jellyfin only
    bool isHTTPS = false;
    int64_t port = 80;
    std::optional<std::string> username;
    std::optional<std::string> password; // as typed
};

class MediaServerAddVC : public UIViewController {
public:
    static constexpr const char* className = "MediaServerAddVC";
    static std::shared_ptr<MediaServerAddVC> make();

    std::weak_ptr<UITextField> nameTextField;
    std::weak_ptr<UIButton> protocolPopupBtn;
    std::weak_ptr<UITextField> serverTextField;
    std::weak_ptr<UITextField> portTextField;
    std::weak_ptr<UITextField> usernameTextField;
    std::weak_ptr<UITextField> passwordTextField;
    std::weak_ptr<UITextField> pathTextField;
    std::weak_ptr<UIStackView> serverStackView;
    std::weak_ptr<UIStackView> protocolStackView;
    std::weak_ptr<UIStackView> portStackView;
    std::weak_ptr<UIStackView> usernameStackView;
    std::weak_ptr<UIStackView> passwordStackView;
    std::weak_ptr<UIStackView> pathStackView;
    std::weak_ptr<UIButton> confirmBtn;
    std::weak_ptr<UIButton> toggleSecureBtn;

    MediaServerType type = MediaServerType::Emby;
    std::optional<MediaServer> mediaServer;
    bool isEdit = false;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    virtual void setupForm();
    virtual void fillForm();
    virtual void updateFieldVisibility();
    virtual void updateConfirmEnabled();
    virtual void updateDefaultPort(const UIAction& action);
    virtual void submitForm();
    virtual void addServer(const MediaServerFormValues& values, MediaServerType type);
    virtual void updateServer(const MediaServerFormValues& values, const MediaServer& server);

    void textFieldDidChangedText(UITextField& field);
    void serverTextFieldDidEndText(UITextField& field);
    void addProviderAction(UIControl& sender);
    void togglePasswordSecureAction(UIControl& sender);

private:
    void selectProtocol(UIAction& action);
    std::weak_ptr<MediaServerAddVC> weakSelf();
    void showError(const char* key);
    // Signs in, then fetches the avatar and (for an empty name) the server's name; `done` runs
    // on the main queue with the filled configuration, or not at all after a failed sign-in.
    void signIn(const std::shared_ptr<MediaServerFileProvider>& client, MediaServerConfig config,
                MediaServerType kind, std::function<void(MediaServerConfig, bool avatarKnown)> done);
    std::shared_ptr<UIView> form_;
    bool filled_ = false;
};
