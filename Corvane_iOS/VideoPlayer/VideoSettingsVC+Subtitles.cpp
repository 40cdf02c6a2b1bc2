// The panel's subtitle page: main and secondary tracks (with loading and searching), delay,
// size and position, styled-subtitle options, colours, border width and text encoding.

#include "Corvane_iOS/VideoPlayer/VideoSettingsVC.h"

#include "ArdoMPV/ArdoMPVSettings.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/ColorComponents.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/MediaFileTypes.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Corvane_iOS/VideoPlayer/SubtitleImport.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/VideoPlayer/VideoSettingsRows.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The tag identifies a colour button and is copied to the colour picker's view, where the
// selection callback reads it back. A view's tag is 0 by default in UIKit, so an untagged view
// matches none of these three.
constexpr int fontColorTag = 100, borderColorTag = 101, backgroundColorTag = 102;

// Falls back to system blue if the asset catalogue has no colour of this name.
UIColor accentColor() { return UIColor::named("AccentColor").value_or(UIColor::systemBlue()); }

// Compares sizes first, which is cheap and settles most differing files without reading them. A
// size that can't be read counts as different, so the caller makes a new copy instead of reusing a
// doubtful one.
bool sameContents(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    if (std::filesystem::file_size(a, ec) != std::filesystem::file_size(b, ec) || ec) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    // This form of std::equal has no end for its second range and relies on it being at least as
    // long as the first. The size check above provides that.
    return std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb));
}

} // namespace

// Pairs each menu title key with the value sent to the engine's sub-codepage property. The order
// is the menu order. The "auto" row must stay first, because updateSubtitleEncodingMenu shows row
// 0 for a codepage that isn't listed.
const std::vector<VideoSettingsVC::TextEncoding>& VideoSettingsVC::textEncodings() {
    // Built once on first use and kept for the life of the program, so references to the list and
    // its rows stay valid.
    static const std::vector<TextEncoding> rows{
        {"Player.UI.Subtitle.TextEncoding.Auto", "auto"},
        {"Player.UI.Subtitle.TextEncoding.UTF8", "UTF-8"},
        {"Player.UI.Subtitle.TextEncoding.UTF16", "UTF-16"},
        {"Player.UI.Subtitle.TextEncoding.GBK", "GBK"},
        {"Player.UI.Subtitle.TextEncoding.ISO88596", "ISO-8859-6"},
        {"Player.UI.Subtitle.TextEncoding.Windows1256", "WINDOWS-1256"},
        {"Player.UI.Subtitle.TextEncoding.Latin7", "LATIN7"},
        {"Player.UI.Subtitle.TextEncoding.Latin8", "LATIN8"},
        {"Player.UI.Subtitle.TextEncoding.Windows1250", "WINDOWS-1250"},
        {"Player.UI.Subtitle.TextEncoding.Windows1251", "WINDOWS-1251"},
        {"Player.UI.Subtitle.TextEncoding.Windows1252", "WINDOWS-1252"},
        {"Player.UI.Subtitle.TextEncoding.ISO88597", "ISO-8859-7"},
        {"Player.UI.Subtitle.TextEncoding.Windows1253", "WINDOWS-1253"},
        {"Player.UI.Subtitle.TextEncoding.ISO88598", "ISO-8859-8"},
        {"Player.UI.Subtitle.TextEncoding.Windows1255", "WINDOWS-1255"},
        {"Player.UI.Subtitle.TextEncoding.ShiftJIS", "SHIFT-JIS"},
        {"Player.UI.Subtitle.TextEncoding.EUCKR", "EUC-KR"},
        {"Player.UI.Subtitle.TextEncoding.Latin6", "LATIN6"},
        {"Player.UI.Subtitle.TextEncoding.KOI8R", "KOI8-R"},
        {"Player.UI.Subtitle.TextEncoding.GB18030", "GB18030"},
        {"Player.UI.Subtitle.TextEncoding.ISO2022CNEXT", "ISO-2022-CN-EXT"},
        {"Player.UI.Subtitle.TextEncoding.Latin3", "LATIN3"},
        {"Player.UI.Subtitle.TextEncoding.Latin10", "LATIN10"},
        {"Player.UI.Subtitle.TextEncoding.Windows874", "WINDOWS-874"},
        {"Player.UI.Subtitle.TextEncoding.EUCTW", "EUC-TW"},
        {"Player.UI.Subtitle.TextEncoding.Big5", "BIG5"},
        {"Player.UI.Subtitle.TextEncoding.HKSCS", "BIG5-HKSCS"},
        {"Player.UI.Subtitle.TextEncoding.Windows1254", "WINDOWS-1254"},
        {"Player.UI.Subtitle.TextEncoding.Windows1258", "WINDOWS-1258"},
        {"Player.UI.Subtitle.TextEncoding.VISCII", "VISCII"},
        {"Player.UI.Subtitle.TextEncoding.Latin9", "LATIN-9"}};
    return rows;
}

// The match is exact and case-sensitive: "UTF-8" gives row 1, while "utf-8" gives nullopt. Callers
// must handle nullopt for values that the engine reports but the table lacks.
std::optional<size_t> VideoSettingsVC::encodingRow(const std::string& codepage) {
    const auto& rows = textEncodings();
    for (size_t i = 0; i < rows.size(); ++i)
        if (codepage == rows[i].engineValue) return i;
    return std::nullopt;
}

const std::array<double, 8>& VideoSettingsVC::borderWidths() {
    static const std::array<double, 8> widths{0.0, 0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 5.0};
    return widths;
}

// The core engine gets a shorter list, and all four of its extensions are in the longer one too.
// Entries are lower case and have no leading dot.
std::vector<std::string> VideoSettingsVC::subtitleFileExtensions(bool coreEngine) {
    if (coreEngine) return {"srt", "ass", "ssa", "vtt"};
    return {"srt", "ass", "ssa", "sub", "sup", "vtt", "scc", "mks", "utf", "smi", "rt", "aqt"};
}

// Maps a scale to a slider whose centre, 0, means scale 1. Enlarging is linear and shrinking uses
// the reciprocal, so both directions get the same travel: 2 gives 2 - 1 = 1, and 0.5 gives 1 - 1 /
// 0.5 = -1. An absent scale also gives the centre.
float VideoSettingsVC::subtitleSizeSliderValue(std::optional<double> scale) {
    if (!scale) return 0;
    double s = *scale;
    // Scales beyond 10 and 0.1 stick to the slider's ends, 9 and -9. The lower check also catches
    // a scale of 0 before the division below.
    if (s > 10) return 9;
    if (s < 0.1) return -9;
    if (s >= 1) return static_cast<float>(s - 1);
    return static_cast<float>(1 - 1 / s);
}

// To the right of the centre, this adds back the 1 that subtitleSizeSliderValue subtracts and
// rounds to steps of 0.05. A slider value of 0.37 gives 1.37 * 20 = 27.4, rounded to 27, so the
// scale is 1.35; the right end, 9, gives 10.
double VideoSettingsVC::subtitleScaleForSliderValue(double x) {
    // std::round takes halves away from zero, as the scale steps expect.
    if (x > 0) return std::round((x + 1) * 20) / 20;
    return 1 / (std::round((x - 1) * 20) / 20);
}

// ---- Layout ----

void VideoSettingsVC::buildSubtitlePage() {
    using namespace settingsrows;
    // The controls belong to this controller and keep their handlers, so a strong pointer in a
    // handler would form a cycle and the controller would never be freed.
    std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());
    // Wraps a handler so that it runs only while the controller is alive. The handlers below cast
    // the sender to a concrete type without a check, so each must be attached to a control of
    // exactly that type.
    auto on = [weak](auto member) {
        return [weak, member](UIControl& sender) {
            if (auto self = weak.lock()) member(*self, sender);
        };
    };
    // The menu buttons get no menu here. Their menus and titles are filled in by the update
    // methods that setupSubtitleViews calls.
    mainSubtitleTrackBtn = menuButton("mainSubtitleTrackBtn");
    addRow(1, row({titleLabel("SubtitleSettings.Main"), mainSubtitleTrackBtn}));
    secondSubtitleTrackBtn = menuButton("secondSubtitleTrackBtn");
    addRow(1, row({titleLabel("SubtitleSettings.Second"), secondSubtitleTrackBtn}));

    subtitleDelayLockBtn = lockButton("subtitleDelayLockBtn");
    subtitleDelayLockBtn->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.lockSubtitleDelayBtn(static_cast<UIButton&>(c)); }),
        UIControlEvents::touchUpInside);
    subtitleDelayTextfield = secondsField("subtitleDelayTextfield");
    // Typed text is applied when editing ends, not at each key press, so a half-typed number never
    // reaches the player.
    subtitleDelayTextfield->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.changeCustomSubtitleDelay(static_cast<UITextField&>(c)); }),
        UIControlEvents::editingDidEnd);
    subtitleDelayStepper = UIStepper::make();
    // These limits must match the clamp in applySubtitleDelay; otherwise the stepper and the field
    // could show different delays.
    subtitleDelayStepper->minimumValue = -600;
    subtitleDelayStepper->maximumValue = 600;
    subtitleDelayStepper->stepValue = 0.5;
    subtitleDelayStepper->accessibilityIdentifier = "subtitleDelayStepper";
    subtitleDelayStepper->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.changeStepperSubtitleDelay(static_cast<UIStepper&>(c)); }),
        UIControlEvents::valueChanged);
    addRow(1, row({titleLabel("SubtitleSettings.Delay"), subtitleDelayLockBtn, subtitleDelayTextfield,
                   subtitleDelayStepper}));

    subtitleSizeSlider = UISlider::make();
    // The range follows from subtitleSizeSliderValue, which gives -9 for scale 0.1 and 9 for scale
    // 10. Change the two together.
    subtitleSizeSlider->minimumValue = -9;
    subtitleSizeSlider->maximumValue = 9;
    subtitleSizeSlider->accessibilityIdentifier = "subtitleSizeSlider";
    subtitleSizeSlider->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.changeSubtitleSize(static_cast<UISlider&>(c)); }),
        UIControlEvents::valueChanged);
    resetSubtitleSizeBtn = textButton("VideoSettings.Reset", "resetSubtitleSizeBtn");
    resetSubtitleSizeBtn->setFrame({{0, 0}, {64, 30}});
    resetSubtitleSizeBtn->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.resetSubtitleSize(static_cast<UIButton&>(c)); }),
        UIControlEvents::touchUpInside);
    addRow(1, row({titleLabel("SubtitleSettings.Size"), subtitleSizeSlider, resetSubtitleSizeBtn}));

    subtitlePositionSlider = UISlider::make();
    subtitlePositionSlider->minimumValue = 0;
    // The reset position, 100, is not the end of the range: the slider goes on to 150.
    subtitlePositionSlider->maximumValue = 150;
    subtitlePositionSlider->accessibilityIdentifier = "subtitlePositionSlider";
    subtitlePositionSlider->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.changeSubtitlePosition(static_cast<UISlider&>(c)); }),
        UIControlEvents::valueChanged);
    resetSubtitlePositionBtn = textButton("VideoSettings.Reset", "resetSubtitlePositionBtn");
    resetSubtitlePositionBtn->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.resetSubtitlePosition(static_cast<UIButton&>(c)); }),
        UIControlEvents::touchUpInside);
    addRow(1, row({titleLabel("SubtitleSettings.Position"), subtitlePositionSlider, resetSubtitlePositionBtn}));

    forceOverwriteAssStyleSwitch = UISwitch::make();
    forceOverwriteAssStyleSwitch->accessibilityIdentifier = "forceOverwriteAssStyleSwitch";
    forceOverwriteAssStyleSwitch->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.forceOverwriteAssStyleAction(static_cast<UISwitch&>(c)); }),
        UIControlEvents::valueChanged);
    addRow(1, row({titleLabel("SubtitleSettings.OverrideStyle"), forceOverwriteAssStyleSwitch}));
    styledSubSwitch = UISwitch::make();
    styledSubSwitch->accessibilityIdentifier = "styledSubSwitch";
    styledSubSwitch->addTarget(
        on([](VideoSettingsVC& s, UIControl& c) { s.styledSubPositonSwitchAction(static_cast<UISwitch&>(c)); }),
        UIControlEvents::valueChanged);
    // The row is kept in a member because setupSubtitleViews hides it as a whole, title included,
    // on devices other than iPad.
    styledSubPostionStack = row({titleLabel("SubtitleSettings.StyledPosition"), styledSubSwitch});
    addRow(1, styledSubPostionStack);

    // The three colour buttons share one handler, showColorPicker, and only the tag tells it which
    // colour is being edited.
    auto colorButton = [&](const char* id, int tag) {
        auto button = UIButton::make(UIButton::ButtonType::custom);
        button->accessibilityIdentifier = id;
        button->tag = tag;
        button->layer().cornerRadius = 6;
        button->layer().borderWidth = 1;
        button->layer().borderColor = UIColor(0.5, 0.6);
        button->titleLabel()->setFont(UIFont::systemFont(12));
        // The white title is seen only on the background button, which shows a text while its
        // colour is transparent.
        button->setTitleColor(UIColor::white());
        button->setFrame({{0, 0}, {96, 28}});
        button->addTarget(on([](VideoSettingsVC& s, UIControl& c) { s.showColorPicker(static_cast<UIButton&>(c)); }),
                          UIControlEvents::touchUpInside);
        return button;
    };
    // A title that takes the free width keeps the colour buttons at their own size.
    auto colorRow = [&](const char* key, const std::shared_ptr<UIButton>& button) {
        auto title = titleLabel(key);
        auto box = UIStackView::make({button});
        box->setFrame({{0, 0}, {96, 28}});
        return row({title, UIView::make(), box});
    };
    subtitleFontColorBtn = colorButton("subtitleFontColorBtn", fontColorTag);
    addRow(1, colorRow("SubtitleSettings.FontColor", subtitleFontColorBtn));
    subtitleBorderColorBtn = colorButton("subtitleBorderColorBtn", borderColorTag);
    addRow(1, colorRow("SubtitleSettings.BorderColor", subtitleBorderColorBtn));
    subtitleBackgroundColorBtn = colorButton("subtitleBackgroundColorBtn", backgroundColorTag);
    addRow(1, colorRow("SubtitleSettings.BackgroundColor", subtitleBackgroundColorBtn));
    subtitleBorderWidthBtn = menuButton("subtitleBorderWidthBtn");
    addRow(1, row({titleLabel("SubtitleSettings.BorderWidth"), subtitleBorderWidthBtn}));
    subtitleEncodingBtn = menuButton("subtitleEncodingBtn");
    addRow(1, row({titleLabel("SubtitleSettings.Encoding"), subtitleEncodingBtn}));
}

// ---- Opening ----

void VideoSettingsVC::setupSubtitleViews() {
    updateMainSubtitleMenu();
    updateSecondSubtitleMenu();
    subtitleDelayLockBtn->setSelected(CXDefaults::boolForKey("lockSubtitleDelay", false));
    auto manager = playerManager();
    // This also writes the delay back to the player, not just to the controls. A delay outside the
    // range is therefore changed by opening the page: 700 becomes 600.
    applySubtitleDelay(manager ? manager->mpvManager->getDouble("sub-delay") : 0);
    forceOverwriteAssStyleSwitch->setOn(ArdoMPVSettings::enableOverwriteAssStyle());
    styledSubPostionStack->setHidden(UIDevice::current().userInterfaceIdiom() != UIUserInterfaceIdiom::pad);
    styledSubSwitch->setOn(CXDefaults::boolForKey("enablePositionForStyledSubtitle", false));
    updateSubtitleEncodingMenu();
    // With no player, nullopt puts the slider at its centre, the place for scale 1.
    subtitleSizeSlider->setValue(
        subtitleSizeSliderValue(manager ? std::optional<double>(manager->mpvManager->getDouble("sub-scale")) : std::nullopt));
    subtitlePositionSlider->setValue(manager ? static_cast<float>(manager->subtitlePosition()) : 0);
    updateSubtitleColorButtons();
    updateSubtitleBorderWidthMenu();
}

// ---- Track menus ----

void VideoSettingsVC::updateMainSubtitleMenu() {
    auto manager = playerManager();
    std::vector<SubtitleTrack> tracks = manager ? manager->subtitleTracks() : std::vector<SubtitleTrack>{};
    // 0 stands for "no track" in both properties, and is also the value used when there is no
    // player.
    int64_t sid = manager ? manager->mpvManager->getInt("sid") : 0;
    int64_t secondary = manager ? manager->mpvManager->getInt("secondary-sid") : 0;
    std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());
    std::vector<std::shared_ptr<UIAction>> group;
    for (const auto& track : tracks) {
        // Leaving out the secondary track keeps the user from showing the same track twice.
        if (track.id == secondary) continue;
        // The handler outlives this loop and the track list, so it captures the id by value and
        // not the track.
        int64_t id = track.id;
        auto action = UIAction::make(track.displayTitle(), {}, 0, [weak, id](UIAction&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto m = self->playerManager()) {
                m->selectMainSubtitle(id);
                // The track is looked up again by id in a fresh list, since the tracks may have
                // changed while the menu was on screen. Only a track with an external file has its
                // encoding detected.
                for (const auto& t : m->subtitleTracks())
                    if (t.id == id && t.externalFilePath) {
                        m->detectSubtitleEncoding(t.externalFilePath, true);
                        break;
                    }
            }
            // Both menus are rebuilt: this one moves its tick, and the other must drop the newly
            // chosen track and offer the previous one again.
            self->updateMainSubtitleMenu();
            self->updateSecondSubtitleMenu();
        });
        action->state = manager && track.id == sid ? UIAction::State::on : UIAction::State::off;
        group.push_back(action);
    }
    auto disable = UIAction::make(localized("Subtitle.Menu.Disable"), {}, 0, [weak](UIAction&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto m = self->playerManager()) m->selectMainSubtitle(0);
        self->updateMainSubtitleMenu();
        self->updateSecondSubtitleMenu();
    });
    // Without a player sid is also 0, so the manager check keeps this entry from being ticked when
    // there is nothing to disable.
    disable->state = manager && sid == 0 ? UIAction::State::on : UIAction::State::off;
    group.push_back(disable);
    auto menu = UIMenu::make("", {UIAction::make(localized("Subtitle.Menu.SearchSubtitle"), {}, 0,
                                                 [weak](UIAction&) {
                                                     if (auto self = weak.lock()) self->searchOnlineSubtitle();
                                                 }),
                                  UIAction::make(localized("Subtitle.Menu.LoadSubtitle"), {}, 0, [weak](UIAction&) {
                                      if (auto self = weak.lock()) self->loadSubtitleFile();
                                  })});
    // The tracks go into an inline submenu, which sets them apart from the search and load
    // commands without a further tap.
    menu->inlineMenus.push_back(UIMenu::make("", group));
    mainSubtitleTrackBtn->menu = menu;
    mainSubtitleTrackBtn->showsMenuAsPrimaryAction = true;
    auto current = manager ? manager->subtitleTrack("sid") : std::nullopt;
    // The title falls back to the "disable" text both when no track is selected and when there is
    // no player.
    mainSubtitleTrackBtn->setTitle(current ? current->displayTitle() : localized("Subtitle.Menu.Disable"));
}

// Mirrors updateMainSubtitleMenu for the secondary track, but without the search and load
// commands; files loaded through those become available here as ordinary tracks.
void VideoSettingsVC::updateSecondSubtitleMenu() {
    auto manager = playerManager();
    std::vector<SubtitleTrack> tracks = manager ? manager->subtitleTracks() : std::vector<SubtitleTrack>{};
    int64_t sid = manager ? manager->mpvManager->getInt("sid") : 0;
    int64_t secondary = manager ? manager->mpvManager->getInt("secondary-sid") : 0;
    std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());
    std::vector<std::shared_ptr<UIAction>> actions;
    for (const auto& track : tracks) {
        // The main track is left out here, just as the main menu leaves out the secondary one.
        if (track.id == sid) continue;
        int64_t id = track.id;
        auto action = UIAction::make(track.displayTitle(), {}, 0, [weak, id](UIAction&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto m = self->playerManager()) m->setSecondSubtitleId(id);
            self->updateMainSubtitleMenu();
            self->updateSecondSubtitleMenu();
        });
        // No manager check is needed here: without a player the track list is empty and the loop
        // body never runs.
        action->state = track.id == secondary ? UIAction::State::on : UIAction::State::off;
        actions.push_back(action);
    }
    auto disable = UIAction::make(localized("Subtitle.Menu.Disable"), {}, 0, [weak](UIAction&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto m = self->playerManager()) {
            // Setting the property turns the track off in the engine, and the second call records
            // that no secondary track is chosen. Both are needed to keep the remembered choice in
            // line with the player.
            m->mpvManager->setInt("secondary-sid", 0);
            m->rememberSecondSubtitleChoice(std::nullopt);
        }
        self->updateMainSubtitleMenu();
        self->updateSecondSubtitleMenu();
    });
    disable->state = manager && secondary == 0 ? UIAction::State::on : UIAction::State::off;
    actions.push_back(disable);
    secondSubtitleTrackBtn->menu = UIMenu::make("", actions);
    secondSubtitleTrackBtn->showsMenuAsPrimaryAction = true;
    auto current = manager ? manager->subtitleTrack("secondary-sid") : std::nullopt;
    secondSubtitleTrackBtn->setTitle(current ? current->displayTitle() : localized("Subtitle.Menu.Disable"));
}

// ---- Searching and loading ----

void VideoSettingsVC::searchOnlineSubtitle() {
    auto manager = playerManager();
    // Playback is paused only if a video is loaded; the search itself opens either way.
    if (manager && manager->isVideoLoaded) manager->pause(true);
    auto search = std::make_shared<OnlineSubtitleAlertVC>();
    search->delegate = std::static_pointer_cast<VideoSettingsVC>(shared());
    search->show();
}

// Moves the refresh to the main queue, since UIKit views may be changed only on the main thread.
// The panel may be closed before the block runs, hence the weak pointer.
void VideoSettingsVC::onlineSubtitleDidLoad() {
    std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) {
            self->updateMainSubtitleMenu();
            self->updateSecondSubtitleMenu();
        }
    });
}

void VideoSettingsVC::loadSubtitleFile() {
    auto manager = playerManager();
    if (manager && manager->isVideoLoaded) manager->pause(true);
    presentSubtitleDocumentPicker();
}

void VideoSettingsVC::presentSubtitleDocumentPicker() {
    auto picker = subtitleDocumentPicker(CXUtils::documentsDirectory());
    picker->delegate = std::static_pointer_cast<VideoSettingsVC>(shared());
    // The member keeps a reference to the picker beyond this call.
    documentPicker = picker;
    present(picker, true);
}

void VideoSettingsVC::documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController&,
                                                           const std::vector<URL>& urls) {
    importSubtitleFiles(urls);
}

// Takes the first picked file only and ignores the rest. The file is copied into the local
// subtitles folder and the copy is given to the player, so the track does not depend on the picked
// location. An empty list or a file of another type ends the call with nothing changed.
void VideoSettingsVC::importSubtitleFiles(const std::vector<URL>& urls) {
    if (urls.empty() || !isSubtitleFile(urls.front())) return;
    namespace fs = std::filesystem;
    const URL& picked = urls.front();
    auto folder = CXUtils::localSubtitlesFolder();
    std::error_code ec;
    std::optional<fs::path> copied;
    if (folder) {
        fs::path target = fs::path(folder.value().path()) / picked.lastPathComponent();
        // If the folder already has this name with the same bytes, that file is reused. Importing
        // a subtitle twice, or picking it from this very folder, therefore leaves no duplicate.
        if (fs::exists(target, ec) && sameContents(target, picked.path())) {
            copied = target;
        } else {
            // Same name but other contents: the file gets a new name, so the subtitle imported
            // earlier is kept. With "a.srt" already there, a different "a.srt" is stored beside
            // it.
            if (fs::exists(target, ec)) target = uniqueFileURL(URL::fileURLWithPath(target.string())).path();
            // copied is set only after a successful copy, so a failure leaves it empty and leads
            // to the error log below.
            if (fs::copy_file(picked.path(), target, ec) && !ec) copied = target;
        }
    }
    if (!copied) {
        // Two failures end here: the folder could not be obtained, which carries its own error, or
        // the copy failed, which left its reason in ec.
        CXLogger::error("Subtitle import failed: " + (folder ? ec.message() : folder.error().localizedDescription()));
    } else {
        CXLogger::info("Subtitle imported as " + copied->string());
        if (auto manager = playerManager()) {
            manager->addExternalSubtitle(copied->string(), true);
            manager->resume(true);
        }
    }
    // Runs after success and failure alike, so the menus match the player's real track list.
    updateMainSubtitleMenu();
    updateSecondSubtitleMenu();
}

// ---- Delay ----

void VideoSettingsVC::applySubtitleDelay(double seconds) {
    double value = std::clamp(seconds, -600.0, 600.0);
    if (auto manager = playerManager()) manager->setSubtitleDelay(value);
    // Exactly 0 empties the field, so that its placeholder shows.
    subtitleDelayTextfield->setText(value == 0 ? std::string() : signedSecondsString(value));
    // Setting a stepper's value or a field's text from code sends no control event in UIKit, so
    // this does not call the handlers again.
    subtitleDelayStepper->setValue(value);
}

void VideoSettingsVC::changeStepperSubtitleDelay(UIStepper& sender) { applySubtitleDelay(sender.value()); }

void VideoSettingsVC::changeCustomSubtitleDelay(UITextField& sender) {
    if (!sender.text()) return;
    // Text that can't be read as seconds is not applied. The lines below fetch the player's
    // current delay instead, which replaces the bad text in the field.
    if (auto parsed = secondsValue(*sender.text())) return applySubtitleDelay(*parsed);
    auto manager = playerManager();
    applySubtitleDelay(manager ? manager->mpvManager->getDouble("sub-delay") : 0);
}

void VideoSettingsVC::lockSubtitleDelayBtn(UIButton& sender) {
    // The button's selected state is the lock state, so it is flipped first and then stored.
    sender.setSelected(!sender.isSelected());
    CXDefaults::set(sender.isSelected(), "lockSubtitleDelay");
    auto manager = playerManager();
    // The current delay is saved on unlocking as well as on locking, and as 0 if there is no
    // player.
    CXDefaults::set(manager ? manager->mpvManager->getDouble("sub-delay") : 0.0, "subtitleDelay");
}

// ---- Size and position ----

void VideoSettingsVC::changeSubtitleSize(UISlider& sender) {
    if (auto manager = playerManager()) manager->setSubtitleScale(subtitleScaleForSliderValue(sender.value()));
}

void VideoSettingsVC::resetSubtitleSize(UIButton&) {
    auto manager = playerManager();
    if (manager) manager->setSubtitleScale(1);
    // The slider is set from the scale read back from the player, not from an assumed 1. Scale 1
    // gives 0, the centre, which is also the result with no player.
    subtitleSizeSlider->setValue(
        subtitleSizeSliderValue(manager ? std::optional<double>(manager->mpvManager->getDouble("sub-scale")) : std::nullopt),
        true);
}

void VideoSettingsVC::changeSubtitlePosition(UISlider& sender) {
    // The player takes a whole number, and the fraction is cut off: 99.9 becomes 99.
    if (auto manager = playerManager()) manager->setSubtitlePosition(static_cast<int64_t>(std::trunc(sender.value())));
}

void VideoSettingsVC::resetSubtitlePosition(UIButton&) {
    if (auto manager = playerManager()) manager->setSubtitlePosition(100);
    // The slider moves to 100 even with no player, although nothing is then set elsewhere.
    subtitlePositionSlider->setValue(100, true);
}

void VideoSettingsVC::forceOverwriteAssStyleAction(UISwitch& sender) {
    // The setting is stored before the player is updated, since the next statement reads it back
    // to choose between "force" and "yes".
    ArdoMPVSettings::setEnableOverwriteAssStyle(sender.isOn());
    if (auto manager = playerManager())
        manager->mpvManager->setString("sub-ass-override", ArdoMPVSettings::enableOverwriteAssStyle() ? "force" : "yes");
}

void VideoSettingsVC::styledSubPositonSwitchAction(UISwitch& sender) {
    // The flag is stored before the position and margins are sent again, so anything those calls
    // read from the defaults is already the new value.
    CXDefaults::set(sender.isOn(), "enablePositionForStyledSubtitle");
    if (auto manager = playerManager()) {
        manager->setSubtitlePosition(ArdoMPVSettings::subtitlePosition());
        manager->updateSubtitleMargins();
    }
}

// ---- Colours ----

void VideoSettingsVC::showBackgroundColor(const std::optional<UIColor>& color) {
    if (color && color->alpha != 0) {
        subtitleBackgroundColorBtn->setBackgroundColor(*color);
        subtitleBackgroundColorBtn->setTitle(std::string());
    } else {
        subtitleBackgroundColorBtn->setBackgroundColor(accentColor());
        subtitleBackgroundColorBtn->setTitle(localized("Subtitle.BackgroundColor.Transparent"));
    }
}

void VideoSettingsVC::updateSubtitleColorButtons() {
    // Gives nullopt both when nothing is stored and when the text can't be parsed, so one fallback
    // per button covers both cases.
    auto stored = [](const std::optional<std::string>& text) {
        return text ? colorWithComponentString(*text) : std::nullopt;
    };
    subtitleFontColorBtn->setBackgroundColor(stored(ArdoMPVSettings::subtitleFontColor()).value_or(UIColor::white()));
    subtitleBorderColorBtn->setBackgroundColor(stored(ArdoMPVSettings::subtitleBorderColor()).value_or(UIColor::black()));
    auto background = ArdoMPVSettings::subtitleBackgroundColor();
    // The background needs the two cases apart: nothing stored means transparent, while stored
    // text that can't be parsed is shown as the accent colour.
    if (!background) showBackgroundColor(std::nullopt);
    else showBackgroundColor(stored(background).value_or(accentColor()));
}

void VideoSettingsVC::showColorPicker(UIButton& sender) {
    auto picker = std::make_shared<UIColorPickerViewController>();
    picker->modalPresentationStyle = UIModalPresentationStyle::popover;
    picker->modalTransitionStyle = UIModalTransitionStyle::crossDissolve;
    // The delegate callback receives only the picker, so the tag travels on the picker's view to
    // say which colour is being edited.
    picker->view()->tag = sender.tag;
    // Opacity can be chosen only for the background, the one colour here that may be transparent.
    picker->supportsAlpha = sender.tag == backgroundColorTag;
    std::optional<std::string> stored;
    // The fallback is the picker's starting colour if nothing usable is stored: white for the
    // font, black for the border and clear for the background. These match what the buttons show
    // in that state.
    UIColor fallback = UIColor::white();
    if (sender.tag == fontColorTag) stored = ArdoMPVSettings::subtitleFontColor();
    else if (sender.tag == borderColorTag) stored = ArdoMPVSettings::subtitleBorderColor(), fallback = UIColor::black();
    else if (sender.tag == backgroundColorTag) stored = ArdoMPVSettings::subtitleBackgroundColor(), fallback = UIColor::clear();
    auto start = stored ? colorWithComponentString(*stored) : std::nullopt;
    picker->selectedColor = start.value_or(fallback);
    picker->delegate = std::static_pointer_cast<VideoSettingsVC>(shared());
    // On iPad a popover needs a source to point at, and UIKit raises an exception when it is
    // presented without one. The popover controller exists because the popover style was set
    // above.
    if (auto popover = picker->popoverPresentationController())
        popover->sourceView = std::static_pointer_cast<UIView>(sender.shared_from_this());
    colorPicker = picker;
    present(picker, true);
}

void VideoSettingsVC::colorPickerViewControllerDidSelectColor(UIColorPickerViewController& picker,
                                                              const UIColor& color, bool continuously) {
    // While the user drags, the picker reports many passing colours. They are skipped, so only the
    // final one is stored and sent to the player.
    if (continuously) return;
    std::string text = componentString(color);
    auto manager = playerManager();
    // Each case does the same three things: stores the colour, sends it to the player if there is
    // one, and repaints the button. Without a player the choice is still kept in the settings.
    switch (picker.view()->tag) {
    case fontColorTag:
        ArdoMPVSettings::setSubtitleFontColor(text);
        if (manager) manager->mpvManager->setString("options/sub-color", text);
        subtitleFontColorBtn->setBackgroundColor(color);
        break;
    case borderColorTag:
        ArdoMPVSettings::setSubtitleBorderColor(text);
        if (manager) manager->mpvManager->setString("options/sub-border-color", text);
        subtitleBorderColorBtn->setBackgroundColor(color);
        break;
    case backgroundColorTag:
        ArdoMPVSettings::setSubtitleBackgroundColor(text);
        if (manager) manager->mpvManager->setString("options/sub-back-color", text);
        // The background goes through showBackgroundColor because the picked colour may have alpha
        // 0, which needs the text in place of the plain colour.
        showBackgroundColor(color);
        break;
    default: break;
    }
}

// ---- Border width and encoding ----

void VideoSettingsVC::updateSubtitleBorderWidthMenu() {
    // The tick and title come from the stored setting, not from the player, so this menu works
    // with no player too.
    double stored = ArdoMPVSettings::subtitleBorderWidth();
    std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());
    std::vector<std::shared_ptr<UIAction>> actions;
    for (double width : borderWidths()) {
        auto action = UIAction::make(shortestDecimalString(width), {}, 0, [weak, width](UIAction&) {
            auto self = weak.lock();
            if (!self) return;
            ArdoMPVSettings::setSubtitleBorderWidth(width);
            if (auto m = self->playerManager()) m->mpvManager->setDouble("options/sub-border-size", width);
            // The tick is fixed when an action is built, so the menu is rebuilt to move it to the
            // new width.
            self->updateSubtitleBorderWidthMenu();
        });
        // A stored width outside the list, such as 2.5, leaves every entry unticked, but the title
        // still shows it.
        action->state = width == stored ? UIAction::State::on : UIAction::State::off;
        actions.push_back(action);
    }
    subtitleBorderWidthBtn->menu = UIMenu::make("", actions);
    subtitleBorderWidthBtn->showsMenuAsPrimaryAction = true;
    subtitleBorderWidthBtn->setTitle(shortestDecimalString(stored));
}

void VideoSettingsVC::updateSubtitleEncodingMenu() {
    auto manager = playerManager();
    // "auto" is used both without a player and when the property has no value.
    std::string current = manager ? manager->mpvManager->getString("sub-codepage").value_or("auto") : "auto";
    std::weak_ptr<VideoSettingsVC> weak = std::static_pointer_cast<VideoSettingsVC>(shared());
    std::vector<std::shared_ptr<UIAction>> actions;
    for (const auto& row : textEncodings()) {
        std::string value = row.engineValue;
        auto action = UIAction::make(localized(row.titleKey), {}, 0, [weak, value](UIAction&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto m = self->playerManager()) {
                m->mpvManager->setString("sub-codepage", value);
                // External subtitles already loaded were decoded with the old codepage, so they
                // are reloaded after the new one is set. The order matters: reloading first would
                // use the old value again.
                m->reloadExternalSubtitles();
            }
            // The state is read from the player again. With no player the choice is not kept, and
            // the menu returns to "auto".
            self->updateSubtitleEncodingMenu();
        });
        action->state = value == current ? UIAction::State::on : UIAction::State::off;
        actions.push_back(action);
    }
    subtitleEncodingBtn->menu = UIMenu::make("", actions);
    subtitleEncodingBtn->showsMenuAsPrimaryAction = true;
    // For a codepage missing from the table, the title shows the automatic entry, row 0, while no
    // entry is ticked.
    size_t row = encodingRow(current).value_or(0);
    subtitleEncodingBtn->setTitle(localized(textEncodings()[row].titleKey));
}
