#pragma once
// Counting KZLogger lines in a capture (a record is the message and one trailing blank).

#include "KZPlayerCore/Core/tests/LogCapture.h"

#include <string>

inline int countLines(LogCapture& log, const std::string& message) {
    int n = 0;
    for (const auto& r : log.records())
        if (r.text == message || r.text == message + " ") ++n;
    return n;
}

inline int countLinesStartingWith(LogCapture& log, const std::string& prefix) {
    int n = 0;
    for (const auto& r : log.records())
        if (r.text.rfind(prefix, 0) == 0) ++n;
    return n;
}
