#pragma once
// A read-write reference to a value owned elsewhere (a view's state).
// Stand-in until the declarative UI layer lands with its own binding type.

#include <functional>
#include <utility>

template <class T>
class ValueBinding {
public:
    ValueBinding(std::function<T()> get, std::function<void(T)> set) : get_(std::move(get)), set_(std::move(set)) {}
    T get() const { return get_(); }
    void set(T value) const { set_(std::move(value)); }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
};
