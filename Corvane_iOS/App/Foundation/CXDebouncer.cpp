#include "Corvane_iOS/App/Foundation/CXDebouncer.h"

std::shared_ptr<CXDebouncer> CXDebouncer::make(double delay, std::shared_ptr<DispatchQueue> queue) {
    return std::make_shared<CXDebouncer>(PrivateKey{}, delay, std::move(queue));
}

CXDebouncer::CXDebouncer(PrivateKey, double delay, std::shared_ptr<DispatchQueue> queue)
    : delay_(delay), queue_(std::move(queue)) {}

void CXDebouncer::debounce(std::function<void()> action) {
    if (workItem_) workItem_->cancel();
    std::weak_ptr<CXDebouncer> weak = weak_from_this();
    auto item = DispatchWorkItem::make([weak, action = std::move(action)] {
        action();
        if (auto self = weak.lock()) self->workItem_.reset();
    });
    workItem_ = item;
    queue_->asyncAfter(delay_, item);
}

void CXDebouncer::cancel() {
    if (workItem_) workItem_->cancel();
    workItem_.reset();
}
