#pragma once
// An external subtitle the player screen adds once the media is open: its address and the
// request headers that address needs (a drive's or a server's credentials).

#include "Platform/Foundation/URL.h"

#include <map>
#include <optional>
#include <string>

struct SubtitleParam {
    std::optional<std::string> name;
    URL url;
    std::map<std::string, std::string> headers;
};
