#pragma once
// Views as values. A view is a description (`AnyView`): a primitive (text, colour, stack,
// button, ...) or a component, a value with `AnyView body(ViewContext&) const`. A hosting view
// turns the description into UI kit views and keeps them: a view's identity is its place among
// its siblings, its type and its `.id()` (ForEach gives each row one). State lives per identity
// and survives re-evaluation; a new identity starts afresh. Only bodies whose state, observed
// objects or environment changed are evaluated again (an equal component value from a
// re-evaluated parent is skipped), and the UI kit views are updated in place. Main thread only.

#include "Platform/Declarative/Animation.h"
#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/ObservableObject.h"
#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <any>
#include <cmath>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

class NSItemProvider;
class UIView;
class UIGestureRecognizer;
class ViewNode;
class ViewContext;
class TaskHandle;
class AnyView;

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    static constexpr Alignment center() { return {}; }
    static constexpr Alignment leading() { return {HorizontalAlignment::leading, VerticalAlignment::center}; }
    static constexpr Alignment trailing() {
        return {HorizontalAlignment::trailing, VerticalAlignment::center};
    }
    static constexpr Alignment top() { return {HorizontalAlignment::center, VerticalAlignment::top}; }
    static constexpr Alignment bottom() { return {HorizontalAlignment::center, VerticalAlignment::bottom}; }
    static constexpr Alignment topLeading() { return {HorizontalAlignment::leading, VerticalAlignment::top}; }
    static constexpr Alignment bottomTrailing() {
        return {HorizontalAlignment::trailing, VerticalAlignment::bottom};
    }
    bool operator==(const Alignment&) const = default;
};

// What a view inherits from its ancestors. Size classes and colour scheme come from the
// window; the rest from modifiers. Custom keys are set with `.environment(key, value)`.
struct EnvironmentValues {
    UIUserInterfaceSizeClass horizontalSizeClass = UIUserInterfaceSizeClass::compact;
    UIUserInterfaceSizeClass verticalSizeClass = UIUserInterfaceSizeClass::regular;
    UIUserInterfaceStyle colorScheme = UIUserInterfaceStyle::light;
    std::optional<UIFont> font;
    std::optional<UIColor> foregroundColor;
    bool isEnabled = true;
    // Closes the presentation the view is in (set by the host).
    std::function<void()> dismiss;
    std::map<std::string, std::any> custom;
    std::map<std::type_index, std::shared_ptr<ObservableObject>> objects;

    template <class T> std::optional<T> value(const std::string& key) const {
        auto it = custom.find(key);
        if (it == custom.end()) return std::nullopt;
        if (auto* v = std::any_cast<T>(&it->second)) return *v;
        return std::nullopt;
    }
};

// A frame box: fixed sizes, or bounds; maxWidth/maxHeight INFINITY take all that is offered.
struct FrameSpec {
    std::optional<double> width, height;
    std::optional<double> minWidth, maxWidth, minHeight, maxHeight;
    Alignment alignment;

    FrameSpec& fixedWidth(double v) { return width = v, *this; }
    FrameSpec& fixedHeight(double v) { return height = v, *this; }
    FrameSpec& widthRange(std::optional<double> lo, std::optional<double> hi) {
        return minWidth = lo, maxWidth = hi, *this;
    }
    FrameSpec& heightRange(std::optional<double> lo, std::optional<double> hi) {
        return minHeight = lo, maxHeight = hi, *this;
    }
    FrameSpec& aligned(Alignment a) { return alignment = a, *this; }
};

enum class TaskPriority { background, utility, userInitiated };

namespace declarative_detail {

struct TaskSpec {
    std::string id;
    TaskPriority priority = TaskPriority::userInitiated;
    std::function<void(const std::shared_ptr<TaskHandle>&)> action;
};

struct ChangeSpec {
    std::any value;
    std::function<bool(const std::any&, const std::any&)> equal;
    std::function<void()> action;
};

struct ReceiveSpec {
    const void* source = nullptr;
    // Subscribes the node's action slot to the source.
    std::function<AnyCancellable(std::shared_ptr<std::function<void(const std::any&)>>)> subscribe;
    std::function<void(const std::any&)> action;
};

struct Decoration {
    std::shared_ptr<const AnyView> view;
    Alignment alignment;
};

struct AnimationSpec {
    Animation animation;
    std::any value;
    std::function<bool(const std::any&, const std::any&)> equal;
};

struct GeometrySpec {
    // The transform for an animatable value and the view's size.
    std::function<CGAffineTransform(double, CGSize)> effect;
    double data = 0;
};

struct TapSpec {
    int count = 1;
    std::function<void()> action;
};

// A preference value a view hands up to its ancestors; keys combine by their own rule.
struct PreferenceSpec {
    std::type_index key = typeid(void);
    std::any value;
    std::function<void(std::any& value, const std::any& next)> reduce;
};
struct PreferenceHandler {
    std::type_index key = typeid(void);
    std::function<bool(const std::any&, const std::any&)> equal;
    std::function<void(const std::any&)> action;
};

// A gesture's recognizers: made once per shape, reading the newest gesture from the slot.
struct GestureEntry {
    std::string shape;
    std::any gesture;
    std::function<std::vector<std::shared_ptr<UIGestureRecognizer>>(const std::shared_ptr<std::any>& slot)> make;
};

// A view bound to a focus value: focused while the binding holds its value; gaining focus
// sets the binding to it, losing focus clears it.
struct FocusSpec {
    std::function<bool()> isWanted;
    std::function<void(bool focused)> changed;
};

// Colour filters on a view's flattened drawing, in order.
enum class ColorFilter { invert, luminanceToAlpha };

struct Modifiers {
    std::optional<FrameSpec> frame;
    UIEdgeInsets padding;
    std::optional<UIColor> background;
    double cornerRadius = 0;
    bool clips = false;
    double opacity = 1;
    double scale = 1;
    std::optional<UIColor> shadowColor;
    double shadowRadius = 0;
    CGSize shadowOffset;
    std::optional<UIColor> borderColor;
    double borderWidth = 0;
    std::vector<Decoration> backgrounds, overlays;
    std::optional<AnimationSpec> animation;
    std::vector<std::function<void(Transaction&)>> transactions;
    std::optional<AnyTransition> transition;
    std::shared_ptr<const AnyView> mask;
    std::vector<ColorFilter> colorFilters;
    std::vector<PreferenceSpec> preferences;
    std::vector<PreferenceHandler> preferenceHandlers;
    std::optional<GeometrySpec> geometry;
    // The indefinite wiggle symbol effect: +1 towards the trailing side, -1 towards the leading.
    int wiggle = 0;
    bool hidden = false;
    CGPoint offset;
    bool disabled = false;
    bool allowsHitTesting = true;
    std::optional<int> lineLimit;
    std::optional<std::string> identity;
    // A picker entry's value (`.tag`).
    std::any tag;
    std::string accessibilityIdentifier;
    std::vector<std::function<void()>> onAppear, onDisappear;
    std::vector<TapSpec> taps;
    std::vector<GestureEntry> gestures;
    // Answers whether the drop is taken; the providers are those of the target's types.
    std::function<bool(const std::vector<std::shared_ptr<NSItemProvider>>& providers)> drop;
    std::vector<std::string> dropTypes;
    std::optional<FocusSpec> focus;
    std::vector<TaskSpec> tasks;
    std::vector<ChangeSpec> changes;
    std::vector<ReceiveSpec> receives;
    std::vector<std::function<void(EnvironmentValues&)>> environment;
};

} // namespace declarative_detail

// How one kind of view is drawn, measured and updated. Primitives subclass it; user views are
// components and never see it.
class ViewKind {
public:
    virtual ~ViewKind() = default;
    virtual std::type_index type() const = 0;

    // Components: the body, and whether a new value may skip re-evaluation.
    virtual bool isComponent() const { return false; }
    virtual AnyView evaluate(ViewContext& context) const;
    virtual bool sameAs(const ViewKind&) const { return false; }
    // ForEach: rows that take their parent's place, each with its id.
    virtual const std::vector<AnyView>* groupRows() const { return nullptr; }

    // Primitives: an optional content view inside the node's box (leaves draw in it; a
    // container with one hosts its children there), updated on every pass.
    virtual std::shared_ptr<UIView> makeContentView(ViewNode&) const { return nullptr; }
    virtual void updateContentView(UIView&, ViewNode&, const EnvironmentValues&) const {}
    virtual void dismantleContentView(UIView&, ViewNode&) const {}
    virtual std::vector<AnyView> children(ViewNode&) const;
    // The size the content takes for a proposal (INFINITY: no limit), and placing children.
    virtual CGSize sizeThatFits(ViewNode& node, CGSize proposal) const;
    virtual void placeChildren(ViewNode& node, CGRect content) const;
};

class AnyView {
public:
    // EmptyView.
    AnyView();
    explicit AnyView(std::shared_ptr<const ViewKind> kind) : kind_(std::move(kind)) {}
    template <class V>
    requires requires(const V& v, ViewContext& c) {
        { v.body(c) } -> std::convertible_to<AnyView>;
    }
    AnyView(V view);

    const std::shared_ptr<const ViewKind>& kind() const { return kind_; }
    const declarative_detail::Modifiers& modifiers() const { return mods_; }
    declarative_detail::Modifiers& modifiers() { return mods_; }

    // Layout.
    AnyView frame(FrameSpec entry) const;
    AnyView frame(double width, double height, Alignment alignment = {}) const;
    AnyView padding(double all) const { return padding(UIEdgeInsets{all, all, all, all}); }
    AnyView padding(UIEdgeInsets insets) const;
    AnyView offset(double x, double y) const;
    // Drawing.
    AnyView background(UIColor color, double cornerRadius = 0) const;
    // A view drawn behind (or over) this one, offered this view's size and placed by alignment.
    AnyView background(const AnyView& view, Alignment alignment = {}) const;
    AnyView overlay(const AnyView& view, Alignment alignment = {}) const;
    AnyView opacity(double value) const;
    // Scaled around its centre; layout keeps the unscaled size.
    AnyView scaleEffect(double scale) const;
    AnyView shadow(UIColor color, double radius, double x = 0, double y = 0) const;
    AnyView border(UIColor color, double width = 1) const;
    // Clipped to a rounded rectangle of this view's size (corner radius 0: a plain clip).
    AnyView clipShape(double cornerRadius) const;
    // A transform computed from `data`; a change of `data` plays the effect through every value
    // in between (0.35 s, ease in and out), so a shake swings back and forth.
    AnyView geometryEffect(std::function<CGAffineTransform(double data, CGSize size)> effect,
                           double data) const;
    // A symbol's indefinite wiggle: a small sideways rock towards `direction` (+1 right, -1
    // left), repeated on the shared clock while the view is shown; 0 stops it.
    AnyView symbolEffectWiggle(int direction) const;
    AnyView hidden(bool isHidden = true) const;
    AnyView foregroundColor(UIColor color) const;
    AnyView font(UIFont font) const;
    AnyView lineLimit(int lines) const;
    // Changes in this view and below (opacity, scale, frames, views coming and going with their
    // transitions) animate whenever `value` differs from the previous pass's, on the shared
    // clock. A repeating animation runs until the view goes.
    template <class T> AnyView animation(const Animation& animation, const T& value) const {
        AnyView copy = *this;
        declarative_detail::AnimationSpec entry;
        entry.animation = animation;
        entry.value = value;
        entry.equal = [](const std::any& a, const std::any& b) {
            return std::any_cast<const T&>(a) == std::any_cast<const T&>(b);
        };
        copy.mods_.animation = std::move(entry);
        return copy;
    }
    template <class T>
    AnyView animation(double duration, unsigned curve, const T& value, bool repeatForever = false) const {
        Animation entry{duration, curve};
        return animation(repeatForever ? entry.repeatForever() : entry, value);
    }
    // Edits the transaction of every pass's changes in this view and below, whatever started
    // the pass: setting an animation animates them even when nothing above asked for one.
    AnyView transaction(std::function<void(Transaction&)> edit) const;
    // Preferences: a key is a type with `Value`, `static Value defaultValue()` and
    // `static void reduce(Value& value, Value next)` (how values of several views combine, in
    // tree order). A view's own value stands for its subtree's.
    template <class Key> AnyView preference(typename Key::Value value) const {
        AnyView copy = *this;
        copy.mods_.preferences.push_back({std::type_index(typeid(Key)), std::any(std::move(value)),
                                          [](std::any& value, const std::any& next) {
                                              if (!value.has_value()) value = Key::defaultValue();
                                              Key::reduce(*std::any_cast<typename Key::Value>(&value),
                                                          std::any_cast<const typename Key::Value&>(next));
                                          }});
        return copy;
    }
    // Runs `action` after a pass (layout included) in which the subtree's combined value of
    // `Key` is new or differs from the last one seen.
    template <class Key>
    AnyView onPreferenceChange(std::function<void(const typename Key::Value&)> action) const {
        AnyView copy = *this;
        copy.mods_.preferenceHandlers.push_back(
            {std::type_index(typeid(Key)),
             [](const std::any& a, const std::any& b) {
                 if constexpr (std::equality_comparable<typename Key::Value>)
                     return std::any_cast<const typename Key::Value&>(a) ==
                            std::any_cast<const typename Key::Value&>(b);
                 return false;
             },
             [action = std::move(action)](const std::any& v) {
                 action(std::any_cast<const typename Key::Value&>(v));
             }});
        return copy;
    }
    // Focus (the focus system's keyboard or remote highlight) bound to `binding`: the view is
    // focused while the binding holds `value`; gaining focus stores `value`, losing it stores
    // nothing when the binding still held `value`.
    template <class V> AnyView focused(Binding<std::optional<V>> binding, V value) const {
        AnyView copy = *this;
        copy.mods_.focus = declarative_detail::FocusSpec{
            [binding, value] { return binding.get() == value; },
            [binding, value](bool focused) {
                if (focused)
                    binding.set(value);
                else if (binding.get() == value)
                    binding.set(std::nullopt);
            }};
        return copy;
    }
    // How this view enters and leaves its parent in an animated change (at once otherwise).
    AnyView transition(AnyTransition transition) const;
    // Shown only where `view` (laid out in this view's frame, centred) has ink.
    AnyView mask(const AnyView& view) const;
    // Filters on this view and everything in it, flattened into one picture first (so a
    // compositing group is implied): colours turned to their inverse, alpha kept; and colours
    // turned to black whose opacity is their luminance (white opaque, black clear).
    AnyView colorInvert() const;
    AnyView luminanceToAlpha() const;
    // Input.
    AnyView disabled(bool isDisabled) const;
    AnyView allowsHitTesting(bool allows) const;
    AnyView onTapGesture(std::function<void()> action) const { return onTapGesture(1, std::move(action)); }
    AnyView onTapGesture(int count, std::function<void()> action) const;
    // Identity: a new value gives a new view with fresh state.
    AnyView id(const std::string& identity) const;
    // The value a picker entry stands for.
    template <class T> AnyView tag(T value) const {
        AnyView copy = *this;
        copy.mods_.tag = std::move(value);
        return copy;
    }
    AnyView accessibilityIdentifier(std::string identifier) const;
    // Environment for the subtree.
    AnyView environment(std::function<void(EnvironmentValues&)> edit) const;
    AnyView environment(const std::string& key, std::any value) const;
    template <class T> AnyView environmentObject(std::shared_ptr<T> object) const {
        return environment(
            [object](EnvironmentValues& env) { env.objects[std::type_index(typeid(T))] = object; });
    }
    // Life cycle: on being added to and removed from the tree.
    AnyView onAppear(std::function<void()> action) const;
    AnyView onDisappear(std::function<void()> action) const;
    // Runs `action` after an update in which `value` differs from the previous one.
    template <class T> AnyView onChange(const T& value, std::function<void()> action) const {
        AnyView copy = *this;
        copy.mods_.changes.push_back({std::any(value),
                                      [](const std::any& a, const std::any& b) {
                                          return std::any_cast<const T&>(a) == std::any_cast<const T&>(b);
                                      },
                                      std::move(action)});
        return copy;
    }
    // Every value of `field` (the current one first) for as long as the view is shown.
    template <class T>
    AnyView onReceive(const Published<T>& field, std::function<void(const T&)> action) const {
        AnyView copy = *this;
        declarative_detail::ReceiveSpec entry;
        entry.source = &field;
        entry.subscribe = [&field](std::shared_ptr<std::function<void(const std::any&)>> slot) {
            return field.sink([slot](const T& v) { (*slot)(std::any(v)); });
        };
        entry.action = [action = std::move(action)](const std::any& v) { action(std::any_cast<const T&>(v)); };
        copy.mods_.receives.push_back(std::move(entry));
        return copy;
    }
    template <class T>
    AnyView onReceive(const PassthroughSubject<T>& subject, std::function<void(const T&)> action) const {
        AnyView copy = *this;
        declarative_detail::ReceiveSpec entry;
        entry.source = &subject;
        entry.subscribe = [&subject](std::shared_ptr<std::function<void(const std::any&)>> slot) {
            return subject.sink([slot](const T& v) { (*slot)(std::any(v)); });
        };
        entry.action = [action = std::move(action)](const std::any& v) { action(std::any_cast<const T&>(v)); };
        copy.mods_.receives.push_back(std::move(entry));
        return copy;
    }
    // Work off the main thread while the view is shown: started on appearing, cancelled on
    // disappearing, and cancelled and started again when `id` changes.
    AnyView task(std::string id, TaskPriority priority,
                 std::function<void(const std::shared_ptr<TaskHandle>&)> action) const;
    AnyView task(std::function<void(const std::shared_ptr<TaskHandle>&)> action) const {
        return task("", TaskPriority::userInitiated, std::move(action));
    }

private:
    std::shared_ptr<const ViewKind> kind_;
    declarative_detail::Modifiers mods_;
};

// A view's own value that outlives re-evaluation. Made by ViewContext::state; copies refer to
// the same storage. A write that changes the value schedules the owner's body again.
template <class T> class State {
public:
    struct Box {
        T value;
        std::function<void()> invalidate;
    };
    explicit State(std::shared_ptr<Box> box) : box_(std::move(box)) {}

    const T& get() const { return box_->value; }
    void set(T value) const {
        if constexpr (std::equality_comparable<T>) {
            if (box_->value == value) return;
        }
        box_->value = std::move(value);
        if (box_->invalidate) box_->invalidate();
    }
    Binding<T> binding() const {
        auto box = box_;
        State self(box);
        return Binding<T>([box] { return box->value; }, [self](T v) { self.set(std::move(v)); });
    }

private:
    std::shared_ptr<Box> box_;
};

// What a body may ask of the tree: state slots (in call order, as hooks), objects it observes,
// and the environment.
class ViewContext {
public:
    ViewContext(ViewNode& node, const EnvironmentValues& environment)
        : node_(node), environment_(environment) {}

    template <class T> State<T> state(T initial) {
        auto& slot = nextSlot();
        if (!slot.has_value()) {
            auto box = std::make_shared<typename State<T>::Box>();
            box->value = std::move(initial);
            box->invalidate = invalidator();
            slot = box;
        }
        return State<T>(std::any_cast<std::shared_ptr<typename State<T>::Box>>(slot));
    }
    // The first object made for this identity, observed.
    template <class T> std::shared_ptr<T> stateObject(const std::function<std::shared_ptr<T>()>& make) {
        auto& slot = nextSlot();
        if (!slot.has_value()) slot = make();
        auto object = std::any_cast<std::shared_ptr<T>>(slot);
        observe(object);
        return object;
    }
    // Evaluates the body again whenever `object` announces a change.
    template <class T> const std::shared_ptr<T>& observe(const std::shared_ptr<T>& object) {
        if (object) observeSubject(object->objectWillChange);
        return object;
    }
    // Evaluates the body again whenever `field` is assigned (a finer observation than the
    // whole object).
    // An assignment of the value the body read (fields announce equal writes too) changes
    // nothing it drew, so it runs again only for another value.
    template <class T> T read(const Published<T>& field) {
        T seen = field.get();
        observeChanges([&field, seen](std::function<void()> fn) {
            return field.sinkChanges([fn, seen](const T& value) {
                if constexpr (std::equality_comparable<T>) {
                    if (value == seen) return;
                }
                fn();
            });
        });
        return seen;
    }
    // An object put into the environment by an ancestor; its absence is a programming error.
    template <class T> std::shared_ptr<T> environmentObject() {
        auto& objects = environment().objects;
        auto it = objects.find(std::type_index(typeid(T)));
        if (it == objects.end()) {
            std::fprintf(stderr, "No ObservableObject of type %s found in the environment\n",
                         typeid(T).name());
            std::abort();
        }
        auto object = std::static_pointer_cast<T>(it->second);
        observe(object);
        return object;
    }
    const EnvironmentValues& environment();
    // Evaluates the body again whenever the subscribed source calls back.
    void observeChanges(const std::function<AnyCancellable(std::function<void()>)>& subscribe);

private:
    std::any& nextSlot();
    std::function<void()> invalidator();
    void observeSubject(const PassthroughSubject<void>& subject);

    ViewNode& node_;
    const EnvironmentValues& environment_;
    size_t slotIndex_ = 0;
};

// Component views become AnyView through a kind that calls their body.
namespace declarative_detail {
template <class V> class ComponentKind final : public ViewKind {
public:
    explicit ComponentKind(V view) : view_(std::move(view)) {}
    std::type_index type() const override { return std::type_index(typeid(V)); }
    bool isComponent() const override { return true; }
    AnyView evaluate(ViewContext& context) const override { return view_.body(context); }
    bool sameAs(const ViewKind& other) const override {
        if constexpr (std::equality_comparable<V>) {
            if (auto* o = dynamic_cast<const ComponentKind*>(&other)) return o->view_ == view_;
        }
        return false;
    }

private:
    V view_;
};
} // namespace declarative_detail

template <class V>
requires requires(const V& v, ViewContext& c) {
    { v.body(c) } -> std::convertible_to<AnyView>;
}
AnyView::AnyView(V view) : kind_(std::make_shared<declarative_detail::ComponentKind<V>>(std::move(view))) {}
