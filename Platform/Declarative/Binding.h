#pragma once
// A read-write reference to a value owned elsewhere: a view's state, a published field, or any
// get/set pair. Copies refer to the same value. Same thread as the owner.

#include "Platform/Combine/Published.h"

#include <functional>
#include <memory>
#include <utility>

template <class T> class Binding {
public:
    Binding(std::function<T()> get, std::function<void(T)> set)
        : get_(std::move(get)), set_(std::move(set)) {}

    // A binding whose writes are dropped (previews, read-only uses of an editing view).
    static Binding constant(T value) {
        return Binding([value] { return value; }, [](T) {});
    }
    // A binding to a published field; writes go through its announcements.
    static Binding to(Published<T>& field) {
        return Binding([&field] { return field.get(); }, [&field](T value) { field.set(std::move(value)); });
    }

    T get() const { return get_(); }
    void set(T value) const { set_(std::move(value)); }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
};
