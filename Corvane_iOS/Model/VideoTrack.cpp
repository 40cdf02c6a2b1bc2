/*
 * Fills the track's display texts once, at construction, so changing width, height or another
 * field later does not update them.
 */
#include "Corvane_iOS/Model/VideoTrack.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/MediaTime.h"

namespace {
std::string unknown() { return localized("Video.Info.Unknown"); }
} // namespace

VideoTrack::VideoTrack(int64_t id, const std::optional<std::string>& title, const std::optional<std::string>& codec,
                       float fps, int64_t bitRate, std::optional<double> duration, const std::string& fileName,
                       std::optional<int64_t> width, std::optional<int64_t> height)
    : id(id), title(title.value_or(fileName)), fps(fps), bitRate(bitRate), width(width), height(height) {
    auto w = width.value_or(0), h = height.value_or(0);
    // A zero width or height counts as missing: 1920 by 0 reads as unknown, not as "1920 x 0".
    resolution = w != 0 && h != 0 ? std::to_string(w) + " x " + std::to_string(h) : unknown();
    // The parameters hide the members of the same name, hence this->.
    this->duration = duration ? MediaTime{*duration}.stringRepresentation(0) : unknown();
    this->codec = codec ? *codec : unknown();
}
