#pragma once
// The share sheet. The desktop has no share service, so this is a small sheet of our own: it
// shows what is shared (a picture, a text, a link, a file) and copies the text or the link to
// the clipboard; a file's path is copied, or its folder opened through the URL opener.
// Excluded activity types are kept as given; none of them exists here. Main thread.

#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class UIButton;

class UIActivityViewController : public UIViewController {
public:
    using ActivityItem = std::variant<std::string, std::shared_ptr<UIImage>, URL>;
    // Called once when the sheet closes: the activity chosen (none when closed without one) and
    // whether it completed.
    using Completion = std::function<void(std::optional<std::string> activityType, bool completed)>;

    static constexpr const char* activityCopyText = "copyText";
    static constexpr const char* activityCopyLink = "copyLink";
    static constexpr const char* activityCopyPath = "copyPath";
    static constexpr const char* activityOpenFolder = "openFolder";

    explicit UIActivityViewController(std::vector<ActivityItem> activityItems);

    const std::vector<ActivityItem> activityItems;
    std::vector<std::string> excludedActivityTypes;
    Completion completionWithItemsHandler;

    // The clipboard write (SDL's clipboard unless a test records it).
    static std::function<void(const std::string&)>& clipboardWriter();

    // The first text, the first link that is no file and the first file of the items, when
    // there are.
    std::optional<std::string> sharedText() const;
    std::optional<URL> sharedLink() const;
    std::optional<URL> sharedFile() const;
    std::shared_ptr<UIImage> sharedImage() const;

    void copyText();
    void copyLink();
    void copyPath();
    // Opens the folder that holds the file (the desktop's file manager, through the opener).
    void openContainingFolder();
    void close();

    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void finish(std::optional<std::string> activity, bool completed);
    std::shared_ptr<UIButton> copyTextButton_, copyLinkButton_, copyPathButton_, openFolderButton_, doneButton_;
};
