/*
 * Builds the about page in code and carries out its buttons' actions. viewDidLoad() creates the
 * views, fills the weak outlets and appends each view to views_, whose order is the order on
 * screen; setupViews() then fills in texts and styles, and viewDidLayoutSubviews() stacks the
 * views from the top. The log send runs from sendLog() through the main queue to
 * zipAndShareLogs(), which packs the archive, and on to shareFile(), which presents it.
 */
#include "Corvane_iOS/Settings/AboutVC.h"

#include "Corvane_iOS/Settings/SettingsTableVC.h"

#include "Corvane_iOS/SharedUI/SharedUtils+AppVersion.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Accounts/SignInPages.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Settings/CacheClearCell.h"
#include "Corvane_iOS/Downloads/DownloadDisclaimerAlert.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/Settings/LogArchive.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <iostream>

namespace {
// The inner call places the first value and the outer one works on its result, so the first value
// is part of the format that the second pass reads.
std::string filledTwice(std::string format, const std::string& first, const std::string& second) {
    return filledFormat(filledFormat(std::move(format), first), second);
}
// Text that does not parse as a URL opens nothing and reports nothing.
void openAddress(const std::string& text) {
    if (auto url = URL::string(text)) UIApplication::shared().open(*url);
}
} // namespace

std::shared_ptr<AboutVC> AboutVC::make() {
    auto screen = std::make_shared<AboutVC>();
    screen->title = localized("About.Title");
    return screen;
}

void AboutVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::systemBackground());
    // The page owns its buttons through views_, and the buttons own their actions. A strong
    // pointer in an action would close that circle and keep the page alive for good.
    std::weak_ptr<AboutVC> weak = std::static_pointer_cast<AboutVC>(shared());
    auto addLabel = [&](std::weak_ptr<UILabel>& outlet, double size, bool bold, const char* identifier) {
        auto label = UILabel::make();
        label->setFont(bold ? UIFont::boldSystemFont(size) : UIFont::systemFont(size));
        label->textAlignment = NSTextAlignment::center;
        label->accessibilityIdentifier = identifier;
        // The outlet is weak, so the label lives on only because views_ and the view hierarchy
        // take it before this lambda returns.
        outlet = label;
        views_.push_back(label);
        view()->addSubview(label);
    };
    // Takes the action as a member pointer, so one lambda serves every button; a tap that comes
    // after the page is gone does nothing.
    auto addButton = [&](std::weak_ptr<UIButton>& outlet, const char* titleKey, const char* identifier,
                         void (AboutVC::*action)()) {
        auto button = UIButton::make(UIButton::ButtonType::system);
        button->setTitle(localized(titleKey));
        button->accessibilityIdentifier = identifier;
        button->addTarget(
            [weak, action](UIControl&) {
                if (auto s = weak.lock()) ((*s).*action)();
            },
            UIControlEvents::touchUpInside);
        outlet = button;
        views_.push_back(button);
        view()->addSubview(button);
    };
    // The app name must be added first: the layout gives the front of views_ its greater height.
    addLabel(appNameLabel, 24, true, "about.name");
    addLabel(versionLabel, 15, false, "about.version");
    addLabel(copyrightLabel, 13, false, "about.copyright");
    auto content = std::make_shared<UITextView>();
    content->setText(localized("About.Content"));
    content->setFont(UIFont::systemFont(14));
    content->textColor = UIColor::secondaryLabel();
    // With scrolling off the text view shows its whole text at once, so the layout measures it and
    // gives it the full height.
    content->isScrollEnabled = false;
    content->accessibilityIdentifier = "about.content";
    contentTextView = content;
    views_.push_back(content);
    view()->addSubview(content);
    addButton(thirdPartyLicenseInfoBtn, "About.ThirdParty", "about.thirdParty", &AboutVC::showThirdPartyLicenses);
    addButton(openSourceInfoBtn, "About.OpenSource", "about.openSource", &AboutVC::showOpenSourceProjectAction);
    addButton(disclaimerBtn, "About.Disclaimer", "about.disclaimer", &AboutVC::disclaimerAction);
    addButton(contactBtn, "About.Contact", "about.contact", &AboutVC::contactUs);
    addButton(feedbackBtn, "About.SendLog", "about.sendLog", &AboutVC::sendLog);
    addButton(icpBtn, "About.ICP", "about.icp", &AboutVC::showICP);
    // A second outlet for the same button, not another view; a change through either one shows in
    // both.
    sendLogBtn = feedbackBtn;
    // Comes last because setupViews() skips any outlet that is still empty.
    setupViews();
}

// Meant to run once per load: every call inserts another logo into the text.
void AboutVC::setupViews() {
    if (auto l = appNameLabel.lock()) l->setText(SharedUtils::appDisplayName());
    if (auto l = versionLabel.lock())
        l->setText(filledTwice(localized("About.Version"), SharedUtils::appVersion(), SharedUtils::appBuildNumber()));
    if (auto l = copyrightLabel.lock()) l->setText(SharedUtils::appCopyright());
    // The third step is empty: nothing is set up there.
    if (auto text = contentTextView.lock()) {
        NSTextAttachment logo;
        logo.image = UIImage::named("ic_tmdblogo");
        // Goes in at the current selection, so the text has to be set beforehand, as viewDidLoad()
        // does.
        text->insertAttachment(logo, text->selectedRange.location);
    }
    if (auto b = thirdPartyLicenseInfoBtn.lock()) b->contentHorizontalAlignment = UIControlContentHorizontalAlignment::center;
    // Zero lifts the limit on lines, so a long translated title wraps instead of being cut.
    // sendLogBtn is left out because feedbackBtn is the same button.
    for (auto* button : {&thirdPartyLicenseInfoBtn, &openSourceInfoBtn, &disclaimerBtn, &contactBtn, &feedbackBtn, &icpBtn})
        if (auto b = button->lock()) b->titleLabel()->setNumberOfLines(0);
}

void AboutVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // A page shown earlier may have hidden the bar, and the way back is in it.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

// The page takes the keys, so that Escape goes back.
void AboutVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // Works only because canBecomeFirstResponder() returns true, and is done here because UIKit
    // gives the focus only to a responder whose view is in a window.
    becomeFirstResponder();
}

void AboutVC::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    const CGRect safe = view()->safeAreaFrame();
    double y = safe.minY() + 32;
    for (const auto& v : views_) {
        double h = dynamic_cast<UIButton*>(v.get()) ? 44 : (v == views_.front() ? 36 : 24);
        // Measured at the same width the frame gets below; another width would wrap the lines
        // differently and make the height wrong.
        if (auto* text = dynamic_cast<UITextView*>(v.get())) h = text->sizeThatFits({safe.width() - 40, 0}).height;
        v->setFrame({safe.minX() + 20, y, safe.width() - 40, h});
        y += h + 8;
    }
}

void AboutVC::contactUs() { openAddress(localized("Rating.feedback.url")); }
void AboutVC::showOpenSourceProjectAction() { openAddress(openSourceAddress); }
void AboutVC::showICP() { openAddress(icpAddress); }

void AboutVC::showThirdPartyLicenses() {
    auto board = UIStoryboard::named("Settings");
    auto page = board ? board->instantiateViewController("ThirdPartyViewController") : nullptr;
    // Nothing is pushed when the storyboard or the page cannot be had, or when the screen is
    // outside a navigation controller.
    if (auto* nav = navigationController(); page && nav) nav->pushViewController(page, true);
}

void AboutVC::disclaimerAction() {
    auto alert = DownloadDisclaimerAlert::loadFromNib();
    if (!alert) return;
    // Captures nothing of the page, so confirming works even if the page has gone meanwhile.
    alert->confirmAction = [] { CXUtils::setMediaServerDownloadDisclaimerShown({}); };
    alert->show();
}

std::string AboutVC::logArchivePath() { return FileManager::defaultManager().documentsDirectory() + "/log.zip"; }

void AboutVC::sendLog() {
    ProgressHUD::show();
    std::weak_ptr<AboutVC> weak = std::static_pointer_cast<AboutVC>(shared());
    // Packing occupies the main thread; putting it off to a later turn of the queue lets the HUD
    // be drawn first.
    DispatchQueue::main()->async([weak] {
        auto page = weak.lock();
        // A page gone before packing packs nothing; its HUD must not stay up.
        if (!page) return ProgressHUD::dismiss();
        page->zipAndShareLogs();
    });
}

void AboutVC::zipAndShareLogs() {
    // Writes out buffered lines first, so that the archive includes the latest ones.
    CXLogger::flush();
    const auto path = logArchivePath();
    // A true result means that packing failed: the HUD goes and no sheet is shown.
    if (packZipArchive(CXLogger::sortedLogFileInfos(), path)) {
        ProgressHUD::dismiss();
        std::cout << "Something went wrong" << std::endl;
        return;
    }
    ProgressHUD::dismiss();
    shareFile(URL::fileURLWithPath(path));
}

// Does nothing when the view is in no window, for instance because the page was left in the
// meantime.
void AboutVC::shareFile(const URL& file) {
    auto sheet = std::make_shared<UIActivityViewController>(std::vector<UIActivityViewController::ActivityItem>{file});
    auto* window = view()->window();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return;
    // On a tablet the sheet is a popover over the window, anchored near the screen's middle.
    if (UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad) {
        // UIKit raises an exception for an iPad activity sheet without an anchor. On a screen of
        // 1050 by 1150 the anchor's corner lies at 500, 500.
        if (auto popover = sheet->popoverPresentationController()) {
            const CGRect screen = UIScreen::main()->bounds();
            popover->sourceView = window->shared();
            popover->sourceRect = CGRect{screen.width() / 2.1, screen.height() / 2.3, 200, 200};
        }
    }
    // UIKit refuses a second presentation from a controller that already presents one, so the
    // sheet goes on top of what is there.
    auto presenter = root->presentedViewController() ? root->presentedViewController() : root;
    presenter->present(sheet, true);
}

std::vector<UIKeyCommand> AboutVC::keyCommands() const { return {popOnEscapeCommand(*this)}; }
