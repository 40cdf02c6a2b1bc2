#pragma once
// The UI kit view that shows a declarative tree. Changes of state and observed objects are
// collected and applied in one update pass on the main queue (or at once through update());
// the environment's size classes follow the window's width (regular from 700 pt) and its
// colour scheme the window's appearance. Main thread only.

#include "Platform/Declarative/View.h"
#include "Platform/UIKit/UIView.h"

#include <functional>
#include <map>
#include <typeindex>
#include <memory>
#include <set>
#include <vector>

class UIViewController;
class ViewNode;

class HostingView : public UIView {
public:
    static std::shared_ptr<HostingView> make(AnyView root);
    explicit HostingView(AnyView root);
    ~HostingView() override;

    void setRootView(AnyView root);
    // Runs the pending update pass now (tests; the pass also runs by itself on the main queue).
    void update();

    // Bodies evaluated since the view was made (a measure of redraw work).
    uint64_t bodyEvaluations() const { return bodyEvaluations_; }
    // Sizes worked out by the views' kinds since the view was made (a measure of layout work;
    // a size already known for the same proposal in one layout pass is not counted again).
    uint64_t sizeEvaluations() const { return sizeEvaluations_; }
    // The root's node, for tests that look at the built tree.
    ViewNode* rootNode() const { return root_.get(); }
    EnvironmentValues environment() const;
    // Whether a view of the tree asks for the status bar to be hidden (its controller reads it).
    bool statusBarHidden() const { return statusBarHidden_; }
    // What `dismiss` in the environment does.
    std::function<void()> onDismiss;

    void layoutSubviews() override;
    void didMoveToWindow() override;
    void traitCollectionDidChange(const UITraitCollection* previous) override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    friend class ViewNode;
    friend class ViewContext;
    void scheduleUpdate(ViewNode* node);
    void forget(ViewNode* node);
    void runAfterUpdate(std::function<void()> action) { afterUpdate_.push_back(std::move(action)); }
    void countEvaluation() { ++bodyEvaluations_; }
    void countSizeEvaluation() { ++sizeEvaluations_; }
    void environmentChanged();
    void flushAfterUpdate();
    void applyChrome(const std::map<std::type_index, std::pair<std::any, declarative_detail::PreferenceSpec>>& values);

    AnyView rootDescription_;
    std::unique_ptr<ViewNode> root_;
    std::set<ViewNode*> dirty_;
    std::vector<std::function<void()>> afterUpdate_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool updateScheduled_ = false;
    bool updating_ = false;
    bool refreshAll_ = false;
    bool passLayout_ = false;
    bool usesPreferences_ = false;
    bool statusBarHidden_ = false;
    const UIViewController* chromeController_ = nullptr; // compared only, never used
    uint64_t bodyEvaluations_ = 0;
    uint64_t sizeEvaluations_ = 0;
    // Numbers update passes, so that an animated change belongs to one pass only.
    uint64_t pass_ = 1;
    UIUserInterfaceSizeClass lastSizeClass_ = UIUserInterfaceSizeClass::unspecified;
    UIUserInterfaceStyle lastStyle_ = UIUserInterfaceStyle::unspecified;
};
