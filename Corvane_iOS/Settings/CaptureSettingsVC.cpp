/*
 * Builds a settings table of three menu buttons and keeps their titles and check marks in step
 * with stored values. Each button has an update method that reads the value, sets the title and
 * attaches a newly built menu. Each menu action stores its value and calls that update method
 * again, so the stored value is the single source and the screen keeps no copy. The image format
 * goes through ArdoMPVSettings, the two GIF numbers through CXDefaults.
 */
#include "Corvane_iOS/Settings/CaptureSettingsVC.h"

#include "ArdoMPV/ArdoMPVSettings.h"
#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Playback/GifResolution.h"

namespace {

// The stored number when the key holds an integer, else the default.
std::optional<int64_t> storedNumber(const char* key, int64_t byDefault) {
    // The type is checked first so that a value of another kind falls back to the default: a
    // stored text "15" under "GifFPS" reads as 10. An integer that is no choice, say 12, is passed
    // on as it is, and the callers then match nothing.
    auto object = CXDefaults::object(key);
    if (!object || !object->isInteger()) return byDefault;
    return CXDefaults::optionalInteger(key);
}

std::optional<int64_t> frameRate() { return storedNumber("GifFPS", 10); }
std::optional<int64_t> height() { return storedNumber("GifRES", 360); }

} // namespace

// The outlets are weak and the local pointers end with this function, so the buttons live on
// through the rows put into staticSections.
std::shared_ptr<CaptureSettingsVC> CaptureSettingsVC::make() {
    auto screen = std::make_shared<CaptureSettingsVC>();
    screen->title = localized("Preferences.Capture.Title");
    auto format = menuButton("capture.imageFormat");
    auto fps = menuButton("capture.gifFPS");
    auto resolution = menuButton("capture.gifResolution");
    // The storyboard's titles, kept while the stored value is no choice.
    fps->setTitle(text(GifFPS::FPS_10));
    resolution->setTitle(GifResolutions::description(GifResolution::GIF_360P));
    screen->imageFormatBtn = format;
    screen->imageFPSBtn = fps;
    screen->imageResolutionBtn = resolution;
    StaticSection section;
    section.rows = {row("Preferences.Capture.ImageFormat", {format}), row("Preferences.Capture.GifFPS", {fps}),
                    row("Preferences.Capture.GifResolution", {resolution})};
    screen->staticSections = {section};
    return screen;
}

// Reads the values anew on each appearance, so a change made while the screen was away shows up.
// It also sets the first menus, which make leaves out.
void CaptureSettingsVC::viewWillAppear(bool animated) {
    SettingsTableVC::viewWillAppear(animated);
    updateImageFormatBtn();
    updateImageFPSBtn();
    updateImageResolutionBtn();
}

void CaptureSettingsVC::updateImageFormatBtn() {
    if (auto button = imageFormatBtn.lock()) {
        button->setTitle(ArdoMPVSettings::imageFormat());
        showMenu(*button, imageFormatMenu());
    }
}

// `current` is a std::string, so the comparison is of text, not of pointers. The actions may
// capture the bare pointer because string literals last as long as the program.
std::shared_ptr<UIMenu> CaptureSettingsVC::imageFormatMenu() {
    const std::string current = ArdoMPVSettings::imageFormat();
    std::vector<std::shared_ptr<UIAction>> actions;
    for (const char* format : {"jpg", "png"})
        actions.push_back(action<CaptureSettingsVC>(format, current == format, [format](CaptureSettingsVC& s) {
            ArdoMPVSettings::setImageFormat(format);
            // The check mark is fixed when a menu is built; without this the old choice would stay
            // marked.
            s.updateImageFormatBtn();
        }));
    return menu(std::move(actions));
}

void CaptureSettingsVC::updateImageFPSBtn() {
    auto button = imageFPSBtn.lock();
    if (!button) return;
    const auto current = frameRate();
    // The title changes on a match alone, so the loop may end without touching it.
    for (auto fps : GifFPSAllCases)
        if (current && framesPerSecond(fps) == *current) {
            button->setTitle(text(fps));
            break;
        }
    showMenu(*button, imageFPSMenu());
}

std::shared_ptr<UIMenu> CaptureSettingsVC::imageFPSMenu() {
    const auto current = frameRate();
    std::vector<std::shared_ptr<UIAction>> actions;
    for (auto fps : GifFPSAllCases) {
        const int64_t value = framesPerSecond(fps);
        // Comparing an empty optional with a number gives false, so no action is marked then. The
        // value is stored as an integer, the kind storedNumber accepts.
        actions.push_back(action<CaptureSettingsVC>(text(fps), current == value, [value](CaptureSettingsVC& s) {
            CXDefaults::set(value, "GifFPS");
            s.updateImageFPSBtn();
        }));
    }
    return menu(std::move(actions));
}

void CaptureSettingsVC::updateImageResolutionBtn() {
    auto button = imageResolutionBtn.lock();
    if (!button) return;
    const auto current = height();
    // Matches by pixel height, the unit that is stored, and not by the position of the case in the
    // list.
    for (auto resolution : GifResolutions::allCases)
        if (current && GifResolutions::pixelSize(resolution) == *current) {
            button->setTitle(GifResolutions::description(resolution));
            break;
        }
    showMenu(*button, imageResolutionMenu());
}

std::shared_ptr<UIMenu> CaptureSettingsVC::imageResolutionMenu() {
    const auto current = height();
    std::vector<std::shared_ptr<UIAction>> actions;
    for (auto resolution : GifResolutions::allCases) {
        const int64_t value = GifResolutions::pixelSize(resolution);
        actions.push_back(action<CaptureSettingsVC>(GifResolutions::description(resolution), current == value,
                                                    [value](CaptureSettingsVC& s) {
                                                        // Must be stored before the update call, which reads
                                                        // "GifRES" back to choose title and mark.
                                                        CXDefaults::set(value, "GifRES");
                                                        s.updateImageResolutionBtn();
                                                    }));
    }
    return menu(std::move(actions));
}
