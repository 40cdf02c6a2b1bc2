/*
 * Checks that an item provider answers its loads on another thread and in the order they were
 * asked for, with a failed load keeping its place in line. The test asks for two representations,
 * then runs the main loop until both answers are in.
 */
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NSItemProvider.h"
#include "Platform/Foundation/URL.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

TEST(NSItemProvider, LoadsCompleteOffTheCallerInTheOrderAsked) {
    auto file = NSItemProvider::forFileURL(URL::fileURLWithPath("/films/a b.mkv", false));
    EXPECT_EQ(file->registeredTypeIdentifiers(), std::vector<std::string>{kFileURLTypeIdentifier});
    EXPECT_FALSE(file->hasItemConformingToTypeIdentifier("public.utf8-plain-text"));

    std::mutex lock;
    std::vector<std::string> heard;
    bool onCaller = false;
    auto caller = std::this_thread::get_id();
    // Makes a completion callback that notes its answer under a label. The label is captured by
    // copy because the parameter is gone once record returns; the rest are references to the
    // test's locals.
    auto record = [&](std::string name) {
        return [&, name](std::optional<Data> data, std::optional<NSError> error) {
            std::lock_guard guard(lock);
            onCaller = onCaller || std::this_thread::get_id() == caller;
            heard.push_back(name + ": " + (data ? std::string(data->bytes().begin(), data->bytes().end())
                                                : "error " + std::to_string(error ? error->code : 0)));
        };
    };
    file->loadDataRepresentation("public.utf8-plain-text", record("text"));
    file->loadDataRepresentation(kFileURLTypeIdentifier, record("url"));
    // The condition takes the same lock as the callbacks, since they add to the list from another
    // thread. The limit of 60 ends the wait if an answer never comes.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        std::lock_guard guard(lock);
        return heard.size() == 2;
    }, 60));
    // The type that isn't registered gives error code 4, and the space in the path arrives as %20.
    EXPECT_EQ(heard, (std::vector<std::string>{"text: error 4", "url: file:///films/a%20b.mkv"}));
    EXPECT_FALSE(onCaller);
}

} // namespace
