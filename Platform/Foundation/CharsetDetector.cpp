/*
 * Runs ICU's detector over the buffer and returns its best match by value, so the result outlives
 * the detector that owns the match.
 */
#include "Platform/Foundation/CharsetDetector.h"

#include <unicode/ucsdet.h>

#include <climits>
#include <memory>

std::optional<CharsetGuess> detectCharset(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
    if (U_FAILURE(status)) return std::nullopt;
    // ICU takes a 32-bit length; the start of a huge file tells as much as the whole.
    const int32_t length = bytes.size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes.size());
    // ICU calls do nothing once status holds a failure, so one check after a pair of calls covers
    // both.
    ucsdet_setText(detector.get(), bytes.data(), length, &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || !match) return std::nullopt;
    const char* name = ucsdet_getName(match, &status);
    const int32_t confidence = ucsdet_getConfidence(match, &status);
    if (U_FAILURE(status) || !name) return std::nullopt;
    // ICU scores from 0 to 100; 73 becomes 0.73.
    return CharsetGuess{name, confidence / 100.0};
}
