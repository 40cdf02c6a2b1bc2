/*
 * Builds a small sheet from a list of shared items and offers copy, open and close buttons for
 * them. The lookups scan the items in order and return the first match; both the view building and
 * the button actions go through them. Each button action that finds its item does its work and
 * then ends in one common closing step, which dismisses the sheet and reports the outcome to the
 * completion handler. Layout finds the picture and labels by tag and the buttons through the kept
 * pointers.
 */
#include "Platform/UIKit/UIActivityViewController.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <SDL.h>

#include <algorithm>

UIActivityViewController::UIActivityViewController(std::vector<ActivityItem> items)
    : activityItems(std::move(items)) {
    // A tablet shows the sheet as a popover at the anchor its presenter gives; elsewhere a sheet.
    modalPresentationStyle = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad
                                 ? UIModalPresentationStyle::popover
                                 : UIModalPresentationStyle::formSheet;
}

// Returns a reference to one shared function, so assigning to the result replaces the clipboard
// write for all sheets in the process.
std::function<void(const std::string&)>& UIActivityViewController::clipboardWriter() {
    static std::function<void(const std::string&)> writer = [](const std::string& text) {
        SDL_SetClipboardText(text.c_str());
    };
    return writer;
}

std::optional<std::string> UIActivityViewController::sharedText() const {
    for (const auto& item : activityItems)
        if (auto* text = std::get_if<std::string>(&item)) return *text;
    return std::nullopt;
}

// File URLs are skipped here and taken by sharedFile(), so one URL item is either a link or a
// file, not both.
std::optional<URL> UIActivityViewController::sharedLink() const {
    for (const auto& item : activityItems)
        if (auto* url = std::get_if<URL>(&item); url && !url->isFileURL()) return *url;
    return std::nullopt;
}

std::optional<URL> UIActivityViewController::sharedFile() const {
    for (const auto& item : activityItems)
        if (auto* url = std::get_if<URL>(&item); url && url->isFileURL()) return *url;
    return std::nullopt;
}

std::shared_ptr<UIImage> UIActivityViewController::sharedImage() const {
    for (const auto& item : activityItems)
        if (auto* image = std::get_if<std::shared_ptr<UIImage>>(&item)) return *image;
    return nullptr;
}

// The handler is moved out and the member cleared before anything else runs, so a second call, say
// from a tap while the sheet is closing, finds no handler and reports nothing. The handler runs
// after the dismissal has been asked for.
void UIActivityViewController::finish(std::optional<std::string> activity, bool completed) {
    auto handler = std::move(completionWithItemsHandler);
    completionWithItemsHandler = nullptr;
    dismiss(true);
    if (handler) handler(std::move(activity), completed);
}

// Without a text this returns early: the sheet stays up and the handler is not called. The other
// item actions do the same.
void UIActivityViewController::copyText() {
    auto text = sharedText();
    if (!text) return;
    clipboardWriter()(*text);
    finish(std::string(activityCopyText), true);
}

void UIActivityViewController::copyLink() {
    auto link = sharedLink();
    if (!link) return;
    clipboardWriter()(link->absoluteString());
    finish(std::string(activityCopyLink), true);
}

void UIActivityViewController::copyPath() {
    auto file = sharedFile();
    if (!file) return;
    clipboardWriter()(file->path());
    finish(std::string(activityCopyPath), true);
}

void UIActivityViewController::openContainingFolder() {
    auto file = sharedFile();
    if (!file) return;
    std::string folder = file->path();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const auto slash = folder.rfind('/');
    // The parent is the path up to its last slash: "/home/a/b.txt" gives "/home/a". Trailing
    // slashes are dropped first, or "/home/a/dir/" would give the folder itself instead of
    // "/home/a". A path directly under the root, or one with no slash, gives "/".
    folder = slash == std::string::npos || slash == 0 ? "/" : folder.substr(0, slash);
    UIApplication::shared().open(URL::fileURLWithPath(folder, true));
    finish(std::string(activityOpenFolder), true);
}

// Closing without a choice reports no activity and not completed.
void UIActivityViewController::close() { finish(std::nullopt, false); }

void UIActivityViewController::loadView() {
    auto root = UIView::make({0, 0, 360, 320});
    root->setBackgroundColor(UIColor::systemBackground());
    auto picture = UIImageView::make(sharedImage());
    // Tags 1 to 3 are how viewDidLayoutSubviews() finds these views again; change them in both
    // places.
    picture->tag = 1;
    picture->setContentMode(UIViewContentMode::scaleAspectFit);
    auto text = UILabel::make();
    text->tag = 2;
    text->setNumberOfLines(3);
    text->setFont(UIFont::systemFont(15));
    text->setText(sharedText().value_or(""));
    auto link = UILabel::make();
    link->tag = 3;
    link->setFont(UIFont::systemFont(13));
    link->textColor = UIColor::secondaryLabel();
    // One label serves both: a link wins over a file path, and with neither it is empty.
    link->setText(sharedLink() ? sharedLink()->absoluteString() : sharedFile() ? sharedFile()->path() : std::string());
    for (auto& v : std::vector<std::shared_ptr<UIView>>{picture, text, link}) root->addSubview(v);
    // The controller keeps its buttons, so a strong capture in their targets would form a cycle
    // and keep both alive. The locked pointer also holds the controller while its action runs.
    std::weak_ptr<UIActivityViewController> weak = std::static_pointer_cast<UIActivityViewController>(shared_from_this());
    auto button = [&](const char* title, const char* id, void (UIActivityViewController::*action)()) {
        auto b = UIButton::make(UIButton::ButtonType::system);
        b->setTitle(std::string(title));
        b->accessibilityIdentifier = id;
        b->addTarget(
            [weak, action](UIControl&) {
                if (auto s = weak.lock()) ((*s).*action)();
            },
            UIControlEvents::touchUpInside);
        root->addSubview(b);
        return b;
    };
    copyTextButton_ = button("Copy Text", "share.copyText", &UIActivityViewController::copyText);
    copyLinkButton_ = button("Copy Link", "share.copyLink", &UIActivityViewController::copyLink);
    // These two buttons exist only when a file is shared; otherwise their pointers stay null and
    // layout passes over them. The text and link buttons are made regardless and disabled when
    // there is nothing to copy.
    if (sharedFile()) {
        copyPathButton_ = button("Copy Path", "share.copyPath", &UIActivityViewController::copyPath);
        openFolderButton_ = button("Show in Folder", "share.openFolder", &UIActivityViewController::openContainingFolder);
    }
    doneButton_ = button("Done", "share.done", &UIActivityViewController::close);
    copyTextButton_->setEnabled(sharedText().has_value());
    copyLinkButton_->setEnabled(sharedLink().has_value());
    setView(root);
}

void UIActivityViewController::viewDidLayoutSubviews() {
    const CGRect safe = view()->safeAreaFrame();
    // Clamped at zero, so a view narrower than its margins gives no negative widths.
    const double pad = 16, w = std::max(0.0, safe.width() - pad * 2);
    double y = safe.minY() + pad;
    if (auto v = view()->viewWithTag(1)) {
        v->setFrame({safe.minX() + pad, y, w, 120});
        // The picture's 120 points plus a gap of 8. The space is taken even when no image is
        // shared, since the image view is made anyway.
        y += 128;
    }
    for (int tag : {2, 3})
        if (auto v = view()->viewWithTag(tag)) {
            const double h = v->sizeThatFits({w, 0}).height;
            v->setFrame({safe.minX() + pad, y, w, h});
            y += h + 8;
        }
    // Up to three buttons to a row, each at least as wide as its title: a title that does not
    // fit starts the next row, so none is cut.
    const double gap = 8, third = std::max(0.0, (w - 2 * gap) / 3);
    double x = 0, rowY = y + 8;
    for (auto& b : {copyTextButton_, copyLinkButton_, copyPathButton_, openFolderButton_, doneButton_}) {
        if (!b) continue;
        const double bw = std::min(w, std::max(third, b->intrinsicContentSize().width + 16));
        // Worked for a 360 point safe width: w is 328 and a third 104, so short titles sit at 0,
        // 112 and 224 and the third ends at 328 exactly. The fourth would end at 440 and wraps.
        // The half point absorbs rounding that would push the third down, and the test on x keeps
        // the first button of a row from wrapping.
        if (x > 0 && x + bw > w + 0.5) {
            x = 0;
            // A button's height of 36 plus a gap of 8.
            rowY += 44;
        }
        b->setFrame({safe.minX() + pad + x, rowY, bw, 36});
        x += bw + gap;
    }
}
