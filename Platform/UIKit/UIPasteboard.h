#pragma once
// The system clipboard: the desktop's own (SDL's) while the window host runs, so that text
// copied here pastes in other programs and back; an in-process one where no window is open
// (headless runs). Main thread only.

#include <optional>
#include <string>

class UIPasteboard {
public:
    static UIPasteboard& general();
    std::optional<std::string> string() const;
    void setString(const std::string& text);

private:
    std::optional<std::string> local_;
};
