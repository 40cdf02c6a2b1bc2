/*
 * Turns the app bundle's property dictionary into version, build and banner text. Lookups go
 * through text(), which yields nothing for an absent or non-text entry; the build facts first put
 * the bundle identifier in front of their key. The identifier and the two version texts are
 * required and the process aborts without them, while a build fact may simply be missing.
 * logDebugInfo() gathers these values and hands them to Logger.
 */
#include "ArdoMPV/InfoDictionary.h"

#include "ArdoMPV/Logger.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "Fatal error: %s\n", message.c_str());
    std::abort();
}

} // namespace

// buildType() compares these exact texts with the bundle's configuration value, so changing one
// changes which configuration is recognised.
const char* InfoDictionary::rawValue(BuildType type) {
    switch (type) {
    case BuildType::beta: return "Beta";
    case BuildType::nightly: return "Nightly";
    case BuildType::release: return "Release";
    case BuildType::debug: return "Debug";
    }
    return "";
}

const char* InfoDictionary::description(BuildType type) {
    switch (type) {
    case BuildType::beta: return "BETA";
    case BuildType::nightly: return "NIGHTLY";
    case BuildType::release: return "RELEASE";
    case BuildType::debug: return "DEBUG";
    }
    return "";
}

const InfoDictionary& InfoDictionary::shared() {
    // Allocated once and never destroyed, so the reference stays usable while the process exits.
    static const auto* info = new InfoDictionary(Bundle::main().infoDictionary());
    return *info;
}

std::optional<std::string> InfoDictionary::text(const std::string& key) const {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.stringValue()) return std::nullopt;
    return *it->second.stringValue();
}

// With the identifier "a.b", the field "branch" is looked up as "a.b.build.branch". The identifier
// is read first, so a bundle without one stops the process here too.
std::optional<std::string> InfoDictionary::buildValue(const std::string& field) const {
    return text(bundleIdentifier() + ".build." + field);
}

std::string InfoDictionary::bundleIdentifier() const {
    auto identifier = text("CFBundleIdentifier");
    if (!identifier) fatal("the info dictionary has no CFBundleIdentifier");
    return *identifier;
}

std::pair<std::string, std::string> InfoDictionary::version() const {
    auto shortVersion = text("CFBundleShortVersionString");
    auto build = text("CFBundleVersion");
    if (!shortVersion || !build) fatal("the info dictionary has no CFBundleShortVersionString or CFBundleVersion");
    return {*shortVersion, *build};
}

std::optional<std::string> InfoDictionary::buildBranch() const { return buildValue("branch"); }
std::optional<std::string> InfoDictionary::buildCommit() const { return buildValue("commit"); }
std::optional<std::string> InfoDictionary::buildConfiguration() const { return buildValue("configuration"); }

std::optional<std::string> InfoDictionary::shortCommitSHA() const {
    auto commit = buildCommit();
    if (!commit) return std::nullopt;
    // A commit text shorter than 7 characters comes back whole.
    return commit->substr(0, 7);
}

std::optional<std::string> InfoDictionary::buildDate() const {
    auto text = buildValue("date");
    if (!text) return std::nullopt;
    // A text that does not parse counts as no date, the same as a missing entry.
    auto date = ISO8601DateFormatter().date(*text);
    if (!date) return std::nullopt;
    DateFormatter formatter;
    formatter.setDateStyle(DateFormatter::Style::mediumStyle);
    formatter.setTimeStyle(DateFormatter::Style::mediumStyle);
    return formatter.string(*date);
}

InfoDictionary::BuildType InfoDictionary::buildType() const {
    auto configuration = buildConfiguration();
    // The match is exact: "Release" gives release, while "release" or an absent value falls
    // through to nightly.
    for (auto type : {BuildType::beta, BuildType::nightly, BuildType::release, BuildType::debug})
        if (configuration && *configuration == rawValue(type)) return type;
    return BuildType::nightly;
}

std::optional<std::string> InfoDictionary::buildTypeIdentifier() const {
    auto type = buildType();
    if (type == BuildType::release) return std::nullopt;
    return description(type);
}

std::string InfoDictionary::copyright() const {
    return "Lumora video engine, built on mpv and FFmpeg.\n"
           "mpv and FFmpeg are free software under the LGPL; see their licences for the terms.\n"
           "Copyright the Lumora authors.";
}

void InfoDictionary::logDebugInfo() const {
    auto [shortVersion, build] = version();
    std::string banner = "Tavrel " + shortVersion + " Build " + build;
    if (auto identifier = buildTypeIdentifier()) banner += " " + *identifier;
    Logger::log(banner, Logger::Level::debug);
    std::istringstream notice(copyright());
    // One entry per line: Logger escapes control characters, so a line break inside a message
    // would not start a new line.
    for (std::string line; std::getline(notice, line);) Logger::log(line, Logger::Level::debug);
    auto branch = buildBranch();
    auto commit = buildCommit();
    auto date = buildDate();
    // Written only when all three facts are known; a partial set gives no build line.
    if (branch && commit && date)
        Logger::log("Built " + *date + " from branch " + *branch + ", commit " + *commit, Logger::Level::debug);
}
