#pragma once
// One setting of an options object. Every stage of a playback holds the same options object and
// reads or writes settings from its own queue; each setting is read and written as a whole under
// its own lock, and nothing relies on two settings changing together.

#include "Platform/Combine/PassthroughSubject.h"
#include "Platform/Combine/Published.h"

#include <mutex>
#include <utility>

template <class T>
class OptionProperty {
public:
    OptionProperty() = default;
    explicit OptionProperty(T initial) : value_(std::move(initial)) {}
    OptionProperty(const OptionProperty&) = delete;
    OptionProperty& operator=(const OptionProperty&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // In-place change (append to a list, change one entry or field) as one write.
    template <class Fn>
    void modify(Fn&& fn) {
        std::lock_guard lock(mutex_);
        fn(value_);
    }
    OptionProperty& operator=(T value) {
        set(std::move(value));
        return *this;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// A setting whose assignments are announced: first the owner's will-change publisher fires,
// then the value's own publisher tells its subscribers, then the value is stored. Equal values
// are announced too.
template <class T>
class ObservableOptionProperty {
public:
    ObservableOptionProperty(const PassthroughSubject<void>& objectWillChange, T initial)
        : objectWillChange_(objectWillChange), value_(std::move(initial)) {}
    ObservableOptionProperty(const ObservableOptionProperty&) = delete;
    ObservableOptionProperty& operator=(const ObservableOptionProperty&) = delete;

    T get() const { return value_.get(); }
    void set(T value) {
        objectWillChange_.send();
        value_.set(std::move(value));
    }
    template <class Fn>
    void modify(Fn&& fn) {
        objectWillChange_.send();
        value_.modify(std::forward<Fn>(fn));
    }
    ObservableOptionProperty& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    // The value's publisher: the current value on subscription, then every assignment.
    const Published<T>& publisher() const { return value_; }

private:
    const PassthroughSubject<void>& objectWillChange_;
    Published<T> value_;
};
