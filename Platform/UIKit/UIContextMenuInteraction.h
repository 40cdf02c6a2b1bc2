#pragma once
// A context menu on a view: a long press asks the delegate for a configuration at the touch
// point (in the view's coordinates, so a table or grid finds its row there); a configuration's
// action provider builds the menu, which is shown at that point. No configuration, no menu.
// Main thread only.

#include "Platform/UIKit/CGGeometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIAction;
class UIMenu;
class UIView;
class UIViewController;
class UIContextMenuInteraction;

class UIContextMenuConfiguration {
public:
    using ActionProvider =
        std::function<std::shared_ptr<UIMenu>(const std::vector<std::shared_ptr<UIAction>>&)>;
    using PreviewProvider = std::function<std::shared_ptr<UIViewController>()>;

    static std::shared_ptr<UIContextMenuConfiguration> make(std::optional<std::string> identifier,
                                                            PreviewProvider previewProvider,
                                                            ActionProvider actionProvider);
    std::optional<std::string> identifier;
    PreviewProvider previewProvider;
    ActionProvider actionProvider;
};

class UIContextMenuInteractionDelegate {
public:
    virtual ~UIContextMenuInteractionDelegate() = default;
    virtual std::shared_ptr<UIContextMenuConfiguration>
    configurationForMenuAtLocation(UIContextMenuInteraction& interaction, CGPoint location) = 0;
};

class UIContextMenuInteraction : public std::enable_shared_from_this<UIContextMenuInteraction> {
public:
    // The delegate is held weakly.
    static std::shared_ptr<UIContextMenuInteraction>
    make(std::weak_ptr<UIContextMenuInteractionDelegate> delegate);

    // Attaches to `view` (one view per interaction); the view keeps the interaction.
    void attach(const std::shared_ptr<UIView>& view);
    // The interactions attached to `view`, in the order they were attached.
    static std::vector<std::shared_ptr<UIContextMenuInteraction>> interactions(const UIView& view);
    UIView* view() const { return view_; }
    std::shared_ptr<UIContextMenuInteractionDelegate> delegate() const { return delegate_.lock(); }
    // What a long press at `location` (in the view) does: the menu shown, or nothing.
    std::shared_ptr<UIMenu> open(CGPoint location);

private:
    std::weak_ptr<UIContextMenuInteractionDelegate> delegate_;
    UIView* view_ = nullptr;
};
