#pragma once
// A publisher that hands every sent value to the subscribers of that moment.
// Thread-safe: values are delivered synchronously on the sending thread, outside any lock, so
// a subscriber may subscribe, cancel or send again from inside its callback. A subscriber that
// was cancelled is not called afterwards (a delivery already under way on another thread may
// still finish).

#include "Platform/Combine/AnyCancellable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace combine_detail {

template <class Fn>
class SubscriberList {
public:
    struct Entry {
        Fn fn;
        std::atomic<bool> active{true};
    };

    AnyCancellable add(Fn fn) {
        auto entry = std::make_shared<Entry>();
        entry->fn = std::move(fn);
        uint64_t id;
        {
            std::lock_guard lock(state_->mutex);
            id = state_->nextId++;
            state_->entries.emplace(id, entry);
        }
        std::weak_ptr<State> weakState = state_;
        return AnyCancellable([weakState, id, entry] {
            entry->active = false;
            if (auto state = weakState.lock()) {
                std::lock_guard lock(state->mutex);
                state->entries.erase(id);
            }
        });
    }

    std::vector<std::shared_ptr<Entry>> snapshot() const {
        std::lock_guard lock(state_->mutex);
        std::vector<std::shared_ptr<Entry>> out;
        out.reserve(state_->entries.size());
        for (auto& [id, e] : state_->entries) out.push_back(e);
        return out;
    }

    size_t count() const {
        std::lock_guard lock(state_->mutex);
        return state_->entries.size();
    }

private:
    struct State {
        std::mutex mutex;
        uint64_t nextId = 0;
        std::map<uint64_t, std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace combine_detail

template <class T>
class PassthroughSubject {
public:
    using Callback = std::function<void(const T&)>;

    void send(const T& value) const {
        for (auto& e : subscribers_.snapshot())
            if (e->active) e->fn(value);
    }
    [[nodiscard]] AnyCancellable sink(Callback fn) const { return subscribers_.add(std::move(fn)); }
    size_t subscriberCount() const { return subscribers_.count(); }

private:
    mutable combine_detail::SubscriberList<Callback> subscribers_;
};

template <>
class PassthroughSubject<void> {
public:
    using Callback = std::function<void()>;

    void send() const {
        for (auto& e : subscribers_.snapshot())
            if (e->active) e->fn();
    }
    [[nodiscard]] AnyCancellable sink(Callback fn) const { return subscribers_.add(std::move(fn)); }
    size_t subscriberCount() const { return subscribers_.count(); }

private:
    mutable combine_detail::SubscriberList<Callback> subscribers_;
};
