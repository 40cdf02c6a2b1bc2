#pragma once
// The app's modal progress card over the key window: a spinner, a fraction, or a success, error
// or failure mark with a text, until dismissed (the marks dismiss themselves after a moment on
// the shared clock). Callable from any thread: the view work is queued to the main queue, in
// call order, so a dismiss that follows a show always wins.

#include "Platform/UIKit/UIColor.h"

#include <optional>
#include <string>

class ProgressHUD {
public:
    ProgressHUD() = delete;

    enum class Form { none, spinner, fraction, success, error, failed };

    static void show();
    static void showProgress(double fraction);
    static void showSuccess(const std::string& text);
    static void showError(const std::string& text);
    static void showFailed(const std::string& text);
    static void dismiss();

    // The colour of the spinner and the marks, and of the status text.
    static void setAnimationColor(UIColor color);
    static void setStatusTextColor(UIColor color);

    // What the main queue shows now (none once dismissed).
    static Form currentForm();
    static std::optional<std::string> currentText();
    static double currentFraction();
    // How many times a card was shown (each show or mark counts once), for tests.
    static int showCount();
};
