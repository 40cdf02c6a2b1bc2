#pragma once
// The subtitle button's menu: the settings panel and the online search in one group, then "Off"
// and the known subtitles (last first, as the menu opens above the bar), the selected one
// checked by its subtitle identifier. The handlers are those of the button as it was made;
// the selection reaches the caller's current state through its binding. Main thread.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/Views.h"

#include <functional>
#include <memory>
#include <vector>

class SubtitleInfo;
class UIMenu;

class SubtitleSelectionMenuButton final : public UIViewRepresentable {
public:
    std::vector<std::shared_ptr<SubtitleInfo>> options;
    std::function<void()> onSelectOff;
    std::function<void()> onSelectSubSetting;
    std::function<void()> onSelectSubSearch;
    std::function<void()> onMenuShow;
    std::function<void()> onMenuDismissed;
    Binding<std::shared_ptr<SubtitleInfo>> selection = Binding<std::shared_ptr<SubtitleInfo>>::constant(nullptr);

    class Coordinator;

    std::shared_ptr<void> makeCoordinator() const override;
    std::shared_ptr<UIView> makeUIView(Context& context) const override;
    void updateUIView(UIView& view, Context& context) const override;
    // The menu for the current options and selection; its handlers run the coordinator's copy.
    std::shared_ptr<UIMenu> makeMenu(const std::shared_ptr<Coordinator>& coordinator) const;
};

class SubtitleSelectionMenuButton::Coordinator {
public:
    explicit Coordinator(SubtitleSelectionMenuButton parent) : parent(std::move(parent)) {}
    SubtitleSelectionMenuButton parent;
    // The menu of the newest button value, made again as the menu opens: a choice made
    // through the menu changes the subtitle manager, which announces no new selection.
    std::function<std::shared_ptr<UIMenu>()> currentMenu;
};
