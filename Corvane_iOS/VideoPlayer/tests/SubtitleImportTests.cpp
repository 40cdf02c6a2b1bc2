// The system's "/private" alias is dropped from a picked file's path only where it leads.
#include "Corvane_iOS/VideoPlayer/SubtitleImport.h"

#include <gtest/gtest.h>

namespace {

TEST(SubtitleImport, OnlyALeadingPrivateFolderIsDropped) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/private/var/mobile/Local_Subs/a.srt", "/var/mobile/Local_Subs/a.srt"},
        {"/privateer/a.srt", "/privateer/a.srt"},
        {"/home/user/private/a.srt", "/home/user/private/a.srt"},
        {"/var/private/tmp/private/a.srt", "/var/private/tmp/private/a.srt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutPrivatePrefix(URL::fileURLWithPath(c.path)).path(), c.expected) << c.path;
}

} // namespace
