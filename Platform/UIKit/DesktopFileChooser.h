#pragma once
// The desktop's own file chooser, through the XDG desktop portal (org.freedesktop.portal.
// FileChooser) on the session bus. The document picker asks it once the app's host has turned
// it on; tests turn it on over a private bus with a portal of their own. Call from the main
// thread; the answer comes on the main queue.

#include "Platform/Foundation/URL.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class DesktopFileChooser {
public:
    struct Options {
        std::string title;
        bool directory = false;
        bool multiple = false;
        std::optional<std::string> currentFolder;
        // Glob patterns ("*.mp4") of the files offered; none: any file.
        std::vector<std::string> patterns;
    };
    // The chosen files or folders; empty when the user cancelled. Nothing when no portal
    // answered, so the caller shows its own list instead.
    using Answer = std::function<void(std::optional<std::vector<URL>>)>;

    static void open(const Options& options, Answer answer);

    // Off until the host turns it on. Thread-safe.
    static bool isEnabled();
    static void setEnabled(bool enabled);
};
