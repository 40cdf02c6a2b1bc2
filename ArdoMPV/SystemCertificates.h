#pragma once
// The system's CA bundle, for libmpv's and FFmpeg's TLS (neither checks a peer by default, and
// FFmpeg has no bundle of its own with GnuTLS). None when the system has no known bundle.

#include <optional>
#include <string>

std::optional<std::string> systemCAFile();
