/*
 * Writes messages to stderr; the fatal variant also flushes and aborts, so it does not return.
 */
#include "Platform/Dispatch/Internal/Fatal.h"

#include <cstdio>
#include <cstdlib>

void dispatchFatal(const std::string& message) {
    std::fprintf(stderr, "Dispatch: fatal: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

void dispatchWarning(const std::string& message) {
    std::fprintf(stderr, "Dispatch: %s\n", message.c_str());
}
