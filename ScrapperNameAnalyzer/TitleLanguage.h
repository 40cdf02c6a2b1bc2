#pragma once
// Which of two titles found in one name is the title and which the alternative title.

#include <string>
#include <utility>

// The title is the one in the name's own language, the alternative its translation: a title
// in Han, kana or Hangul comes before one in Latin letters (releases add the English name
// beside the original); of two in Latin letters, an English one gives way to one the language
// recognizer places in another language. Otherwise the order of the name is kept.
// Returns {title, alternative title}.
std::pair<std::string, std::string> orderedTitles(std::string first, std::string second);
