#pragma once
// Text-keyed option dictionaries to and from FFmpeg dictionaries.

#include "KZPlayerCore/Core/OptionValue.h"

#include <map>
#include <string>

struct AVDictionary;

// Every entry of an FFmpeg dictionary (none for a missing one); a later duplicate key wins.
std::map<std::string, std::string> avDictionaryToDictionary(const AVDictionary* dictionary);

// Adds one option to an FFmpeg dictionary, creating it on the first entry: an integer with
// av_dict_set_int, a text as it is, a nested dictionary as "key=value" lines joined by CR LF,
// a text list joined by "+". Other kinds (doubles, Booleans) are not FFmpeg options and are
// skipped.
void addToAVDictionary(AVDictionary** dictionary, const std::string& key, const OptionValue& value);
// addToAVDictionary for every entry, in the dictionary's order.
void addToAVDictionary(AVDictionary** dictionary, const OptionDictionary& options);
