#pragma once
// The classic player's settings panel: pages for the video (versions, aspect ratio, flips,
// picture colours, intro and end-credit skipping), the subtitles and the audio. It keeps no
// playback state: every control shows what the playing controller (reached through the
// application delegate), its engine or the settings store holds now, and every change goes
// there at once. With no controller attached the controls show neutral values and only the
// stored settings change. Made anew for each presentation from "Player"/"VideoSettingsVC".
// Main thread only.

#include "Corvane_iOS/SharedUI/Controls/MarkSlider.h"
#include "Corvane_iOS/VideoPlayer/OnlineSubtitleAlertVC.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIColorPickerViewController.h"
#include "Platform/UIKit/UIDocumentPickerViewController.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UISlider.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UIStepper.h"
#include "Platform/UIKit/UISwitch.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIViewController.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MPVPlayerManager;
class VideoPlayerVC;
struct MediaItemSource;

class VideoSettingsVC : public UIViewController,
                        public UIColorPickerViewControllerDelegate,
                        public UIDocumentPickerDelegate,
                        public OnlineSubtitleAlertVCDelegate {
public:
    static constexpr const char* storyboardName = "Player";
    static constexpr const char* identifier = "VideoSettingsVC";
    // Registers the panel under its storyboard and identifier. Idempotent.
    static void registerInterfaceFile();

    VideoSettingsVC() = default;
    ~VideoSettingsVC() override;

    // ---- Frame, video and skipping ----
    std::shared_ptr<UIScrollView> contentScrollView;
    std::vector<std::shared_ptr<UIButton>> typeBtns;
    std::shared_ptr<UIButton> closeBtn;
    std::shared_ptr<UIStackView> videoSourcesStackView;
    std::shared_ptr<UIView> videoSourcesSeperator;
    std::shared_ptr<UIButton> videoSourcesBtn;
    std::shared_ptr<UIView> ratioContainer;
    std::shared_ptr<UIView> flipContainer;
    std::shared_ptr<UIButton> lockVideoColor;
    std::shared_ptr<UIButton> brightnessResetBtn, contrastResetBtn, saturationResetBtn, hueResetBtn, gammaResetBtn;
    std::shared_ptr<UISwitch> autoSkipIntroTimeSwitch, customSkipIntroTimeSwitch;
    std::shared_ptr<UIStackView> skipIntroStackView, skipIntroSecStackView;
    std::shared_ptr<UIStepper> skipIntroSecStepper;
    std::shared_ptr<UITextField> skipIntroSecTextfield;
    std::shared_ptr<UISwitch> customSkipEndTimeSwitch;
    std::shared_ptr<UIStackView> skipEndStackView, skipEndSecStackView;
    std::shared_ptr<UIStepper> skipEndSecStepper;
    std::shared_ptr<UITextField> skipEndSecTextfield;
    std::shared_ptr<UISlider> brightnessSlider, contrastSlider, saturationSlider, hueSlider, gammaSlider;
    std::shared_ptr<UILabel> brightnessValueLabel, contrastValueLabel, saturationValueLabel, hueValueLabel,
        gammaValueLabel;

    // ---- Audio ----
    std::shared_ptr<UIButton> audioTrackBtn, audioChannelBtn;
    std::vector<std::shared_ptr<MarkSlider>> audioEQSliders;
    std::vector<std::shared_ptr<UILabel>> eqDBLabels;
    std::shared_ptr<UIButton> lockerEqualizerBtn;
    std::shared_ptr<UIStepper> audioDelayStepper;
    std::shared_ptr<UIButton> audioDelayLockBtn;
    std::shared_ptr<UITextField> audioDelayCustomTextfield;
    std::shared_ptr<UIButton> resetEqualizerBtn;

    // ---- Subtitles ----
    std::shared_ptr<UIButton> mainSubtitleTrackBtn, secondSubtitleTrackBtn;
    std::shared_ptr<UISwitch> forceOverwriteAssStyleSwitch;
    std::shared_ptr<UIButton> resetSubtitleSizeBtn, resetSubtitlePositionBtn, subtitleEncodingBtn;
    std::shared_ptr<UIButton> subtitleFontColorBtn, subtitleBorderColorBtn, subtitleBackgroundColorBtn,
        subtitleBorderWidthBtn;
    std::shared_ptr<UISlider> subtitleSizeSlider, subtitlePositionSlider;
    std::shared_ptr<UIStepper> subtitleDelayStepper;
    std::shared_ptr<UIButton> subtitleDelayLockBtn;
    std::shared_ptr<UITextField> subtitleDelayTextfield;

    std::weak_ptr<VideoPlayerVC> playerVC;
    std::shared_ptr<UIStackView> styledSubPostionStack;
    std::shared_ptr<UISwitch> styledSubSwitch;

    // ---- Life cycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    // ---- Actions: frame and video ----
    void changeTypeAction(UIButton& sender);
    void closeAction(UIButton& sender);
    void changeRatio(UIButton& sender);
    void changeFlip(UIButton& sender);
    void changeEqualizerAction(UISlider& sender);
    void resetEqualizerAction(UIButton& sender);
    void lockVideoColorAction(UIButton& sender);
    void autoSkipIntroTimeAction(UISwitch& sender);
    void enableSkipIntroTimeAction(UISwitch& sender);
    void enableSkipEndTimeAction(UISwitch& sender);
    void changeSkipIntroTimeAction(UIStepper& sender);
    void changeSkipEndTimeAction(UIStepper& sender);
    void endEditSkipIntroTimeAction(UITextField& sender);
    void endEditSkipEndTimeAction(UITextField& sender);
    void playVideoSource(const MediaItemSource& source);

    // ---- Actions: subtitles ----
    void changeStepperSubtitleDelay(UIStepper& sender);
    void changeCustomSubtitleDelay(UITextField& sender);
    void lockSubtitleDelayBtn(UIButton& sender);
    void changeSubtitleSize(UISlider& sender);
    void resetSubtitleSize(UIButton& sender);
    void changeSubtitlePosition(UISlider& sender);
    void resetSubtitlePosition(UIButton& sender);
    void forceOverwriteAssStyleAction(UISwitch& sender);
    void styledSubPositonSwitchAction(UISwitch& sender);
    void showColorPicker(UIButton& sender);
    void applySubtitleDelay(double seconds);
    void presentSubtitleDocumentPicker();
    void searchOnlineSubtitle();
    void loadSubtitleFile();
    // The import step: the first URL, when it is a subtitle file, is copied into the local
    // subtitles folder, added to the player, selected, and playback resumes.
    void importSubtitleFiles(const std::vector<URL>& urls);
    void colorPickerViewControllerDidSelectColor(UIColorPickerViewController& picker, const UIColor& color,
                                                 bool continuously) override;
    void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController& picker,
                                              const std::vector<URL>& urls) override;
    void onlineSubtitleDidLoad() override;

    // ---- Actions: audio ----
    void delayStepperValueChange(UIStepper& sender);
    void delayFieldEditingEnd(UITextField& sender);
    void lockAudioDelayBtn(UIButton& sender);
    void changeAudioEualizerAction(UISlider& sender);
    void resetEqualizer(UIButton& sender);
    void lockEqualizer(UIButton& sender);

    // ---- Refresh ----
    void setupViews();
    void restoreSelectedPage();
    void setupSkipViews();
    void updateVideoSourcesMenu();
    void updateRatioButtons();
    void updateFlipButtons();
    void updateVideoColorControls();
    void setupSubtitleViews();
    void updateMainSubtitleMenu();
    void updateSecondSubtitleMenu();
    void updateSubtitleEncodingMenu();
    void updateSubtitleBorderWidthMenu();
    void updateSubtitleColorButtons();
    void updateAudioTrackMenu();
    void updateAudioChannelMenu();
    void updateAudioDelayControls();
    void updateAudioEqualizerControls();
    void saveAudioEqualizerGains();

    // ---- Tables and rules ----
    struct TextEncoding {
        const char* titleKey;
        const char* engineValue;
    };
    static const std::vector<TextEncoding>& textEncodings();
    // The first row whose engine value is this code page.
    static std::optional<size_t> encodingRow(const std::string& codepage);
    static const std::array<double, 8>& borderWidths();
    // The extensions the subtitle file picker offers for the engine in use.
    static std::vector<std::string> subtitleFileExtensions(bool coreEngine);
    // The size slider's value for the engine's scale (none: no controller), and the scale sent
    // for a slider value (its sign is kept in the stored value).
    static float subtitleSizeSliderValue(std::optional<double> scale);
    static double subtitleScaleForSliderValue(double x);
    // The colour picker presented last (tests pick in it).
    std::weak_ptr<UIColorPickerViewController> colorPicker;
    std::weak_ptr<UIDocumentPickerViewController> documentPicker;

private:
    std::shared_ptr<MPVPlayerManager> playerManager() const;
    // Each page is a vertical scroll of rows laid out top to bottom; hidden rows take no room.
    struct PageRow {
        std::shared_ptr<UIView> view;
        double height;
    };
    void addRow(size_t page, std::shared_ptr<UIView> view, double height = 44);
    void buildVideoPage();
    void buildSubtitlePage();
    void buildAudioPage();
    void layoutPages();
    void showBackgroundColor(const std::optional<UIColor>& color);
    std::shared_ptr<UIView> topBar_;
    std::vector<std::shared_ptr<UIScrollView>> pages_;
    std::vector<std::vector<PageRow>> pageRows_;
};
