#pragma once
// Included by test programs that link the UI kit: an error the kit recovers from (a batch update
// whose counts the data source denies) fails the running test. ExpectUIKitErrors collects them
// instead, for tests of the recovery itself.

#include "Platform/UIKit/UIKitErrors.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace lumora_test {

inline const bool kFailOnUIKitErrors = [] {
    setUIKitErrorHandler([](const std::string& message) { ADD_FAILURE() << "UIKit error: " << message; });
    return true;
}();

class ExpectUIKitErrors {
public:
    ExpectUIKitErrors() {
        previous_ = setUIKitErrorHandler([this](const std::string& message) {
            std::lock_guard<std::mutex> guard(lock_);
            messages_.push_back(message);
        });
    }
    ~ExpectUIKitErrors() { setUIKitErrorHandler(previous_); }
    std::vector<std::string> messages() const {
        std::lock_guard<std::mutex> guard(lock_);
        return messages_;
    }

private:
    UIKitErrorHandler previous_;
    mutable std::mutex lock_;
    std::vector<std::string> messages_;
};

} // namespace lumora_test
