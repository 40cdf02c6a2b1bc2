// A stored record that decodes must encode again: the fuzzers of the model's JSON forms.
#pragma once

#include "Corvane_iOS/Model/ModelJSON.h"

#include <cstdlib>
#include <string_view>

template <class T> void roundTrip(std::string_view text) {
    auto value = ModelJSON::decode<T>(text);
    if (value && !ModelJSON::encode(*value)) abort();
}
