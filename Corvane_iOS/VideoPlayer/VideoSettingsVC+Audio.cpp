// The panel's audio page: track and channel menus, the delay with its lock, and the ten-band
// equaliser with its lock and reset.

#include "Corvane_iOS/VideoPlayer/VideoSettingsVC.h"

#include "ArdoMPV/ArdoMPVSettings.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/ColorComponents.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/Model/AudioChannel.h"
#include "Corvane_iOS/VideoPlayer/VideoSettingsRows.h"
#include "Platform/UIKit/UIMenu.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

// Listed in menu order. updateAudioChannelMenu builds an AudioChannel from each string and
// compares names to find the current one.
const char* channelValues[] = {"auto-safe", "7.1,5.1,stereo", "mono"};
// The position is the band number, shared by the slider tags, audioEQSliders, eqDBLabels and the
// gain lists. The loop in buildAudioPage reads ten entries, so both must change together.
const char* bandTitles[] = {"32", "64", "125", "250", "500", "1K", "2K", "4K", "8K", "16K"};

// The pattern must hold exactly one conversion for a double. Results longer than 31 characters are
// cut, still with a terminating null.
std::string format(const char* pattern, double value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

// Creates the controls that the update methods below use without null checks, so it has to run
// before them. It should run once per panel: a second run would append another ten sliders and
// labels to the vectors.
void VideoSettingsVC::buildAudioPage() {
    using namespace settingsrows;
    std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());
    // Wraps a handler so that the control holds the panel only weakly. The panel owns its
    // controls, and a strong capture would close a cycle that keeps both alive. The static_casts
    // in the handlers hold because each is attached to a control of that very type.
    auto on = [weak](auto member) {
        return [weak, member](UIControl& sender) {
            if (auto self = weak.lock()) member(*self, sender);
        };
    };
    audioTrackBtn = menuButton("audioTrackBtn");
    addRow(2, row({titleLabel("AudioSettings.Track"), audioTrackBtn}));
    audioChannelBtn = menuButton("audioChannelBtn");
    addRow(2, row({titleLabel("AudioSettings.Channels"), audioChannelBtn}));

    audioDelayLockBtn = lockButton("audioDelayLockBtn");
    audioDelayLockBtn->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.lockAudioDelayBtn(static_cast<UIButton&>(c)); }),
        UIControlEvents::touchUpInside);
    audioDelayCustomTextfield = secondsField("audioDelayCustomTextfield");
    audioDelayCustomTextfield->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.delayFieldEditingEnd(static_cast<UITextField&>(c)); }),
        UIControlEvents::editingDidEnd);
    audioDelayStepper = UIStepper::make();
    // These limits match the clamp in delayFieldEditingEnd; if they differed, a typed delay could
    // be one that the stepper cannot show.
    audioDelayStepper->minimumValue = -60;
    audioDelayStepper->maximumValue = 60;
    audioDelayStepper->stepValue = 0.1;
    audioDelayStepper->accessibilityIdentifier = "audioDelayStepper";
    audioDelayStepper->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.delayStepperValueChange(static_cast<UIStepper&>(c)); }),
        UIControlEvents::valueChanged);
    addRow(2, row({titleLabel("AudioSettings.Delay"), audioDelayLockBtn, audioDelayCustomTextfield, audioDelayStepper}));

    lockerEqualizerBtn = lockButton("lockerEqualizerBtn");
    lockerEqualizerBtn->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.lockEqualizer(static_cast<UIButton&>(c)); }),
        UIControlEvents::touchUpInside);
    resetEqualizerBtn = textButton("VideoSettings.Reset", "resetEqualizerBtn");
    resetEqualizerBtn->setFrame({{0, 0}, {64, 30}});
    resetEqualizerBtn->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.resetEqualizer(static_cast<UIButton&>(c)); }),
        UIControlEvents::touchUpInside);
    addRow(2, row({headerLabel("AudioSettings.Equalizer"), lockerEqualizerBtn, resetEqualizerBtn}), 34);
    for (int band = 0; band < 10; ++band) {
        auto title = UILabel::make();
        title->setText(bandTitles[band]);
        title->setFont(UIFont::systemFont(12));
        title->textColor = UIColor::secondaryLabel();
        auto titleBox = UIStackView::make({title});
        titleBox->setFrame({{0, 0}, {40, 28}});
        auto slider = MarkSlider::make();
        // changeAudioEualizerAction reads this tag to find the label that belongs to the moved
        // slider.
        slider->tag = band;
        slider->accessibilityIdentifier = "eqSlider" + std::to_string(band);
        slider->addTarget(
            on([](VideoSettingsVC& s, UIControl& c) { s.changeAudioEualizerAction(static_cast<UISlider&>(c)); }),
            UIControlEvents::valueChanged);
        auto label = UILabel::make();
        label->setText("0");
        label->setFont(UIFont::systemFont(12));
        label->textAlignment = NSTextAlignment::right;
        auto labelBox = UIStackView::make({label});
        labelBox->setFrame({{0, 0}, {44, 28}});
        // Slider and label are appended together, so both vectors have the same length and one
        // index serves both.
        audioEQSliders.push_back(slider);
        eqDBLabels.push_back(label);
        addRow(2, row({titleBox, slider, labelBox}), 34);
    }
}

// ---- Track and channel menus ----

void VideoSettingsVC::updateAudioTrackMenu() {
    auto manager = playerManager();
    // Tracks can be non-empty only when the manager and its mpvManager both exist, which is why
    // the else branch uses them unchecked.
    auto tracks = manager && manager->mpvManager ? manager->audioTracks() : std::vector<AudioTrack>{};
    std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());
    std::vector<std::shared_ptr<UIAction>> actions;
    if (tracks.empty()) {
        std::string off = localized("Subtitle.Menu.Disable");
        // With no tracks there is nothing to select, so this single entry only sets the button
        // title and sends nothing to the player.
        actions.push_back(UIAction::make(off, {}, 0, [weak, off](UIAction&) {
            if (auto self = weak.lock()) self->audioTrackBtn->setTitle(off);
        }));
        audioTrackBtn->setTitle(off);
    } else {
        int64_t aid = manager->mpvManager->getInt("aid");
        // Makes the handler for one track id. The manager is looked up again at tap time instead
        // of being captured, so the choice goes to whichever one is current then.
        auto choose = [weak](int64_t id) {
            return [weak, id](UIAction& action) {
                auto self = weak.lock();
                if (!self) return;
                if (auto m = self->playerManager()) m->selectAudioTrack(id);
                self->audioTrackBtn->setTitle(action.title);
            };
        };
        // Id 0 stands for no audio here: it is what this entry selects and what ticks it when aid
        // reads 0.
        auto disable = UIAction::make(localized("MainMenu.Disable"), {}, 0, choose(0));
        disable->state = aid == 0 ? UIAction::State::on : UIAction::State::off;
        actions.push_back(disable);
        for (const auto& track : tracks) {
            auto action = UIAction::make(track.displayString, {}, 0, choose(track.id));
            action->state = aid == track.id ? UIAction::State::on : UIAction::State::off;
            actions.push_back(action);
        }
        // The title follows the ticked entry. With aid 2 and tracks 1 and 2, track 2 is ticked and
        // names the button; if no id matches, the earlier title stays.
        for (const auto& action : actions)
            if (action->state == UIAction::State::on) audioTrackBtn->setTitle(action->title);
    }
    audioTrackBtn->menu = UIMenu::make("", actions);
    audioTrackBtn->showsMenuAsPrimaryAction = true;
}

void VideoSettingsVC::updateAudioChannelMenu() {
    auto manager = playerManager();
    std::vector<std::shared_ptr<UIAction>> actions;
    // Without a manager the menu is empty and the button keeps its title.
    if (manager) {
        // An unreadable property gives no text, which counts as the default.
        const AudioChannel current(manager->mpvManager->getString("audio-channels"));
        std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());
        for (const char* value : channelValues) {
            const AudioChannel channel{std::string(value)};
            // The channel is captured by value because the loop variable is gone by the time the
            // entry is tapped.
            auto action = UIAction::make(channel.displayString, {}, 0, [weak, channel](UIAction&) {
                auto self = weak.lock();
                if (!self) return;
                if (auto m = self->playerManager()) m->mpvManager->setString("audio-channels", channel.name);
                self->audioChannelBtn->setTitle(channel.displayString);
            });
            // The comparison uses AudioChannel names on both sides, not the raw property text. A
            // setting outside the three listed values ticks nothing and leaves the title alone.
            if (channel.name == current.name) {
                action->state = UIAction::State::on;
                audioChannelBtn->setTitle(channel.displayString);
            }
            actions.push_back(action);
        }
    }
    audioChannelBtn->menu = UIMenu::make("", actions);
    audioChannelBtn->showsMenuAsPrimaryAction = true;
}

// ---- Delay ----

void VideoSettingsVC::updateAudioDelayControls() {
    // The lock state comes from the stored defaults and is shown even without a player, while the
    // delay itself is read from the player.
    audioDelayLockBtn->setSelected(CXDefaults::boolForKey("lockAudioDelay", false));
    auto manager = playerManager();
    if (manager) {
        double delay = manager->mpvManager->getDouble("audio-delay");
        audioDelayCustomTextfield->setText(signedSecondsString(delay));
        audioDelayStepper->setValue(delay);
    } else {
        audioDelayCustomTextfield->setText(std::string());
        audioDelayStepper->setValue(0);
    }
}

// The field follows the stepper even when there is no manager; only the call to the player is
// skipped.
void VideoSettingsVC::delayStepperValueChange(UIStepper& sender) {
    audioDelayCustomTextfield->setText(signedSecondsString(sender.value()));
    if (auto manager = playerManager()) manager->setAudioDelay(sender.value());
}

void VideoSettingsVC::delayFieldEditingEnd(UITextField& sender) {
    if (!sender.text()) return;
    auto manager = playerManager();
    auto parsed = secondsValue(*sender.text());
    if (!parsed) {
        // Text that does not parse is replaced by the delay the player has now, or by nothing
        // without a player, and neither the player nor the stepper is changed.
        sender.setText(manager ? signedSecondsString(manager->mpvManager->getDouble("audio-delay")) : std::string());
        return;
    }
    // An entry of 75 becomes 60. The clamped value goes to the field, the player and the stepper
    // alike, so the three agree.
    double value = std::clamp(*parsed, -60.0, 60.0);
    sender.setText(signedSecondsString(value));
    if (manager) manager->setAudioDelay(value);
    audioDelayStepper->setValue(value);
}

void VideoSettingsVC::lockAudioDelayBtn(UIButton& sender) {
    sender.setSelected(!sender.isSelected());
    CXDefaults::set(sender.isSelected(), "lockAudioDelay");
    auto manager = playerManager();
    // The delay is stored on every tap, when unlocking as well as when locking; without a manager
    // 0 is stored. The flag must be toggled before it is saved above, as the new state is what
    // gets written.
    CXDefaults::set(manager ? manager->mpvManager->getDouble("audio-delay") : 0.0, "audioDelay");
}

// ---- Equaliser ----

void VideoSettingsVC::changeAudioEualizerAction(UISlider& sender) {
    // A negative tag would turn into a huge unsigned number, so the single check below covers both
    // ends of the range.
    size_t band = static_cast<size_t>(sender.tag);
    // The label rounds to a whole number while the gain does not: a slider at 3.6 shows +4, yet
    // 3.6 is applied. The plus sign is added by hand for gains above 0.
    if (band < eqDBLabels.size())
        eqDBLabels[band]->setText(format(sender.value() > 0 ? "+%.0f" : "%.0f", sender.value()));
    std::vector<double> gains;
    // The gains of all bands are sent, not just the one that moved, since the equaliser is applied
    // as one list in band order.
    for (const auto& slider : audioEQSliders) gains.push_back(slider->value());
    if (auto manager = playerManager()) manager->applyAudioEqualizer(gains);
}

// The lock flag is passed along to the manager and is not changed by a reset. The labels and
// sliders are set to 0 here directly, so the page shows flat gains even without a player.
void VideoSettingsVC::resetEqualizer(UIButton&) {
    if (auto manager = playerManager())
        manager->removeAudioEqualizer(CXDefaults::boolForKey("lockAudioEQ", false));
    for (const auto& label : eqDBLabels) label->setText("0");
    for (const auto& slider : audioEQSliders) slider->setValue(0);
}

// Stores only the flag. The gains are written separately by saveAudioEqualizerGains.
void VideoSettingsVC::lockEqualizer(UIButton& sender) {
    sender.setSelected(!sender.isSelected());
    CXDefaults::set(sender.isSelected(), "lockAudioEQ");
}

// Fills the sliders from one of two sources: the stored gains when the lock is on and the list is
// not empty, otherwise the filters held by the manager. With neither at hand, the sliders and
// labels keep what they show.
void VideoSettingsVC::updateAudioEqualizerControls() {
    bool locked = CXDefaults::boolForKey("lockAudioEQ", false);
    lockerEqualizerBtn->setSelected(locked);
    auto stored = ArdoMPVSettings::audioEQdbList();
    if (locked && stored && !stored->empty()) {
        // A shorter stored list leaves the missing bands at 0.
        for (size_t i = 0; i < audioEQSliders.size(); ++i) {
            double gain = i < stored->size() ? (*stored)[i] : 0;
            audioEQSliders[i]->setValue(static_cast<float>(gain));
            eqDBLabels[i]->setText(shortestDecimalString(gain));
        }
        return;
    }
    auto manager = playerManager();
    if (!manager || !manager->audioEQFilters) return;
    const auto& filters = *manager->audioEQFilters;
    for (size_t i = 0; i < audioEQSliders.size(); ++i) {
        // Bands beyond the end of the filter list are shown as 0, so a value from an earlier fill
        // does not linger.
        if (i >= filters.size()) {
            audioEQSliders[i]->setValue(0);
            eqDBLabels[i]->setText("0");
            continue;
        }
        // The gain is the last "=" piece of the text form, less its closing bracket.
        std::string text = filters[i].stringFormat();
        // The check matters because pop_back on an empty string is undefined.
        if (!text.empty()) text.pop_back();
        // Text ending in "x=1:y=3.5)" has lost its bracket by now, and the part after the last "="
        // is "3.5". Without any "=", the whole text is tried as a number.
        std::string last = text.substr(text.rfind('=') == std::string::npos ? 0 : text.rfind('=') + 1);
        double gain = 0;
        auto [ptr, ec] = std::from_chars(last.data(), last.data() + last.size(), gain);
        // The number must use up the whole piece: "3.5" gives 3.5 and the label +3.5, while "3.5x"
        // counts as 0 although its start parses.
        if (ec != std::errc() || ptr != last.data() + last.size()) gain = 0;
        audioEQSliders[i]->setValue(static_cast<float>(gain));
        eqDBLabels[i]->setText(format(gain > 0 ? "+%.1f" : "%.1f", gain));
    }
}

// Takes the gains from the sliders, in band order and whatever the lock says, so the controls must
// have been filled before this runs. The list is the one updateAudioEqualizerControls reads back
// when the lock is on.
void VideoSettingsVC::saveAudioEqualizerGains() {
    std::vector<double> gains;
    for (const auto& slider : audioEQSliders) gains.push_back(slider->value());
    ArdoMPVSettings::setAudioEQdbList(gains);
}
