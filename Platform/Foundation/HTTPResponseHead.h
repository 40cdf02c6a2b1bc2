#pragma once
// The head of an HTTP response, taken line by line as libcurl hands it over. A status line
// starts a new head (an interim 100 or a redirect's head comes before the final one); a
// line starting with white space continues the last field; a repeated field is joined to
// the first with ", ", as HTTP allows for lists.

#include "Platform/Foundation/HTTPHeaderFields.h"

#include <string>
#include <string_view>

struct HTTPResponseHead {
    // The three-digit code of the last status line, 0 while none was read or it had none.
    int status = 0;
    HTTPHeaderFields headers;
    std::string lastHeaderName;

    // One line, with or without its line end. Lines that are neither a status line nor a
    // field are skipped.
    void takeLine(std::string_view line);
};
