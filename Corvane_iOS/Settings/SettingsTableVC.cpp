#include "Corvane_iOS/Settings/SettingsTableVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/RunEnv.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UINavigationController.h"

#include <algorithm>

SettingsRowCell::SettingsRowCell(const std::string& title, std::vector<std::shared_ptr<UIView>> views)
    : controls(std::move(views)) {
    titleLabel = UILabel::make();
    titleLabel->setText(title);
    titleLabel->setFont(UIFont::systemFont(16));
    contentView()->addSubview(titleLabel);
    for (auto& control : controls) contentView()->addSubview(control);
}

CGSize SettingsRowCell::sizeThatFits(const CGSize& size) const {
    return {size.width, 48};
}

void SettingsRowCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    double x = bounds.width() - 16;
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        auto size = (*it)->intrinsicContentSize();
        size.width = std::min(size.width, bounds.width() / 2);
        x -= size.width;
        (*it)->setFrame({x, (bounds.height() - size.height) / 2, size.width, size.height});
        x -= 8;
    }
    titleLabel->setFrame({16, 0, std::max(0.0, x - 16), bounds.height()});
}

void SettingsTableVC::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

std::optional<double> SettingsTableVC::heightForRowAt(UITableView&, const IndexPath& indexPath) {
    auto height = rowHeight(indexPath);
    if (auto cell = staticCell(indexPath)) cell->setHidden(height && *height < 1);
    return height;
}

bool SettingsTableVC::coreEngineInUse() {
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
    // The title changes with the choice; the row lays the button out at its new width.
    if (auto cell = button.superview()) cell->setNeedsLayout();
}

void SettingsTableVC::showMenuWithChoice(UIButton& button, std::shared_ptr<UIMenu> menu) {
    std::string chosen = "-";
    for (const auto& action : menu->allActions())
        if (action->state == UIAction::State::on) chosen = action->title;
    button.setTitle(chosen);
    showMenu(button, std::move(menu));
}
