// The online subtitle search in the desktop window with the mouse and keys: a click into the
// field, typed text, a click on Search, a click on a row's download button, a click on close.
#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/VideoPlayer/OnlineSubtitleAlertVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SubtitleServiceFakes.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

void click(CGPoint at) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = int(at.x);
    down.button.y = int(at.y);
    push(down);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    push(up);
}

void typeText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    push(event);
}

struct LoadRecorder : OnlineSubtitleAlertVCDelegate {
    int loads = 0;
    void onlineSubtitleDidLoad() override { ++loads; }
};

TEST(OnlineSubtitleWindow, SearchAndDownloadWithTheMouseAndKeys) {
    std::string name = "Window-" + UUID().uuidString() + ".srt";
    HttpFake service;
    service.route("/api/v1/subtitles", [&](const HttpFake::Request&) {
        nlohmann::json hit = {{"id", "1"}, {"attributes", {{"ratings", 6.0}, {"files", nlohmann::json::array({{{"file_id", 3}, {"file_name", name}}})}}}};
        return jsonResponse({{"total_pages", 1}, {"data", nlohmann::json::array({hit})}});
    });
    service.route("/api/v1/download", [&](const HttpFake::Request&) { return jsonResponse({{"link", service.url("/f/" + name)}}); });
    service.route("/f/" + name, HttpFake::Response::text("1\n00:00:01,000 --> 00:00:02,000\nHi\n\n"));
    auto defaults = UserDefaults::standard();
    defaults->set(service.baseURL(), "subtitles.openSubtitlesBaseURL");
    defaults->set("k", "subtitles.openSubtitlesAPIKey");
    CXSettings::setSearchLanguageFirstly(subtitleLanguageIdEng());

    UIApplication::shared().resetForTesting();
    SDLWindowHost desktop;
    ASSERT_EQ(desktop.open("Lumora", {1024, 700}), std::nullopt);
    auto window = UIWindow::make(desktop.scene());
    window->setRootViewController(UIViewController::make());
    window->makeKeyAndVisible();
    auto app = std::make_shared<AppDelegate>();
    app->connectedWindowScene = desktop.scene();
    auto previous = UIApplication::shared().delegate;
    UIApplication::shared().delegate = app;
    auto pump = [&](const std::function<bool()>& done) {
        return MainLoop::runUntil(
            [&] {
                desktop.runOnce(0.005);
                return done();
            },
            30);
    };
    auto centre = [&](const UIView& view) {
        window->layoutIfNeeded();
        const auto b = view.bounds();
        return view.convert(CGPoint{b.midX(), b.midY()}, window.get());
    };

    auto recorder = std::make_shared<LoadRecorder>();
    std::weak_ptr<OnlineSubtitleAlertVC> weak;
    {
        auto alert = std::make_shared<OnlineSubtitleAlertVC>();
        alert->delegate = recorder;
        weak = alert;
        alert->show();
    }
    auto alert = weak.lock();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(pump([&] { return alert->view()->alpha() > 0.99; }));

    click(centre(*alert->searchTextField));
    ASSERT_TRUE(pump([&] { return alert->searchTextField->isFirstResponder(); }));
    alert->searchTextField->setText(std::nullopt);
    typeText("Heat 1995");
    ASSERT_TRUE(pump([&] { return alert->searchTextField->text().value_or("") == "Heat 1995"; }));
    click(centre(*alert->searchBtn));
    ASSERT_TRUE(pump([&] { return !alert->isSearching && alert->searchResults.size() == 1; }));
    EXPECT_EQ(queryItems(service.requests("/api/v1/subtitles").at(0))["query"], "Heat 1995");

    std::shared_ptr<OnlineSubtitleCell> cell;
    ASSERT_TRUE(pump([&] {
        cell = std::dynamic_pointer_cast<OnlineSubtitleCell>(alert->listTableView->cellForRow(IndexPath::forRow(0, 0)));
        return cell && !cell->downloadBtn->isHidden();
    }));
    click(centre(*cell->downloadBtn));
    ASSERT_TRUE(pump([&] { return alert->searchResults[0].state == SubtitleDownloadState::succeed; }));
    EXPECT_EQ(recorder->loads, 1) << "the owner hears of the loaded file, also without a player";
    std::string saved = CXUtils::onlineSubtitlesFolder()->appendingPathComponent(name).path();
    EXPECT_TRUE(fs::exists(saved));

    click(centre(*alert->closeBtn));
    ASSERT_TRUE(pump([&] { return !OnlineSubtitleAlertVC::shown(); }));
    cell.reset();
    alert.reset();
    EXPECT_TRUE(pump([&] { return weak.expired(); })) << "closed, the overlay is released";

    UIApplication::shared().delegate = previous;
    defaults->removeObject("subtitles.openSubtitlesBaseURL");
    defaults->removeObject("subtitles.openSubtitlesAPIKey");
    std::error_code ignored;
    fs::remove(saved, ignored);
}

} // namespace
