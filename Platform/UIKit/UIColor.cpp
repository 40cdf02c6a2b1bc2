/*
 * Builds, resolves and looks up colour values. The semantic colours pair a light and a dark set of
 * components, and resolving picks one set and returns a plain colour. Colours can also come from
 * hex text, which is how the asset files spell them. Those files are read on the first lookup by
 * name and kept in one map, shared under a mutex.
 */
#include "Platform/UIKit/UIColor.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

// Prints the plain components alone, so a dynamic colour shows its light value. %g needs at most
// 13 characters for a finite double, so four of them and the fixed text fit in 96 bytes.
std::string UIColor::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "UIColor(%g %g %g %g)", red, green, blue, alpha);
    return buf;
}

UIColor UIColor::resolvedColor(bool dark) const {
    // A colour without a dark set is its own answer in both appearances. The results below carry
    // no dark set either, so resolving twice changes nothing.
    if (!hasDark_) return *this;
    if (dark) return {dark_[0], dark_[1], dark_[2], dark_[3]};
    return {red, green, blue, alpha};
}

UIColor UIColor::resolvedColor(const UITraitCollection& traits) const {
    return resolvedColor(traits.userInterfaceStyle == UIUserInterfaceStyle::dark);
}

UIColor UIColor::withAlphaComponent(double a) const {
    UIColor c = *this;
    c.alpha = a;
    // The dark set keeps its own alpha, so it is set too; otherwise a dynamic colour would return
    // to its old opacity in dark appearance.
    c.dark_[3] = a;
    return c;
}

UIColor UIColor::systemBackground() { return dynamic(white(), black()); }
UIColor UIColor::secondarySystemBackground() {
    return dynamic({0.949, 0.949, 0.969, 1}, {0.110, 0.110, 0.118, 1});
}
UIColor UIColor::label() { return dynamic(black(), white()); }
UIColor UIColor::secondaryLabel() { return dynamic({0.235, 0.235, 0.263, 0.6}, {0.922, 0.922, 0.961, 0.6}); }
UIColor UIColor::placeholderText() { return dynamic({0.235, 0.235, 0.263, 0.3}, {0.922, 0.922, 0.961, 0.3}); }
UIColor UIColor::separator() { return dynamic({0.235, 0.235, 0.263, 0.29}, {0.329, 0.329, 0.345, 0.6}); }
UIColor UIColor::systemBlue() { return dynamic({0, 0.478, 1, 1}, {0.039, 0.518, 1, 1}); }
// Both appearances look the same, yet the colour still reports itself as dynamic.
UIColor UIColor::systemGray() { return dynamic({0.557, 0.557, 0.576, 1}, {0.557, 0.557, 0.576, 1}); }
UIColor UIColor::systemRed() { return dynamic({1, 0.231, 0.188, 1}, {1, 0.271, 0.227, 1}); }

std::optional<UIColor> UIColor::fromHex(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    // Alpha starts at 255, so six digits give an opaque colour.
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        unsigned byte = 0;
        for (char ch : hex.substr(i * 2, 2)) {
            int d = (ch >= '0' && ch <= '9') ? ch - '0'
                    : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                    : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                               : -1;
            if (d < 0) return std::nullopt;
            // Shifts in one hex digit at a time: "3C" gives 3, then 3 * 16 + 12 = 60.
            byte = byte * 16 + static_cast<unsigned>(d);
        }
        v[i] = byte;
    }
    return UIColor(v[0] / 255.0, v[1] / 255.0, v[2] / 255.0, v[3] / 255.0);
}

namespace {

// Colour assets: every Resources/Colors/*.json is an object of
// "Name": {"light": "#RRGGBB[AA]", "dark": "#RRGGBB[AA]"} (or a single hex text).
std::map<std::string, UIColor> loadColorAssets() {
    std::map<std::string, UIColor> colors;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::path(Bundle::main().resourcePath()) / "Colors";
    // With the error code passed, a missing directory yields no entries instead of throwing, and
    // the map stays empty.
    for (auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto json = JSONSerialization::parsed(text);
        if (!json.is_object()) {
            std::fprintf(stderr, "[UIColor] unreadable colour assets %s\n", entry.path().c_str());
            continue;
        }
        for (auto& [name, value] : json.items()) {
            if (value.is_string()) {
                // A later entry with the same name replaces the earlier one, and directory order
                // is unspecified, so names should be unique across files. Text that is not valid
                // hex is skipped without a log line.
                if (auto c = UIColor::fromHex(value.get<std::string>())) colors[name] = *c;
            } else if (value.is_object() && value.contains("light")) {
                auto light = UIColor::fromHex(value.value("light", ""));
                // Without "dark" the light text serves both appearances. If either text fails to
                // parse, the whole entry is dropped.
                auto dark = UIColor::fromHex(value.value("dark", value.value("light", "")));
                if (light && dark) colors[name] = UIColor::dynamic(*light, *dark);
            }
        }
    }
    return colors;
}

} // namespace

std::optional<UIColor> UIColor::named(const std::string& name) {
    static std::mutex mutex;
    static std::optional<std::map<std::string, UIColor>> assets;
    std::lock_guard lock(mutex);
    // Loaded once, even if the result is empty; files changed afterwards are not seen.
    if (!assets) assets = loadColorAssets();
    auto it = assets->find(name);
    if (it == assets->end()) return std::nullopt;
    return it->second;
}
