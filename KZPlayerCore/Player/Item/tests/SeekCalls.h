#pragma once
// Records each call of a seek completion (item and engine tests).

#include "Platform/Dispatch/MainLoop.h"

#include <functional>
#include <memory>
#include <vector>

struct SeekCalls {
    std::shared_ptr<std::vector<bool>> calls = std::make_shared<std::vector<bool>>();
    std::function<void(bool)> handler() {
        auto c = calls;
        return [c](bool finished) { c->push_back(finished); };
    }
    bool waitCalled(double seconds = 30) {
        return MainLoop::runUntil([&] { return !calls->empty(); }, seconds);
    }
};
