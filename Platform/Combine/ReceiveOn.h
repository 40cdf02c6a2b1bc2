#pragma once
// receive(on:) for a published value: every value (the current one first) is handed to
// `schedule`, which runs the delivery later on its own queue or run loop, in order. A delivery
// still waiting when the subscription is cancelled is dropped.

#include "Platform/Combine/AnyCancellable.h"
#include "Platform/Combine/Published.h"

#include <atomic>
#include <functional>
#include <memory>

template <class T>
[[nodiscard]] AnyCancellable receive(const Published<T>& publisher,
                                     std::function<void(std::function<void()>)> schedule,
                                     std::function<void(const T&)> fn) {
    auto live = std::make_shared<std::atomic<bool>>(true);
    auto inner = std::make_shared<AnyCancellable>(publisher.sink([live, schedule, fn](const T& value) {
        schedule([live, fn, value] {
            if (*live) fn(value);
        });
    }));
    return AnyCancellable([live, inner] {
        *live = false;
        inner->cancel();
    });
}
