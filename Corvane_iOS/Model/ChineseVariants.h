#pragma once
// Whether an audio or subtitle track is Simplified or Traditional Chinese, by words in its name
// and by its language code. Shared by both players' track choices and the audio-track record.
// The two tests are independent: a track can pass both.

#include <string>
#include <vector>

const std::vector<std::string>& simplifiedChineseTitleWords();
const std::vector<std::string>& traditionalChineseTitleWords();

// The lower-cased name holds a word of the list. Latin entries ("simplified", "hk", "tw", ...)
// count only as whole words, so "Two Channels" is no Traditional name; Chinese entries count
// anywhere.
bool hasSimplifiedChineseTitleWord(const std::string& name);
bool hasTraditionalChineseTitleWord(const std::string& name);

// Language codes, compared lower-cased: "...hans...", "zhi", "zho", "chs", "zh", "chi" are
// Simplified; "...hant..." and "cht" are Traditional.
bool isSimplifiedChineseLanguage(const std::string& code);
bool isTraditionalChineseLanguage(const std::string& code);
