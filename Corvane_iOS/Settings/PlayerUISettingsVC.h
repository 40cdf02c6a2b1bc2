#pragma once
// How the player's controls look and behave: how long they stay, the time shown, the
// long-press speed and the switches the player screens read when they set up. Nothing reaches a
// running player. Rows that do not apply to the engine in use, or to a tablet, collapse by
// position. Main thread only.

#include "Corvane_iOS/Settings/SettingsTableVC.h"
#include "Platform/UIKit/UISwitch.h"

#include <array>

enum class PlaybackAutoHideInterval : int { interval_1s = 1, interval_3s = 3, interval_5s = 5, interval_10s = 10 };
inline constexpr std::array<PlaybackAutoHideInterval, 4> PlaybackAutoHideIntervalAllCases{
    PlaybackAutoHideInterval::interval_1s, PlaybackAutoHideInterval::interval_3s,
    PlaybackAutoHideInterval::interval_5s, PlaybackAutoHideInterval::interval_10s};
// The seconds followed by the localized "Preference.Setting.Second".
std::string title(PlaybackAutoHideInterval interval);

enum class LongPressSpeed : int { speed_2x = 2, speed_3x = 3, speed_4x = 4, speed_6x = 6, speed_8x = 8 };
inline constexpr std::array<LongPressSpeed, 5> LongPressSpeedAllCases{
    LongPressSpeed::speed_2x, LongPressSpeed::speed_3x, LongPressSpeed::speed_4x, LongPressSpeed::speed_6x,
    LongPressSpeed::speed_8x};
// "2x", "8x".
std::string title(LongPressSpeed speed);

class PlayerUISettingsVC : public SettingsTableVC {
public:
    static std::shared_ptr<PlayerUISettingsVC> make();

    std::weak_ptr<UIButton> autoHideBtn;
    std::weak_ptr<UIButton> progressTimeBtn;
    std::weak_ptr<UIButton> longPressSpeedBtn;
    std::weak_ptr<UISwitch> showCapturesSwitch;
    std::weak_ptr<UISwitch> backgroundSwitch;
    std::weak_ptr<UISwitch> doubleTapJumpSwitch;
    std::weak_ptr<UISwitch> defaultLandscapeDisplaySwitch;
    std::weak_ptr<UISwitch> progressThumbnailSwitch;
    std::weak_ptr<UISwitch> independentBrightnessSwitch;

    void viewWillAppear(bool animated) override;

    virtual std::shared_ptr<UIMenu> autoHideMenu();
    virtual std::shared_ptr<UIMenu> longPressSpeedMenu();
    virtual std::shared_ptr<UIMenu> progressTimeMenu();
    virtual void setupSettings();

    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::optional<double> rowHeight(const IndexPath& indexPath) override;
    std::optional<std::string> titleForFooterInSection(UITableView& tableView, int section) override;
};
