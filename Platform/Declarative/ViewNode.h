#pragma once
// One shown view of a hosting view's tree: its description, its box (a UI kit view that takes
// frame, background, opacity and gestures), its content view, its children and its state.
// Owned by its parent node; main thread only.

#include "Platform/Declarative/View.h"
#include "Platform/UIKit/UIFocus.h"
#include "Platform/UIKit/UIView.h"

#include <atomic>
#include <functional>
#include <mutex>

#include <any>
#include <map>
#include <typeindex>
#include <memory>
#include <vector>

class HostingView;
class DispatchSemaphore;
class UITapGestureRecognizer;

// A node's own UI kit view. It takes touches only where it draws (a background) or listens
// (a gesture), so a transparent layer of a stack lets touches through to what lies below.
// A box bound to focus (`.focused`) can take the focus system's highlight and reports it.
class NodeBoxView : public UIView, public UIFocusItem {
public:
    bool hitsSelf = false;
    std::shared_ptr<UIView> hitTest(const CGPoint& point, UIEvent* event) override;

    std::function<void(bool focused)> focusChanged;
    bool canBecomeFocused() const override { return focusChanged != nullptr; }
    void didUpdateFocus(const UIFocusUpdateContext& context, UIFocusAnimationCoordinator& coordinator) override;
};

// A running `.task`: the body polls isCancelled or sleeps on the shared clock.
class TaskHandle {
public:
    TaskHandle();
    ~TaskHandle();
    bool isCancelled() const;
    // Sleeps `seconds` of clock time; false (early) when the task is cancelled meanwhile.
    bool sleep(double seconds);
    void cancel();
    // Runs `action` once when the task is cancelled (at once if it already is), so that a wait
    // inside another facility, such as a network load, ends with the view.
    void onCancel(std::function<void()> action);

private:
    std::shared_ptr<DispatchSemaphore> cancelled_;
    std::atomic<bool> isCancelled_{false};
    std::mutex cancelMutex_;
    std::function<void()> onCancel_;
};

class ViewNode {
public:
    ViewNode(HostingView& host, ViewNode* parent, AnyView description);
    ~ViewNode();
    ViewNode(const ViewNode&) = delete;
    ViewNode& operator=(const ViewNode&) = delete;

    const AnyView& description() const { return description_; }
    const std::shared_ptr<NodeBoxView>& box() const { return box_; }
    const std::shared_ptr<UIView>& contentView() const { return content_; }
    const std::vector<std::unique_ptr<ViewNode>>& children() const { return children_; }
    ViewNode* parent() const { return parent_; }
    HostingView& host() const { return host_; }
    const EnvironmentValues& environment() const { return environment_; }

    // Kind-owned extra state (a button's pressed flag, a stack's axis for its spacers).
    std::any kindState;
    // Axis of the stack this node is placed in: 0 horizontal, 1 vertical, -1 none.
    int stackAxis = -1;

    // Size of this node (modifiers included) for a proposal, and placing it at `frame` in its
    // parent's container view.
    CGSize measure(CGSize proposal);
    void place(CGRect frame);

    // Marks this node's body for evaluation on the next update pass.
    void invalidate();
    // Asks a primitive for its children again now (one whose children follow its layout).
    void refreshChildren();

private:
    friend class HostingView;
    friend class ViewContext;

    void mount(const EnvironmentValues& inherited);
    void update(AnyView description, const EnvironmentValues& inherited, bool force);
    void rebuild();
    void reconcileChildren(std::vector<AnyView> descriptions);
    void applyModifiers(const declarative_detail::Modifiers* previous);
    void reconcileDecorations();
    void orderBox();
    // `animateExit`: a child leaving in an animated change plays its transition before its box
    // goes. `detachBox` false: the box stays inside an ancestor's box that is leaving so.
    void unmount(bool animateExit = false, bool detachBox = true);
    void startTask(size_t index);
    UIView& childContainer() const;
    // The animation this pass's changes of this node run with: its own or an ancestor's.
    // Transaction modifiers between the node that started it and this one edit it on the way.
    // `edited`: whether any transaction modifier was on the way.
    std::optional<Animation> effectiveAnimation(bool* edited = nullptr) const;
    void placeNow(CGRect frame);
    // Combined preference values of this subtree, by key; runs the handlers whose value changed.
    using PreferenceValues = std::map<std::type_index, std::pair<std::any, declarative_detail::PreferenceSpec>>;
    void collectPreferences(PreferenceValues& out);
    void enter(const Animation& animation);
    void applyTransition(const AnyTransition& transition, CGSize size);

    HostingView& host_;
    ViewNode* parent_;
    AnyView description_;
    EnvironmentValues environment_;
    std::shared_ptr<NodeBoxView> box_;
    std::shared_ptr<UIView> content_;
    std::vector<std::unique_ptr<ViewNode>> children_;
    std::vector<std::unique_ptr<ViewNode>> backgrounds_, overlays_;
    std::unique_ptr<ViewNode> mask_;

    // Body state.
    std::vector<std::any> slots_;
    std::vector<AnyCancellable> observations_;
    bool readsEnvironment_ = false;
    std::shared_ptr<ViewNode*> token_;

    // Modifier state.
    std::vector<std::shared_ptr<TaskHandle>> tasks_;
    std::vector<std::string> taskIds_;
    std::vector<std::any> changeValues_;
    std::vector<AnyCancellable> receiveSubscriptions_;
    std::vector<std::shared_ptr<std::function<void(const std::any&)>>> receiveSlots_;
    std::vector<const void*> receiveSources_;
    std::vector<std::shared_ptr<std::function<void()>>> tapSlots_;
    std::vector<std::shared_ptr<UITapGestureRecognizer>> tapRecognizers_;
    std::vector<std::string> gestureShapes_;
    std::vector<std::shared_ptr<std::any>> gestureSlots_;
    std::vector<std::vector<std::shared_ptr<UIGestureRecognizer>>> gestureRecognizers_;
    void removeGestures(size_t from);
    std::string key_;
    bool mounted_ = false;
    bool placed_ = false;
    // Set by withAnimation or a changed `.animation` value, for the pass it names.
    std::optional<Animation> transaction_;
    std::vector<std::any> preferenceSeen_;
    uint64_t transactionPass_ = 0;
    // Sizes already worked out in the current layout pass, by proposal: a stack measures each
    // child several times, and without this every level of nesting multiplied the work.
    struct MeasuredSize {
        CGSize proposal, size;
        int stackAxis;
    };
    std::vector<MeasuredSize> measured_;
    uint64_t measuredEpoch_ = 0;
};
