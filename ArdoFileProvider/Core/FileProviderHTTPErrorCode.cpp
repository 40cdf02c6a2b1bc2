/*
 * Maps status numbers to enum cases and to texts through one table per status class. The tables
 * sit behind functions, and the classes array ties each one to its number range and a general
 * class name. Going from number to case asks the tables alone, while going from case to text picks
 * the class by range first and then looks in its table. The platform's phrase is fetched
 * separately and uses none of this.
 */
#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"

#include "Platform/Foundation/HTTPURLResponse.h"

#include <map>

namespace {

// One table per class, as the texts are looked up by the number's class.
const std::map<int, const char*>& informational() {
    // Built on the first call and kept for the life of the program, so handing out a reference is
    // fine; C++ makes this initialisation happen once even when several threads call together.
    static const std::map<int, const char*> table{
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}};
    return table;
}

const std::map<int, const char*>& success() {
    // The keys jump from 208 to 226. A number in between, such as 210, has no case but still falls
    // in the success range, so its text is "Success".
    static const std::map<int, const char*> table{{200, "OK"},
                                                  {201, "Created"},
                                                  {202, "Accepted"},
                                                  {203, "Non-Authoritative Information"},
                                                  {204, "No Content"},
                                                  {205, "Reset Content"},
                                                  {206, "Partial Content"},
                                                  {207, "Multi-Status"},
                                                  {208, "Already Reported"},
                                                  {226, "IM Used"}};
    return table;
}

const std::map<int, const char*>& redirection() {
    static const std::map<int, const char*> table{
        {300, "Multiple Choices"}, {301, "Moved Permanently"},  {302, "Found"},
        {303, "See Other"},        {304, "Not Modified"},       {305, "Use Proxy"},
        {306, "Switch Proxy"},     {307, "Temporary Redirect"}, {308, "Permanent Redirect"}};
    return table;
}

const std::map<int, const char*>& clientError() {
    // Gaps such as 418 or 430 match gaps in the enum. A new code needs both an enum case and an
    // entry here, since the number lookup consults only the table.
    static const std::map<int, const char*> table{{400, "Bad Request"},
                                                  {401, "Unauthorized/Expired Session"},
                                                  {402, "Payment Required"},
                                                  {403, "Forbidden"},
                                                  {404, "Not Found"},
                                                  {405, "Method Not Allowed"},
                                                  {406, "Not Acceptable"},
                                                  {407, "Proxy Authentication Required"},
                                                  {408, "Request Timeout"},
                                                  {409, "Conflict"},
                                                  {410, "Gone"},
                                                  {411, "Length Required"},
                                                  {412, "Precondition Failed"},
                                                  {413, "Payload Too Large"},
                                                  {414, "URI Too Long"},
                                                  {415, "Unsupported Media Type"},
                                                  {416, "Range Not Satisfiable"},
                                                  {417, "Expectation Failed"},
                                                  {421, "Misdirected Request"},
                                                  {422, "Unprocessable Entity"},
                                                  {423, "Locked"},
                                                  {424, "Failed Dependency"},
                                                  {425, "Unordered Collection"},
                                                  {426, "Upgrade Required"},
                                                  {428, "Precondition Required"},
                                                  {429, "Too Many Requests"},
                                                  {431, "Request Header Fields Too Large"},
                                                  {451, "Unavailable For Legal Reasons"}};
    return table;
}

const std::map<int, const char*>& serverError() {
    static const std::map<int, const char*> table{{500, "Internal Server Error"},
                                                  {501, "Not Implemented"},
                                                  {502, "Bad Gateway"},
                                                  {503, "Service Unavailable"},
                                                  {504, "Gateway Timeout"},
                                                  {505, "HTTP Version Not Supported"},
                                                  {506, "Variant Also Negotiates"},
                                                  {507, "Insufficient Storage"},
                                                  {508, "Loop Detected"},
                                                  {509, "Bandwidth Limit Exceeded"},
                                                  {510, "Not Extended"},
                                                  {511, "Network Authentication Required"}};
    return table;
}

// Describes one status class; low and high are both inclusive. The table is held as a function
// pointer, so filling the array builds no map.
struct ClassTable {
    int low, high;
    const std::map<int, const char*>& (*table)();
    const char* className;
};

// Each range runs from the smallest to the largest key of its table, and no two ranges overlap.
// When a table gains a key outside its range, widen the range too: otherwise the number converts
// to a case whose text is "Unknown".
const ClassTable classes[] = {
    {100, 102, informational, "Informational"}, {200, 226, success, "Success"},
    {300, 308, redirection, "Redirection"},     {400, 451, clientError, "Client Error"},
    {500, 511, serverError, "Server Error"},
};

} // namespace

// Membership in a table decides, not the range: 404 gives notFound, while 418 lies within 400 to
// 451 but has no entry and gives none. That keeps the cast below from producing a value without a
// named case.
std::optional<FileProviderHTTPErrorCode> fileProviderHTTPErrorCode(int rawValue) {
    for (const auto& c : classes)
        if (c.table().count(rawValue)) return static_cast<FileProviderHTTPErrorCode>(rawValue);
    return std::nullopt;
}

std::string description(FileProviderHTTPErrorCode code) {
    int number = rawValue(code);
    for (const auto& c : classes) {
        // Ranges don't overlap, so at most one class gets past this test and the loop never needs
        // a second lookup.
        if (number < c.low || number > c.high) continue;
        auto it = c.table().find(number);
        // The class name serves a value cast to the enum without a table entry: 430 reads "Client
        // Error".
        return it != c.table().end() ? it->second : c.className;
    }
    // Reached when the number lies in no range, such as 0, 299 or 600.
    return "Unknown";
}

// Bypasses the tables, so the wording can differ from description(), which has its own text for
// 401, for instance.
std::string localizedStatusText(FileProviderHTTPErrorCode code) {
    return HTTPURLResponse::localizedString(rawValue(code));
}
