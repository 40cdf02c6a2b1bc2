/*
 * Shows a bundled HTML page in a web view fitted to the safe area. viewDidLoad builds the web view
 * and starts the load; the later callbacks only bring back the navigation bar, hand over the
 * keyboard focus and resize the page.
 */
#include "Corvane_iOS/Settings/ThirdPartyViewController.h"

#include "Corvane_iOS/Settings/SettingsTableVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UINavigationController.h"

std::shared_ptr<ThirdPartyViewController> ThirdPartyViewController::make() {
    return std::make_shared<ThirdPartyViewController>();
}

void ThirdPartyViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::systemBackground());
    page_ = std::make_shared<WKWebView>(view()->bounds());
    page_->accessibilityIdentifier = "thirdParty.page";
    view()->addSubview(page_);
    // The outlet is weak; page_ is the strong reference that the other methods test before use.
    webview = page_;
    title = localized("ThirdPartyLicense.Title");
    // As the delegate, this controller answers the page's window requests in createWebView.
    // shared() needs the controller to be owned by a shared_ptr, as make() arranges.
    page_->uiDelegate = std::static_pointer_cast<ThirdPartyViewController>(shared());
    if (auto file = Bundle::main().url("3plinfo", "html"))
        page_->load(URLRequest(*file, URLRequestCachePolicy::useProtocolCachePolicy, 60));
}

void ThirdPartyViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, true);
}

// The page takes the keys (arrows and space scroll it) once it is shown.
void ThirdPartyViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (page_) page_->becomeFirstResponder();
}

void ThirdPartyViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    // viewDidLoad framed the page with the full bounds; each layout pass replaces that, so bars
    // and rotation do not cover it.
    if (page_) page_->setFrame(view()->safeAreaFrame());
}

std::shared_ptr<WKWebView> ThirdPartyViewController::createWebView(WKWebView&, const WKWebViewConfiguration& configuration,
                                                                   const WKNavigationAction&, const WKWindowFeatures&) {
    // The configuration arrives const, so a copy carries the changed preference.
    WKWebViewConfiguration opened = configuration;
    opened.preferences.javaScriptCanOpenWindowsAutomatically = true;
    return std::make_shared<WKWebView>(page_ ? page_->frame() : view()->bounds(), opened);
}

std::vector<UIKeyCommand> ThirdPartyViewController::keyCommands() const { return {popOnEscapeCommand(*this)}; }
