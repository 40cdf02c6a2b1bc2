#pragma once
// Loading a view class from its interface file: loadFromNib<T>() builds the nib named after T
// (NibInstantiatable) and returns its first top-level view as a T, awakeFromNib already run.
// Each call makes a new instance. A missing nib, an empty one, or a first object of another
// class is a programming error, but it costs only the screen that asked: the error is logged and
// shown over the window, and the call returns nullptr, which the caller checks. There is one
// bundle here, so the class's bundle is the app's.

#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIView.h"

#include <memory>

// Logs and shows that `nibName` could not be loaded, and returns.
void nibLoadingFailed(const std::string& nibName, const char* why);
// Registers the kit's interface files once (they are builders in code). The screens' own
// files are registered by the launch before any screen is made (registerAppInterfaceFiles).
void ensureInterfaceFilesRegistered();

template <class T>
std::shared_ptr<T> loadFromNib() {
    ensureInterfaceFilesRegistered();
    std::string name = T::nibName();
    auto objects = UINib::instantiate(name);
    if (objects.empty()) {
        nibLoadingFailed(name, UINib::exists(name) ? "it has no top-level view" : "no such nib");
        return nullptr;
    }
    auto view = std::dynamic_pointer_cast<T>(objects.front());
    if (!view) nibLoadingFailed(name, "its first top-level view is of another class");
    return view;
}
