#pragma once
// Waits until a condition holds, for tests of threads that have no clock hook (rings, decode
// loops). The bound only ends a hung test: a busy machine may take long to run the other thread.

#include <chrono>
#include <thread>

template <class Fn> bool eventually(Fn fn) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fn()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return fn();
}
