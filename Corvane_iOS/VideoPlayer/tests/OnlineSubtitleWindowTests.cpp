// The online subtitle search in the desktop window with the mouse and keys: a click into the
// field, typed text, a click on Search, a click on a row's download button, a click on close.
#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/VideoPlayer/OnlineSubtitleAlertVC.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITextField.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SubtitleServiceFakes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Counts the calls rather than noting that one came, so a second report of the same file would
// fail the test as well.
struct LoadRecorder : OnlineSubtitleAlertVCDelegate {
    int loads = 0;
    void onlineSubtitleDidLoad() override { ++loads; }
};

TEST(OnlineSubtitleWindow, SearchAndDownloadWithTheMouseAndKeys) {
    // A fresh name for each run, so the check for the saved file cannot be met by one left from an
    // earlier run.
    std::string name = "Window-" + UUID().uuidString() + ".srt";
    HttpFake service;
    // The search answers with a single hit. Its file name comes back twice: in the route that
    // serves the text and as the name of the saved file.
    service.route("/api/v1/subtitles", [&](const HttpFake::Request&) {
        nlohmann::json hit = {{"id", "1"}, {"attributes", {{"ratings", 6.0}, {"files", nlohmann::json::array({{{"file_id", 3}, {"file_name", name}}})}}}};
        return jsonResponse({{"total_pages", 1}, {"data", nlohmann::json::array({hit})}});
    });
    // This answer holds just a link, which leads back to the same fake, so one download takes two
    // requests: one for the link and one for the text.
    service.route("/api/v1/download", [&](const HttpFake::Request&) { return jsonResponse({{"link", service.url("/f/" + name)}}); });
    service.route("/f/" + name, HttpFake::Response::text("1\n00:00:01,000 --> 00:00:02,000\nHi\n\n"));
    auto defaults = UserDefaults::standard();
    defaults->set(service.baseURL(), "subtitles.openSubtitlesBaseURL");
    defaults->set("k", "subtitles.openSubtitlesAPIKey");
    CXSettings::setSearchLanguageFirstly(subtitleLanguageIdEng());

    desktop::Window window(30);
    ASSERT_EQ(window.open({1024, 700}, UIViewController::make()), std::nullopt);
    auto app = std::make_shared<AppDelegate>();
    app->connectedWindowScene = window.host.scene();
    auto previous = UIApplication::shared().delegate;
    UIApplication::shared().delegate = app;

    auto recorder = std::make_shared<LoadRecorder>();
    // The test keeps a weak pointer and lets its own reference go at the end of the block. That
    // lock() then succeeds shows that the overlay is kept alive by being shown.
    std::weak_ptr<OnlineSubtitleAlertVC> weak;
    {
        auto alert = std::make_shared<OnlineSubtitleAlertVC>();
        alert->delegate = recorder;
        weak = alert;
        alert->show();
    }
    auto alert = weak.lock();
    ASSERT_TRUE(alert);
    // The fade-in has to be over before its controls are clicked.
    ASSERT_TRUE(window.pump([&] { return alert->view()->alpha() > 0.99; }));

    desktop::click(window.centre(*alert->searchTextField));
    ASSERT_TRUE(window.pump([&] { return alert->searchTextField->isFirstResponder(); }));
    // Emptied once the field has the focus, so the typed words are the whole text and not added to
    // what it held.
    alert->searchTextField->setText(std::nullopt);
    desktop::typeText("Heat 1995");
    ASSERT_TRUE(window.pump([&] { return alert->searchTextField->text().value_or("") == "Heat 1995"; }));
    desktop::click(window.centre(*alert->searchBtn));
    // isSearching is also false before the click has been handled, so the single result is awaited
    // too.
    ASSERT_TRUE(window.pump([&] { return !alert->isSearching && alert->searchResults.size() == 1; }));
    EXPECT_EQ(queryItems(service.requests("/api/v1/subtitles").at(0))["query"], "Heat 1995");

    std::shared_ptr<OnlineSubtitleCell> cell;
    // The table may not have laid out the row yet, so the cell is asked for on each turn until its
    // button shows.
    ASSERT_TRUE(window.pump([&] {
        cell = std::dynamic_pointer_cast<OnlineSubtitleCell>(alert->listTableView->cellForRow(IndexPath::forRow(0, 0)));
        return cell && !cell->downloadBtn->isHidden();
    }));
    desktop::click(window.centre(*cell->downloadBtn));
    ASSERT_TRUE(window.pump([&] { return alert->searchResults[0].state == SubtitleDownloadState::succeed; }));
    EXPECT_EQ(recorder->loads, 1) << "the owner hears of the loaded file, also without a player";
    std::string saved = CXUtils::onlineSubtitlesFolder()->appendingPathComponent(name).path();
    EXPECT_TRUE(fs::exists(saved));

    desktop::click(window.centre(*alert->closeBtn));
    ASSERT_TRUE(window.pump([&] { return !OnlineSubtitleAlertVC::shown(); }));
    // Both of these are strong references; the weak pointer could not expire while the test still
    // held the overlay.
    cell.reset();
    alert.reset();
    EXPECT_TRUE(window.pump([&] { return weak.expired(); })) << "closed, the overlay is released";

    // Puts the shared delegate and defaults back, so later tests in the process do not reach for
    // this window or for a fake that is gone.
    UIApplication::shared().delegate = previous;
    defaults->removeObject("subtitles.openSubtitlesBaseURL");
    defaults->removeObject("subtitles.openSubtitlesAPIKey");
    std::error_code ignored;
    fs::remove(saved, ignored);
}

} // namespace
