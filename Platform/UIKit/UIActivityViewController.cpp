#include "Platform/UIKit/UIActivityViewController.h"

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <SDL.h>

#include <algorithm>

UIActivityViewController::UIActivityViewController(std::vector<ActivityItem> items)
    : activityItems(std::move(items)) {
    modalPresentationStyle = UIModalPresentationStyle::formSheet;
}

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

std::optional<URL> UIActivityViewController::sharedLink() const {
    for (const auto& item : activityItems)
        if (auto* url = std::get_if<URL>(&item)) return *url;
    return std::nullopt;
}

std::shared_ptr<UIImage> UIActivityViewController::sharedImage() const {
    for (const auto& item : activityItems)
        if (auto* image = std::get_if<std::shared_ptr<UIImage>>(&item)) return *image;
    return nullptr;
}

void UIActivityViewController::finish(std::optional<std::string> activity, bool completed) {
    auto handler = std::move(completionWithItemsHandler);
    completionWithItemsHandler = nullptr;
    dismiss(true);
    if (handler) handler(std::move(activity), completed);
}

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

void UIActivityViewController::close() { finish(std::nullopt, false); }

void UIActivityViewController::loadView() {
    auto root = UIView::make({0, 0, 360, 320});
    root->setBackgroundColor(UIColor::systemBackground());
    auto picture = UIImageView::make(sharedImage());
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
    link->setText(sharedLink() ? sharedLink()->absoluteString() : std::string());
    for (auto& v : std::vector<std::shared_ptr<UIView>>{picture, text, link}) root->addSubview(v);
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
    doneButton_ = button("Done", "share.done", &UIActivityViewController::close);
    copyTextButton_->setEnabled(sharedText().has_value());
    copyLinkButton_->setEnabled(sharedLink().has_value());
    setView(root);
}

void UIActivityViewController::viewDidLayoutSubviews() {
    const CGRect safe = view()->safeAreaFrame();
    const double pad = 16, w = std::max(0.0, safe.width() - pad * 2);
    double y = safe.minY() + pad;
    if (auto v = view()->viewWithTag(1)) {
        v->setFrame({safe.minX() + pad, y, w, 120});
        y += 128;
    }
    for (int tag : {2, 3})
        if (auto v = view()->viewWithTag(tag)) {
            const double h = v->sizeThatFits({w, 0}).height;
            v->setFrame({safe.minX() + pad, y, w, h});
            y += h + 8;
        }
    const double bw = (w - 16) / 3;
    double x = safe.minX() + pad;
    for (auto& b : {copyTextButton_, copyLinkButton_, doneButton_}) {
        if (!b) continue;
        b->setFrame({x, y + 8, bw, 36});
        x += bw + 8;
    }
}
