#pragma once
// A view's reaction to a published value: the action runs for the current value and every
// later assignment, for as long as the returned subscription is kept (usually by the view).

#include "Platform/Combine/AnyCancellable.h"
#include "Platform/Combine/Published.h"

#include <functional>
#include <memory>

template <class T>
[[nodiscard]] AnyCancellable onReceive(const Published<T>& value, std::function<void(const T&)> action) {
    return value.sink(std::move(action));
}
