#pragma once
// Interface files as code: a storyboard is a name under which screen builders are registered
// by identifier; a nib is a name whose builder makes its top-level views. Registration runs at
// start-up (the app's own registrations); lookups run on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class UIView;
class UIViewController;

class UIStoryboard {
public:
    using Builder = std::function<std::shared_ptr<UIViewController>()>;

    static void registerViewController(const std::string& storyboard, const std::string& identifier, Builder builder,
                                       bool isInitial = false);
    // The storyboard, or nullptr when nothing is registered under the name.
    static std::shared_ptr<UIStoryboard> named(const std::string& name);

    const std::string& name() const { return name_; }
    // A new controller from the builder of `identifier` (its storyboard fields set); nullptr
    // when the storyboard has no such identifier.
    std::shared_ptr<UIViewController> instantiateViewController(const std::string& identifier) const;
    std::shared_ptr<UIViewController> instantiateInitialViewController() const;
    // Every registered (storyboard, identifier), in name order.
    static std::vector<std::pair<std::string, std::string>> registeredIdentifiers();

    explicit UIStoryboard(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

class UINib {
public:
    using Builder = std::function<std::vector<std::shared_ptr<UIView>>()>;

    static void registerNib(const std::string& name, Builder builder);
    static bool exists(const std::string& name);
    // Every registered nib name, in name order.
    static std::vector<std::string> registeredNames();
    // The builder registered under the name; empty when none is.
    static Builder builder(const std::string& name);
    // The top-level views of a fresh copy of the nib, each subtree told awakeFromNib once it is
    // built; empty when no nib has the name or it has no top-level views.
    static std::vector<std::shared_ptr<UIView>> instantiate(const std::string& name);

    // A controller's own interface file (a controller made with a nib name): its builder.
    using ControllerBuilder = std::function<std::shared_ptr<UIViewController>()>;
    static void registerViewController(const std::string& name, ControllerBuilder builder);
    // A new controller from the interface file `name` (its nibName set); nullptr when none is
    // registered under the name.
    static std::shared_ptr<UIViewController> instantiateViewController(const std::string& name);
};
