#pragma once
// Case and diacritic folding for text comparisons with the [c] and [cd]
// options. The same ICU folding runs in SQL as lumora_fold(text, options), so
// a predicate folds the stored value and the argument alike.

#include <string>
#include <string_view>

struct sqlite3;

enum TextFoldOptions : int {
    kFoldCase = 1,
    kFoldDiacritics = 2,
};

// Full Unicode case folding and/or removal of combining marks (after
// canonical decomposition; the result is recomposed).
std::string foldText(std::string_view utf8, int options);

// Installs lumora_fold(text, options) on a connection.
int registerTextFolding(sqlite3* db);
