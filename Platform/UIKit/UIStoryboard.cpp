/*
 * Keeps process-wide tables of builder functions and makes controllers or views from them by name.
 * Registration fills the maps of one shared Registry under its mutex. The instantiate calls copy a
 * builder out under the lock, release it and only then run the builder. What comes back is
 * finished here: controllers are stamped with the names they came from, and nib views are told to
 * awake.
 */
#include "Platform/UIKit/UIStoryboard.h"

#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIViewController.h"

#include <map>
#include <mutex>

namespace {
// The one mutex guards all the maps. screens goes from storyboard to identifier to builder, and
// initial from storyboard to the identifier of its first screen. The sorted maps give the listing
// functions their name order.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, UIStoryboard::Builder>> screens;
    std::map<std::string, std::string> initial;
    std::map<std::string, UINib::Builder> nibs;
    std::map<std::string, UINib::ControllerBuilder> controllers;
};
// A function-local static is built on first use, so a registration made during static
// initialization in another source file finds it ready.
Registry& registry() {
    static Registry r;
    return r;
}

void awake(UIView& v) {
    // Children come before their parent, so a view wakes after its subtree. The loop runs over a
    // copy because awakeFromNib may add or remove subviews; ones added to this view meanwhile are
    // not visited.
    for (auto& s : std::vector<std::shared_ptr<UIView>>(v.subviews())) awake(*s);
    v.awakeFromNib();
}
} // namespace

// Registering the same pair again replaces the builder. The last call with isInitial wins, and a
// later call without it leaves the initial screen as it was.
void UIStoryboard::registerViewController(const std::string& storyboard, const std::string& identifier, Builder builder,
                                          bool isInitial) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.screens[storyboard][identifier] = std::move(builder);
    if (isInitial) r.initial[storyboard] = identifier;
}

// The object carries just the name. Builders are looked up at each instantiation, so screens
// registered afterwards are found too.
std::shared_ptr<UIStoryboard> UIStoryboard::named(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.screens.count(name)) return nullptr;
    return std::make_shared<UIStoryboard>(name);
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateViewController(const std::string& identifier) const {
    Builder builder;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto sb = r.screens.find(name_);
        if (sb == r.screens.end()) return nullptr;
        auto it = sb->second.find(identifier);
        if (it == sb->second.end()) return nullptr;
        // Copied so that the builder can run after the lock is gone. std::mutex is not recursive,
        // and a builder that instantiates another screen takes it again on the same thread.
        builder = it->second;
    }
    auto vc = builder();
    if (vc) {
        // Set after the builder returns, so code running inside the builder does not see these
        // values yet.
        vc->storyboardName = name_;
        vc->storyboardIdentifier = identifier;
    }
    return vc;
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController() const {
    std::string id;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.initial.find(name_);
        if (it == r.initial.end()) return nullptr;
        id = it->second;
    }
    // The lock has been released by now; instantiateViewController takes it again.
    return instantiateViewController(id);
}

std::vector<std::pair<std::string, std::string>> UIStoryboard::registeredIdentifiers() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& [storyboard, screens] : r.screens)
        for (const auto& entry : screens)
            all.emplace_back(storyboard, entry.first);
    return all;
}

std::vector<std::string> UINib::registeredNames() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& entry : r.nibs)
        names.push_back(entry.first);
    return names;
}

UINib::Builder UINib::builder(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.nibs.find(name);
    return it == r.nibs.end() ? Builder() : it->second;
}

void UINib::registerNib(const std::string& name, Builder builder) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.nibs[name] = std::move(builder);
}

// Looks at view nibs only. Controllers registered by nib name live in a separate table, so one
// name can be in both.
bool UINib::exists(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.nibs.count(name) > 0;
}

std::vector<std::shared_ptr<UIView>> UINib::instantiate(const std::string& name) {
    Builder builder;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.nibs.find(name);
        if (it == r.nibs.end()) return {};
        builder = it->second;
    }
    auto views = builder();
    // Null entries are skipped here but stay in the returned list.
    for (auto& v : views)
        if (v) awake(*v);
    return views;
}

void UINib::registerViewController(const std::string& name, ControllerBuilder builder) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.controllers[name] = std::move(builder);
}

std::shared_ptr<UIViewController> UINib::instantiateViewController(const std::string& name) {
    ControllerBuilder builder;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.controllers.find(name);
        if (it == r.controllers.end()) return nullptr;
        builder = it->second;
    }
    auto controller = builder();
    if (controller) controller->nibName = name;
    return controller;
}
