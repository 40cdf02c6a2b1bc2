#pragma once
// An object whose views redraw when it changes: objectWillChange fires before every assignment
// to one of its published fields (equal values too), so an observer that reads the field back
// in the callback still sees the old value, as on the platform. A subclass names its published
// fields once, in its constructor, with publishes(). Same thread as the fields' writers.

#include "Platform/Combine/AnyCancellable.h"
#include "Platform/Combine/PassthroughSubject.h"
#include "Platform/Combine/Published.h"

#include <vector>

class ObservableObject {
public:
    ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;
    virtual ~ObservableObject() = default;

    PassthroughSubject<void> objectWillChange;

protected:
    template <class... Fields> void publishes(const Fields&... fields) {
        (links_.push_back(fields.sinkChanges([this](const auto&) { objectWillChange.send(); })), ...);
    }

private:
    std::vector<AnyCancellable> links_;
};
