#pragma once
// A subscription handle: cancels its subscription when cancelled or destroyed.
// Move-only; may be cancelled from any thread, also from inside the subscriber.

#include <functional>
#include <utility>
#include <vector>

class AnyCancellable {
public:
    AnyCancellable() = default;
    explicit AnyCancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    AnyCancellable(AnyCancellable&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    AnyCancellable& operator=(AnyCancellable&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    AnyCancellable(const AnyCancellable&) = delete;
    AnyCancellable& operator=(const AnyCancellable&) = delete;
    ~AnyCancellable() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }
    // Keeps the subscription alive as long as `bag`.
    void store(std::vector<AnyCancellable>& bag) && { bag.push_back(std::move(*this)); }

private:
    std::function<void()> cancel_;
};
