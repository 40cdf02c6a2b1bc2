#pragma once
// The user agent the Baidu drive expects of its video clients: "xpanvideo;lumora;1.0.0;macOS;"
// + the system version "major.minor.patch" + ";ts". The streaming request sends it and the play
// records carry it for the player's own requests, so both must read this one text.

#include "Platform/Foundation/ProcessInfo.h"

#include <string>

std::string baiduClientUserAgent(const OperatingSystemVersion& version);
// With ProcessInfo's operating-system version, read once per process.
const std::string& baiduClientUserAgent();
