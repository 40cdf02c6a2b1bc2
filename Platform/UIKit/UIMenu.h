#pragma once
// Menus of commands: a button whose menu is its primary action, and context menus that a long
// press opens. A shown menu is a UIMenuView over the window: a tap on a command closes the menu
// and runs the command; a tap beside the card closes it. Main thread only.

#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIButton;
class UIImage;
struct UIKey;

namespace UIMenuElementAttributes {
inline constexpr unsigned disabled = 1;
inline constexpr unsigned destructive = 2;
inline constexpr unsigned hidden = 4;
} // namespace UIMenuElementAttributes

class UIAction {
public:
    using Handler = std::function<void(UIAction&)>;
    // An action that is on draws a checkmark beside its title.
    enum class State { off, on };

    // `imageName` names a system symbol (e.g. "trash"); empty for none.
    static std::shared_ptr<UIAction> make(std::string title, std::string imageName = {},
                                          unsigned attributes = 0, Handler handler = {});

    std::string title;
    // A second line under the title (shown in the row after the title).
    std::string subtitle;
    std::string imageName;
    std::shared_ptr<UIImage> image;
    unsigned attributes = 0;
    State state = State::off;
    Handler handler;

    bool isDestructive() const { return attributes & UIMenuElementAttributes::destructive; }
    void perform();
};

namespace UIMenuOptions {
inline constexpr unsigned displayInline = 1;
inline constexpr unsigned singleSelection = 2;
} // namespace UIMenuOptions

class UIMenu {
public:
    static std::shared_ptr<UIMenu> make(std::string title, std::vector<std::shared_ptr<UIAction>> children,
                                        unsigned options = 0);

    std::string title;
    std::vector<std::shared_ptr<UIAction>> children;
    unsigned options = 0;
    // Groups shown in place before the menu's own commands, and groups shown after them, each
    // under a separator (and its title when it has one).
    std::vector<std::shared_ptr<UIMenu>> inlineMenus;
    std::vector<std::shared_ptr<UIMenu>> menus;
    // Menus shown as one row each (title, symbol, a chevron) after the leading groups and before
    // the menu's own commands; their commands open beside the card.
    std::vector<std::shared_ptr<UIMenu>> submenus;
    // A submenu row's symbol; empty for none.
    std::string imageName;
    std::shared_ptr<UIImage> image;

    // The commands in the order they show: the leading groups', the submenus', the menu's own,
    // the trailing groups'.
    std::vector<std::shared_ptr<UIAction>> allActions() const;
};

// The card of a shown menu, one row per visible command, placed beside its anchor point and
// kept inside the window. A checked command shows one mark, in a leading column; labels start
// at the left. The menu closes when the window changes size. A submenu row opens its own card
// beside it when the pointer rests on it, on a click, or on Right arrow (the row under the
// pointer, else the first submenu); Left arrow or Escape closes that card first.
class UIMenuView : public UIView {
public:
    // Shows `menu` in `window` below `point` (window coordinates), replacing a menu already
    // shown; where the window ends first, above the anchor of `anchorHeight` that ends there.
    static std::shared_ptr<UIMenuView> present(const std::shared_ptr<UIMenu>& menu, UIView& window,
                                               CGPoint point, double anchorHeight = 0);
    // A context menu at the pointer, as a desktop opens one: its corner at the point, in its own
    // order, moved up or left only as far as the window needs; a menu taller than the window
    // scrolls.
    static std::shared_ptr<UIMenuView> presentAtPointer(const std::shared_ptr<UIMenu>& menu, UIView& window,
                                                        CGPoint point);
    // The menu shown now, if any.
    static std::shared_ptr<UIMenuView> current();

    const std::shared_ptr<UIMenu>& menu() const { return menu_; }
    // Whether the card opened above its anchor; its first command is then the lowest row, the
    // one nearest the anchor.
    bool opensAbove() const { return opensAbove_; }
    // Runs once when the menu closes, by a choice or a tap beside the card.
    std::function<void()> onDismiss;
    // The row of a command (its accessibility identifier is the command's title).
    std::shared_ptr<UIButton> row(const std::string& title) const;
    // Closes the menu, then runs the command (as a tap on its row does).
    void choose(const std::string& title);
    void dismiss();
    void layoutSubviews() override;
    // Escape closes the open submenu, else the menu, and runs nothing.
    bool accessibilityPerformEscape() override {
        if (!closeSubmenu()) dismiss();
        return true;
    }
    // Right and Left arrows open and close a submenu; true when the key was used.
    bool handleKey(const UIKey& key);

    // Opens the card of the submenu with that title, closing another one open.
    bool openSubmenu(const std::string& title);
    // False when none was open.
    bool closeSubmenu();
    // The submenu whose card is open, if any.
    std::shared_ptr<UIMenu> openedSubmenu() const { return opened_; }

    explicit UIMenuView(std::shared_ptr<UIMenu> menu);

private:
    void build();
    // A row for a command or a submenu, at `y` in its card.
    std::shared_ptr<UIButton> makeRow(const std::string& title, const std::string& subtitle,
                                      const std::shared_ptr<UIImage>& image, bool destructive, bool enabled,
                                      double y);
    // The width of a card whose rows are these: the widest row's, `trailing` added, within the
    // view and no narrower than a card's least.
    double fittedCardWidth(const std::vector<std::shared_ptr<UIButton>>& rows, double trailing) const;
    std::shared_ptr<UIMenu> opened_;
    std::shared_ptr<UIView> subCard_;
    std::vector<std::shared_ptr<UIButton>> subRows_;
    // The submenu row the pointer rests on.
    std::string hovered_;
    std::shared_ptr<UIMenu> menu_;
    std::shared_ptr<UIView> card_;
    bool opensAbove_ = false;
    CGSize presentedIn_;
    bool closing_ = false;
    std::vector<std::shared_ptr<UIButton>> rows_;
    // The trailing checkmarks, each on its row's line: they move with the rows.
    std::vector<std::shared_ptr<UIView>> checks_;
};
