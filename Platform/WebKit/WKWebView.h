#pragma once
// A web view for the app's own local pages: it loads HTML from file addresses only and draws
// the part of HTML that HTMLDocument reads (headings, paragraphs, lists, preformatted text,
// links) with pango, scrolling like any scroll view. No script runs. A click on a link that
// asks for a new window (target "_blank") goes to the UI delegate's createWebView with this
// view's configuration, and the page loads in the view it returns; any other link opens
// through UIApplication::open. Main thread only.

#include "Platform/Foundation/URLRequest.h"
#include "Platform/UIKit/UIResponder.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/WebKit/HTMLDocument.h"

#include <memory>
#include <optional>
#include <string>

class UITapGestureRecognizer;
class WKWebView;

struct WKPreferences {
    // Kept as set: no script runs here, so nothing reads it but the code that sets it.
    bool javaScriptCanOpenWindowsAutomatically = false;
};

struct WKWebViewConfiguration {
    WKPreferences preferences;
};

struct WKNavigationAction {
    URLRequest request;
    // No target frame: the link asks for a new window.
    bool targetsNewWindow = false;
};

struct WKWindowFeatures {};

class WKUIDelegate {
public:
    virtual ~WKUIDelegate() = default;
    // The page asks for a new window; nothing returned, nothing opens.
    virtual std::shared_ptr<WKWebView> createWebView(WKWebView& webView, const WKWebViewConfiguration& configuration,
                                                     const WKNavigationAction& action, const WKWindowFeatures& features) {
        return nullptr;
    }
};

class WKWebView : public UIScrollView {
public:
    explicit WKWebView(const CGRect& frame = {}, WKWebViewConfiguration configuration = {});
    ~WKWebView() override;

    const WKWebViewConfiguration& configuration() const { return configuration_; }
    std::weak_ptr<WKUIDelegate> uiDelegate;

    // Reads the file now. A request that is not for a readable local file leaves the page
    // empty and answers false.
    bool load(const URLRequest& request);
    void loadHTMLString(const std::string& html, std::optional<URL> baseURL = std::nullopt);
    std::optional<URL> url() const { return url_; }
    const std::string& title() const { return document_.title; }
    const HTMLDocument& document() const { return document_; }

    // The link under a point of this view (bounds coordinates), resolved against the page's
    // address; nothing when there is none there.
    std::optional<WKNavigationAction> linkAt(CGPoint point) const;
    // What a click there does: a new window through the delegate, or the opener.
    void activateLink(const WKNavigationAction& action);

    void setContentOffset(CGPoint offset, bool animated = false) override;
    void layoutSubviews() override;
    void draw(cairo_t* cr, const CGRect& rect) override;
    // Arrows scroll a line, space (shift-space) a page, once the view is first responder.
    bool canBecomeFirstResponder() const override { return true; }
    void pressesBegan(const UIKey& key) override;

private:
    struct Laid;
    void relayout();

    WKWebViewConfiguration configuration_;
    HTMLDocument document_;
    std::optional<URL> url_;
    std::shared_ptr<UITapGestureRecognizer> tap_;
    std::unique_ptr<Laid> laid_;
};
