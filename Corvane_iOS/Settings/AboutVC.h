#pragma once
// The about page: the app's name, version and build and its rights notice, the maker's pages,
// and the log send, which packs the log files (and the failed replies when there are any) into
// Documents/log.zip, afresh each time, and hands it to the share sheet; the licences page and
// the media-server download disclaimer. Main thread only.

#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITextView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <vector>

class AboutVC : public UIViewController {
public:
    static std::shared_ptr<AboutVC> make();

    std::weak_ptr<UILabel> appNameLabel, versionLabel, copyrightLabel;
    std::weak_ptr<UITextView> contentTextView;
    std::weak_ptr<UIButton> thirdPartyLicenseInfoBtn, openSourceInfoBtn, disclaimerBtn, contactBtn, feedbackBtn, icpBtn,
        sendLogBtn;

    // The maker's pages (settings).
    static constexpr const char* openSourceAddress = "https://lumora.invalid/open-source";
    static constexpr const char* icpAddress = "https://beian.miit.gov.cn/";

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool canBecomeFirstResponder() const override { return true; }
    // Escape goes back.
    std::vector<UIKeyCommand> keyCommands() const override;
    void viewDidLayoutSubviews() override;
    void setupViews();
    void contactUs();
    void showOpenSourceProjectAction();
    void showICP();
    // The licences button's segue: the licences page pushed from the "Settings" storyboard.
    void showThirdPartyLicenses();
    // The media-server download disclaimer, again, for reading; confirming it stores that it
    // was accepted.
    void disclaimerAction();
    void sendLog();
    void zipAndShareLogs();
    void shareFile(const URL& file);
    // The archive's place: Documents/log.zip.
    static std::string logArchivePath();

private:
    std::vector<std::shared_ptr<UIView>> views_;
};
