/*
 * Checks the player's error codes and the errors built from them, then the wrapper around FFmpeg's
 * error numbers. A player error carries its FFmpeg cause as the underlying error, and the tests
 * turn that back into an AVError to compare code and message. Numeric expectations are Linux
 * values.
 */
#include "KZPlayerCore/Core/AVError.h"
#include "KZPlayerCore/Core/KZErrorCode.h"

#include <gtest/gtest.h>

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

TEST(KZErrorCode, RawValuesAndDescriptions) {
    // 16 is the highest raw value accepted; 17 and -1 give no code rather than
    // KZErrorCode::unknown.
    EXPECT_EQ(makeKZErrorCode(16), KZErrorCode::unsupportSubtitleFmt);
    EXPECT_FALSE(makeKZErrorCode(17));
    EXPECT_FALSE(makeKZErrorCode(-1));
    struct Row {
        KZErrorCode code;
        const char* text;
    };
    const Row rows[] = {
        {KZErrorCode::unknown, "unknown"},
        {KZErrorCode::noStream, "No playable stream"},
        {KZErrorCode::formatCreationFailed, "Failed to load file, pelase check network"},
        {KZErrorCode::demuxingFailed, "Reading file failed, please check network"},
        {KZErrorCode::codecContextSetParam, "unknown"},
        {KZErrorCode::codecContextFindDecoder, "unknown"},
        {KZErrorCode::codesContextOpen, "codesContext can't Open"},
        {KZErrorCode::auidoSwrInit, "swr_init swrContext fail"},
        {KZErrorCode::unsupportSubtitleFmt, "subtitle format not supported"},
    };
    // Texts are compared character for character. Codes without a text of their own, such as
    // codecContextSetParam, share "unknown".
    for (const auto& r : rows) EXPECT_EQ(description(r.code), r.text);
}

TEST(KZError, CarriesDomainCodeDescriptionAndUnderlyingAVError) {
    NSError e = kzError(KZErrorCode::demuxingFailed, AVERROR(ETIMEDOUT));
    EXPECT_EQ(e.domain, "KZErrorDomain");
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.localizedDescription(), "Reading file failed, please check network");
    // Must stop the test here when it fails, as the next line dereferences the optional.
    ASSERT_TRUE(e.underlyingError);
    auto av = AVError::from(*e.underlyingError);
    ASSERT_TRUE(av);
    EXPECT_EQ(av->code, AVERROR(ETIMEDOUT));
    EXPECT_EQ(av->code, -110);  // Linux's ETIMEDOUT, not another system's
    EXPECT_EQ(av->message, avErrorMessage(AVERROR(ETIMEDOUT)));
    EXPECT_FALSE(av->message.empty());
}

// The code's own description wins over one passed in under the same key, while "path" passes
// through. Without an FFmpeg code there is no underlying error.
TEST(KZError, OwnDescriptionReplacesTheCallersAndKeepsOtherKeys) {
    NSError e = kzError(KZErrorCode::chardetError, {{NSLocalizedDescriptionKey, "mine"}, {"path", "/x.srt"}});
    EXPECT_EQ(e.userInfo.at(NSLocalizedDescriptionKey), "failed to parse data with proper encoding");
    EXPECT_EQ(e.userInfo.at("path"), "/x.srt");
    EXPECT_FALSE(e.underlyingError);
}

TEST(AVError, WellKnownValuesAreFFmpegsOnThisSystem) {
    struct Row {
        const AVError& error;
        int code;
    };
    const Row rows[] = {
        {AVError::tryAgain(), AVERROR(EAGAIN)},       {AVError::invalidArgument(), AVERROR(EINVAL)},
        {AVError::outOfMemory(), AVERROR(ENOMEM)},    {AVError::outOfRange(), AVERROR(ERANGE)},
        {AVError::invalidValue(), AVERROR(EINVAL)},   {AVError::noSystem(), AVERROR(ENOSYS)},
        {AVError::eof(), AVERROR_EOF},                {AVError::exit(), AVERROR_EXIT},
        {AVError::external(), AVERROR_EXTERNAL},      {AVError::unknown(), AVERROR_UNKNOWN},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.error.code, r.code);
        EXPECT_EQ(r.error.message, avErrorMessage(r.code));
    }
    EXPECT_EQ(AVError::tryAgain().code, -11);
    // AVERROR_EOF is not an errno but the negated tag 'E','O','F',' ' packed low byte first:
    // 0x20464F45 = 541478725.
    EXPECT_EQ(AVError::eof().code, -541478725);
    EXPECT_EQ(AVError::eof().message, "End of file");
    // Equality takes in both code and message: two names for EINVAL are equal, while the same EOF
    // code with another text is not.
    EXPECT_EQ(AVError::invalidArgument(), AVError::invalidValue());
    EXPECT_NE(AVError::eof(), AVError(AVERROR_EOF, "other text"));
}

TEST(AVError, MessageFitsSixtyFourBytes) {
    // An unknown number still gets FFmpeg's generic text.
    std::string text = avErrorMessage(-123456789);
    EXPECT_FALSE(text.empty());
    // 63 characters plus the terminating NUL fill the 64 bytes.
    EXPECT_LE(text.size(), 63u);
}
