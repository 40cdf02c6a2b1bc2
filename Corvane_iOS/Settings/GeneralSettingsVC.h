#pragma once
// App-wide preferences: spoilers, the library and file sorts (a repeated choice flips the
// order), the appearance (applied to the main window at once), the metadata language, the local
// metadata flags and the download options. Every change is stored at once; the controls show
// what is stored each time the screen appears, so a mobile-data confirmation given elsewhere
// shows here. Main thread only.

#include "Corvane_iOS/Settings/SettingsTableVC.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIStepper.h"
#include "Platform/UIKit/UISwitch.h"

class GeneralSettingsVC : public SettingsTableVC {
public:
    // The screen with its rows, as the storyboard builds it.
    static std::shared_ptr<GeneralSettingsVC> make();

    std::weak_ptr<UISwitch> hideSpoilerSwitch;
    std::weak_ptr<UIButton> mediaSortTypeBtn;
    std::weak_ptr<UIButton> fileSortTypeBtn;
    std::weak_ptr<UIButton> appearanceBtn;
    std::weak_ptr<UIButton> onlineDataLanguageBtn;
    std::weak_ptr<UISwitch> useLocalScrapperImageBtn;
    std::weak_ptr<UISwitch> useLocalNFOFileBtn;
    std::weak_ptr<UIImageView> mediaSortOrderImgView;
    std::weak_ptr<UIImageView> fileSortOrderImgView;
    std::weak_ptr<UISwitch> cellularAllowedSwitch;
    std::weak_ptr<UILabel> concurrencyNumLabel;
    std::weak_ptr<UIStepper> concurrencyStepper;
    std::weak_ptr<UISwitch> showFloatingWindowSwitch;
    std::weak_ptr<UISwitch> pauseWhilePlayingSwitch;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    virtual std::shared_ptr<UIMenu> appearanceMenu();
    virtual std::shared_ptr<UIMenu> fileSortMenu();
    virtual std::shared_ptr<UIMenu> mediaSortMenu();
    virtual std::shared_ptr<UIMenu> onlineDataLanguageMenu();
    virtual void setupSettings();
    virtual void updateMediaSortTypeBtn();
    virtual void updateFileSortTypeBtn();
    virtual void updateAppearanceBtn();
    virtual void updateOnlineDataLanguageBtn();
    virtual void concurrencyNumChangeAction();

    void chooseMediaSort(int64_t type);
    void chooseFileSort(int64_t type);
    void chooseAppearance(int64_t appearance);
    void chooseLanguage(int64_t language);

    // The download width the stepper offers; never 0, which would stall every download.
    static constexpr double minimumDownloadWidth = 1;
    static constexpr double maximumDownloadWidth = 10;
    // The width the download queue takes: "maxConcurrentDownloadCount", 3 when 0 or unset.
    static int64_t downloadWidth();
    // The language menu's title of a case: "title - localizedTitle", or the title alone.
    static std::string languageTitle(int64_t raw);
};
