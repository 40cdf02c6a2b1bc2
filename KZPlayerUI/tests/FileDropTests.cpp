// Drops on a file drop target: what is taken, what is loaded and what arrives.
#include "KZPlayerUI/FileDropModifier.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NSItemProvider.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Providers = std::vector<std::shared_ptr<NSItemProvider>>;

std::shared_ptr<NSItemProvider> fileProvider(const std::string& path) {
    return NSItemProvider::forFileURL(URL::fileURLWithPath(path));
}

// Wraps a loader of the test's own, so a case can hand over bytes that are no URL, report an error
// or count how often it is asked.
std::shared_ptr<NSItemProvider> rawProvider(const std::string& type, NSItemProvider::Loader loader) {
    auto provider = std::make_shared<NSItemProvider>();
    provider->registerDataRepresentation(type, std::move(loader));
    return provider;
}

TEST(FileDropModifier, OnlyTheFirstItemIsLoadedAndOnlyAURLArrives) {
    HeadlessHost host({400, 300}, 1, {});
    std::vector<std::string> delivered;
    // Set by the handler below and never cleared between cases, so one delivery off the main
    // thread anywhere in the test fails the last check.
    bool offMain = false;
    auto mainThread = std::this_thread::get_id();
    auto view = HostingView::make(onFileDropped(Color(UIColor::clear()).frame(400, 300), [&](const URL& url) {
        offMain = offMain || std::this_thread::get_id() != mainThread;
        delivered.push_back(url.absoluteString());
    }));
    view->setFrame({0, 0, 400, 300});
    host.window()->addSubview(view);
    host.drain();

    // The loaders capture these pointers by value and run on another thread, so the counters are
    // atomic and stay alive as long as a provider still holds its loader.
    auto secondAsked = std::make_shared<std::atomic<int>>(0);
    auto loadedOffMain = std::make_shared<std::atomic<bool>>(false);
    // The bytes are copied into the returned loader, which outlives this call.
    auto text = [](std::string bytes) {
        return [bytes](NSError&) { return std::optional<Data>(Data(std::string_view(bytes))); };
    };
    // taken is the answer of the drop itself, arrives what the handler gets later. They differ on
    // purpose: an item registered as a file URL is taken by its type before its bytes are read, so
    // "not a url" is taken and yet delivers nothing.
    struct Case {
        const char* name;
        Providers providers;
        bool taken;
        std::vector<std::string> arrives;
    };
    for (auto& c : std::vector<Case>{
             {"no item", {}, false, {}},
             {"two files",
              {fileProvider("/films/a.mkv"),
               rawProvider(kFileURLTypeIdentifier,
                           [secondAsked](NSError&) {
                               ++*secondAsked;
                               return std::optional<Data>(Data(std::string_view("file:///films/b.mkv")));
                           })},
              true,
              {"file:///films/a.mkv"}},
             {"text that is no URL", {rawProvider(kFileURLTypeIdentifier, text("not a url"))}, true, {}},
             {"bytes that are no text", {rawProvider(kFileURLTypeIdentifier, text("file:///\xff\xfe"))}, true, {}},
             {"a failed load",
              {rawProvider(kFileURLTypeIdentifier,
                           [loadedOffMain, mainThread](NSError& error) {
                               *loadedOffMain = std::this_thread::get_id() != mainThread;
                               error = NSError(NSCocoaErrorDomain, 260);
                               return std::optional<Data>();
                           })},
              true,
              {}},
             {"no file among the items", {rawProvider("public.utf8-plain-text", text("file:///x.mkv"))}, false, {}},
         }) {
        SCOPED_TRACE(c.name);
        delivered.clear();
        EXPECT_EQ(host.drop({200, 150}, c.providers), c.taken);
        // Loads complete in the order asked: once a later file arrives, anything the case
        // would deliver has arrived before it.
        ASSERT_TRUE(host.dropFile({200, 150}, "/films/later.mkv"));
        // Looks at the last entry, since the case's own URL may come first. With two files the
        // list grows from nothing to a.mkv and then to a.mkv, later.mkv.
        ASSERT_TRUE(MainLoop::runUntil([&] { return !delivered.empty() && delivered.back() == "file:///films/later.mkv"; },
                                       60));
        // Takes the marker file off again, which leaves what the case itself delivered.
        delivered.pop_back();
        EXPECT_EQ(delivered, c.arrives);
    }
    // Checked after all cases, when the later file of each has arrived, so a late load of the
    // second item would have had time to show.
    EXPECT_EQ(secondAsked->load(), 0) << "the second item of a drop is never loaded";
    EXPECT_TRUE(loadedOffMain->load()) << "data loads off the main thread";
    EXPECT_FALSE(offMain) << "the URL arrives on the main thread";
}

} // namespace
