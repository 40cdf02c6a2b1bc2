#pragma once
// Helpers shared by the subtitle tests.

#include "KZPlayerCore/Subtitles/KZSubtitleProtocol.h"

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

// Runs an asynchronous search and waits for its result (5 s at most).
inline SubtitleEntries searchNow(KZSubtitleProtocol& source, double time, CGSize size) {
    auto promise = std::make_shared<std::promise<SubtitleEntries>>();
    auto future = promise->get_future();
    source.search(time, size, [promise](SubtitleEntries entries) { promise->set_value(std::move(entries)); });
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        throw std::runtime_error("search did not complete");
    return future.get();
}

// Waits for a callback-style call: `start(done)` must call done(value) once.
template <class T, class Start>
T awaitValue(Start&& start, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    start([promise](T value) { promise->set_value(std::move(value)); });
    if (future.wait_for(timeout) != std::future_status::ready)
        throw std::runtime_error("call did not complete");
    return future.get();
}

// Number of pixels of an image with some coverage.
inline int visiblePixels(const SubtitleImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.rgbaAt(x, y)[3] > 0) ++count;
    return count;
}

// True when two images hold the same pixels.
inline bool samePixels(const SubtitleImage& a, const SubtitleImage& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    return a.straightRGBA8() == b.straightRGBA8();
}
