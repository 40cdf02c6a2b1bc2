#pragma once
// The parts the kit's small text alerts share: the dimmed backdrop, the card's heading, the
// name field, and two buttons: a filled accent one (dimmed while disabled) and a plain one.
// Main thread.

#include <memory>
#include <string>

class UIButton;
class UILabel;
class UITextField;
class UIView;
struct CGRect;

std::shared_ptr<UIButton> alertButton(const std::string& identifier, const std::string& title, bool primary);
// The full-window view the card sits on: dimmed, and transparent until the alert shows.
void dimAlertBackdrop(UIView& backdrop);
// The bold centred title across the top of a 300-point card.
std::shared_ptr<UILabel> alertHeading(const std::string& text);
std::shared_ptr<UITextField> alertTextField(const CGRect& frame, const std::string& identifier);
