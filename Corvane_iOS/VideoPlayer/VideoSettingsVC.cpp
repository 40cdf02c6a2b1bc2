// The panel's frame (pages, life cycle, orientation) and its video page: versions, aspect
// ratio, flips, picture colours and intro and end-credit skipping.

#include "Corvane_iOS/VideoPlayer/VideoSettingsVC.h"

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Playback/AppPlayerState.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Corvane_iOS/VideoPlayer/VideoSettingsRows.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIAccessibility.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

constexpr double topBarHeight = 52;
constexpr double sideMargin = 16;

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fs", seconds);
    return text;
}

const char* sectionKeys[] = {"VideoSettings.Section.Video", "VideoSettings.Section.Subtitle",
                             "VideoSettings.Section.Audio"};

} // namespace

void VideoSettingsVC::registerInterfaceFile() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIStoryboard::registerViewController(storyboardName, identifier,
                                             [] { return std::make_shared<VideoSettingsVC>(); });
    });
}

VideoSettingsVC::~VideoSettingsVC() { CXLogger::info("[VideoSettingsVC] deinit"); }

std::shared_ptr<MPVPlayerManager> VideoSettingsVC::playerManager() const {
    return AppPlayerState::associatedPlayer();
}

// ---- Layout (what the interface file holds) ----

void VideoSettingsVC::addRow(size_t page, std::shared_ptr<UIView> view, double height) {
    pages_[page]->addSubview(view);
    pageRows_[page].push_back({std::move(view), height});
}

void VideoSettingsVC::loadView() {
    auto root = UIView::make({{0, 0}, {390, 360}});
    root->setBackgroundColor(UIColor::dynamic(UIColor(0.97, 1), UIColor(0.11, 1)));
    root->accessibilityIdentifier = identifier;
    std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());

    topBar_ = UIView::make();
    for (int i = 0; i < 3; ++i) {
        auto button = settingsrows::textButton(sectionKeys[i], std::string("section") + std::to_string(i), i);
        button->addTarget(
            [weak](UIControl& sender) {
                if (auto self = weak.lock()) self->changeTypeAction(static_cast<UIButton&>(sender));
            },
            UIControlEvents::touchUpInside);
        typeBtns.push_back(button);
        topBar_->addSubview(button);
    }
    closeBtn = settingsrows::textButton("VideoSettings.Close", "closeBtn");
    closeBtn->addTarget(
        [weak](UIControl& sender) {
            if (auto self = weak.lock()) self->closeAction(static_cast<UIButton&>(sender));
        },
        UIControlEvents::touchUpInside);
    topBar_->addSubview(closeBtn);
    root->addSubview(topBar_);

    contentScrollView = std::make_shared<UIScrollView>();
    contentScrollView->isPagingEnabled = true;
    contentScrollView->showsHorizontalScrollIndicator = false;
    contentScrollView->accessibilityIdentifier = "contentScrollView";
    root->addSubview(contentScrollView);
    for (int i = 0; i < 3; ++i) {
        auto page = std::make_shared<UIScrollView>();
        page->accessibilityIdentifier = std::string("page") + std::to_string(i);
        contentScrollView->addSubview(page);
        pages_.push_back(page);
        pageRows_.emplace_back();
    }
    buildVideoPage();
    buildSubtitlePage();
    buildAudioPage();

    // The three text fields the interface file connects get their white placeholders.
    skipIntroSecTextfield->setAttributedPlaceholder("0.0s", UIColor::white());
    audioDelayCustomTextfield->setAttributedPlaceholder("0.0s", UIColor::white());
    subtitleDelayTextfield->setAttributedPlaceholder("0s", UIColor::white());
    setView(root);
}

void VideoSettingsVC::layoutPages() {
    CGRect b = view()->bounds();
    double w = b.width();
    topBar_->setFrame({{0, 0}, {w, topBarHeight}});
    double x = sideMargin;
    for (const auto& button : typeBtns) {
        button->setFrame({{x, 10}, {84, 32}});
        x += 92;
    }
    closeBtn->setFrame({{w - sideMargin - 70, 10}, {70, 32}});
    double pageHeight = std::max(0.0, b.height() - topBarHeight);
    contentScrollView->setFrame({{0, topBarHeight}, {w, pageHeight}});
    contentScrollView->setContentSize({w * pages_.size(), pageHeight});
    for (size_t i = 0; i < pages_.size(); ++i) {
        pages_[i]->setFrame({{w * i, 0}, {w, pageHeight}});
        double y = 4;
        for (const auto& row : pageRows_[i]) {
            if (row.view->isHidden()) continue;
            row.view->setFrame({{sideMargin, y}, {std::max(0.0, w - 2 * sideMargin), row.height}});
            y += row.height + 4;
        }
        pages_[i]->setContentSize({w, y + 12});
    }
}

void VideoSettingsVC::buildVideoPage() {
    using namespace settingsrows;
    std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());
    auto on = [weak](auto member) {
        return [weak, member](UIControl& sender) {
            if (auto self = weak.lock()) member(*self, sender);
        };
    };

    videoSourcesBtn = menuButton("videoSourcesBtn");
    videoSourcesStackView = row({titleLabel("VideoSettings.Versions"), videoSourcesBtn});
    addRow(0, videoSourcesStackView);
    videoSourcesSeperator = separator();
    addRow(0, videoSourcesSeperator, 1);

    addRow(0, headerLabel("VideoSettings.AspectRatio"), 24);
    ratioContainer = UIStackView::make();
    auto ratios = std::static_pointer_cast<UIStackView>(ratioContainer);
    ratios->setDistribution(UIStackView::Distribution::fillEqually);
    ratios->setSpacing(6);
    const char* ratioKeys[] = {"VideoSettings.Ratio.Default", "VideoSettings.Ratio.Stretch", "VideoSettings.Ratio.Fill"};
    for (int i = 0; i < 6; ++i) {
        auto button = i < 3 ? textButton(ratioKeys[i], "ratio" + std::to_string(100 + i), 100 + i)
                            : textButton("", "ratio" + std::to_string(100 + i), 100 + i);
        if (i >= 3) button->setTitle(std::string(i == 3 ? "16:9" : i == 4 ? "4:3" : "1:1"));
        button->contentEdgeInsets = {6, 2, 6, 2};
        button->titleLabel()->setFont(UIFont::systemFont(12));
        button->titleLabel()->adjustsFontSizeToFitWidth = true;
        button->addTarget(on([](VideoSettingsVC& s, UIControl& c) { s.changeRatio(static_cast<UIButton&>(c)); }),
                          UIControlEvents::touchUpInside);
        ratios->addArrangedSubview(button);
    }
    addRow(0, ratioContainer, 34);

    addRow(0, headerLabel("VideoSettings.Flip"), 24);
    flipContainer = UIStackView::make();
    auto flips = std::static_pointer_cast<UIStackView>(flipContainer);
    flips->setDistribution(UIStackView::Distribution::fillEqually);
    flips->setSpacing(6);
    const char* flipKeys[] = {"VideoSettings.Flip.None", "VideoSettings.Flip.Horizontal", "VideoSettings.Flip.Vertical"};
    for (int i = 0; i < 3; ++i) {
        auto button = textButton(flipKeys[i], "flip" + std::to_string(200 + i), 200 + i);
        button->addTarget(on([](VideoSettingsVC& s, UIControl& c) { s.changeFlip(static_cast<UIButton&>(c)); }),
                          UIControlEvents::touchUpInside);
        flips->addArrangedSubview(button);
    }
    addRow(0, flipContainer, 34);

    lockVideoColor = lockButton("lockVideoColor");
    lockVideoColor->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.lockVideoColorAction(static_cast<UIButton&>(c)); }),
        UIControlEvents::touchUpInside);
    addRow(0, row({headerLabel("VideoSettings.Color"), lockVideoColor}), 32);
    struct ColorRow {
        const char* key;
        const char* id;
        std::shared_ptr<UISlider>* slider;
        std::shared_ptr<UILabel>* label;
        std::shared_ptr<UIButton>* reset;
    };
    ColorRow colorRows[] = {
        {"VideoSettings.Color.Brightness", "brightness", &brightnessSlider, &brightnessValueLabel, &brightnessResetBtn},
        {"VideoSettings.Color.Contrast", "contrast", &contrastSlider, &contrastValueLabel, &contrastResetBtn},
        {"VideoSettings.Color.Saturation", "saturation", &saturationSlider, &saturationValueLabel, &saturationResetBtn},
        {"VideoSettings.Color.Hue", "hue", &hueSlider, &hueValueLabel, &hueResetBtn},
        {"VideoSettings.Color.Gamma", "gamma", &gammaSlider, &gammaValueLabel, &gammaResetBtn}};
    for (const auto& r : colorRows) {
        auto title = titleLabel(r.key);
        title->setFrame({{0, 0}, {90, 30}});
        *r.slider = UISlider::make();
        (*r.slider)->minimumValue = -100;
        (*r.slider)->maximumValue = 100;
        (*r.slider)->accessibilityIdentifier = std::string(r.id) + "Slider";
        (*r.slider)->addTarget(
            on([](VideoSettingsVC& s, UIControl& c) { s.changeEqualizerAction(static_cast<UISlider&>(c)); }),
            UIControlEvents::valueChanged);
        *r.label = titleLabel("");
        (*r.label)->textAlignment = NSTextAlignment::center;
        *r.reset = textButton("VideoSettings.Reset", std::string(r.id) + "ResetBtn");
        (*r.reset)->addTarget(
            on([](VideoSettingsVC& s, UIControl& c) { s.resetEqualizerAction(static_cast<UIButton&>(c)); }),
            UIControlEvents::touchUpInside);
        auto fixed = [](std::shared_ptr<UIView> v, double width) {
            auto box = UIStackView::make({v});
            box->setFrame({{0, 0}, {width, 30}});
            return box;
        };
        addRow(0, row({fixed(title, 96), *r.slider, fixed(*r.label, 40), fixed(*r.reset, 64)}));
    }

    addRow(0, separator(), 1);
    autoSkipIntroTimeSwitch = UISwitch::make();
    autoSkipIntroTimeSwitch->accessibilityIdentifier = "autoSkipIntroTimeSwitch";
    autoSkipIntroTimeSwitch->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.autoSkipIntroTimeAction(static_cast<UISwitch&>(c)); }),
        UIControlEvents::valueChanged);
    addRow(0, row({titleLabel("VideoSettings.Skip.AutoIntro"), autoSkipIntroTimeSwitch}));

    auto skipRows = [&](const char* key, const char* prefix, std::shared_ptr<UISwitch>& toggle,
                        std::shared_ptr<UIStackView>& switchRow, std::shared_ptr<UIStackView>& secondsRow,
                        std::shared_ptr<UIStepper>& stepper, std::shared_ptr<UITextField>& field, bool intro) {
        toggle = UISwitch::make();
        toggle->accessibilityIdentifier = std::string(prefix) + "Switch";
        toggle->addTarget(on([intro](VideoSettingsVC& s, UIControl& c) {
                              intro ? s.enableSkipIntroTimeAction(static_cast<UISwitch&>(c))
                                    : s.enableSkipEndTimeAction(static_cast<UISwitch&>(c));
                          }),
                          UIControlEvents::valueChanged);
        switchRow = row({titleLabel(key), toggle});
        addRow(0, switchRow);
        stepper = UIStepper::make();
        stepper->minimumValue = 0;
        stepper->maximumValue = 600;
        stepper->stepValue = 5;
        stepper->accessibilityIdentifier = std::string(prefix) + "Stepper";
        stepper->addTarget(on([intro](VideoSettingsVC& s, UIControl& c) {
                               intro ? s.changeSkipIntroTimeAction(static_cast<UIStepper&>(c))
                                     : s.changeSkipEndTimeAction(static_cast<UIStepper&>(c));
                           }),
                           UIControlEvents::valueChanged);
        field = secondsField(std::string(prefix) + "Textfield");
        field->addTarget(on([intro](VideoSettingsVC& s, UIControl& c) {
                             intro ? s.endEditSkipIntroTimeAction(static_cast<UITextField&>(c))
                                   : s.endEditSkipEndTimeAction(static_cast<UITextField&>(c));
                         }),
                         UIControlEvents::editingDidEnd);
        secondsRow = row({UIView::make(), field, stepper});
        addRow(0, secondsRow);
    };
    skipRows("VideoSettings.Skip.CustomIntro", "skipIntroSec", customSkipIntroTimeSwitch, skipIntroStackView,
             skipIntroSecStackView, skipIntroSecStepper, skipIntroSecTextfield, true);
    skipRows("VideoSettings.Skip.CustomEnd", "skipEndSec", customSkipEndTimeSwitch, skipEndStackView,
             skipEndSecStackView, skipEndSecStepper, skipEndSecTextfield, false);
}

// ---- Life cycle ----

void VideoSettingsVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    setupViews();
}

void VideoSettingsVC::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    layoutPages();
    restoreSelectedPage();
}

void VideoSettingsVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    if (CXDefaults::boolForKey("lockAudioEQ", false)) saveAudioEqualizerGains();
}

unsigned VideoSettingsVC::supportedInterfaceOrientations() const {
    if (AppRenderCoordinator::shared().isPlayingOnExternalScreen) return UIInterfaceOrientationMask::portrait;
    if (auto player = playerVC.lock()) {
        if (player->manuallyChangeToLandscape) return UIInterfaceOrientationMask::landscape;
        if (player->manuallyChangeToPortrait) return UIInterfaceOrientationMask::all;
    }
    return CXDefaults::boolForKey("enableDefaultLandscapeDisplay", true) ? UIInterfaceOrientationMask::landscape
                                                                        : UIInterfaceOrientationMask::all;
}

UIInterfaceOrientation VideoSettingsVC::preferredInterfaceOrientationForPresentation() const {
    if (AppRenderCoordinator::shared().isPlayingOnExternalScreen) return UIInterfaceOrientation::portrait;
    switch (CXUtils::currentDeviceOrientation()) {
    case UIDeviceOrientation::landscapeLeft: return UIInterfaceOrientation::landscapeLeft;
    case UIDeviceOrientation::landscapeRight: return UIInterfaceOrientation::landscapeRight;
    default: return UIInterfaceOrientation::portrait;
    }
}

// ---- Opening ----

void VideoSettingsVC::setupViews() {
    for (const auto& button : typeBtns) button->setSelected(button->tag == 0);
    closeBtn->setHidden(!UIAccessibility::isVoiceOverRunning());
    auto thumb = UIImage::named("ios_player_slider_thumb");
    for (const auto& slider : {brightnessSlider, contrastSlider, saturationSlider, hueSlider, gammaSlider,
                               subtitleSizeSlider, subtitlePositionSlider})
        slider->setThumbImage(thumb);
    for (const auto& slider : audioEQSliders) {
        slider->maximumValue = 12;
        slider->minimumValue = -12;
        slider->setMarkValues({-12, -10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12});
        slider->setNeedsDisplay();
    }
    setupSubtitleViews();
    std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->updateVideoSourcesMenu();
    });
    updateRatioButtons();
    updateFlipButtons();
    updateVideoColorControls();
    updateAudioTrackMenu();
    updateAudioChannelMenu();
    updateAudioDelayControls();
    updateAudioEqualizerControls();
    setupSkipViews();
    for (const auto& button : {brightnessResetBtn, contrastResetBtn, saturationResetBtn, hueResetBtn, gammaResetBtn,
                               resetSubtitleSizeBtn, resetSubtitlePositionBtn})
        button->titleLabel()->adjustsFontSizeToFitWidth = true;
}

void VideoSettingsVC::restoreSelectedPage() {
    // A stored value that is not a whole number counts as the first page.
    int64_t index = CXDefaults::optionalInteger("SelectedVideoSettingsIndex").value_or(0);
    for (const auto& button : typeBtns) button->setSelected(button->tag == index);
    double width = std::trunc(contentScrollView->frame().width());
    contentScrollView->setContentOffset({double(index) * width, 0}, false);
}

void VideoSettingsVC::changeTypeAction(UIButton& sender) {
    CXDefaults::set(int64_t(sender.tag), "SelectedVideoSettingsIndex");
    for (const auto& button : typeBtns) button->setSelected(button->tag == sender.tag);
    double width = std::trunc(contentScrollView->frame().width());
    contentScrollView->setContentOffset({double(sender.tag) * width, 0}, false);
}

void VideoSettingsVC::closeAction(UIButton&) { dismiss(true); }

// ---- Versions ----

void VideoSettingsVC::updateVideoSourcesMenu() {
    auto manager = playerManager();
    const std::vector<MediaItemSource>* sources = nullptr;
    if (manager && manager->currentPlayableMediaItem) sources = &manager->currentPlayableMediaItem->relatedMediaItemSources;
    if (!sources || sources->size() <= 1) {
        videoSourcesStackView->setHidden(true);
        videoSourcesSeperator->setHidden(true);
        view()->setNeedsLayout();
        return;
    }
    videoSourcesStackView->setHidden(false);
    videoSourcesSeperator->setHidden(false);
    auto currentId = manager->currentPlayableMediaItem->mediaItemId;
    std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());
    std::vector<std::shared_ptr<UIAction>> actions;
    std::optional<std::string> buttonTitle;
    for (const auto& source : *sources) {
        auto action = UIAction::make(source.title.value_or(""), {}, 0, [weak, source](UIAction&) {
            if (auto self = weak.lock()) self->playVideoSource(source);
        });
        bool current = currentId && source.mediaItemId == *currentId;
        action->state = current ? UIAction::State::on : UIAction::State::off;
        if (current && !buttonTitle) buttonTitle = source.title.value_or("");
        actions.push_back(action);
    }
    videoSourcesBtn->menu = UIMenu::make("", actions);
    videoSourcesBtn->showsMenuAsPrimaryAction = true;
    videoSourcesBtn->setTitle(buttonTitle);
    view()->setNeedsLayout();
}

void VideoSettingsVC::playVideoSource(const MediaItemSource& source) {
    auto fetched = LocalDBManager::shared().fetchMediaItem(source.mediaItemId, false);
    if (!fetched || !fetched.value()) return;
    MediaItem item = *fetched.value();
    auto manager = playerManager();
    if (manager && manager->currentPlayableMediaItem)
        item.relatedMediaItemSources = manager->currentPlayableMediaItem->relatedMediaItemSources;
    auto keep = shared();
    dismiss(true);
    if (!manager) return;
    manager->pause(true);
    if (auto delegate = manager->videoDelegate.lock())
        delegate->playMediaItemOnMain(item, manager->selectedCloudMediaSource);
}

// ---- Aspect ratio and flips ----

void VideoSettingsVC::updateRatioButtons() {
    auto manager = playerManager();
    for (const auto& view : ratioContainer->subviews())
        if (auto button = std::dynamic_pointer_cast<UIButton>(view))
            button->setSelected(manager && button->tag - 100 == static_cast<int>(manager->aspectRatio));
}

void VideoSettingsVC::changeRatio(UIButton& sender) {
    auto manager = playerManager();
    if (manager) {
        int raw = sender.tag - 100;
        manager->aspectRatio = raw >= 0 && raw <= 5 ? static_cast<VideoAspectRatio>(raw) : VideoAspectRatio::ratio_default;
        manager->requestVideoLayoutUpdate();
    }
    updateRatioButtons();
}

void VideoSettingsVC::changeFlip(UIButton& sender) {
    if (auto manager = playerManager()) {
        switch (sender.tag) {
        case 200:
            if (manager->flipFilter) {
                manager->removeVideoFilter(*manager->flipFilter);
                manager->flipFilter.reset();
            }
            break;
        case 201: manager->setFlip(false, true); break;
        case 202: manager->setFlip(true, false); break;
        default: break;
        }
    }
    updateFlipButtons();
}

void VideoSettingsVC::updateFlipButtons() {
    auto manager = playerManager();
    auto flip = manager ? manager->flipFilter : std::nullopt;
    for (const auto& view : flipContainer->subviews())
        if (auto button = std::dynamic_pointer_cast<UIButton>(view)) {
            bool marked = button->tag == 200   ? !flip
                          : button->tag == 201 ? flip && flip->name == "hflip"
                          : button->tag == 202 ? flip && flip->name == "vflip"
                                               : false;
            button->setSelected(marked);
        }
}

// ---- Picture colour ----

namespace {
struct ColorControls {
    VideoEqualizerType type;
    UISlider* slider;
    UILabel* label;
    UIButton* reset;
    const char* property;
};
} // namespace

static std::vector<ColorControls> colorControls(VideoSettingsVC& vc) {
    return {{VideoEqualizerType::brightness, vc.brightnessSlider.get(), vc.brightnessValueLabel.get(),
             vc.brightnessResetBtn.get(), "brightness"},
            {VideoEqualizerType::contrast, vc.contrastSlider.get(), vc.contrastValueLabel.get(),
             vc.contrastResetBtn.get(), "contrast"},
            {VideoEqualizerType::saturation, vc.saturationSlider.get(), vc.saturationValueLabel.get(),
             vc.saturationResetBtn.get(), "saturation"},
            {VideoEqualizerType::hue, vc.hueSlider.get(), vc.hueValueLabel.get(), vc.hueResetBtn.get(), "hue"},
            {VideoEqualizerType::gamma, vc.gammaSlider.get(), vc.gammaValueLabel.get(), vc.gammaResetBtn.get(),
             "gamma"}};
}

void VideoSettingsVC::changeEqualizerAction(UISlider& sender) {
    for (const auto& c : colorControls(*this)) {
        if (c.slider != &sender) continue;
        int64_t value = static_cast<int64_t>(std::trunc(sender.value()));
        if (auto manager = playerManager()) manager->setVideoEqualizer(c.type, value, false);
        c.label->setText(std::to_string(value));
    }
}

void VideoSettingsVC::resetEqualizerAction(UIButton& sender) {
    for (const auto& c : colorControls(*this)) {
        if (c.reset != &sender) continue;
        if (auto manager = playerManager()) manager->setVideoEqualizer(c.type, 0, false);
        c.slider->setValue(0);
        c.label->setText("0");
    }
}

void VideoSettingsVC::updateVideoColorControls() {
    auto manager = playerManager();
    for (const auto& c : colorControls(*this)) {
        int64_t value = manager && manager->mpvManager ? manager->mpvManager->getInt(c.property) : 0;
        c.slider->setValue(static_cast<float>(value));
        c.label->setText(std::to_string(value));
    }
    lockVideoColor->setSelected(CXDefaults::boolForKey("lockVideoColor", false));
}

void VideoSettingsVC::lockVideoColorAction(UIButton& sender) {
    sender.setSelected(!sender.isSelected());
    CXDefaults::set(sender.isSelected(), "lockVideoColor");
}

// ---- Intro and end credits ----

void VideoSettingsVC::setupSkipViews() {
    autoSkipIntroTimeSwitch->setOn(CXDefaults::boolForKey("enableAutoSkipIntroCreditTime", false));
    bool customIntro = CXDefaults::boolForKey("enableCustomIntroCreditTime", false);
    bool customEnd = CXDefaults::boolForKey("enableCustomEndCreditTime", false);
    customSkipIntroTimeSwitch->setOn(customIntro);
    customSkipEndTimeSwitch->setOn(customEnd);
    skipIntroSecStackView->setHidden(!customIntro);
    skipEndSecStackView->setHidden(!customEnd);
    double intro = SharedSettings::customIntroCreditTime().value_or(0);
    double end = SharedSettings::customEndCreditTime().value_or(0);
    skipIntroSecTextfield->setText(secondsText(intro));
    skipEndSecTextfield->setText(secondsText(end));
    skipIntroSecStepper->setValue(intro);
    skipEndSecStepper->setValue(end);
    for (const auto& stepper : {skipIntroSecStepper, skipEndSecStepper}) {
        stepper->setIncrementImage(UIImage::named("ic_stepper_increment"));
        stepper->setDecrementImage(UIImage::named("ic_stepper_decrement"));
    }
    view()->setNeedsLayout();
}

void VideoSettingsVC::autoSkipIntroTimeAction(UISwitch& sender) {
    CXDefaults::set(sender.isOn(), "enableAutoSkipIntroCreditTime");
}

void VideoSettingsVC::enableSkipIntroTimeAction(UISwitch& sender) {
    CXDefaults::set(sender.isOn(), "enableCustomIntroCreditTime");
    skipIntroSecStackView->setHidden(!sender.isOn());
    if (sender.isOn()) {
        skipIntroSecTextfield->setText(secondsText(SharedSettings::customIntroCreditTime().value_or(0)));
    } else {
        SharedSettings::setCustomIntroCreditTime(0);
        skipIntroSecStepper->setValue(SharedSettings::customIntroCreditTime().value_or(0));
    }
    view()->setNeedsLayout();
}

void VideoSettingsVC::enableSkipEndTimeAction(UISwitch& sender) {
    CXDefaults::set(sender.isOn(), "enableCustomEndCreditTime");
    skipEndSecStackView->setHidden(!sender.isOn());
    if (sender.isOn()) {
        skipEndSecTextfield->setText(secondsText(SharedSettings::customEndCreditTime().value_or(0)));
    } else {
        SharedSettings::setCustomEndCreditTime(0);
        skipEndSecStepper->setValue(SharedSettings::customEndCreditTime().value_or(0));
    }
    view()->setNeedsLayout();
}

void VideoSettingsVC::changeSkipIntroTimeAction(UIStepper& sender) {
    SharedSettings::setCustomIntroCreditTime(sender.value());
    skipIntroSecTextfield->setText(secondsText(SharedSettings::customIntroCreditTime().value_or(0)));
}

void VideoSettingsVC::changeSkipEndTimeAction(UIStepper& sender) {
    SharedSettings::setCustomEndCreditTime(sender.value());
    skipEndSecTextfield->setText(secondsText(SharedSettings::customEndCreditTime().value_or(0)));
}

void VideoSettingsVC::endEditSkipIntroTimeAction(UITextField& sender) {
    auto parsed = secondsValue(sender.text().value_or(""));
    if (!parsed) {
        sender.setText(secondsText(SharedSettings::customIntroCreditTime().value_or(0)));
        return;
    }
    double value = std::clamp(*parsed, 0.0, 600.0);
    sender.setText(secondsText(value));
    skipIntroSecStepper->setValue(value);
    SharedSettings::setCustomIntroCreditTime(value);
}

void VideoSettingsVC::endEditSkipEndTimeAction(UITextField& sender) {
    auto parsed = secondsValue(sender.text().value_or(""));
    if (!parsed) {
        sender.setText(secondsText(SharedSettings::customEndCreditTime().value_or(0)));
        return;
    }
    double value = std::clamp(*parsed, 0.0, 600.0);
    sender.setText(secondsText(value));
    skipEndSecStepper->setValue(value);
    SharedSettings::setCustomEndCreditTime(value);
}
