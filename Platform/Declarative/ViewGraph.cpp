/*
 * Turns immutable view descriptions into a lasting tree of nodes, each with its own box view, and
 * keeps the two in step. A change marks a node dirty and queues a pass on the main queue; the pass
 * rebuilds dirty nodes from the shallowest down, matches new descriptions to old children by key,
 * applies modifiers, then measures and places the tree. Callbacks raised on the way are queued and
 * run once layout is over, so they may change state freely. A pass counter ties an animated change
 * to the nodes below it, and an epoch counter tells when cached sizes are stale.
 */
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/SystemChrome.h"
#include "Platform/Declarative/ViewNode.h"
#include "Platform/Declarative/Views.h"

#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/NSItemProvider.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Resolves one axis of a frame: a fixed value wins, no bounds means the child's size, and
// otherwise a finite proposal is taken as far as the bounds allow. With only a maximum of 200 and
// a child of 50, a proposal of 300 gives 200 and one of 120 gives 120. With only a minimum of 100
// and the same child, a proposal of 300 gives 100, as the missing maximum falls back to the child.
double clampAxis(std::optional<double> fixed, std::optional<double> lo, std::optional<double> hi,
                 double proposed, double child) {
    if (fixed) return *fixed;
    if (!lo && !hi) return child;
    if (std::isfinite(proposed)) {
        // Without a minimum the child's size is the floor, cut to the maximum: a child of 80 under
        // a maximum of 50 gives a floor of 50.
        double low = lo.value_or(std::min(child, hi.value_or(child)));
        // std::clamp is undefined when its low end exceeds its high end, so a minimum above the
        // maximum raises the maximum.
        double high = std::max(low, hi.value_or(child));
        return std::clamp(proposed, low, high);
    }
    // An infinite proposal has nothing to fill, so the child's own size is kept and only moved
    // into the bounds: a child of 50 with a minimum of 80 gives 80.
    return std::clamp(child, lo.value_or(0.0), std::max(lo.value_or(0.0), hi.value_or(kInfinity)));
}

// Sizes stay valid while a layout pass runs and nothing in any tree changes: a pass (the
// outermost one, for hosting views inside hosting views) starts a new epoch, and so does every
// change to a node. Per thread, as a tree lives on one.
thread_local uint64_t measureEpoch = 1;
// Counts nested layout scopes on this thread. ViewNode::measure uses its cache only while this is
// above zero.
thread_local int layoutDepth = 0;

// Makes the cached sizes on this thread stale at once without visiting a node: each node compares
// its own epoch with this one when it is next measured, and drops its list on a mismatch.
void treeChanged() {
    ++measureEpoch;
}

// Marks a layout pass for as long as it lives. Only the outermost scope moves the epoch, so a
// hosting view measured inside another's pass does not throw away the sizes the outer pass has
// already worked out.
struct LayoutScope {
    LayoutScope() {
        if (layoutDepth++ == 0) ++measureEpoch;
    }
    ~LayoutScope() {
        if (--layoutDepth == 0) ++measureEpoch;
    }
    // A copy would lower the depth on destruction without having raised it, and caching would stop
    // in the middle of a pass.
    LayoutScope(const LayoutScope&) = delete;
    LayoutScope& operator=(const LayoutScope&) = delete;
};

// Negative means the start, positive the end, zero the centre. For 100 available and a size of 40
// the origins are 0, 60 and 30. A size of 140 gives 0, -40 and -20, so oversized content hangs out
// on the side away from its alignment.
double alignedOrigin(double available, double size, int where) {
    return where < 0 ? 0 : where > 0 ? available - size : (available - size) / 2;
}

int horizontalWhere(HorizontalAlignment a) {
    return a == HorizontalAlignment::leading ? -1 : a == HorizontalAlignment::trailing ? 1 : 0;
}
int verticalWhere(VerticalAlignment a) {
    return a == VerticalAlignment::top ? -1 : a == VerticalAlignment::bottom ? 1 : 0;
}

// Gives a default AnyView a real kind, so that code reaching through kind() needs no null check.
// It inherits the defaults below: no children and a size of zero.
struct EmptyKind final : ViewKind {
    std::type_index type() const override { return typeid(EmptyKind); }
};

} // namespace

// MARK: - Kinds and views

AnyView ViewKind::evaluate(ViewContext&) const {
    return AnyView();
}
std::vector<AnyView> ViewKind::children(ViewNode&) const {
    return {};
}

// By default children lie on top of one another, so width and height are each the largest found,
// possibly from different children: 30 by 10 and 20 by 40 give 30 by 40. No children gives zero.
CGSize ViewKind::sizeThatFits(ViewNode& node, CGSize proposal) const {
    CGSize size{0, 0};
    for (auto& child : node.children()) {
        CGSize s = child->measure(proposal);
        size.width = std::max(size.width, s.width);
        size.height = std::max(size.height, s.height);
    }
    return size;
}

// Centres each child in the content rectangle, whose origin is in the coordinates of the view that
// holds the children. A child that was already measured with this same proposal in the pass is
// answered from its cache.
void ViewKind::placeChildren(ViewNode& node, CGRect content) const {
    for (auto& child : node.children()) {
        CGSize s = child->measure(content.size);
        child->place({content.origin.x + (content.size.width - s.width) / 2,
                      content.origin.y + (content.size.height - s.height) / 2, s.width, s.height});
    }
}

AnyView::AnyView() : kind_(std::make_shared<EmptyKind>()) {}

AnyView EmptyView() {
    return AnyView();
}

// The modifiers from here on edit a copy and leave the receiver as it was, so one description can
// be reused in several places. The frame is a single slot: a later call replaces an earlier one
// instead of nesting around it.
AnyView AnyView::frame(FrameSpec entry) const {
    AnyView copy = *this;
    copy.mods_.frame = entry;
    return copy;
}
AnyView AnyView::frame(double width, double height, Alignment alignment) const {
    FrameSpec entry;
    entry.width = width;
    entry.height = height;
    entry.alignment = alignment;
    return frame(entry);
}
// Insets add up, so 4 followed by 6 pads by 10. Padding and frame are kept in separate fields and
// measure puts the padding outside the frame, so the order in which the two are called makes no
// difference.
AnyView AnyView::padding(UIEdgeInsets insets) const {
    AnyView copy = *this;
    copy.mods_.padding.top += insets.top;
    copy.mods_.padding.left += insets.left;
    copy.mods_.padding.bottom += insets.bottom;
    copy.mods_.padding.right += insets.right;
    return copy;
}
AnyView AnyView::offset(double x, double y) const {
    AnyView copy = *this;
    copy.mods_.offset = {copy.mods_.offset.x + x, copy.mods_.offset.y + y};
    return copy;
}
// Sets the corner radius along with the colour, so a radius given earlier by clipShape is
// overwritten, by whatever this call passes.
AnyView AnyView::background(UIColor color, double cornerRadius) const {
    AnyView copy = *this;
    copy.mods_.background = color;
    copy.mods_.cornerRadius = cornerRadius;
    return copy;
}
AnyView AnyView::clipShape(double cornerRadius) const {
    AnyView copy = *this;
    copy.mods_.cornerRadius = cornerRadius;
    copy.mods_.clips = true;
    return copy;
}
// The decoration is held by pointer because an AnyView's modifiers cannot contain another AnyView
// by value; const lets copies of this description share it.
AnyView AnyView::background(const AnyView& view, Alignment alignment) const {
    AnyView copy = *this;
    copy.mods_.backgrounds.push_back({std::make_shared<const AnyView>(view), alignment});
    return copy;
}
AnyView AnyView::overlay(const AnyView& view, Alignment alignment) const {
    AnyView copy = *this;
    copy.mods_.overlays.push_back({std::make_shared<const AnyView>(view), alignment});
    return copy;
}
// Scales multiply: 0.5 applied twice draws at a quarter. Opacity works the same way.
AnyView AnyView::scaleEffect(double scale) const {
    AnyView copy = *this;
    copy.mods_.scale *= scale;
    return copy;
}
AnyView AnyView::shadow(UIColor color, double radius, double x, double y) const {
    AnyView copy = *this;
    copy.mods_.shadowColor = color;
    copy.mods_.shadowRadius = radius;
    copy.mods_.shadowOffset = {x, y};
    return copy;
}
AnyView AnyView::border(UIColor color, double width) const {
    AnyView copy = *this;
    copy.mods_.borderColor = color;
    copy.mods_.borderWidth = width;
    return copy;
}
// The effect turns a data value and the box's size into a transform. When the data differs between
// two passes, applyModifiers plays the effect through the values in between.
AnyView AnyView::geometryEffect(std::function<CGAffineTransform(double, CGSize)> effect, double data) const {
    AnyView copy = *this;
    copy.mods_.geometry = declarative_detail::GeometrySpec{std::move(effect), data};
    return copy;
}
AnyView AnyView::opacity(double value) const {
    AnyView copy = *this;
    copy.mods_.opacity *= value;
    return copy;
}
// Only the sign is kept, because applyModifiers multiplies its keyframe offsets by it.
AnyView AnyView::symbolEffectWiggle(int direction) const {
    AnyView copy = *this;
    copy.mods_.wiggle = direction > 0 ? 1 : direction < 0 ? -1 : 0;
    return copy;
}
AnyView AnyView::transition(AnyTransition transition) const {
    AnyView copy = *this;
    copy.mods_.transition = transition;
    return copy;
}
AnyView AnyView::mask(const AnyView& view) const {
    AnyView copy = *this;
    copy.mods_.mask = std::make_shared<const AnyView>(view);
    return copy;
}
// Hiding sticks: hidden(false) does not undo an earlier hidden(true). Disabling and refusing hit
// tests combine in the same way, the stricter call winning.
AnyView AnyView::hidden(bool isHidden) const {
    AnyView copy = *this;
    copy.mods_.hidden = copy.mods_.hidden || isHidden;
    return copy;
}
// Colour and font travel through the environment, so the views below inherit them. A node runs its
// edits in call order on top of what it inherited, so the last call wins on one view, and a
// descendant's own setting wins over an ancestor's.
AnyView AnyView::foregroundColor(UIColor color) const {
    return environment([color](EnvironmentValues& env) { env.foregroundColor = color; });
}
AnyView AnyView::font(UIFont font) const {
    return environment([font](EnvironmentValues& env) { env.font = font; });
}
AnyView AnyView::lineLimit(int lines) const {
    AnyView copy = *this;
    copy.mods_.lineLimit = lines;
    return copy;
}
AnyView AnyView::disabled(bool isDisabled) const {
    AnyView copy = *this;
    copy.mods_.disabled = copy.mods_.disabled || isDisabled;
    // Controls below read it from the environment.
    if (isDisabled) copy.mods_.environment.push_back([](EnvironmentValues& env) { env.isEnabled = false; });
    return copy;
}
AnyView AnyView::allowsHitTesting(bool allows) const {
    AnyView copy = *this;
    copy.mods_.allowsHitTesting = copy.mods_.allowsHitTesting && allows;
    return copy;
}
AnyView AnyView::onTapGesture(int count, std::function<void()> action) const {
    AnyView copy = *this;
    copy.mods_.taps.push_back({count, std::move(action)});
    return copy;
}
AnyView AnyView::colorInvert() const {
    AnyView copy = *this;
    copy.mods_.colorFilters.push_back(declarative_detail::ColorFilter::invert);
    return copy;
}
AnyView AnyView::luminanceToAlpha() const {
    AnyView copy = *this;
    copy.mods_.colorFilters.push_back(declarative_detail::ColorFilter::luminanceToAlpha);
    return copy;
}
AnyView AnyView::transaction(std::function<void(Transaction&)> edit) const {
    AnyView copy = *this;
    copy.mods_.transactions.push_back(std::move(edit));
    return copy;
}
// The identity replaces the sibling index in the key that reconcileChildren builds. Changing it
// therefore retires the old node and mounts a new one with fresh state.
AnyView AnyView::id(const std::string& identity) const {
    AnyView copy = *this;
    copy.mods_.identity = identity;
    return copy;
}
AnyView AnyView::accessibilityIdentifier(std::string identifier) const {
    AnyView copy = *this;
    copy.mods_.accessibilityIdentifier = std::move(identifier);
    return copy;
}
AnyView AnyView::environment(std::function<void(EnvironmentValues&)> edit) const {
    AnyView copy = *this;
    copy.mods_.environment.push_back(std::move(edit));
    return copy;
}
AnyView AnyView::environment(const std::string& key, std::any value) const {
    return environment([key, value](EnvironmentValues& env) { env.custom[key] = value; });
}
AnyView AnyView::onAppear(std::function<void()> action) const {
    AnyView copy = *this;
    copy.mods_.onAppear.push_back(std::move(action));
    return copy;
}
AnyView AnyView::onDisappear(std::function<void()> action) const {
    AnyView copy = *this;
    copy.mods_.onDisappear.push_back(std::move(action));
    return copy;
}
// The id decides how long the task lives: applyModifiers leaves a running task alone while the id
// at its position stays, even if the closure is new, and cancels and restarts it when the id
// changes.
AnyView AnyView::task(std::string id, TaskPriority priority,
                      std::function<void(const std::shared_ptr<TaskHandle>&)> action) const {
    AnyView copy = *this;
    copy.mods_.tasks.push_back({std::move(id), priority, std::move(action)});
    return copy;
}

// MARK: - Context

std::any& ViewContext::nextSlot() {
    // State slots are matched by call order: the first call in an evaluation gets the first slot,
    // the second the next. A body must ask for them in the same order each time, or it reads state
    // that belongs to another call.
    if (slotIndex_ >= node_.slots_.size()) node_.slots_.emplace_back();
    return node_.slots_[slotIndex_++];
}

// Subscribers hold a weak token instead of the node, so an announcement that arrives late is
// harmless: the lock fails once the node is destroyed, and the token holds null once the node is
// unmounted. Both checks run on the main thread, where the tree is changed.
std::function<void()> ViewContext::invalidator() {
    std::weak_ptr<ViewNode*> token = node_.token_;
    return [token] {
        auto run = [token] {
            if (auto t = token.lock(); t && *t) (*t)->invalidate();
        };
        // Observed objects may announce from other threads; the tree is the main thread's.
        if (DispatchQueue::isMainThread())
            run();
        else
            DispatchQueue::main()->async(run);
    };
}

// The subscription lasts until the next evaluation: rebuild clears the observations before it runs
// the body, so a node stays subscribed only to what its latest body asked for.
void ViewContext::observeSubject(const PassthroughSubject<void>& subject) {
    node_.observations_.push_back(subject.sink(invalidator()));
}

void ViewContext::observeChanges(const std::function<AnyCancellable(std::function<void()>)>& subscribe) {
    node_.observations_.push_back(subscribe(invalidator()));
}

const EnvironmentValues& ViewContext::environment() {
    // Remembered so that ViewNode::update does not skip this component when its own description is
    // unchanged but the environment may not be.
    node_.readsEnvironment_ = true;
    return environment_;
}

// MARK: - Tasks

TaskHandle::TaskHandle() : cancelled_(std::make_shared<DispatchSemaphore>(0)) {}
TaskHandle::~TaskHandle() = default;
bool TaskHandle::isCancelled() const {
    return isCancelled_;
}
// Returns true only if the whole time went by without a cancel. Waiting on the semaphore that
// cancel signals, instead of sleeping, lets a cancel wake the task at once.
bool TaskHandle::sleep(double seconds) {
    if (isCancelled_) return false;
    if (waitOnClock(*cancelled_, seconds)) {
        cancelled_->signal(); // leave it signalled for any later sleep
        return false;
    }
    // The cancel flag is set before the semaphore is signalled, so a wait that has just timed out
    // may still find the task cancelled.
    return !isCancelled_;
}
void TaskHandle::cancel() {
    // The exchange lets only the first caller through, so the action runs once however many
    // threads cancel.
    if (isCancelled_.exchange(true)) return;
    cancelled_->signal();
    std::function<void()> action;
    {
        std::lock_guard lock(cancelMutex_);
        // Taken out under the lock but run after it is released: the action may call back into
        // this handle without blocking on the mutex.
        action = std::move(onCancel_);
    }
    if (action) action();
}
// Registers an action, replacing an earlier one, or runs it right here if the task is already
// cancelled. Since cancel sets the flag before it takes the lock, and the flag is read here under
// that lock, an action is either stored in time for cancel to find it or run by this call; it
// cannot fall between the two.
void TaskHandle::onCancel(std::function<void()> action) {
    {
        std::lock_guard lock(cancelMutex_);
        if (!isCancelled_) {
            onCancel_ = std::move(action);
            return;
        }
    }
    if (action) action();
}

// MARK: - Nodes

std::shared_ptr<UIView> NodeBoxView::hitTest(const CGPoint& point, UIEvent* event) {
    // A child drawn beyond its box (a row taller than the frame it is given) takes clicks
    // where it is drawn, as a declarative layout's hit testing goes by what each view shows;
    // only a box that clips its content bounds it.
    if (!pointInside(point, event) && !clipsToBounds() && !isHidden() && isUserInteractionEnabled() &&
        alpha() >= 0.01) {
        // Later subviews are drawn in front, so the search goes from the last to the first and the
        // frontmost view that accepts the point wins.
        for (auto it = subviews().rbegin(); it != subviews().rend(); ++it)
            if (auto hit = (*it)->hitTest(convert(point, it->get()), event)) return hit;
        // Outside its own bounds the box does not answer for itself, only for a child drawn there.
        return nullptr;
    }
    auto hit = UIView::hitTest(point, event);
    // Boxes are wrappers around what the user sees. One with no background colour, tap or gesture
    // of its own lets the hit pass to whatever lies behind it.
    if (hit.get() == this && !hitsSelf) return nullptr;
    return hit;
}

void NodeBoxView::didUpdateFocus(const UIFocusUpdateContext& context, UIFocusAnimationCoordinator&) {
    if (!focusChanged) return;
    auto handler = focusChanged; // the handler may redraw and replace itself
    if (context.nextFocusedView.lock().get() == this)
        handler(true);
    else if (context.previouslyFocusedView.lock().get() == this)
        handler(false);
}

// Creates no views yet; the box exists only after mount. The token holds the node's address for
// closures that may outlive the node, and unmount sets that address to null.
ViewNode::ViewNode(HostingView& host, ViewNode* parent, AnyView description)
    : host_(host), parent_(parent), description_(std::move(description)),
      token_(std::make_shared<ViewNode*>(this)) {}

ViewNode::~ViewNode() {
    if (mounted_) unmount();
}

// Children go into the content view if the kind made one. Otherwise they share the box with the
// backgrounds and overlays, and orderBox keeps the layers apart.
UIView& ViewNode::childContainer() const {
    return content_ ? *content_ : *box_;
}

void ViewNode::invalidate() {
    if (mounted_) host_.scheduleUpdate(this);
}

// Builds the node's views for the first time. The environment is completed before the kind makes
// its content, and the children are built before the modifiers are applied. Passing no previous
// modifiers tells applyModifiers that nothing here is a change, so nothing animates and no
// onChange fires. The caller puts the box into a view.
void ViewNode::mount(const EnvironmentValues& inherited) {
    treeChanged();
    environment_ = inherited;
    for (auto& edit : description_.modifiers().environment)
        edit(environment_);
    box_ = std::make_shared<NodeBoxView>();
    content_ = description_.kind()->makeContentView(*this);
    if (content_) box_->addSubview(content_);
    // Set before rebuild, because invalidate and refreshChildren ignore a node that is not
    // mounted.
    mounted_ = true;
    if (!description_.modifiers().preferences.empty() || !description_.modifiers().preferenceHandlers.empty())
        host_.usesPreferences_ = true;
    rebuild();
    applyModifiers(nullptr);
    for (auto& action : description_.modifiers().onAppear)
        host_.runAfterUpdate(action);
}

// Gives an existing node a new description while its state slots and views stay. The caller must
// have matched the kind's type, as reconcileChildren does through its keys; force evaluates a
// component even if it looks unchanged.
void ViewNode::update(AnyView description, const EnvironmentValues& inherited, bool force) {
    treeChanged();
    // Kept until the end of the call: the checks below compare the old animation value and kind
    // with the new ones, and applyModifiers compares the old modifiers.
    AnyView previous = std::move(description_);
    description_ = std::move(description);
    environment_ = inherited;
    for (auto& edit : description_.modifiers().environment)
        edit(environment_);
    if (!description_.modifiers().preferences.empty() || !description_.modifiers().preferenceHandlers.empty())
        host_.usesPreferences_ = true;
    const auto& now = description_.modifiers().animation;
    const auto& before = previous.modifiers().animation;
    // Only a changed value starts an animation; the types are compared first, so equal is given
    // two values of one type. The stamp with the pass number makes the animation expire by itself,
    // as effectiveAnimation ignores it once the host has moved to the next pass.
    if (now && before && now->value.type() == before->value.type() && !now->equal(before->value, now->value)) {
        transaction_ = now->animation;
        transactionPass_ = host_.pass_;
    }
    const auto& kind = *description_.kind();
    // An unchanged component keeps its body, and its subtree is not visited, unless the update is
    // forced, the host is refreshing everything or the body reads the environment. Containers are
    // rebuilt regardless. The modifiers are applied even when the body is skipped, since they can
    // differ while the kind is the same.
    bool skip = kind.isComponent() && !force && !host_.refreshAll_ && !readsEnvironment_ &&
                previous.kind()->sameAs(kind);
    if (!skip) rebuild();
    applyModifiers(&previous.modifiers());
}

// Gathers values from the leaves up. Backgrounds, children and overlays are folded in that order
// with each key's own reduce, and the result goes out to the parent. Handlers on this node see
// what came from below together with its own values, but run only after the pass.
void ViewNode::collectPreferences(PreferenceValues& out) {
    PreferenceValues mine;
    auto merge = [&](ViewNode& node) {
        PreferenceValues values;
        node.collectPreferences(values);
        for (auto& [key, entry] : values) {
            auto it = mine.find(key);
            // The first value for a key is taken as it is; reduce is called only from the second
            // on.
            if (it == mine.end())
                mine.emplace(key, std::move(entry));
            else
                it->second.second.reduce(it->second.first, entry.first);
        }
    };
    for (auto& d : backgrounds_)
        merge(*d);
    for (auto& c : children_)
        merge(*c);
    for (auto& d : overlays_)
        merge(*d);
    const auto& m = description_.modifiers();
    // A value set on this node replaces what its subtree reported for the key, and does not merge
    // with it.
    for (const auto& own : m.preferences) {
        std::any value;
        own.reduce(value, own.value);
        mine[own.key] = {std::move(value), own};
    }
    preferenceSeen_.resize(m.preferenceHandlers.size());
    for (size_t i = 0; i < m.preferenceHandlers.size(); ++i) {
        const auto& handler = m.preferenceHandlers[i];
        auto it = mine.find(handler.key);
        // A key that nobody sets any more calls no handler and leaves the last seen value in
        // place, so the same value coming back later is not reported as a change.
        if (it == mine.end()) continue;
        const std::any& value = it->second.first;
        if (preferenceSeen_[i].has_value() && handler.equal(preferenceSeen_[i], value)) continue;
        preferenceSeen_[i] = value;
        // The value is copied into the closure because the map it lives in is moved out to the
        // caller below.
        host_.runAfterUpdate([action = handler.action, value] { action(value); });
    }
    out = std::move(mine);
}

// Asks a container's kind for its children again under the same description. Components are left
// alone: their children come from evaluating the body, which invalidate schedules.
void ViewNode::refreshChildren() {
    if (mounted_ && !description_.kind()->isComponent()) rebuild();
}

// Finds the animation that applies to this node in the current pass. The optional flag reports
// whether transaction modifiers had a say, which lets place tell an animation that was taken away
// from one that never existed.
std::optional<Animation> ViewNode::effectiveAnimation(bool* edited) const {
    // Up to the node whose change started this pass's animation (or to the root), then the
    // transaction modifiers on the way back down, nearest the source first.
    const ViewNode* source = nullptr;
    bool hasEdits = false;
    for (const ViewNode* n = this; n && !source; n = n->parent_) {
        // The nearest ancestor animated in this pass wins, and the search stops there, so
        // transaction edits above it play no part.
        if (n->transaction_ && n->transactionPass_ == host_.pass_) source = n;
        hasEdits = hasEdits || !n->description_.modifiers().transactions.empty();
    }
    if (edited) *edited = hasEdits;
    Transaction transaction;
    if (source) transaction.animation = source->transaction_;
    if (!hasEdits) return transaction.animation;
    std::vector<const ViewNode*> path;
    for (const ViewNode* n = this; n; n = n->parent_) {
        path.push_back(n);
        if (n == source) break;
    }
    // The path was collected from this node upward, so walking it in reverse applies the outer
    // edits first and leaves the last word to those closest to this node.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        for (const auto& edit : (*it)->description_.modifiers().transactions)
            edit(transaction);
    if (transaction.disablesAnimations) return std::nullopt;
    return transaction.animation;
}

// Brings the children in line with the description. A component evaluates its body, which becomes
// its single child; a container first refreshes its content view and then asks its kind for the
// children.
void ViewNode::rebuild() {
    treeChanged();
    const auto& kind = *description_.kind();
    if (kind.isComponent()) {
        // When a parent's pass reaches a dirty child first, this keeps the loop in
        // HostingView::update from evaluating the child again.
        host_.dirty_.erase(this);
        // Dependencies are recorded afresh by each evaluation, so what only the previous body used
        // no longer triggers an update.
        observations_.clear();
        readsEnvironment_ = false;
        ViewContext context(*this, environment_);
        AnyView body = kind.evaluate(context);
        host_.countEvaluation();
        reconcileChildren({std::move(body)});
    } else {
        if (content_) kind.updateContentView(*content_, *this, environment_);
        reconcileChildren(kind.children(*this));
    }
}

// Matches the new descriptions with the existing nodes: a known key updates its node, which keeps
// its state, a new key mounts a node, and nodes left over are unmounted. The boxes are then put in
// the order of the descriptions.
void ViewNode::reconcileChildren(std::vector<AnyView> descriptions) {
    // Identity: type and place among siblings; an id replaces the place, and ForEach rows are
    // keyed inside the ForEach's own place.
    std::vector<std::pair<std::string, AnyView>> keyed;
    for (size_t i = 0; i < descriptions.size(); ++i) {
        auto& d = descriptions[i];
        // Rows are lifted into this node's own child list. For a group at place 1, a row with id a
        // gets the key type|g1:a, and a third row without an id gets type|g1:#2. The place of the
        // group keeps the rows of two groups apart.
        if (auto* rows = d.kind()->groupRows()) {
            for (size_t r = 0; r < rows->size(); ++r) {
                const auto& row = (*rows)[r];
                std::string id = row.modifiers().identity.value_or("#" + std::to_string(r));
                keyed.emplace_back(
                    std::string(row.kind()->type().name()) + "|g" + std::to_string(i) + ":" + id, row);
            }
            continue;
        }
        std::string place =
            d.modifiers().identity ? "id:" + *d.modifiers().identity : "#" + std::to_string(i);
        keyed.emplace_back(std::string(d.kind()->type().name()) + "|" + place, std::move(d));
    }

    std::map<std::string, std::unique_ptr<ViewNode>> old;
    // Ids have to be unique among siblings of one type. With a duplicate only one old node stays
    // in the map; the other is destroyed here and loses its state.
    for (auto& child : children_)
        old[child->key_] = std::move(child);
    children_.clear();
    for (auto& [key, description] : keyed) {
        auto it = old.find(key);
        if (it != old.end()) {
            auto node = std::move(it->second);
            old.erase(it);
            node->update(std::move(description), environment_, false);
            children_.push_back(std::move(node));
        } else {
            auto node = std::make_unique<ViewNode>(host_, this, std::move(description));
            node->key_ = key;
            node->mount(environment_);
            children_.push_back(std::move(node));
        }
    }
    // Only children dropped from the list may play an exit transition. The nodes themselves go
    // right after; a box that is still animating is kept alive by the animation's completion.
    for (auto& [key, node] : old)
        node->unmount(true);
    old.clear();

    if (content_) {
        // Moves only boxes that are out of place, so a redraw with the same order does not touch
        // the view hierarchy. A box still playing its exit is not counted and ends up behind the
        // live children in the list, hence drawn in front of them.
        for (size_t i = 0; i < children_.size(); ++i) {
            const auto& subs = content_->subviews();
            if (i >= subs.size() || subs[i] != children_[i]->box_)
                content_->insertSubview(children_[i]->box_, i);
        }
    } else {
        orderBox();
    }
}

// The box holds, back to front: backgrounds, the content view or the children, overlays.
void ViewNode::orderBox() {
    // Builds the wanted order first and then inserts only the views that differ from it, as
    // reconcileChildren does for a content view.
    std::vector<std::shared_ptr<UIView>> order;
    for (auto& d : backgrounds_)
        order.push_back(d->box_);
    if (content_)
        order.push_back(content_);
    else
        for (auto& c : children_)
            order.push_back(c->box_);
    for (auto& d : overlays_)
        order.push_back(d->box_);
    for (size_t i = 0; i < order.size(); ++i) {
        const auto& subs = box_->subviews();
        if (i >= subs.size() || subs[i] != order[i]) box_->insertSubview(order[i], i);
    }
}

// Decorations have no identity beyond their position and type. If the first of two backgrounds of
// the same type goes away, the first node is updated with the remaining description and the second
// node is unmounted.
void ViewNode::reconcileDecorations() {
    const auto& m = description_.modifiers();
    auto reconcile = [&](std::vector<std::unique_ptr<ViewNode>>& nodes,
                         const std::vector<declarative_detail::Decoration>& wanted, const char* prefix) {
        std::vector<std::unique_ptr<ViewNode>> next;
        for (size_t i = 0; i < wanted.size(); ++i) {
            const AnyView& view = *wanted[i].view;
            std::string key = std::string(prefix) + std::to_string(i) + "|" + view.kind()->type().name();
            if (i < nodes.size() && nodes[i] && nodes[i]->key_ == key) {
                nodes[i]->update(view, environment_, false);
                next.push_back(std::move(nodes[i]));
            } else {
                auto node = std::make_unique<ViewNode>(host_, this, view);
                node->key_ = key;
                node->mount(environment_);
                next.push_back(std::move(node));
            }
        }
        // Reused nodes were moved out and are null here; what is left has no counterpart in the
        // new description.
        for (auto& left : nodes)
            if (left) left->unmount();
        nodes = std::move(next);
    };
    bool had = !backgrounds_.empty() || !overlays_.empty();
    reconcile(backgrounds_, m.backgrounds, "bg");
    reconcile(overlays_, m.overlays, "ov");
    // The earlier state counts too, as removing the last decoration also changes what the box
    // should hold.
    if (had || !backgrounds_.empty() || !overlays_.empty()) orderBox();

    // The mask's box lives outside the view tree: only its layer is drawn, as the mask.
    if (m.mask) {
        std::string key = std::string("mask|") + m.mask->kind()->type().name();
        if (mask_ && mask_->key_ == key) {
            mask_->update(*m.mask, environment_, false);
        } else {
            if (mask_) mask_->unmount();
            mask_ = std::make_unique<ViewNode>(host_, this, *m.mask);
            mask_->key_ = key;
            mask_->mount(environment_);
        }
        box_->layer().mask = mask_->box_->layer().shared_from_this();
    } else if (mask_) {
        mask_->unmount();
        mask_.reset();
        box_->layer().mask = nullptr;
    }
}

// Brings the box in line with the modifiers, and is run on mount and on each update. Recognizers,
// subscriptions and tasks are kept where they still match, so work in progress survives a redraw.
// Closures are swapped inside shared slots, and whatever could change state is put off until the
// pass is over.
void ViewNode::applyModifiers(const declarative_detail::Modifiers* previous) {
    const auto& m = description_.modifiers();
    reconcileDecorations();
    // The size comes from the last layout, as this runs before the current pass places anything.
    CGSize size = box_->bounds().size;
    auto transformAt = [&](double data) {
        CGAffineTransform t = CGAffineTransform::scale(m.scale, m.scale);
        return m.geometry ? t.concatenating(m.geometry->effect(data, size)) : t;
    };
    // Only real changes: an animated pass must not leave no-op animations running.
    auto animated = [&] {
        if (box_->alpha() != std::clamp(m.opacity, 0.0, 1.0)) box_->setAlpha(m.opacity);
        CGAffineTransform t = transformAt(m.geometry ? m.geometry->data : 0);
        if (!(box_->transform() == t)) box_->setTransform(t);
    };
    if (auto animation = previous ? effectiveAnimation() : std::nullopt) {
        UIView::animate(animation->duration, 0, animation->options() | UIViewAnimationOptions::beginFromCurrentState,
                        animated);
    } else {
        // Merely calling the block would not do: inside a caller's animation block these changes
        // would animate too.
        UIView::performWithoutAnimation(animated);
    }
    // An effect may start and end at the same transform, as sin(data * pi) does between 0 and 1,
    // and animating between the ends would then show no motion. Sampling it at 25 points, both
    // ends included, plays the path in between: from data 0 to 1, step 12 is the effect at 0.5.
    if (m.geometry && previous && previous->geometry && previous->geometry->data != m.geometry->data) {
        auto sweep = CAKeyframeAnimation::make("transform");
        constexpr int steps = 24;
        for (int i = 0; i <= steps; ++i) {
            double t = double(i) / steps;
            sweep->values.push_back(
                transformAt(previous->geometry->data + (m.geometry->data - previous->geometry->data) * t));
        }
        sweep->duration = 0.35;
        sweep->timingFunction = CAMediaTimingFunction::named(CAMediaTimingFunction::Name::easeInEaseOut);
        box_->layer().add(sweep, std::string("geometryEffect"));
    }
    // The wiggle runs on its own key, beside any other transform animation.
    static const std::string wiggleKey = "symbolEffect.wiggle";
    // Asks the layer instead of trusting the old modifiers: if the animation is no longer there,
    // the state counts as still and the wiggle is added again.
    int runningWiggle = previous && box_->layer().animation(wiggleKey) ? previous->wiggle : 0;
    if (m.wiggle != runningWiggle) {
        box_->layer().removeAnimation(wiggleKey);
        if (m.wiggle != 0) {
            auto rock = CAKeyframeAnimation::make("transform");
            // Each keyframe starts from the resting transform, because the animation replaces the
            // box's transform while it runs and the scale would otherwise be lost. A direction of
            // -1 gives offsets 0, -3, 1, -2, 0, 0; the two closing zeros are a pause before the
            // next round.
            CGAffineTransform rest = transformAt(m.geometry ? m.geometry->data : 0);
            for (double x : {0.0, 3.0, -1.0, 2.0, 0.0, 0.0})
                rock->values.push_back(rest.concatenating(CGAffineTransform::translation(x * m.wiggle, 0)));
            rock->duration = 1.2;
            rock->repeatCount = HUGE_VALF;
            box_->layer().add(rock, wiggleKey);
        }
    }
    box_->setHidden(m.hidden);
    box_->setBackgroundColor(m.background);
    box_->layer().shadowColor = m.shadowColor.value_or(UIColor::black());
    box_->layer().shadowOpacity = m.shadowColor ? m.shadowColor->alpha : 0;
    box_->layer().shadowRadius = m.shadowRadius;
    box_->layer().shadowOffset = m.shadowOffset;
    box_->layer().borderColor = m.borderColor.value_or(UIColor::black());
    box_->layer().borderWidth = m.borderColor ? m.borderWidth : 0;
    box_->layer().cornerRadius = m.cornerRadius;
    box_->setClipsToBounds(m.clips || m.cornerRadius > 0);
    // The node's own flag covers this view, and the environment carries a disabled ancestor down
    // to it.
    box_->setUserInteractionEnabled(m.allowsHitTesting && !m.disabled && environment_.isEnabled);
    box_->accessibilityIdentifier = m.accessibilityIdentifier;
    // Read by NodeBoxView::hitTest; without one of these the box is transparent to touches.
    box_->hitsSelf = m.background.has_value() || !m.taps.empty() || !m.gestures.empty();
    box_->dropHandler = nullptr;
    if (m.drop) {
        auto types = m.dropTypes;
        auto perform = m.drop;
        box_->dropHandler = [types, perform](const std::vector<std::shared_ptr<NSItemProvider>>& providers) {
            std::vector<std::shared_ptr<NSItemProvider>> ofTypes;
            for (auto& provider : providers)
                for (auto& type : types)
                    if (provider->hasItemConformingToTypeIdentifier(type)) {
                        ofTypes.push_back(provider);
                        // A provider that matches several of the types is handed over once.
                        break;
                    }
            return perform(ofTypes);
        };
    }
    std::vector<CALayer::Filter> filters;
    for (auto filter : m.colorFilters)
        filters.push_back(filter == declarative_detail::ColorFilter::invert ? CALayer::Filter::colorInvert
                                                                            : CALayer::Filter::luminanceToAlpha);
    if (filters != box_->layer().filters) {
        box_->layer().filters = std::move(filters);
        box_->setNeedsDisplay();
    }

    // Gestures: the recognizers stay while the number of taps stays, so a tap in progress is
    // not lost to a redraw; their actions are the newest.
    bool sameTaps = tapSlots_.size() == m.taps.size();
    // The recognizer and slot lists are filled together, so once the slot count matches, the
    // recognizers can be indexed as well.
    for (size_t i = 0; sameTaps && i < m.taps.size(); ++i)
        sameTaps = tapRecognizers_[i]->numberOfTapsRequired == m.taps[i].count;
    if (!sameTaps) {
        for (auto& r : tapRecognizers_)
            box_->removeGestureRecognizer(r.get());
        tapRecognizers_.clear();
        tapSlots_.clear();
        for (auto& tap : m.taps) {
            // The recognizer captures the slot and not the action. Writing a new action into the
            // slot is then enough to update it, and the recognizer with its progress stays.
            auto slot = std::make_shared<std::function<void()>>();
            auto recognizer = std::make_shared<UITapGestureRecognizer>([slot](UIGestureRecognizer& r) {
                if (r.state() == UIGestureRecognizer::State::ended && *slot) (*slot)();
            });
            recognizer->numberOfTapsRequired = tap.count;
            recognizer->cancelsTouchesInView = false;
            box_->addGestureRecognizer(recognizer);
            tapRecognizers_.push_back(recognizer);
            tapSlots_.push_back(slot);
        }
    }
    for (size_t i = 0; i < m.taps.size(); ++i)
        *tapSlots_[i] = m.taps[i].action;

    // Other gestures likewise: recognizers kept while the shape stays, the newest gesture read.
    for (size_t i = 0; i < m.gestures.size(); ++i) {
        if (i < gestureShapes_.size() && gestureShapes_[i] == m.gestures[i].shape) {
            *gestureSlots_[i] = m.gestures[i].gesture;
            continue;
        }
        // The three gesture lists grow only at their end, so a mismatch drops this entry and those
        // after it. Going from shapes A, B, C to A, X, C keeps A and makes X and C anew.
        removeGestures(i);
        auto slot = std::make_shared<std::any>(m.gestures[i].gesture);
        auto recognizers = m.gestures[i].make(slot);
        for (auto& r : recognizers)
            box_->addGestureRecognizer(r);
        gestureShapes_.push_back(m.gestures[i].shape);
        gestureSlots_.push_back(slot);
        gestureRecognizers_.push_back(std::move(recognizers));
    }
    removeGestures(m.gestures.size());

    // Focus follows the binding after the pass; the focus system's changes come back through it.
    box_->focusChanged = m.focus ? m.focus->changed : nullptr;
    if (m.focus) {
        bool wanted = m.focus->isWanted();
        if (wanted != box_->isFocused()) {
            std::weak_ptr<UIView> weak = box_;
            // Moving the focus calls the focus handlers, which may change state, so it waits until
            // the pass is over. The box is held weakly as it may be gone by then.
            host_.runAfterUpdate([weak, wanted] {
                auto box = weak.lock();
                if (!box) return;
                if (wanted)
                    UIFocusSystem::shared().setFocusedView(box);
                else if (UIFocusSystem::shared().focusedView() == box)
                    UIFocusSystem::shared().setFocusedView(nullptr);
            });
        }
    } else if (box_->isFocused()) {
        UIFocusSystem::shared().setFocusedView(nullptr);
    }

    // onChange: compared with the value of the previous pass.
    std::vector<std::any> values;
    for (size_t i = 0; i < m.changes.size(); ++i) {
        const auto& change = m.changes[i];
        // Values are compared by position. On mount, or when the type at a position differs, there
        // is nothing to compare with, so the value is only recorded.
        if (previous && i < changeValues_.size() && changeValues_[i].type() == change.value.type() &&
            !change.equal(changeValues_[i], change.value))
            host_.runAfterUpdate(change.action);
        values.push_back(change.value);
    }
    changeValues_ = std::move(values);

    // onReceive: one subscription per source; a new closure replaces the old one in place.
    receiveSubscriptions_.resize(std::max(receiveSubscriptions_.size(), m.receives.size()));
    // The lists first take the larger of the old and new counts, so that subscriptions no longer
    // wanted can still be reached and cancelled before everything shrinks to the new count.
    receiveSlots_.resize(receiveSubscriptions_.size());
    receiveSources_.resize(receiveSubscriptions_.size(), nullptr);
    for (size_t i = 0; i < m.receives.size(); ++i) {
        const auto& receive = m.receives[i];
        // The slot is checked as well because fresh entries start with a null source, which says
        // nothing about a subscription being there.
        if (receiveSources_[i] == receive.source && receiveSlots_[i]) {
            *receiveSlots_[i] = receive.action;
            continue;
        }
        auto slot = std::make_shared<std::function<void(const std::any&)>>(receive.action);
        receiveSlots_[i] = slot;
        receiveSources_[i] = receive.source;
        receiveSubscriptions_[i] = receive.subscribe(slot);
    }
    for (size_t i = m.receives.size(); i < receiveSubscriptions_.size(); ++i)
        receiveSubscriptions_[i].cancel();
    receiveSubscriptions_.resize(m.receives.size());
    receiveSlots_.resize(m.receives.size());
    receiveSources_.resize(m.receives.size());

    // Tasks: started after the pass that shows the view; a new id restarts one.
    for (size_t i = m.tasks.size(); i < tasks_.size(); ++i)
        if (tasks_[i]) tasks_[i]->cancel();
    tasks_.resize(m.tasks.size());
    taskIds_.resize(m.tasks.size());
    for (size_t i = 0; i < m.tasks.size(); ++i) {
        // A task whose start is still queued has no handle yet, so another update queues a second
        // start; startTask ignores it when the first has filled the place.
        if (tasks_[i] && taskIds_[i] == m.tasks[i].id) continue;
        if (tasks_[i]) tasks_[i]->cancel();
        tasks_[i].reset();
        taskIds_[i] = m.tasks[i].id;
        std::weak_ptr<ViewNode*> token = token_;
        // Only the index is captured, so the action is read from the description that is current
        // when the task starts. The token covers a node that goes away before that.
        host_.runAfterUpdate([token, i] {
            if (auto t = token.lock(); t && *t) (*t)->startTask(i);
        });
    }
}

// Cuts the three gesture lists to the given length and takes the recognizers beyond it off the
// box. A length at or past the end does nothing.
void ViewNode::removeGestures(size_t from) {
    for (size_t i = from; i < gestureRecognizers_.size(); ++i)
        for (auto& r : gestureRecognizers_[i])
            box_->removeGestureRecognizer(r.get());
    if (from < gestureRecognizers_.size()) {
        gestureRecognizers_.resize(from);
        gestureShapes_.resize(from);
        gestureSlots_.resize(from);
    }
}

// Runs after the pass that asked for it, so the description may have lost the task meanwhile, or
// an earlier queued start may have filled the place; both end here.
void ViewNode::startTask(size_t index) {
    const auto& tasks = description_.modifiers().tasks;
    if (index >= tasks.size() || index >= tasks_.size() || tasks_[index]) return;
    auto handle = std::make_shared<TaskHandle>();
    tasks_[index] = handle;
    auto qos = tasks[index].priority == TaskPriority::background ? DispatchQueue::QoS::background
               : tasks[index].priority == TaskPriority::utility  ? DispatchQueue::QoS::utility
                                                                 : DispatchQueue::QoS::userInitiated;
    // The action runs off the main thread and owns a reference to its handle, so it may outlast
    // the node. It reads nothing from the node, and cancelling reaches it only through the handle.
    DispatchQueue::global(qos)->async([action = tasks[index].action, handle] {
        // The node may have cancelled the task while it was waiting for a thread.
        if (!handle->isCancelled()) action(handle);
    });
}

// Tears the node down for good and does nothing the second time. animateExit allows an exit
// transition; detachBox is false for a node whose ancestor's box is still animating out. Disappear
// actions are queued for after the pass, not run here.
void ViewNode::unmount(bool animateExit, bool detachBox) {
    treeChanged();
    if (!mounted_) return;
    // Worked out before anything is torn down. Only a view that has been placed, has a transition
    // and falls under an animation in this pass lingers.
    auto animation = animateExit && detachBox && placed_ && description_.modifiers().transition
                         ? effectiveAnimation()
                         : std::nullopt;
    bool linger = animation.has_value();
    // While the box plays its exit the inner boxes stay in it, or it would animate out empty.
    bool detachInner = detachBox && !linger;
    mounted_ = false;
    for (auto& child : children_)
        child->unmount(false, detachInner);
    children_.clear();
    for (auto& d : backgrounds_)
        d->unmount(false, detachInner);
    for (auto& d : overlays_)
        d->unmount(false, detachInner);
    backgrounds_.clear();
    overlays_.clear();
    if (mask_) mask_->unmount();
    mask_.reset();
    for (auto& task : tasks_)
        if (task) task->cancel();
    tasks_.clear();
    receiveSubscriptions_.clear();
    observations_.clear();
    for (auto& r : tapRecognizers_)
        box_->removeGestureRecognizer(r.get());
    tapRecognizers_.clear();
    removeGestures(0);
    // A focused view that goes gives its focus up (and its binding hears it).
    if (box_->isFocused()) UIFocusSystem::shared().setFocusedView(nullptr);
    // Cleared only after the focus was given up above, so the handler still hears of the loss.
    box_->focusChanged = nullptr;
    for (auto& action : description_.modifiers().onDisappear)
        host_.runAfterUpdate(action);
    if (content_) description_.kind()->dismantleContentView(*content_, *this);
    if (linger) {
        // The box plays the transition out, untouchable, and goes when it ends.
        auto box = box_;
        box->setUserInteractionEnabled(false);
        Animation once = *animation;
        // A repeating animation would not reach its completion, and the box would stay on screen.
        once.repeatsForever = false;
        UIView::animate(
            once.duration, 0, once.options() | UIViewAnimationOptions::beginFromCurrentState,
            [&] { applyTransition(*description_.modifiers().transition, box->bounds().size); },
            [box](bool) { box->removeFromSuperview(); });
    } else if (detachBox) {
        box_->removeFromSuperview();
    }
    *token_ = nullptr;
    // The host keeps raw node pointers in its dirty set, so this one must leave before the node is
    // destroyed.
    host_.forget(this);
}

// Works out the size for a proposal, padding included. For 200 by 100 with 10 of padding on each
// side and a frame of width 50, the kind is offered 50 by 80. If it answers 40 by 20, the frame
// makes that 50 by 20 and the padding 70 by 40.
CGSize ViewNode::measure(CGSize proposal) {
    // Outside a layout pass nothing says the tree is still the one last measured.
    bool cached = layoutDepth > 0;
    if (cached) {
        if (measuredEpoch_ != measureEpoch) {
            measured_.clear();
            measuredEpoch_ = measureEpoch;
        }
        // The stack axis is part of the key next to the proposal, so a size worked out under one
        // axis is not handed out under another.
        for (const auto& known : measured_)
            if (known.proposal == proposal && known.stackAxis == stackAxis) return known.size;
    }
    host_.countSizeEvaluation();
    const auto& m = description_.modifiers();
    double padW = m.padding.left + m.padding.right, padH = m.padding.top + m.padding.bottom;
    // Padding larger than the proposal leaves zero, not a negative size.
    CGSize inner{std::max(0.0, proposal.width - padW), std::max(0.0, proposal.height - padH)};
    const auto& kind = *description_.kind();
    CGSize size;
    if (m.frame) {
        const auto& f = *m.frame;
        CGSize offered{f.width ? *f.width : inner.width, f.height ? *f.height : inner.height};
        // A finite maximum narrows what the child is offered; an infinite one has nothing to cut.
        if (!f.width && f.maxWidth && std::isfinite(*f.maxWidth))
            offered.width = std::min(offered.width, *f.maxWidth);
        if (!f.height && f.maxHeight && std::isfinite(*f.maxHeight))
            offered.height = std::min(offered.height, *f.maxHeight);
        CGSize child = kind.sizeThatFits(*this, offered);
        // Clamps against the space inside the padding and not the narrowed offer. With an infinite
        // maximum width, 180 available and a child of 40, the range is 40 to infinity and the
        // frame fills the 180.
        size = {clampAxis(f.width, f.minWidth, f.maxWidth, inner.width, child.width),
                clampAxis(f.height, f.minHeight, f.maxHeight, inner.height, child.height)};
    } else {
        size = kind.sizeThatFits(*this, inner);
    }
    CGSize result{std::max(0.0, size.width + padW), std::max(0.0, size.height + padH)};
    // A child's change while this size was worked out (a reader's new content) starts a new epoch.
    if (cached && measuredEpoch_ == measureEpoch) measured_.push_back({proposal, result, stackAxis});
    return result;
}

// Sets the box's final frame, animated or not. placeNow places the children from inside the same
// block, so they join a parent's animation unless their own lookup decides otherwise. The first
// placement is never animated as a move.
void ViewNode::place(CGRect frame) {
    bool edited = false;
    auto animation = effectiveAnimation(&edited);
    bool fresh = !placed_;
    placed_ = true;
    if (fresh) {
        // A view that just came is placed where it belongs; only its transition moves it.
        UIView::performWithoutAnimation([&] { placeNow(frame); });
        if (animation && description_.modifiers().transition) enter(*animation);
    } else if (animation) {
        UIView::animate(animation->duration, 0, animation->options() | UIViewAnimationOptions::beginFromCurrentState,
                        [&] { placeNow(frame); });
    } else if (edited) {
        // Placed from inside an animated parent's block: a transaction that took the animation
        // away must keep this view out of that block too.
        UIView::performWithoutAnimation([&] { placeNow(frame); });
    } else {
        placeNow(frame);
    }
}

// The state a transition starts from (coming in) and ends at (going out).
void ViewNode::applyTransition(const AnyTransition& transition, CGSize size) {
    // The transition is added to the resting transform, so a scaled box keeps its scale while it
    // moves or shrinks.
    CGAffineTransform rest = box_->transform();
    switch (transition.kind) {
    case AnyTransition::Kind::identity: break;
    case AnyTransition::Kind::opacity: box_->setAlpha(0); break;
    case AnyTransition::Kind::scale: {
        double f = std::max(transition.factor, 0.001); // a zero scale cannot be inverted for hit tests
        box_->setTransform(rest.concatenating(CGAffineTransform::scale(f, f)));
        break;
    }
    case AnyTransition::Kind::move: {
        // Moves by the view's own size, not the container's: a box 120 wide on the leading edge is
        // shifted by -120.
        double dx = transition.edge == Edge::leading ? -size.width : transition.edge == Edge::trailing ? size.width : 0;
        double dy = transition.edge == Edge::top ? -size.height : transition.edge == Edge::bottom ? size.height : 0;
        box_->setTransform(rest.concatenating(CGAffineTransform::translation(dx, dy)));
        break;
    }
    }
}

// Remembers the resting state, jumps to the transition's start without animation and animates
// back. Repeating is switched off so that the view comes to rest. The comparisons leave untouched
// what the transition did not change.
void ViewNode::enter(const Animation& animation) {
    const auto& transition = *description_.modifiers().transition;
    CGAffineTransform rest = box_->transform();
    double alpha = box_->alpha();
    UIView::performWithoutAnimation([&] { applyTransition(transition, box_->bounds().size); });
    Animation once = animation;
    once.repeatsForever = false;
    UIView::animate(once.duration, 0, once.options(), [&] {
        if (!(box_->transform() == rest)) box_->setTransform(rest);
        if (box_->alpha() != alpha) box_->setAlpha(alpha);
    });
}

// Positions the box, then its decorations and mask, then its content. Expects a frame in the
// parent's coordinates with a size that includes the padding.
void ViewNode::placeNow(CGRect frame) {
    const auto& m = description_.modifiers();
    // The offset moves only the drawing: measure ignores it, so the siblings stay where they are.
    frame.origin.x += m.offset.x;
    frame.origin.y += m.offset.y;
    // Bounds and centre rather than frame: a scaled box keeps its unscaled layout size.
    box_->setBounds({0, 0, frame.size.width, frame.size.height});
    box_->setCenter({frame.midX(), frame.midY()});
    for (auto* list : {&backgrounds_, &overlays_}) {
        const auto& decorations = list == &backgrounds_ ? m.backgrounds : m.overlays;
        for (size_t i = 0; i < list->size() && i < decorations.size(); ++i) {
            auto& node = (*list)[i];
            // Decorations are offered the whole box, padding included, and aligned within it: a 20
            // by 20 overlay at bottom trailing of a 100 by 50 box lands at 80, 30.
            CGSize s = node->measure(frame.size);
            Alignment a = decorations[i].alignment;
            node->place({alignedOrigin(frame.size.width, s.width, horizontalWhere(a.horizontal)),
                         alignedOrigin(frame.size.height, s.height, verticalWhere(a.vertical)), s.width,
                         s.height});
        }
    }
    if (mask_) {
        CGSize s = mask_->measure(frame.size);
        mask_->place({(frame.size.width - s.width) / 2, (frame.size.height - s.height) / 2, s.width, s.height});
    }
    CGRect content{m.padding.left, m.padding.top,
                   std::max(0.0, frame.size.width - m.padding.left - m.padding.right),
                   std::max(0.0, frame.size.height - m.padding.top - m.padding.bottom)};
    const auto& kind = *description_.kind();
    if (m.frame) {
        // The content keeps its own size inside the frame, placed by the frame's alignment; one
        // larger than a fixed frame overflows it on both sides (centred), as it draws unclipped.
        CGSize own = kind.sizeThatFits(*this, content.size);
        // With 100 available and content of 60, trailing alignment shifts it by 40; centred
        // content of 140 shifts by -20.
        content.origin.x +=
            alignedOrigin(content.size.width, own.width, horizontalWhere(m.frame->alignment.horizontal));
        content.origin.y +=
            alignedOrigin(content.size.height, own.height, verticalWhere(m.frame->alignment.vertical));
        content.size = own;
    }
    if (content_) {
        content_->setFrame(content);
        // Children of a content view are placed from its own origin, as the view already sits at
        // the content's position; without one they are placed in the box's coordinates and need
        // that position.
        kind.placeChildren(*this, {0, 0, content.size.width, content.size.height});
    } else {
        kind.placeChildren(*this, content);
    }
}

// MARK: - Hosting

std::shared_ptr<HostingView> HostingView::make(AnyView root) {
    // The constructor only stores the description; the tree is mounted by the first update.
    auto view = std::make_shared<HostingView>(std::move(root));
    view->update();
    return view;
}

HostingView::HostingView(AnyView root) : rootDescription_(std::move(root)) {}

// The alive flag goes down first, so blocks still queued on the main queue and copies of the
// dismiss closure do nothing from here on.
HostingView::~HostingView() {
    *alive_ = false;
    if (root_) root_->unmount();
    root_.reset();
    // The views are gone: their disappearing actions still run (registrations are undone).
    flushAfterUpdate();
}

EnvironmentValues HostingView::environment() const {
    EnvironmentValues env;
    UITraitCollection traits = traitCollection();
    env.verticalSizeClass = traits.verticalSizeClass;
    // The window's width decides, and the view's own only while it has no window: 699 is compact,
    // 700 is regular.
    double width = window() ? window()->bounds().size.width : bounds().size.width;
    env.horizontalSizeClass =
        width >= 700 ? UIUserInterfaceSizeClass::regular : UIUserInterfaceSizeClass::compact;
    env.colorScheme = traits.userInterfaceStyle == UIUserInterfaceStyle::dark ? UIUserInterfaceStyle::dark
                                                                              : UIUserInterfaceStyle::light;
    std::weak_ptr<bool> alive = alive_;
    HostingView* self = const_cast<HostingView*>(this);
    // The closure is copied into the environments of the nodes and may outlive this view, so the
    // raw pointer is used only after the alive flag has been checked.
    env.dismiss = [alive, self] {
        if (auto a = alive.lock(); a && *a && self->onDismiss) self->onDismiss();
    };
    return env;
}

void HostingView::setRootView(AnyView root) {
    rootDescription_ = std::move(root);
    // A root of another type is another view: it starts with fresh state, as a child would.
    if (root_ && root_->description().kind()->type() != rootDescription_.kind()->type()) {
        root_->unmount();
        root_.reset();
    }
    if (root_) {
        // Nodes invalidated during this forced update are only marked dirty; the update call at
        // the end picks them up without a trip through the main queue.
        updating_ = true;
        root_->update(rootDescription_, environment(), true);
        updating_ = false;
    }
    update();
}

// Marks a node dirty and makes sure one pass is coming. Several changes before the pass share it,
// as the set holds a node once and the flag stops a second block.
void HostingView::scheduleUpdate(ViewNode* node) {
    dirty_.insert(node);
    if (const auto& animation = currentAnimation()) {
        // The current pass number belongs to the pass about to come, since update raises it only
        // after layout. An animation set now therefore applies to exactly that pass.
        node->transaction_ = *animation;
        node->transactionPass_ = pass_;
    }
    if (updateScheduled_ || updating_) return;
    updateScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::main()->async([alive, this] {
        if (auto a = alive.lock(); a && *a) update();
    });
}

void HostingView::forget(ViewNode* node) {
    dirty_.erase(node);
}

// Runs one whole pass: mount the root if needed, rebuild dirty nodes until none are left, lay out,
// move to the next pass number, run the queued actions. A call from within the rebuilding part
// returns at once, and the running loop handles what that call wanted.
void HostingView::update() {
    updateScheduled_ = false;
    if (updating_) return;
    updating_ = true;
    if (!root_) {
        root_ = std::make_unique<ViewNode>(*this, nullptr, rootDescription_);
        root_->key_ = "root";
        root_->mount(environment());
        addSubview(root_->box_);
        auto env = environment();
        // Records what the root was mounted with, so the layout below does not take the first
        // environment for a change.
        lastSizeClass_ = env.horizontalSizeClass;
        lastStyle_ = env.colorScheme;
    }
    while (!dirty_.empty()) {
        // Parents first: their pass may already evaluate a dirty child.
        auto depth = [](ViewNode* n) {
            int d = 0;
            for (auto* p = n->parent(); p; p = p->parent())
                ++d;
            return d;
        };
        // Chosen anew each round, because a rebuild can clean, destroy or dirty other nodes.
        ViewNode* next = *std::min_element(dirty_.begin(), dirty_.end(),
                                           [&](ViewNode* a, ViewNode* b) { return depth(a) < depth(b); });
        // A container does not take itself out of the set when rebuilt, so without this the loop
        // would not end.
        dirty_.erase(next);
        next->rebuild();
    }
    updating_ = false;
    setNeedsLayout();
    // Keeps layoutSubviews from running the queued actions itself, as the pass number has to move
    // on first.
    passLayout_ = true;
    layoutSubviews();
    passLayout_ = false;
    // Before the actions: an animated change they make belongs to the next pass.
    ++pass_;
    flushAfterUpdate();
}

// Passes the preferences collected from the tree on to the nearest view controller up the
// responder chain. No request for the status bar means it is shown, while no request for the
// navigation bar leaves it as it is. Both preferences must hold a bool, or the cast throws.
void HostingView::applyChrome(const ViewNode::PreferenceValues& values) {
    auto wanted = [&](std::type_index key) -> std::optional<bool> {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return std::any_cast<bool>(it->second.first);
    };
    std::optional<bool> status = wanted(typeid(StatusBarHiddenPreference));
    std::optional<bool> navigation = wanted(typeid(NavigationBarHiddenPreference));
    UIViewController* controller = nullptr;
    for (UIResponder* next = nextResponder(); next && !controller; next = next->nextResponder())
        controller = dynamic_cast<UIViewController*>(next);
    // A controller met for the first time is told too: the request may predate it.
    if (status.value_or(false) != statusBarHidden_ || (controller && controller != chromeController_)) {
        statusBarHidden_ = status.value_or(false);
        chromeController_ = controller;
        if (controller) controller->setNeedsStatusBarAppearanceUpdate();
    }
    // Only a screen that asks changes the bar: others leave it to their controller.
    if (navigation && controller)
        if (auto* nav = controller->navigationController(); nav && nav->isNavigationBarHidden() != *navigation)
            nav->setNavigationBarHidden(*navigation, false);
}

void HostingView::flushAfterUpdate() {
    // The queue is emptied before anything runs: an action may queue more, which would otherwise
    // change the vector being walked. Those wait for the next flush.
    auto actions = std::move(afterUpdate_);
    afterUpdate_.clear();
    for (auto& action : actions)
        action();
}

// Sizes the root for the bounds and centres it: a root of 100 by 40 in 320 by 480 lands at 110,
// 220. It is called both by update and by the system; in the second case it also checks the
// environment first and runs the queued actions itself.
void HostingView::layoutSubviews() {
    UIView::layoutSubviews();
    if (!root_) return;
    if (!updating_) environmentChanged();
    {
        // The actions run below may change what a size depends on: the pass ends before them.
        LayoutScope scope;
        CGRect b = bounds();
        CGSize size = root_->measure(b.size);
        root_->place(
            {(b.size.width - size.width) / 2, (b.size.height - size.height) / 2, size.width, size.height});
    }
    // Preferences are read after layout: sizes are known only then.
    if (usesPreferences_) {
        ViewNode::PreferenceValues values;
        root_->collectPreferences(values);
        applyChrome(values);
    }
    // Views a layout made (a geometry reader's new content) announce themselves.
    if (!passLayout_) flushAfterUpdate();
}

// Answers a size query without placing anything; the scope lets the nodes cache while it runs.
// Before the first update there is no tree and the size is zero.
CGSize HostingView::sizeThatFits(const CGSize& size) const {
    LayoutScope scope;
    return root_ ? root_->measure(size) : CGSize{};
}

// Compares the size class and colour scheme with those last seen and refreshes the tree only when
// one differs, which makes it cheap enough to call from each system layout.
void HostingView::environmentChanged() {
    auto env = environment();
    if (env.horizontalSizeClass == lastSizeClass_ && env.colorScheme == lastStyle_) return;
    lastSizeClass_ = env.horizontalSizeClass;
    lastStyle_ = env.colorScheme;
    if (!root_ || updating_) return;
    // Rare (a turn, a resize, the appearance): every body sees the new values.
    updating_ = refreshAll_ = true;
    // Not forced, as force would reach only the root; the refresh flag turns off skipping for the
    // components further down as well.
    root_->update(rootDescription_, env, false);
    updating_ = refreshAll_ = false;
    update();
}

// Joining or leaving a window changes which width decides the size class.
void HostingView::didMoveToWindow() {
    UIView::didMoveToWindow();
    environmentChanged();
}

void HostingView::traitCollectionDidChange(const UITraitCollection* previous) {
    UIView::traitCollectionDidChange(previous);
    environmentChanged();
}
