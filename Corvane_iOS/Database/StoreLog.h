#pragma once
// Log lines of the library store, with the level prefixes the app's logger
// uses ("[E] ", "[I] ", "[D] ").
//
// Stand-in until CXLogger lands: lines go to spdlog, and tests can watch them.
// Never pass row values here: a store error carries the SQLite message, which
// names tables and constraints only.

#include <functional>
#include <string>

namespace StoreLog {

enum class Level { debug, info, error };

void error(const std::string& message);
void info(const std::string& message);
void debug(const std::string& message);

// Tests: receives every line (with its prefix); an empty function stops it.
void setObserver(std::function<void(Level, const std::string&)> observer);

}  // namespace StoreLog
