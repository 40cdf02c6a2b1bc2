#pragma once
// Opens a drive's membership or purchase page only when it is an https address the system can
// open: the 115 address comes from the drive's reply.

#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIApplication.h"

#include <string>

inline void openMembershipPage(const std::string& text) {
    auto url = URL::string(text);
    if (!url || url->scheme() != "https") return;
    if (UIApplication::shared().canOpenURL(*url)) UIApplication::shared().open(*url);
}
