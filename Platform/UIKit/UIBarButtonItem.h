#pragma once
// An item of a navigation bar or toolbar: an image or title that runs an action or opens its
// menu on a plain tap, a view of the owner's, or a flexible space. The bar makes the item's
// view when it shows it. Main thread only.

#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIImage;
class UIMenu;

class UIBarButtonItem : public std::enable_shared_from_this<UIBarButtonItem> {
public:
    enum class SystemItem { none, flexibleSpace, done, edit };

    static std::shared_ptr<UIBarButtonItem>
    make(std::optional<std::string> title, std::shared_ptr<UIImage> image, std::shared_ptr<UIMenu> menu);
    static std::shared_ptr<UIBarButtonItem> make(SystemItem systemItem, std::function<void()> action = {});
    static std::shared_ptr<UIBarButtonItem> make(std::shared_ptr<UIView> customView);

    SystemItem systemItem = SystemItem::none;
    std::optional<std::string> title;
    std::shared_ptr<UIImage> image;
    std::shared_ptr<UIMenu> menu;
    std::shared_ptr<UIView> customView;
    std::function<void()> action;
    bool isEnabled = true;
    // The title's and image's colour; none: the bar's.
    std::optional<UIColor> tintColor;

    // What a tap does: the menu when there is one, else the action.
    void perform(const std::shared_ptr<UIView>& from);
    // A button (or the custom view) for a bar; nullptr for a flexible space.
    std::shared_ptr<UIView> makeView();
};
