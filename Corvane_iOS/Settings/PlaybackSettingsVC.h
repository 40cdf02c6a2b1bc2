#pragma once
// How videos play: jump intervals, the cloud play source, the resume mode, the playback
// switches and the classic player's disk cache, whose changes also reach a running classic
// player at once. With the player core only the first section shows, without the two rows of
// classic-player settings. Every change is stored at once; the controls are filled each time the
// screen appears. Main thread only.

#include "Corvane_iOS/Settings/SettingsTableVC.h"
#include "Platform/UIKit/UIStepper.h"
#include "Platform/UIKit/UISwitch.h"

#include <array>

enum class PlaybackJumpInterval : int { interval_1s = 0, interval_3s, interval_5s, interval_10s, interval_15s,
                                        interval_20s, interval_30s, interval_60s };
inline constexpr std::array<PlaybackJumpInterval, 8> PlaybackJumpIntervalAllCases{
    PlaybackJumpInterval::interval_1s,  PlaybackJumpInterval::interval_3s,  PlaybackJumpInterval::interval_5s,
    PlaybackJumpInterval::interval_10s, PlaybackJumpInterval::interval_15s, PlaybackJumpInterval::interval_20s,
    PlaybackJumpInterval::interval_30s, PlaybackJumpInterval::interval_60s};
int seconds(PlaybackJumpInterval interval);
// The seconds followed by the localized "Preference.Setting.Second".
std::string title(PlaybackJumpInterval interval);

class PlaybackSettingsVC : public SettingsTableVC {
public:
    static std::shared_ptr<PlaybackSettingsVC> make();

    std::weak_ptr<UIButton> fastForwardIntervalBtn;
    std::weak_ptr<UIButton> rewindIntervalBtn;
    std::weak_ptr<UIButton> cloudVideoBtn;
    std::weak_ptr<UIButton> resumePlayBtn;
    std::weak_ptr<UISwitch> playContinuouslySwitch;
    std::weak_ptr<UISwitch> autoSkipTimeSwitch;
    std::weak_ptr<UISwitch> playInBGSwitch;
    std::weak_ptr<UISwitch> rememberSpeedSwitch;
    std::weak_ptr<UISwitch> hardwareAccelerateSwitch;
    std::weak_ptr<UISwitch> enableVibrationFeedbackSwitch;
    std::weak_ptr<UISwitch> cacheToDiskSwitch;
    std::weak_ptr<UIStepper> cacheSizeStepper;
    std::weak_ptr<UIStepper> cacheDurationStepper;
    std::weak_ptr<UILabel> cacheSizeLabel;
    std::weak_ptr<UILabel> cacheDurationLabel;
    std::weak_ptr<UISwitch> autoDeinterlanceSwitch;
    std::weak_ptr<UISwitch> cellularAlertSwitch;
    std::weak_ptr<UILabel> playInBackgroundLabel;

    void viewWillAppear(bool animated) override;

    virtual std::shared_ptr<UIMenu> fastForwardIntervalMenu();
    virtual std::shared_ptr<UIMenu> rewindIntervalMenu();
    virtual std::shared_ptr<UIMenu> cloudVideoMenu();
    virtual std::shared_ptr<UIMenu> resumePlayMenu();
    virtual void setupSettings();
    virtual void updateFastForwardIntervalBtn();
    virtual void updateRewindIntervalBtn();
    virtual void updateCloudVideoBtn();
    virtual void updateResumePlayBtn();
    virtual void changeCacheSizeAction();
    virtual void changeCacheDurationAction();

    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::optional<double> rowHeight(const IndexPath& indexPath) override;
    std::optional<std::string> titleForFooterInSection(UITableView& tableView, int section) override;

    // The rows of section 0 that only the classic player has.
    static constexpr int kHardwareRow = 6, kCellularAlertRow = 9;
    // Ranges of ours that hold the defaults; the duration moves in whole minutes (seconds here).
    static constexpr double kCacheMiBMin = 50, kCacheMiBMax = 1000, kCacheMiBStep = 50;
    static constexpr double kCacheSecondsMin = 60, kCacheSecondsMax = 7200, kCacheSecondsStep = 60;
    // "MpvCacheMiB", 150 when 0 or unset; "MpvCacheSeconds" in ms, 3,600,000 when 0 or unset.
    static int64_t cacheMiB();
    static int64_t cacheMilliseconds();

private:
    std::shared_ptr<UIMenu> intervalMenu(const char* key, void (PlaybackSettingsVC::*update)());
    void updateIntervalBtn(UIButton& button, const char* key, std::shared_ptr<UIMenu> menu);
};
