/*
 * Tests the calling thread first, so a main-thread caller never waits for its own queue.
 */
#include "KZPlayerCore/Core/RunOnMainThread.h"

#include "Platform/Dispatch/DispatchQueue.h"

void runOnMainThread(std::function<void()> block) {
    if (DispatchQueue::isMainThread()) {
        block();
        return;
    }
    DispatchQueue::main()->async(std::move(block));
}
