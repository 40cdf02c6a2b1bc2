#pragma once
// Log text with what would let its reader in taken out, for lines the app does not write itself
// (FFmpeg's and libmpv's): user info, query and fragment of every address (redactingURLsIn), the
// values of credential query items and of credential header lines that stand without an address
// (a request's head, "header='...'" dumps), and every path segment of 32 or more hex digits, the
// shape of a relay item's secret prefix (MediaRelay). Pure; any thread.

#include <string>
#include <string_view>

std::string redactedForLog(std::string_view text);
