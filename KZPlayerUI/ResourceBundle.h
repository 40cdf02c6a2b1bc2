#pragma once
// The player screen's own resources: the folder "KZPlayerUI_KZPlayerUI.bundle" with its string
// tables (Strings/<language>.json, the English text as key) and images (Images/). It is looked
// for, in order, in the main bundle's resource folder, beside the library that holds this
// code, and beside the program. Found once, then read-only: any thread.

#include <optional>
#include <string>
#include <vector>

class ResourceBundle {
public:
    static constexpr const char* bundleName = "KZPlayerUI_KZPlayerUI.bundle";

    // The module's bundle, searched on first use. Without one, texts read as their keys and
    // images are missing, and the first use logs the error.
    static const ResourceBundle& shared();
    // The first candidate folder that holds the bundle, as the bundle's path.
    static std::optional<std::string> find(const std::vector<std::string>& candidateFolders);
    // The folders shared() searches, in order.
    static std::vector<std::string> candidateFolders();

    explicit ResourceBundle(std::optional<std::string> path);

    // The text for `key` in the preferred language, else English, else the key.
    std::string localizedString(const std::string& key) const;
    static std::string localized(const std::string& key) { return shared().localizedString(key); }
    // The file of a module image ("switch_landscape"), SVG or PNG.
    std::optional<std::string> imagePath(const std::string& name) const;
    const std::optional<std::string>& path() const { return path_; }

private:
    std::optional<std::string> path_;
    std::vector<std::string> languages_;
};
