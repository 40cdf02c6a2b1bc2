#pragma once
// User-visible texts by key from the app's default string table; the key itself when the table
// has no entry. The comment is for translators only.

#include <string>
#include <string_view>

std::string localized(std::string_view key, std::string_view comment = {});
