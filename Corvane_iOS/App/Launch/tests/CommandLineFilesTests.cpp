// `Lumora film.mkv`, `Lumora file:///...` and the file manager's "Open with" reach the
// running app as files opened in place.
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/App/Launch/AppURLRouter.h"
#include "Corvane_iOS/App/Launch/SingleInstance.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationMain.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>

namespace {

// Takes the arguments by value because argv needs writable strings that outlive the call. The
// program name goes in first, as element 0 is not read as a URL, and the pointers are collected
// only after that insertion, which may move the strings.
std::vector<std::string> urlsOf(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "Lumora");
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    std::vector<std::string> texts;
    for (auto& url : UIApplicationCommandLineURLs(int(argv.size()), argv.data()))
        texts.push_back(url.absoluteString());
    return texts;
}

// Changes the working folder for the lifetime of the object, so that relative arguments resolve as
// they would in a shell there. The folder belongs to the whole process, so the destructor puts the
// old one back even when an assertion leaves the test early.
struct InFolder {
    explicit InFolder(const std::string& folder) : before(std::filesystem::current_path()) {
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(before); }
    std::filesystem::path before;
};

TEST(CommandLineFiles, PathsAndFileURLsBecomeFileURLs) {
    std::string folder = std::string(std::getenv("LUMORA_HOME")) + "/Films";
    InFolder in(folder);
    std::ofstream("film.mkv") << "video";
    std::ofstream("a:b.mkv") << "video";
    struct Case {
        std::string argument;
        std::string url;
    };
    // "./sub/../film.mkv" resolves although no folder "sub" was made, so the path is tidied as
    // text. In "ä #1.mkv" the letter becomes its two UTF-8 bytes %C3%A4, the space %20 and the "#"
    // %23, which would otherwise begin a fragment.
    const Case cases[] = {
        {"film.mkv", "file://" + folder + "/film.mkv"},
        {"./sub/../film.mkv", "file://" + folder + "/film.mkv"},
        {folder + "/film.mkv", "file://" + folder + "/film.mkv"},
        {"/media/My Films/ä #1.mkv", "file:///media/My%20Films/%C3%A4%20%231.mkv"},
        {"a:b.mkv", "file://" + folder + "/a:b.mkv"}, // a file, though it reads like a scheme
        {"file:///media/My%20Films/x.mkv", "file:///media/My%20Films/x.mkv"},
        {"lumora://trakt-oauth?code=c&state=s", "lumora://trakt-oauth?code=c&state=s"},
        {"open-lumora://x-callback-url/open?url=a", "open-lumora://x-callback-url/open?url=a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlsOf({c.argument}), std::vector<std::string>{c.url}) << c.argument;
    // Files and app URLs may be mixed, and their order is kept.
    EXPECT_EQ(urlsOf({"film.mkv", "lumora://x"}),
              (std::vector<std::string>{"file://" + folder + "/film.mkv", "lumora://x"}));
}

// A second `Lumora film.mkv` hands the file to the running app, which opens it.
TEST(CommandLineFiles, ASecondInvocationOpensItsFileInTheRunningApp) {
    UIApplication::shared().resetForTesting();
    std::string folder = std::string(std::getenv("LUMORA_HOME")) + "/Elsewhere";
    InFolder in(folder);
    std::ofstream("film.mkv") << "video";

    AppURLRouter router;
    std::vector<std::string> opened;
    router.openExternalURL = [&](const URL& url, const std::optional<OpenWithParams>&) {
        opened.push_back(url.absoluteString());
    };
    std::string socket = std::string(std::getenv("LUMORA_HOME")) + "/cli.sock";
    SingleInstance running(socket);
    // Has to listen before the second instance calls, or that one would be told that nobody
    // listens and would take itself for the app.
    ASSERT_TRUE(running.listen([&](const URL& url) { router.route({url}); }));

    std::string argument = "film.mkv";
    char* argv[] = {const_cast<char*>("Lumora"), argument.data()};
    // The relative path is made absolute here, on the invoking side, since the running app may
    // have another working folder.
    auto urls = UIApplicationCommandLineURLs(2, argv);
    SingleInstance second(socket);
    // Runs on its own thread because handOver waits for an answer that comes only after the main
    // queue has delivered the URLs. Called directly, it would block the very loop it waits for.
    auto handed = std::async(std::launch::async, [&] { return second.handOver(urls); });
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30));
    EXPECT_EQ(handed.get(), SingleInstance::HandOver::taken);
    EXPECT_EQ(opened, std::vector<std::string>{"file://" + folder + "/film.mkv"});
}

// The desktop entry `make run` installs runs the built program with the file manager's URLs
// and declares the app's schemes and video types.
TEST(CommandLineFiles, TheDesktopEntryRunsTheBuiltProgram) {
    std::string source = std::getenv("LUMORA_SOURCE_DIR");
    std::string data = std::string(std::getenv("LUMORA_HOME")) + "/xdg data";
    // The space and the "$" are there to test the quoting in the Exec line.
    std::string program = std::string(std::getenv("LUMORA_HOME")) + "/bin $x/Lumora";
    std::filesystem::create_directories(std::filesystem::path(program).parent_path());
    std::ofstream(program) << "#!/bin/sh\n";
    // Both XDG folders point into the container, so the user's own menu entries stay as they are.
    // Single quotes keep the shell from expanding "$x".
    std::string command = "XDG_DATA_HOME='" + data + "' XDG_CONFIG_HOME='" + data + "' PATH=/usr/bin:/bin '" +
                          source + "/scripts/install-desktop-entry' '" + program + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream entry(data + "/applications/lumora.desktop");
    ASSERT_TRUE(entry);
    std::map<std::string, std::string> keys;
    std::string line, group;
    while (std::getline(entry, line)) {
        // Only keys of the main group count, as other groups may repeat names such as Exec. Lines
        // are split at the first "=", so a value may contain more of them.
        if (line.starts_with("["))
            group = line;
        else if (auto eq = line.find('='); eq != std::string::npos && group == "[Desktop Entry]")
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(keys["Type"], "Application");
    // The file holds two backslashes before the "$". Reading the value as a string turns them into
    // one, and the quoting rule for Exec then turns backslash and "$" into a plain "$". %U stands
    // for the list of URLs. TryExec is a bare path and needs no quotes.
    EXPECT_EQ(keys["Exec"], "\"" + std::string(std::getenv("LUMORA_HOME")) + "/bin \\\\$x/Lumora\" %U");
    EXPECT_EQ(keys["TryExec"], program);
    for (const char* type : {"x-scheme-handler/lumora;", "x-scheme-handler/open-lumora;", "video/x-matroska;",
                             "video/mp4;", "video/webm;"})
        EXPECT_NE(keys["MimeType"].find(type), std::string::npos) << type;
    // Google answers a sign-in on the client id's reversed scheme: it must reach the app too.
    auto google = "x-scheme-handler/" + DriveCredentials::googleReversedClientId() + ";";
    EXPECT_NE(keys["MimeType"].find(google), std::string::npos) << google;
}

} // namespace
