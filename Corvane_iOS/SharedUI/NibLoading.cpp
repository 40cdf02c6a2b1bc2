/*
 * Reports a nib that could not be loaded, first on stderr and in the log, then in an error alert.
 */
#include "Corvane_iOS/SharedUI/NibLoading.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"

#include <cstdio>

void nibLoadingFailed(const std::string& nibName, const char* why) {
    const std::string line = "[loadFromNib] cannot load nib \"" + nibName + "\": " + why;
    std::fprintf(stderr, "%s\n", line.c_str());
    CXLogger::error(line);
    // The alert is itself a nib: a failure while showing it is only logged.
    static bool showing = false;
    if (showing || nibName == CXAlert::className) return;
    showing = true;
    char message[512];
    // The localized text is the format string, so it has to take exactly one string argument. A
    // long result is cut to 511 bytes.
    std::snprintf(message, sizeof message, localized("Interface.LoadFailed").c_str(), nibName.c_str());
    CXAlert::show(std::nullopt, std::string(message), CXAlertType::error, std::nullopt, std::nullopt, std::nullopt,
                  false);
    // Cleared so that a later failure can show its own alert.
    showing = false;
}

void ensureInterfaceFilesRegistered() { registerKitInterfaceFiles(); }
