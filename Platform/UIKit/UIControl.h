#pragma once
// A control: a view with states (highlighted, selected, disabled) that sends actions for
// events (touch up inside, value changed, editing changed, ...) to the actions added to it.

#include "Platform/UIKit/UIView.h"

#include <functional>
#include <vector>

struct UIControlState {
    static constexpr unsigned normal = 0, highlighted = 1, disabled = 2, selected = 4, focused = 8;
};

struct UIControlEvents {
    static constexpr unsigned touchDown = 1 << 0, touchDragInside = 1 << 2, touchUpInside = 1 << 6,
                              touchUpOutside = 1 << 7, touchCancel = 1 << 8, valueChanged = 1 << 12,
                              primaryActionTriggered = 1 << 13, editingDidBegin = 1 << 16,
                              editingChanged = 1 << 17, editingDidEnd = 1 << 18, editingDidEndOnExit = 1 << 19;
};

// Where a control places its content across its width.
enum class UIControlContentHorizontalAlignment { center, left, right, fill, leading, trailing };

class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl& sender)>;
    explicit UIControl(const CGRect& frame = {}) : UIView(frame) {}

    UIControlContentHorizontalAlignment contentHorizontalAlignment = UIControlContentHorizontalAlignment::center;

    // Target-action: `action` runs for each of `events`.
    void addTarget(Action action, unsigned events);
    void removeAllTargets() { targets_.clear(); }
    void sendActions(unsigned events);
    size_t targetCount() const { return targets_.size(); }

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // Virtual so that a control can add states of its own (focused).
    virtual unsigned state() const;

    std::shared_ptr<UIView> hitTest(const CGPoint& point, UIEvent* event) override;
    void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;

protected:
    virtual void stateDidChange() {}
    bool tracking_ = false;

private:
    std::vector<std::pair<unsigned, Action>> targets_;
    bool enabled_ = true, selected_ = false, highlighted_ = false;
};
