// Response heads as servers send them, line by line, and what the app reads from them: the
// length, the media type and charset, and the file name a download is saved under.
#include "Platform/Foundation/HTTPResponseHead.h"
#include "Platform/Foundation/HTTPURLResponse.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isLowerCased(const std::string& text) {
    for (unsigned char c : text)
        if (std::isupper(c)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    HTTPResponseHead head;
    while (!text.empty()) {
        size_t end = text.find('\n');
        size_t length = end == std::string_view::npos ? text.size() : end + 1;
        head.takeLine(text.substr(0, length));
        text.remove_prefix(length);
    }
    if (head.status != 0 && (head.status < 100 || head.status > 999)) std::abort();
    for (const auto& [name, value] : head.headers)
        if (name.empty()) std::abort();

    HTTPURLResponse response(*URL::string("https://example.com/dir/file.mkv"), head.status, head.headers);
    if (response.expectedContentLength() < -1) std::abort();
    if (auto type = response.mimeType(); type && !isLowerCased(*type)) std::abort();
    if (auto charset = response.textEncodingName(); charset && !isLowerCased(*charset)) std::abort();
    (void)response.suggestedFilename();
    return 0;
}
