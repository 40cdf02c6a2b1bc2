#pragma once
// The actions a swipe reveals on a table row: each has a style, a title and a handler, which
// is given the action, the view that showed it and a completion to call with whether it was
// done; the table closes the row when the completion is called. Main thread only.

#include "Platform/UIKit/UIColor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIView;

class UIContextualAction {
public:
    enum class Style { normal, destructive };
    using CompletionHandler = std::function<void(bool actionPerformed)>;
    using Handler = std::function<void(UIContextualAction& action, UIView& sourceView, CompletionHandler completion)>;

    static std::shared_ptr<UIContextualAction> make(Style style, std::string title, Handler handler) {
        auto action = std::make_shared<UIContextualAction>();
        action->style = style;
        action->title = std::move(title);
        action->handler = std::move(handler);
        return action;
    }

    Style style = Style::normal;
    std::string title;
    Handler handler;
    // None: red for destructive actions, grey for normal ones.
    std::optional<UIColor> backgroundColor;
    UIColor resolvedBackgroundColor() const;
};

class UISwipeActionsConfiguration {
public:
    static std::shared_ptr<UISwipeActionsConfiguration> make(std::vector<std::shared_ptr<UIContextualAction>> actions) {
        auto configuration = std::make_shared<UISwipeActionsConfiguration>();
        configuration->actions = std::move(actions);
        return configuration;
    }
    // The first one is the outermost.
    std::vector<std::shared_ptr<UIContextualAction>> actions;
    bool performsFirstActionWithFullSwipe = true;
};
