/*
 * Builds the user agent text from a system version; the overload without arguments builds it once,
 * on first use, and returns that same string afterwards.
 */
#include "ArdoFileProvider/Drives/BaiduClientUserAgent.h"

std::string baiduClientUserAgent(const OperatingSystemVersion& version) {
    return "xpanvideo;lumora;1.0.0;macOS;" + std::to_string(version.majorVersion) + "." +
           std::to_string(version.minorVersion) + "." + std::to_string(version.patchVersion) + ";ts";
}

const std::string& baiduClientUserAgent() {
    static const std::string agent =
        baiduClientUserAgent(ProcessInfo::processInfo().operatingSystemVersion());
    return agent;
}
