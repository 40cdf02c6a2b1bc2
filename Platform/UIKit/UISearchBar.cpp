/*
 * Builds the bar's view tree once in the constructor and afterwards only moves, fades and hides
 * its parts. wire() installs the closures that carry the field's and the button's events to the
 * delegate. showsCancel_ decides both the field's width and where the Cancel button stands, while
 * settingText_ mutes the text callback during a change from code.
 */
#include "Platform/UIKit/UISearchBar.h"

#include "Platform/UIKit/UIControl.h"

#include <string_view>

UISearchBar::UISearchBar(const CGRect& frame) : UIView(frame) {
    content_ = UIView::make(bounds());
    background_ = UIImageView::make();
    container_ = UIView::make();
    field_ = UITextField::make();
    field_->borderStyle = UITextField::BorderStyle::roundedRect;
    field_->leftViewMode = UITextField::ViewMode::always;
    field_->setBackgroundColor(UIColor::secondarySystemBackground());
    field_->layer().cornerRadius = 10;
    auto icon = UIImageView::make(standardSearchIcon());
    icon->setFrame({0, 0, 22, 14});
    icon->setContentMode(UIViewContentMode::scaleAspectFit);
    icon->setTintColor(UIColor::systemGray());
    field_->setLeftView(icon);
    container_->addSubview(field_);
    cancel_ = UIButton::make();
    cancel_->setTitle("Cancel");
    cancel_->accessibilityIdentifier = "searchbar.cancel";
    // Starts transparent as well as hidden, matching showsCancel_ = false, so that the first
    // animated show has an alpha of 0 to rise from.
    cancel_->setAlpha(0);
    cancel_->setHidden(true);
    container_->addSubview(cancel_);
    content_->addSubview(background_);
    content_->addSubview(container_);
    addSubview(content_);
}

std::shared_ptr<UIImage> UISearchBar::standardSearchIcon() {
    // Drawn on the first call and shared by every bar after that; a failed drawing is kept as
    // nullptr too and not tried again.
    static std::shared_ptr<UIImage> icon = [] {
        std::string_view svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="22" height="14" viewBox="0 0 22 14">)"
                               R"(<circle cx="10" cy="6" r="4.5" fill="none" stroke="#000" stroke-width="1.6"/>)"
                               R"(<path d="M13.3 9.3 L16.5 12.5" stroke="#000" stroke-width="1.8" stroke-linecap="round"/></svg>)";
        auto image = UIImage::fromDrawing(Data(svg));
        // As a template the picture takes its view's tint, so the black strokes come out in the
        // grey set in the constructor.
        return image ? image->withRenderingMode(UIImage::RenderingMode::alwaysTemplate) : nullptr;
    }();
    return icon;
}

void UISearchBar::setImage(std::shared_ptr<UIImage> image, Icon icon, unsigned) {
    if (icon != Icon::search) return;
    // A picture without width counts as none; storing nullptr is what lets image() fall back to
    // the magnifier.
    bool empty = !image || image->size().width <= 0;
    searchIcon_ = empty ? nullptr : image;
    if (auto view = std::dynamic_pointer_cast<UIImageView>(field_->leftView())) {
        // The left view may hold other views now (a spinner); the icon is its own image.
        view->setImage(searchIcon_ ? searchIcon_ : standardSearchIcon());
    }
}

std::shared_ptr<UIImage> UISearchBar::image(Icon icon, unsigned) const {
    if (icon != Icon::search) return nullptr;
    return searchIcon_ ? searchIcon_ : standardSearchIcon();
}

void UISearchBar::wire() {
    // shared_from_this needs an owning shared_ptr, so this runs from make() and not in the
    // constructor. The closures hold the bar weakly because the bar owns the controls that keep
    // them; a strong pointer would be a cycle.
    std::weak_ptr<UISearchBar> weak = std::static_pointer_cast<UISearchBar>(shared_from_this());
    // Bar and delegate are both looked up when the event fires, so an event after either is gone
    // does nothing.
    auto tell = [weak](auto event) {
        return [weak, event](UIControl&) {
            auto bar = weak.lock();
            if (!bar) return;
            if (auto d = bar->delegate.lock()) event(*d, *bar);
        };
    };
    field_->addTarget(tell([](UISearchBarDelegate& d, UISearchBar& b) { d.searchBarTextDidBeginEditing(b); }),
                      UIControlEvents::editingDidBegin);
    field_->addTarget(tell([](UISearchBarDelegate& d, UISearchBar& b) { d.searchBarTextDidEndEditing(b); }),
                      UIControlEvents::editingDidEnd);
    field_->addTarget(tell([](UISearchBarDelegate& d, UISearchBar& b) {
                          if (!b.settingText_) d.textDidChange(b, b.text().value_or(""));
                      }),
                      UIControlEvents::editingChanged);
    cancel_->addTarget(tell([](UISearchBarDelegate& d, UISearchBar& b) { d.searchBarCancelButtonClicked(b); }),
                       UIControlEvents::touchUpInside);
    // The return key is the search button; the delegate decides whether editing ends.
    field_->shouldReturn = [weak](UITextField&) {
        auto bar = weak.lock();
        if (!bar) return true;
        if (auto d = bar->delegate.lock()) {
            d->searchBarSearchButtonClicked(*bar);
            return false;
        }
        // Without a delegate nobody decides, so the field gets its ordinary yes.
        return true;
    };
}

void UISearchBar::setText(std::optional<std::string> text) {
    // The flag covers only the call itself, so it mutes an editingChanged sent from within
    // setText, not one sent later.
    settingText_ = true;
    field_->setText(std::move(text));
    settingText_ = false;
}

void UISearchBar::setShowsCancelButton(bool shows, bool animated) {
    if (shows == showsCancel_) return;
    showsCancel_ = shows;
    // Shown before the fade starts, since a hidden view would not be seen fading in; hiding has to
    // wait for done.
    if (shows) cancel_->setHidden(false);
    auto change = [this, shows] {
        cancel_->setAlpha(shows ? 1 : 0);
        // Laid out at once so that the new frames fall inside the animation block and move
        // together with the alpha.
        layoutSubviews();
    };
    std::weak_ptr<UIButton> button = cancel_;
    auto done = [this, button, shows](bool) {
        // A later show may have come while the hide ran.
        if (auto b = button.lock(); b && !shows && !showsCancel_) b->setHidden(true);
    };
    if (animated) UIView::animate(0.25, change, done);
    else {
        change();
        done(true);
    }
}

void UISearchBar::layoutSubviews() {
    CGRect b = bounds();
    content_->setFrame(b);
    background_->setFrame(b);
    container_->setFrame(b);
    const double cancelWidth = showsCancel_ ? 72 : 0;
    // In a 375 x 56 bar the field is 359 wide at x 8, or 287 with Cancel, ending at 295 where the
    // button begins. A hidden Cancel waits at x 367, 72 further right, and slides in from there.
    // Bars too narrow for both give the field width 0, never a negative one.
    field_->setFrame({8, (b.height() - 36) / 2, std::max(0.0, b.width() - 16 - cancelWidth), 36});
    cancel_->setFrame({b.width() - 8 - 72 + (showsCancel_ ? 0 : 72), (b.height() - 36) / 2, 72, 36});
}
