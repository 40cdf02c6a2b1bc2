#pragma once
// What the app bundle says of itself, for the engine's start-up banner: identity, versions and
// the build's branch, commit, configuration and date.

#include "Platform/Foundation/PropertyList.h"

#include <optional>
#include <string>
#include <utility>

class InfoDictionary {
public:
    enum class BuildType { beta, nightly, release, debug };
    static const char* rawValue(BuildType type);    // "Beta", "Nightly", "Release", "Debug"
    static const char* description(BuildType type); // "BETA", "NIGHTLY", "RELEASE", "DEBUG"

    explicit InfoDictionary(PropertyListValue::Dictionary dictionary) : dictionary(std::move(dictionary)) {}
    // The main bundle's, made on first use.
    static const InfoDictionary& shared();

    const PropertyListValue::Dictionary dictionary;

    // A missing identifier or version stops the process: the bundle is broken.
    std::string bundleIdentifier() const;
    std::pair<std::string, std::string> version() const; // (short version, build version)
    std::optional<std::string> buildBranch() const;
    std::optional<std::string> buildCommit() const;
    std::optional<std::string> shortCommitSHA() const; // the first 7 characters
    std::optional<std::string> buildConfiguration() const;
    // The ISO 8601 build date in the device locale's medium date and time styles.
    std::optional<std::string> buildDate() const;
    BuildType buildType() const; // nightly unless the configuration names another
    std::optional<std::string> buildTypeIdentifier() const; // none for release builds
    std::string copyright() const;

    // The banner, the notice and the build line, each a debug entry of the module log.
    void logDebugInfo() const;

private:
    std::optional<std::string> text(const std::string& key) const;
    std::optional<std::string> buildValue(const std::string& field) const;
};
