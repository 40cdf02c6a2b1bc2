#pragma once
// What a list or grid shows in place of its rows while it has none: an image above a title and
// a detail text, and an optional button, centred as one block and moved down by verticalOffset
// (negative: up). The owning list adds and removes it. Only the button takes touches (and the
// whole view when onTap is set), so the list's own controls behind stay usable.
//
// Owners that fill it from their state give it one configuration closure; reload() runs it
// again after the state changed. Main thread only.

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <functional>

class EmptyStateView : public UIView {
public:
    static std::shared_ptr<EmptyStateView> make() { return std::make_shared<EmptyStateView>(); }
    EmptyStateView();

    // Text, font and colour of the title and detail are set on the labels; the picture on the
    // image view. An empty text hides its label.
    const std::shared_ptr<UILabel>& titleLabel() const { return title_; }
    const std::shared_ptr<UILabel>& detailLabel() const { return detail_; }
    const std::shared_ptr<UIImageView>& imageView() const { return image_; }
    void setSpacing(double spacing);
    double spacing() const { return spacing_; }
    void setVerticalOffset(double offset);
    double verticalOffset() const { return verticalOffset_; }
    // Whether the list may scroll while this view shows; lists default to not.
    bool allowsScroll = false;

    // The button shows only while it has a title. Its background is stretched between the cap
    // insets and drawn outside the button by the (negative) alignment insets.
    struct ButtonBackground {
        std::shared_ptr<UIImage> image;
        UIEdgeInsets capInsets;
        UIEdgeInsets alignmentInsets;
    };
    void setButton(std::optional<std::string> title, UIFont font, UIColor color, std::optional<ButtonBackground> background);
    const std::shared_ptr<UIButton>& button() const { return button_; }
    const std::optional<ButtonBackground>& buttonBackground() const { return buttonBackground_; }
    std::function<void(EmptyStateView&)> onButtonTap;
    std::function<void(EmptyStateView&)> onTap;

    std::function<void(EmptyStateView&)> configure;
    void reload();

    std::shared_ptr<UIView> hitTest(const CGPoint& point, UIEvent* event) override;
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<UILabel> title_;
    std::shared_ptr<UILabel> detail_;
    std::shared_ptr<UIImageView> image_;
    std::shared_ptr<UIButton> button_;
    std::shared_ptr<UIImageView> buttonImage_;
    std::optional<ButtonBackground> buttonBackground_;
    double spacing_ = 8;
    double verticalOffset_ = 0;
};
