#pragma once
// What the settings screens share: static rows of a title and a trailing control, menu buttons
// whose pull-down menu is their primary action, and which playback engine the layout follows.
// Main thread only.

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UITableViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Escape on a pushed settings screen: back to the screen below, which takes the keys again,
// so a second Escape goes further back. Nothing when the screen is not on top or is the root.
UIKeyCommand popOnEscapeCommand(const UIViewController& screen);

// A row: the title at the leading edge, the controls at the trailing edge, last one outermost.
class SettingsRowCell : public UITableViewCell {
public:
    SettingsRowCell(const std::string& title, std::vector<std::shared_ptr<UIView>> controls);
    std::shared_ptr<UILabel> titleLabel;
    std::vector<std::shared_ptr<UIView>> controls;
    // A reason: the row's switches shown off and every control disabled, the reason in a line
    // under the title (what is stored stays). None: the controls enabled again, for the screen
    // to fill.
    void showUnavailable(const std::optional<std::string>& reason);
    // The reason line; hidden while the row works.
    std::shared_ptr<UILabel> noteLabel;
    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;
};

// The row holding `control` shown unavailable for `reason`, or working again without one
// (SettingsRowCell::showUnavailable). Nothing for a control outside a row.
void markRowUnavailable(const std::weak_ptr<UIView>& control, const std::optional<std::string>& reason);

class SettingsTableVC : public UITableViewController {
public:
    // The rows are built with the screen by its storyboard builder.
    void viewWillAppear(bool animated) override;
    // Collapsed rows (height below one point) are no place for the user's taps or the eye.
    std::optional<double> heightForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    // What the screen answers per position; nullopt: the automatic height.
    virtual std::optional<double> rowHeight(const IndexPath&) { return std::nullopt; }

    // Keys: the arrows move the highlighted row (collapsed rows are passed over), the space bar
    // selects it as a tap does, Escape goes back to the screen below.
    bool canBecomeFirstResponder() const override { return true; }
    void viewDidAppear(bool animated) override;
    std::vector<UIKeyCommand> keyCommands() const override;
    void moveHighlight(int step);
    void selectHighlightedRow();

    // "use2_0Core": the player core plays; by default only in test-channel builds.
    static bool coreEngineInUse();
    // The height that collapses a row (the smallest positive normal double).
    static constexpr double collapsedHeight = 2.2250738585072014e-308;

    static std::shared_ptr<UIButton> menuButton(const std::string& identifier);
    static std::shared_ptr<SettingsRowCell> row(const std::string& titleKey,
                                                std::vector<std::shared_ptr<UIView>> controls);
    // A menu with no title of `actions`.
    static std::shared_ptr<UIMenu> menu(std::vector<std::shared_ptr<UIAction>> actions);
    // Sets the button to open `menu` as its primary action.
    static void showMenu(UIButton& button, std::shared_ptr<UIMenu> menu);
    // The same, the button showing the title of the menu's marked action ("-" with none).
    static void showMenuWithChoice(UIButton& button, std::shared_ptr<UIMenu> menu);

protected:
    // The row the arrows last moved to; the selection itself may be cleared by a tap's answer.
    std::optional<IndexPath> highlighted_;
    // An action whose handler runs on the screen while it exists.
    template <class Screen>
    std::shared_ptr<UIAction> action(const std::string& title, bool on, std::function<void(Screen&)> chosen,
                                     const std::string& image = {}) {
        std::weak_ptr<Screen> weak = std::static_pointer_cast<Screen>(shared());
        auto a = UIAction::make(title, image, 0, [weak, chosen](UIAction&) {
            if (auto screen = weak.lock()) chosen(*screen);
        });
        a->state = on ? UIAction::State::on : UIAction::State::off;
        return a;
    }
};
