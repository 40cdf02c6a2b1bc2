/*
 * Lays out the settings rows, collapses those a screen does not want shown and lets a hardware
 * keyboard drive the table. A subclass answers rowHeight; heightForRowAt turns an answer below 1
 * into a hidden cell, and moveHighlight asks the same method, so the arrows skip what the eye
 * cannot see. Key commands work because the screen becomes first responder once it has appeared,
 * and the space bar ends in the same didSelectRowAt as a tap.
 */
#include "Corvane_iOS/Settings/SettingsTableVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/RunEnv.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UISwitch.h"

#include <algorithm>

SettingsRowCell::SettingsRowCell(const std::string& title, std::vector<std::shared_ptr<UIView>> views)
    : controls(std::move(views)) {
    titleLabel = UILabel::make();
    titleLabel->setText(title);
    titleLabel->setFont(UIFont::systemFont(16));
    contentView()->addSubview(titleLabel);
    noteLabel = UILabel::make();
    noteLabel->setFont(UIFont::systemFont(12));
    noteLabel->textColor = UIColor::secondaryLabel();
    noteLabel->setNumberOfLines(2);
    noteLabel->setHidden(true);
    contentView()->addSubview(noteLabel);
    for (auto& control : controls) contentView()->addSubview(control);
}

// Only what is shown changes: setting a UISwitch from code sends no valueChanged, so nothing is
// stored. Views that are no UIControl, such as an image, are passed over.
void SettingsRowCell::showUnavailable(const std::optional<std::string>& reason) {
    for (auto& control : controls) {
        if (auto toggle = std::dynamic_pointer_cast<UISwitch>(control); toggle && reason) toggle->setOn(false);
        if (auto button = std::dynamic_pointer_cast<UIControl>(control)) button->setEnabled(!reason);
    }
    noteLabel->setText(reason.value_or(""));
    noteLabel->setHidden(!reason);
    setNeedsLayout();
}

void markRowUnavailable(const std::weak_ptr<UIView>& control, const std::optional<std::string>& reason) {
    auto view = control.lock();
    // A control sits in the row's content view, so the row is found by climbing; the nearest one
    // answers.
    for (UIView* up = view ? view->superview() : nullptr; up; up = up->superview())
        if (auto* row = dynamic_cast<SettingsRowCell*>(up)) return row->showUnavailable(reason);
}

CGSize SettingsRowCell::sizeThatFits(const CGSize& size) const {
    return {size.width, noteLabel->isHidden() ? 48.0 : 64.0};
}

void SettingsRowCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // Controls are placed from the trailing edge inwards, so the list is walked backwards. In a
    // width of 320, one control 51 wide ends at 304 and starts at 253; the gap of 8 makes x 245,
    // which leaves the title 229.
    double x = bounds.width() - 16;
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        auto size = (*it)->intrinsicContentSize();
        // A long button title gets at most half the row, so it cannot push the row's title out.
        size.width = std::min(size.width, bounds.width() / 2);
        x -= size.width;
        (*it)->setFrame({x, (bounds.height() - size.height) / 2, size.width, size.height});
        x -= 8;
    }
    const double textWidth = std::max(0.0, x - 16);
    if (noteLabel->isHidden()) {
        titleLabel->setFrame({16, 0, textWidth, bounds.height()});
        return;
    }
    titleLabel->setFrame({16, 6, textWidth, bounds.height() / 2 - 4});
    noteLabel->setFrame({16, bounds.height() / 2, textWidth, bounds.height() / 2 - 4});
}

void SettingsTableVC::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

void SettingsTableVC::viewDidAppear(bool animated) {
    UITableViewController::viewDidAppear(animated);
    becomeFirstResponder();
}

std::vector<UIKeyCommand> SettingsTableVC::keyCommands() const {
    // shared_from_this on a const object gives a pointer to const, but the actions change the
    // screen.
    auto* self = const_cast<SettingsTableVC*>(this);
    std::weak_ptr<SettingsTableVC> weak = std::static_pointer_cast<SettingsTableVC>(self->shared_from_this());
    auto command = [&](const char* input, std::function<void(SettingsTableVC&)> act) {
        UIKeyCommand c;
        c.input = input;
        c.action = [weak, act] {
            if (auto screen = weak.lock()) act(*screen);
        };
        return c;
    };
    return {command(UIKeyInputDownArrow, [](SettingsTableVC& s) { s.moveHighlight(1); }),
            command(UIKeyInputUpArrow, [](SettingsTableVC& s) { s.moveHighlight(-1); }),
            command(" ", [](SettingsTableVC& s) { s.selectHighlightedRow(); }),
            popOnEscapeCommand(*this)};
}

UIKeyCommand popOnEscapeCommand(const UIViewController& screen) {
    std::weak_ptr<UIViewController> weak =
        std::static_pointer_cast<UIViewController>(const_cast<UIViewController&>(screen).shared_from_this());
    UIKeyCommand c;
    c.input = UIKeyInputEscape;
    c.action = [weak] {
        auto s = weak.lock();
        auto* nav = s ? s->navigationController() : nullptr;
        if (!nav || nav->topViewController() != s || nav->viewControllers().size() < 2) return;
        nav->popViewController(true);
        // The pop has already taken the screen off the stack, animated or not, so the top is now
        // the one below.
        if (auto below = nav->topViewController(); below && below->canBecomeFirstResponder()) below->becomeFirstResponder();
    };
    return c;
}

// Puts the visible rows of all sections in one list, so a step crosses section borders and stops
// at the ends: with 5 rows, index 4 plus 1 is clamped to 4. Without a current row, or when it has
// since collapsed, down starts at the first row and up at the last.
void SettingsTableVC::moveHighlight(int step) {
    auto table = tableView();
    std::vector<IndexPath> rows;
    for (int s = 0; s < numberOfSections(*table); ++s)
        for (int r = 0; r < numberOfRowsInSection(*table, s); ++r) {
            const auto path = IndexPath::forRow(r, s);
            // Covers both heights that collapse a row, 0 and collapsedHeight; no height means
            // automatic and counts as visible.
            if (auto h = heightForRowAt(*table, path); h && *h < 1) continue;
            rows.push_back(path);
        }
    if (rows.empty()) return;
    const auto current = highlighted_ ? highlighted_ : table->indexPathForSelectedRow();
    auto at = current ? std::find(rows.begin(), rows.end(), *current) : rows.end();
    size_t index = 0;
    if (at == rows.end()) index = step > 0 ? 0 : rows.size() - 1;
    else index = size_t(std::clamp<long>(long(at - rows.begin()) + step, 0, long(rows.size()) - 1));
    highlighted_ = rows[index];
    table->selectRow(rows[index], false, UITableView::ScrollPosition::none);
}

void SettingsTableVC::selectHighlightedRow() {
    auto table = tableView();
    if (auto path = highlighted_ ? highlighted_ : table->indexPathForSelectedRow()) {
        // Selecting from code does not call the delegate, so didSelectRowAt is called by hand.
        table->selectRow(*path, false, UITableView::ScrollPosition::none);
        didSelectRowAt(*table, *path);
    }
}

std::optional<double> SettingsTableVC::heightForRowAt(UITableView&, const IndexPath& indexPath) {
    auto height = rowHeight(indexPath);
    // Also runs for nullopt, which shows a cell again after an earlier collapse.
    if (auto cell = staticCell(indexPath)) cell->setHidden(height && *height < 1);
    return height;
}

bool SettingsTableVC::coreEngineInUse() {
    // A stored choice wins in every build; the kind of build decides only while the key is unset.
    return CXDefaults::boolForKey("use2_0Core", RunEnvCurrent() == RunEnv::testFlight);
}

std::shared_ptr<UIButton> SettingsTableVC::menuButton(const std::string& identifier) {
    auto button = UIButton::make(UIButton::ButtonType::system);
    button->accessibilityIdentifier = identifier;
    button->showsMenuAsPrimaryAction = true;
    return button;
}

std::shared_ptr<SettingsRowCell> SettingsTableVC::row(const std::string& titleKey,
                                                      std::vector<std::shared_ptr<UIView>> controls) {
    return std::make_shared<SettingsRowCell>(localized(titleKey), std::move(controls));
}

std::shared_ptr<UIMenu> SettingsTableVC::menu(std::vector<std::shared_ptr<UIAction>> actions) {
    return UIMenu::make("", std::move(actions));
}

void SettingsTableVC::showMenu(UIButton& button, std::shared_ptr<UIMenu> menu) {
    button.showsMenuAsPrimaryAction = true;
    button.menu = std::move(menu);
    // The title changes with the choice; the row lays the button out at its new width. The row
    // places its controls itself: its content view (the button's parent) has no layout of its own.
    for (UIView* up = button.superview(); up; up = up->superview())
        if (auto* row = dynamic_cast<SettingsRowCell*>(up)) {
            row->setNeedsLayout();
            return;
        }
    // A button outside a settings row is left to its own parent's layout.
    if (auto parent = button.superview()) parent->setNeedsLayout();
}

void SettingsTableVC::showMenuWithChoice(UIButton& button, std::shared_ptr<UIMenu> menu) {
    std::string chosen = "-";
    // With several marked actions the last one gives the title. The title is set before showMenu
    // so that the layout requested there measures the new text.
    for (const auto& action : menu->allActions())
        if (action->state == UIAction::State::on) chosen = action->title;
    button.setTitle(chosen);
    showMenu(button, std::move(menu));
}
