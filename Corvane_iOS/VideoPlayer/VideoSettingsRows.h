#pragma once
// The settings panel's row builders, shared by its three pages: each row is a horizontal
// stack of a title and its controls, 44 points high.

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UITextField.h"

#include <memory>
#include <string>
#include <vector>

namespace settingsrows {

std::shared_ptr<UILabel> titleLabel(const std::string& key);
std::shared_ptr<UILabel> headerLabel(const std::string& key);
std::shared_ptr<UIStackView> row(std::vector<std::shared_ptr<UIView>> views, double height = 44);
// A button whose menu is its primary action, with a rounded background.
std::shared_ptr<UIButton> menuButton(const std::string& id);
// A toggle drawn as an open or closed lock.
std::shared_ptr<UIButton> lockButton(const std::string& id);
std::shared_ptr<UIButton> textButton(const std::string& key, const std::string& id, int tag = 0);
std::shared_ptr<UITextField> secondsField(const std::string& id);
std::shared_ptr<UIView> separator();

} // namespace settingsrows
