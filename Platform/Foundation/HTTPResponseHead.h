#pragma once
// The head of an HTTP response, taken line by line as libcurl hands it over. A status line
// starts a new head (an interim 100 or a redirect's head comes before the final one); a
// line starting with white space continues the last field; a repeated field is joined to
// the first with ", ", as HTTP allows for lists.
//
// A head is bounded in fields and bytes: past either bound it is refused, and the load with it.
// Interim heads (1xx) count against the bytes of the head they come before.

#include "Platform/Foundation/HTTPHeaderFields.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

struct HTTPResponseHead {
    static constexpr std::size_t maximumFieldCount = 1000;
    static constexpr std::size_t maximumSize = 256 * 1024;

    // The three-digit code of the last status line, 0 while none was read or it had none.
    int status = 0;
    HTTPHeaderFields headers;
    // Why the head was refused, in a sentence for the load's error; empty while it is not.
    std::string refusal;

    // One line, with or without its line end. Lines that are neither a status line nor a
    // field are skipped. False once the head is past a bound; the lines after are not taken.
    bool takeLine(std::string_view line);

private:
    // Each field's place in `headers` by its lower-cased name: a head of many fields is read
    // without a search of them per line.
    std::unordered_map<std::string, std::size_t> places_;
    std::size_t lastField_ = 0; // place + 1 of the field a folded line continues; 0 for none
    std::size_t size_ = 0;      // bytes of this head's lines so far, its interim heads' included
};
