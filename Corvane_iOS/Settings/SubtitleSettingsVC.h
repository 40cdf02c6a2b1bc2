#pragma once
// Subtitle and audio-track choices the players apply when a video opens: the external-subtitle
// auto-load mode, the first embedded subtitle switch and three languages from the subtitle
// search's language list, each shown by its name in the current locale. Every change is stored
// at once; the controls are filled each time the screen appears. Main thread only.

#include "ArdoSubtitleManager_iOS/ArdoSubtitleFinder.h"
#include "Corvane_iOS/Settings/SettingsTableVC.h"
#include "Platform/UIKit/UISwitch.h"

class SubtitleSettingsVC : public SettingsTableVC {
public:
    SubtitleSettingsVC() : finder(ArdoSubtitleFinder::make()) {}
    static std::shared_ptr<SubtitleSettingsVC> make();

    std::weak_ptr<UIButton> externalSubBtn;
    std::weak_ptr<UISwitch> autoLoadSwitch;
    std::weak_ptr<UIButton> internalSubLangBtn;
    std::weak_ptr<UIButton> onlineSubLangBtn;
    std::weak_ptr<UIButton> defaultAudioLangBtn;
    // Only its language list is used.
    std::shared_ptr<ArdoSubtitleFinder> finder;

    void viewWillAppear(bool animated) override;

    virtual std::shared_ptr<UIMenu> externalSubMenu();
    virtual std::shared_ptr<UIMenu> internalSubLangMenu();
    virtual std::shared_ptr<UIMenu> onlineSubLangMenu();
    virtual std::shared_ptr<UIMenu> defaultAudioLangMenu();
    virtual void updateExternalSubBtn();
    virtual void updateInternalSubLangBtn();
    virtual void updateOnlineSubLangBtn();
    virtual void updateDefaultAudioLangBtn();

private:
    struct LanguageSetting;
    static const LanguageSetting& setting(int which);
    void updateLanguageBtn(int which);
    std::shared_ptr<UIMenu> languageMenu(int which);
};
