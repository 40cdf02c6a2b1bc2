#pragma once
// The licences page: the bundle's "3plinfo.html" in a web view, with the licences title.
// Without the file the page stays empty. A link asking for a new window gets a new web view
// framed like the page's, made from the configuration handed in with scripts allowed to open
// windows; it is not shown. Main thread only.

#include "Platform/UIKit/UIViewController.h"
#include "Platform/WebKit/WKWebView.h"

#include <memory>
#include <vector>

class ThirdPartyViewController : public UIViewController, public WKUIDelegate {
public:
    static std::shared_ptr<ThirdPartyViewController> make();

    std::weak_ptr<WKWebView> webview;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Escape goes back.
    std::vector<UIKeyCommand> keyCommands() const override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    std::shared_ptr<WKWebView> createWebView(WKWebView& webView, const WKWebViewConfiguration& configuration,
                                             const WKNavigationAction& action, const WKWindowFeatures& features) override;

private:
    std::shared_ptr<WKWebView> page_;
};
