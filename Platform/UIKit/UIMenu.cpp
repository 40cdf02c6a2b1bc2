#include "Platform/UIKit/UIMenu.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIResponder.h"
#include "Platform/UIKit/UIScrollView.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
constexpr double rowHeight = 44;
constexpr double cardWidth = 250;
constexpr double margin = 8;
// The leading column that holds a checked command's mark.
constexpr double checkColumn = 32;

std::weak_ptr<UIMenuView>& shown() {
    static std::weak_ptr<UIMenuView> menu;
    return menu;
}

// The card: a scroll view, so that a menu taller than the window scrolls to its last rows. While
// it scrolls, a thin bar at its trailing edge shows the share of the commands in sight and where
// they stand, or nothing would tell that more lie beyond the edge.
class MenuCard : public UIScrollView {
public:
    void scrolls(CGFloat contentHeight) {
        setContentSize({frame().width(), contentHeight});
        setClipsToBounds(true);
        if (!bar_) {
            bar_ = std::make_shared<UIView>();
            bar_->accessibilityIdentifier = "UIMenuView.scrollBar";
            bar_->setBackgroundColor(UIColor::secondaryLabel());
            bar_->layer().cornerRadius = 1.5;
            bar_->setUserInteractionEnabled(false);
            addSubview(bar_);
        }
        placeBar();
    }
    void setContentOffset(CGPoint offset, bool animated = false) override {
        UIScrollView::setContentOffset(offset, animated);
        placeBar();
    }
    void layoutSubviews() override {
        UIScrollView::layoutSubviews();
        placeBar();
    }

private:
    void placeBar() {
        if (!bar_) return;
        const CGRect b = bounds();
        const double content = contentSize().height, inset = 3, track = b.height() - 2 * inset;
        bar_->setHidden(content <= b.height() || track <= 0);
        if (bar_->isHidden()) return;
        const double length = std::max(24.0, track * b.height() / content);
        const double through = std::clamp(b.minY() / (content - b.height()), 0.0, 1.0);
        bar_->setFrame({b.width() - 6, b.minY() + inset + (track - length) * through, 3, length});
    }

    std::shared_ptr<UIView> bar_;
};
} // namespace

std::shared_ptr<UIAction> UIAction::make(std::string title, std::string imageName, unsigned attributes,
                                         Handler handler) {
    auto action = std::make_shared<UIAction>();
    action->title = std::move(title);
    action->imageName = std::move(imageName);
    if (!action->imageName.empty()) action->image = UIImage::systemImage(action->imageName);
    action->attributes = attributes;
    action->handler = std::move(handler);
    return action;
}

void UIAction::perform() {
    if (attributes & UIMenuElementAttributes::disabled) return;
    if (handler) handler(*this);
}

std::shared_ptr<UIMenu> UIMenu::make(std::string title, std::vector<std::shared_ptr<UIAction>> children,
                                     unsigned options) {
    auto menu = std::make_shared<UIMenu>();
    menu->options = options;
    menu->title = std::move(title);
    menu->children = std::move(children);
    return menu;
}

std::vector<std::shared_ptr<UIAction>> UIMenu::allActions() const {
    std::vector<std::shared_ptr<UIAction>> all;
    for (const auto& group : inlineMenus) {
        auto inner = group->allActions();
        all.insert(all.end(), inner.begin(), inner.end());
    }
    for (const auto& submenu : submenus) {
        auto inner = submenu->allActions();
        all.insert(all.end(), inner.begin(), inner.end());
    }
    all.insert(all.end(), children.begin(), children.end());
    for (const auto& group : menus) {
        auto inner = group->allActions();
        all.insert(all.end(), inner.begin(), inner.end());
    }
    return all;
}

UIMenuView::UIMenuView(std::shared_ptr<UIMenu> menu) : menu_(std::move(menu)) {}

std::shared_ptr<UIMenuView> UIMenuView::present(const std::shared_ptr<UIMenu>& menu, UIView& window,
                                                CGPoint point, double anchorHeight) {
    if (auto earlier = current()) earlier->dismiss();
    auto view = std::make_shared<UIMenuView>(menu);
    view->setFrame(window.bounds());
    view->build();
    // The card opens below the point, or above it when the window ends first and it fits there.
    CGRect card = view->card_->frame();
    double x = std::clamp(point.x - card.size.width / 2, margin,
                          std::max(margin, window.bounds().size.width - card.size.width - margin));
    const double height = window.bounds().size.height;
    double y = point.y + margin;
    double above = point.y - anchorHeight - margin - card.size.height;
    if (y + card.size.height > height - margin && above < margin) {
        // Room on neither side: as much of it as fits, from the top, in its own order, and
        // what does not fit is scrolled to.
        y = std::max(margin, height - margin - card.size.height);
        const double room = std::max(rowHeight, height - 2 * margin);
        if (card.size.height > room) {
            card.size.height = room;
            y = margin;
        }
    } else if (y + card.size.height > height - margin) {
        y = above;
        view->opensAbove_ = true;
        // Read from the anchor outwards: the first command sits next to it.
        auto flip = [&](UIView& v) {
            CGRect f = v.frame();
            v.setFrame({{f.origin.x, card.size.height - f.maxY()}, f.size});
        };
        for (const auto& row : view->rows_)
            flip(*row);
        for (const auto& check : view->checks_)
            flip(*check);
    }
    const double contentHeight = view->card_->frame().height();
    view->card_->setFrame({{x, std::max(margin, y)}, card.size});
    if (contentHeight > card.size.height) static_cast<MenuCard&>(*view->card_).scrolls(contentHeight);
    // A window that changes size closes the menu, as a desktop's menus close: the card would
    // stay where the anchor no longer is.
    view->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    view->presentedIn_ = window.bounds().size;
    window.addSubview(view);
    shown() = view;
    return view;
}

std::shared_ptr<UIMenuView> UIMenuView::presentAtPointer(const std::shared_ptr<UIMenu>& menu, UIView& window,
                                                         CGPoint point) {
    if (auto earlier = current()) earlier->dismiss();
    auto view = std::make_shared<UIMenuView>(menu);
    view->setFrame(window.bounds());
    view->build();
    CGRect card = view->card_->frame();
    const double width = window.bounds().size.width, height = window.bounds().size.height;
    const double room = std::max(rowHeight, height - 2 * margin);
    const double contentHeight = card.size.height;
    if (card.size.height > room) card.size.height = room;
    double x = point.x + 2, y = point.y + 2;
    // Where the window ends the card goes to the other side of the pointer, else as far as needed.
    if (x + card.size.width > width - margin) x = point.x - card.size.width - 2;
    if (y + card.size.height > height - margin) y = point.y - card.size.height - 2;
    x = std::clamp(x, margin, std::max(margin, width - card.size.width - margin));
    y = std::clamp(y, margin, std::max(margin, height - card.size.height - margin));
    view->card_->setFrame({{x, y}, card.size});
    if (contentHeight > card.size.height) static_cast<MenuCard&>(*view->card_).scrolls(contentHeight);
    view->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    view->presentedIn_ = window.bounds().size;
    window.addSubview(view);
    shown() = view;
    return view;
}

std::shared_ptr<UIMenuView> UIMenuView::current() {
    auto view = shown().lock();
    return view && view->superview() ? view : nullptr;
}

std::shared_ptr<UIButton> UIMenuView::makeRow(const std::string& title, const std::string& subtitle,
                                              const std::shared_ptr<UIImage>& image, bool destructive,
                                              bool enabled, double y) {
    auto row = UIButton::make(UIButton::ButtonType::custom);
    row->accessibilityIdentifier = title;
    // As a desktop menu reads: a column for the checkmark, then the symbol and the label from
    // the left.
    row->contentHorizontalAlignment = UIControlContentHorizontalAlignment::left;
    row->contentEdgeInsets = {0, checkColumn, 0, 12};
    // One line: the subtitle follows the title, after a wide gap.
    row->setTitle(subtitle.empty() ? title : title + "    " + subtitle);
    row->setTitleColor(destructive ? UIColor::systemRed() : UIColor::label());
    if (image) row->setImage(image->withRenderingMode(UIImage::RenderingMode::alwaysTemplate));
    row->setTintColor(destructive ? UIColor::systemRed() : UIColor::label());
    row->setEnabled(enabled);
    row->setFrame({{0, y}, {cardWidth, rowHeight}});
    return row;
}

void UIMenuView::build() {
    accessibilityIdentifier = "UIMenuView";
    std::weak_ptr<UIMenuView> weak = std::static_pointer_cast<UIMenuView>(shared_from_this());
    // A tap beside the card closes the menu.
    addGestureRecognizer(std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto self = weak.lock()) self->dismiss();
    }));
    card_ = std::make_shared<MenuCard>();
    // It clips only when it scrolls, so that the card keeps its shadow.
    card_->setClipsToBounds(false);
    card_->setBackgroundColor(UIColor::secondarySystemBackground());
    card_->layer().cornerRadius = 12;
    card_->layer().shadowOpacity = 0.2;
    card_->layer().shadowOffset = {0, 4};
    double y = 0;
    // The separators and headings, which span the card, and the submenu rows' chevrons, which
    // sit at its trailing edge: they follow the card's width once the rows are measured.
    std::vector<std::shared_ptr<UIView>> spanning, trailing;
    struct Entry {
        std::shared_ptr<UIAction> action;
        std::shared_ptr<UIMenu> submenu;
        std::string group; // the title of the group it belongs to
    };
    std::vector<Entry> shown;
    std::vector<size_t> groupStarts;
    auto addOwn = [&](const UIMenu& menu, const std::string& group) {
        for (const auto& submenu : menu.submenus)
            shown.push_back({nullptr, submenu, group});
        for (const auto& action : menu.children)
            shown.push_back({action, nullptr, group});
    };
    std::function<void(const UIMenu&)> addGroup = [&](const UIMenu& group) {
        // The first group of the card needs no separator above it.
        if (!shown.empty() || !group.title.empty()) groupStarts.push_back(shown.size());
        for (const auto& inner : group.inlineMenus)
            addGroup(*inner);
        addOwn(group, group.title);
        for (const auto& inner : group.menus)
            addGroup(*inner);
    };
    for (const auto& group : menu_->inlineMenus)
        addGroup(*group);
    if (!shown.empty() && (!menu_->children.empty() || !menu_->submenus.empty())) groupStarts.push_back(shown.size());
    addOwn(*menu_, std::string());
    for (const auto& group : menu_->menus)
        addGroup(*group);
    for (size_t index = 0; index < shown.size(); ++index) {
        const auto& entry = shown[index];
        if (std::find(groupStarts.begin(), groupStarts.end(), index) != groupStarts.end()) {
            // A thin separator, then the group's title in small grey text.
            auto separator = std::make_shared<UIView>(CGRect{0, y, cardWidth, 6});
            separator->setBackgroundColor(UIColor::separator());
            card_->addSubview(separator);
            spanning.push_back(separator);
            y += 6;
            if (!entry.group.empty()) {
                auto heading = UILabel::make();
                heading->setText(entry.group);
                heading->setFont(UIFont::systemFont(12));
                heading->textColor = UIColor::secondaryLabel();
                heading->setFrame({checkColumn, y, cardWidth - checkColumn - 12, 24});
                card_->addSubview(heading);
                spanning.push_back(heading);
                y += 24;
            }
        }
        if (entry.submenu) {
            const auto& submenu = entry.submenu;
            auto image = submenu->image;
            if (!image && !submenu->imageName.empty()) image = UIImage::systemImage(submenu->imageName);
            auto row = makeRow(submenu->title, {}, image, false, true, y);
            const std::string title = submenu->title;
            row->addTarget(
                [weak, title](UIControl&) {
                    if (auto self = weak.lock()) self->openSubmenu(title);
                },
                UIControlEvents::touchUpInside);
            // Resting the pointer on the row opens it, as a desktop's submenus open.
            row->addGestureRecognizer(std::make_shared<UIHoverGestureRecognizer>([weak, title](UIGestureRecognizer& g) {
                auto self = weak.lock();
                if (!self) return;
                if (g.state() == UIGestureRecognizer::State::began) {
                    self->hovered_ = title;
                    self->openSubmenu(title);
                } else if (g.state() == UIGestureRecognizer::State::ended && self->hovered_ == title) {
                    self->hovered_.clear();
                }
            }));
            auto chevron = UILabel::make();
            chevron->setText("\u203A");
            chevron->setFont(UIFont::systemFont(20));
            chevron->textColor = UIColor::secondaryLabel();
            chevron->setFrame({cardWidth - 28, 0, 16, rowHeight});
            row->addSubview(chevron);
            trailing.push_back(chevron);
            card_->addSubview(row);
            rows_.push_back(row);
            y += rowHeight;
            continue;
        }
        const auto& action = entry.action;
        if (action->attributes & UIMenuElementAttributes::hidden) continue;
        auto row = makeRow(action->title, action->subtitle, action->image, action->isDestructive(),
                           !(action->attributes & UIMenuElementAttributes::disabled), y);
        if (action->state == UIAction::State::on) row->accessibilityLabel = "selected";
        const std::string title = action->title;
        row->addTarget(
            [weak, title](UIControl&) {
                if (auto self = weak.lock()) self->choose(title);
            },
            UIControlEvents::touchUpInside);
        // The pointer on a command of the card closes a submenu opened from another row.
        row->addGestureRecognizer(std::make_shared<UIHoverGestureRecognizer>([weak](UIGestureRecognizer& g) {
            if (auto self = weak.lock(); self && g.state() == UIGestureRecognizer::State::began) self->closeSubmenu();
        }));
        card_->addSubview(row);
        if (action->state == UIAction::State::on) {
            auto check = std::make_shared<UIImageView>(UIImage::named("ic_popover_check"));
            check->setFrame({(checkColumn - 20) / 2, y + 12, 20, 20});
            check->setTintColor(UIColor::label());
            card_->addSubview(check);
            checks_.push_back(check);
        }
        rows_.push_back(row);
        y += rowHeight;
    }
    // As wide as its longest command needs, up to the window's width: a fixed card cut the
    // commands that tell tracks apart ("[English] English 300Hz: AA...").
    const double width = fittedCardWidth(rows_, trailing.empty() ? 0 : 28);
    for (const auto& row : rows_)
        row->setFrame({row->frame().origin, {width, rowHeight}});
    for (const auto& view : spanning)
        view->setFrame({view->frame().origin, {view->frame().width() + width - cardWidth, view->frame().height()}});
    for (const auto& view : trailing)
        view->setFrame(view->frame().offsetBy(width - cardWidth, 0));
    card_->setFrame({{0, 0}, {width, y}});
    addSubview(card_);
}

double UIMenuView::fittedCardWidth(const std::vector<std::shared_ptr<UIButton>>& rows, double trailing) const {
    double widest = 0;
    for (const auto& row : rows)
        widest = std::max(widest, row->intrinsicContentSize().width + trailing);
    return std::max(cardWidth, std::min(std::ceil(widest), bounds().width() - 2 * margin));
}

bool UIMenuView::openSubmenu(const std::string& title) {
    auto found = std::find_if(rows_.begin(), rows_.end(),
                              [&](const std::shared_ptr<UIButton>& r) { return r->accessibilityIdentifier == title; });
    std::shared_ptr<UIMenu> submenu;
    std::function<void(const UIMenu&)> search = [&](const UIMenu& menu) {
        for (const auto& s : menu.submenus)
            if (!submenu && s->title == title) submenu = s;
        for (const auto& g : menu.inlineMenus)
            search(*g);
        for (const auto& g : menu.menus)
            search(*g);
    };
    search(*menu_);
    if (!submenu || found == rows_.end()) return false;
    if (opened_ == submenu) return true;
    closeSubmenu();
    opened_ = submenu;
    subCard_ = std::make_shared<UIView>();
    subCard_->accessibilityIdentifier = "UIMenuView.submenu";
    subCard_->setBackgroundColor(UIColor::secondarySystemBackground());
    subCard_->layer().cornerRadius = 12;
    subCard_->layer().shadowOpacity = 0.2;
    subCard_->layer().shadowOffset = {0, 4};
    std::weak_ptr<UIMenuView> weak = std::static_pointer_cast<UIMenuView>(shared_from_this());
    double y = 0;
    for (const auto& action : submenu->allActions()) {
        if (action->attributes & UIMenuElementAttributes::hidden) continue;
        auto row = makeRow(action->title, action->subtitle, action->image, action->isDestructive(),
                           !(action->attributes & UIMenuElementAttributes::disabled), y);
        const std::string name = action->title;
        row->addTarget(
            [weak, name](UIControl&) {
                if (auto self = weak.lock()) self->choose(name);
            },
            UIControlEvents::touchUpInside);
        subCard_->addSubview(row);
        subRows_.push_back(row);
        y += rowHeight;
    }
    const double subWidth = fittedCardWidth(subRows_, 0);
    for (const auto& row : subRows_)
        row->setFrame({row->frame().origin, {subWidth, rowHeight}});
    // Beside the card at its row, on the right where it fits, else on the left; where neither
    // side has room (a phone-wide window), just under the row, indented, so the row stays in
    // sight. Always inside the window.
    const CGRect card = card_->frame();
    // The row where it is shown in the card, which may have scrolled.
    const CGRect rowFrame = (*found)->frame().offsetBy(0, -card_->bounds().minY());
    const double width = bounds().width(), height = bounds().height();
    double x = card.maxX() - 4, top = card.minY() + rowFrame.minY();
    if (x + subWidth > width - margin) x = card.minX() - subWidth + 4;
    if (x < margin) {
        x = card.minX() + checkColumn;
        top = card.minY() + rowFrame.maxY();
    }
    x = std::clamp(x, margin, std::max(margin, width - subWidth - margin));
    top = std::clamp(top, margin, std::max(margin, height - margin - y));
    subCard_->setFrame({x, top, subWidth, y});
    addSubview(subCard_);
    return true;
}

bool UIMenuView::closeSubmenu() {
    if (!opened_) return false;
    opened_.reset();
    if (subCard_) subCard_->removeFromSuperview();
    subCard_.reset();
    subRows_.clear();
    return true;
}

bool UIMenuView::handleKey(const UIKey& key) {
    if (key.code == UIKey::Code::left) return closeSubmenu();
    if (key.code != UIKey::Code::right || opened_) return false;
    if (!hovered_.empty() && openSubmenu(hovered_)) return true;
    std::function<std::shared_ptr<UIMenu>(const UIMenu&)> first = [&](const UIMenu& menu) -> std::shared_ptr<UIMenu> {
        for (const auto& g : menu.inlineMenus)
            if (auto s = first(*g)) return s;
        if (!menu.submenus.empty()) return menu.submenus.front();
        for (const auto& g : menu.menus)
            if (auto s = first(*g)) return s;
        return nullptr;
    };
    auto submenu = first(*menu_);
    return submenu && openSubmenu(submenu->title);
}

void UIMenuView::layoutSubviews() {
    UIView::layoutSubviews();
    if (!superview() || bounds().size == presentedIn_ || closing_) return;
    closing_ = true;
    // Not in the middle of the window's layout pass.
    std::weak_ptr<UIMenuView> weak = std::static_pointer_cast<UIMenuView>(shared_from_this());
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->dismiss();
    });
}

std::shared_ptr<UIButton> UIMenuView::row(const std::string& title) const {
    for (const auto& row : subRows_)
        if (row->accessibilityIdentifier == title) return row;
    for (const auto& row : rows_)
        if (row->accessibilityIdentifier == title) return row;
    return nullptr;
}

void UIMenuView::choose(const std::string& title) {
    auto keep = std::static_pointer_cast<UIMenuView>(shared_from_this());
    dismiss();
    for (const auto& action : menu_->allActions())
        if (action->title == title && !(action->attributes & UIMenuElementAttributes::hidden)) {
            action->perform();
            return;
        }
}

void UIMenuView::dismiss() {
    bool wasShown = superview() != nullptr;
    removeFromSuperview();
    if (shown().lock().get() == this) shown().reset();
    if (wasShown)
        if (auto notice = std::exchange(onDismiss, nullptr)) notice();
}
