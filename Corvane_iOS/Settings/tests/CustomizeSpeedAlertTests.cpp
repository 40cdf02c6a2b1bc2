// The custom speed alert on its own: what typed texts become, the card following the keyboard,
// and closing without a classic player or on cancel storing nothing. The speed applied to a
// playing classic player is shown by the player's own speed-menu test.
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Settings/CustomizeSpeedAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/UIApplication.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>

using CustomSpeedAlert = SettingsScreenTest;

TEST_F(CustomSpeedAlert, TypedTextsParseRoundAndClamp) {
    struct Case {
        const char* text;
        std::optional<double> speed;
    };
    // One trailing "x" or "X" is dropped, the rest must be a number as a whole, and the value is
    // rounded to two decimals and held between 0.1 and 8. So "1.257" gives 1.26, "0.05" gives 0.1
    // and "inf" gives 8, while "nan", a space or a comma gives no speed.
    const Case cases[] = {{"2", 2.0},       {"1.25x", 1.25}, {"1.25X", 1.25}, {"1.257", 1.26}, {"0", 0.1},
                          {"0.05", 0.1},    {"10", 8.0},     {"8.5x", 8.0},   {"inf", 8.0},    {"1e9", 8.0},
                          {"x", std::nullopt}, {"", std::nullopt}, {"fast", std::nullopt}, {" 1.5", std::nullopt},
                          {"1,5", std::nullopt}, {"1.5 ", std::nullopt}, {"nan", std::nullopt}, {"1.2.5x", std::nullopt}};
    for (const auto& c : cases) {
        auto speed = CustomizeSpeedAlert::speedValue(c.text);
        ASSERT_EQ(speed.has_value(), c.speed.has_value()) << '"' << c.text << '"';
        if (speed) EXPECT_NEAR(*speed, *c.speed, 1e-12) << c.text;
    }
    // A process locale with a decimal comma changes nothing.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // The second locale is tried only if the first is not installed; with neither, this part is
    // skipped. The old name was copied into a string because a later `setlocale` call may
    // overwrite the text it returned.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        EXPECT_EQ(CustomizeSpeedAlert::speedValue("1.25"), 1.25);
        EXPECT_FALSE(CustomizeSpeedAlert::speedValue("1,25"));
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST_F(CustomSpeedAlert, TheCardFollowsTheKeyboardAndConfirmWithoutAPlayerOnlyCloses) {
    host = std::make_unique<HeadlessHost>();
    host->setRoot(UIViewController::make());
    host->drain();
    UIApplication::shared().softwareKeyboardHeight = 300;
    auto alert = loadFromNib<CustomizeSpeedAlert>();
    ASSERT_TRUE(alert);
    // The distance below the card when it is centred: for a view 800 high and a card 200 high, 400
    // - 100 = 300.
    const double centred = alert->bounds().height() / 2 - alert->alertView->bounds().height() / 2;
    EXPECT_DOUBLE_EQ(alert->bottomConstraint->constant(), centred);
    alert->show();
    host->drain();
    auto field = alert->speedTextField.lock();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(alert->superview(), host->window().get());
    // The keyboard's 300 plus a gap of 12.
    EXPECT_DOUBLE_EQ(alert->bottomConstraint->constant(), 312);
    field->resignFirstResponder();
    EXPECT_DOUBLE_EQ(alert->bottomConstraint->constant(), centred);
    UIApplication::shared().softwareKeyboardHeight = 0;

    // A valid speed, so that nothing being stored is due to the absent player and not to a refused
    // text.
    field->setText(std::string("2"));
    alert->confirmAction();
    host->advance(0.5);
    EXPECT_FALSE(alert->superview());
    EXPECT_FALSE(CXDefaults::object("playbackSpeed")) << "no classic player: nothing is stored";

    auto cancelled = loadFromNib<CustomizeSpeedAlert>();
    ASSERT_TRUE(cancelled);
    cancelled->show();
    cancelled->speedTextField.lock()->setText(std::string("3"));
    host->press(UIKey{UIKey::Code::escape});
    host->advance(0.5);
    EXPECT_FALSE(cancelled->superview()) << "Escape cancels";
    EXPECT_FALSE(CXDefaults::object("playbackSpeed"));
}

TEST_F(CustomSpeedAlert, ReleaseIsLogged) {
    auto log = std::make_shared<CapturedSystemLog>();
    const auto logs = FileManager::defaultManager().temporaryDirectory() + "/speed-alert-logs";
    // Sends the log to the captured list and to a folder of the test's own.
    CXLogger::configure({log, logs});
    {
        // This is the one strong reference in the test, so the alert is destroyed at the end of
        // the block, before the log is read.
        auto alert = loadFromNib<CustomizeSpeedAlert>();
        ASSERT_TRUE(alert);
    }
    CXLogger::flush();
    auto lines = log->lines();
    // Exactly one line: none would mean that the alert is still held somewhere.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("[CustomizeSpeedAlert] deinit") != std::string::npos; }),
              1);
    // The logger is stopped before its folder is removed, so it isn't left writing there.
    CXLogger::reset();
    FileManager::defaultManager().removeItem(logs);
}
