/*
 * Gives a view typed access to one key of a UserDefaults store. The constructor registers an
 * observer with the view's context, while reads and writes go straight to the store, so no copy of
 * the value is held here that could go stale.
 */
#pragma once
// A view's value kept in the user defaults under a key: read on every evaluation (the default
// when the key is absent), written at once, and the body runs again when the store changes.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <memory>
#include <string>

template <class T> class AppStorage {
public:
    AppStorage(ViewContext& context, std::string key, T defaultValue,
               std::shared_ptr<UserDefaults> store = UserDefaults::standard())
        : key_(std::move(key)), default_(std::move(defaultValue)), store_(std::move(store)) {
        // The observer filters by store, not by key, so a write to another key of the same store
        // also calls changed.
        context.observeChanges([observed = store_](std::function<void()> changed) {
            auto center = NotificationCenter::defaultCenter();
            auto guard = std::make_shared<ObserverGuard>(
                center, center->addObserver(UserDefaults::didChangeNotification, observed, nullptr,
                                            [changed](const Notification&) { changed(); }));
            return AnyCancellable([guard] { guard->reset(); });
        });
    }

    // A stored value that does not convert to T gives the default, just as an absent key does.
    // Types other than bool and floating point are read as integers.
    T get() const {
        auto value = store_->object(key_);
        if (!value) return default_;
        if constexpr (std::is_same_v<T, bool>)
            return value->boolValue().value_or(default_);
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(value->doubleValue().value_or(default_));
        else
            return static_cast<T>(value->integerValue().value_or(default_));
    }
    void set(T value) const {
        store_->set(value, key_);
        store_->synchronize();
    }
    Binding<T> binding() const {
        auto self = *this;
        return Binding<T>([self] { return self.get(); }, [self](T v) { self.set(v); });
    }

private:
    std::string key_;
    T default_;
    std::shared_ptr<UserDefaults> store_;
};
