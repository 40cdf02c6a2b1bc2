#pragma once
// A unique name of letters only, for folders that hold videos. The name analyser reads the
// folders above a file: a UUID's hex groups ("-E223-", "-1E05-") read as episode numbers about
// once in fifty, which sent a test's movies to the TV queue now and then.

#include "Platform/Foundation/UUID.h"

#include <string>

inline std::string letterName(const std::string& prefix) {
    std::string name = prefix + "-";
    for (char c : UUID().uuidString()) {
        if (c == '-') continue;
        int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        name += static_cast<char>('g' + digit); // g..v: no digit, so no number to read
    }
    return name;
}
