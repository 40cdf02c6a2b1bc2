// Subtitle and NFO files in whatever character set their authors saved them: the detector's
// guess, and decoding by every encoding a user can choose. A text decoded from UTF-8 must be
// the bytes themselves.
#include "Platform/Foundation/CharsetDetector.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Data buffer(data, size);
    if (auto guess = detectCharset(bytes)) {
        if (guess->confidence < 0 || guess->confidence > 1) std::abort();
        if (auto encoding = encodingFromIANACharsetName(guess->name)) (void)decode(buffer, *encoding);
    }
    if (auto encoding = detectEncoding(buffer)) (void)decode(buffer, *encoding);
    StringEncoding used{};
    std::string text = stringFromUnknownEncoding(buffer, &used);
    if (!isValidUTF8(text)) std::abort();
    if (auto utf8 = decode(buffer, StringEncoding::utf8); utf8 && *utf8 != bytes) std::abort();
    for (auto encoding : {StringEncoding::gb18030, StringEncoding::big5, StringEncoding::shiftJIS,
                          StringEncoding::utf16, StringEncoding::windowsCP1252}) {
        if (auto decoded = decode(buffer, encoding)) {
            if (!isValidUTF8(*decoded)) std::abort();
            (void)encode(*decoded, encoding);
        }
    }
    return 0;
}
