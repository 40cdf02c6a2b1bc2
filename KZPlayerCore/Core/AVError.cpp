/*
 * Turns FFmpeg error numbers into values that pair the number with its text, and carries them
 * through NSError and back. Both the constructor and the shared constants take their text from
 * avErrorMessage. Equality compares number and text, so a value with another text for the same
 * number differs from its constant.
 */
#include "KZPlayerCore/Core/AVError.h"

#include <array>
#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace {

// FFmpeg's MKTAG: the first letter in the lowest byte.
constexpr int32_t negatedTag(char a, char b, char c, char d) {
    // The uint8_t casts keep a negative char's sign bits out of the other bytes. 'E','O','F',' '
    // gives 0x20464F45, returned as -541478725.
    uint32_t tag = static_cast<uint8_t>(a) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
                   (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
                   (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
    return -static_cast<int32_t>(tag);
}

static_assert(negatedTag('E', 'O', 'F', ' ') == AVERROR_EOF);
static_assert(negatedTag('E', 'X', 'I', 'T') == AVERROR_EXIT);

}  // namespace

std::string avErrorMessage(int32_t code) {
    std::array<char, 64> buffer{};
    // The result can be ignored: for a number it doesn't know, av_strerror still writes a generic
    // text.
    av_strerror(code, buffer.data(), buffer.size());
    buffer.back() = '\0';
    return buffer.data();
}

AVError::AVError(int32_t code) : code(code), message(avErrorMessage(code)) {}

NSError AVError::asNSError() const {
    return NSError(AVErrorDomain, code, {{NSLocalizedDescriptionKey, message}});
}

std::optional<AVError> AVError::from(const NSError& error) {
    if (error.domain != AVErrorDomain) return std::nullopt;
    auto it = error.userInfo.find(NSLocalizedDescriptionKey);
    // Keeps the carried text instead of asking FFmpeg again, so asNSError and back gives an equal
    // value; without a description the text is empty.
    return AVError(static_cast<int32_t>(error.code), it == error.userInfo.end() ? std::string() : it->second);
}

const AVError& AVError::tryAgain() {
    static const AVError e(AVERROR(EAGAIN));
    return e;
}
const AVError& AVError::invalidArgument() {
    static const AVError e(AVERROR(EINVAL));
    return e;
}
const AVError& AVError::outOfMemory() {
    static const AVError e(AVERROR(ENOMEM));
    return e;
}
const AVError& AVError::outOfRange() {
    static const AVError e(AVERROR(ERANGE));
    return e;
}
// Same number as invalidArgument, so the two compare equal.
const AVError& AVError::invalidValue() {
    static const AVError e(AVERROR(EINVAL));
    return e;
}
const AVError& AVError::noSystem() {
    static const AVError e(AVERROR(ENOSYS));
    return e;
}
const AVError& AVError::eof() {
    static const AVError e(negatedTag('E', 'O', 'F', ' '));
    return e;
}
const AVError& AVError::exit() {
    static const AVError e(negatedTag('E', 'X', 'I', 'T'));
    return e;
}
const AVError& AVError::external() {
    static const AVError e(negatedTag('E', 'X', 'T', ' '));
    return e;
}
const AVError& AVError::unknown() {
    static const AVError e(negatedTag('U', 'N', 'K', 'N'));
    return e;
}
