/*
 * Checks, without a server, how an SMBFileObject is built and how a share list is converted. File
 * objects come from resource values, from a server attribute dictionary passed through
 * resourceValues, or from a path alone, and the tests read the results back through the accessors.
 * The share test compares whole values, so a lost comment or a changed order shows.
 */
#include "ArdoFileProvider/SMB/SMBFileObject.h"
#include "ArdoFileProvider/SMB/SMBShare.h"

#include <gtest/gtest.h>

namespace {

// Dereferences the parse result unchecked, so the text must be a valid URL.
URL entryURL(const std::string& text) {
    return *URL::string(text);
}

TEST(SMBFileObject, HiddenWhenTheServerSaysSoOrTheNameBeginsWithADot) {
    struct Case {
        std::string name;
        std::optional<bool> serverHidden;
        bool hidden;
    };
    // A leading dot hides a file even when the server says it is not hidden, and the server's flag
    // hides one without a dot. A dot further in, as in "a.b", has no effect.
    const Case cases[] = {
        {".hidden", std::nullopt, true},      {".hidden", false, true},
        {"visible.mkv", true, true},          {"visible.mkv", false, false},
        {"visible.mkv", std::nullopt, false}, {"a.b", std::nullopt, false},
    };
    for (const auto& c : cases) {
        ResourceValues values{{URLResourceKeys::nameKey, c.name}, {URLResourceKeys::pathKey, "/m/" + c.name}};
        // Without a server answer the key is left out altogether, which is a different input from
        // false.
        if (c.serverHidden) values[URLResourceKeys::isHiddenKey] = *c.serverHidden;
        SMBFileObject file(values, entryURL("smb://h/m/x"));
        EXPECT_EQ(file.isHidden(), c.hidden) << c.name;
        // The flag is always written, false included.
        EXPECT_EQ(file.value(URLResourceKeys::isHiddenKey).has_value(), true) << c.name;
    }
}

TEST(SMBFileObject, KeepsTheServersDictionaryAndTheGivenURL) {
    SMB2Attributes attributes{{SMB2Keys::path, std::string("/Movies/a b.mkv")},
                              {SMB2Keys::name, std::string("a b.mkv")},
                              {SMB2Keys::resourceType, std::string(SMB2Keys::typeRegular)},
                              {SMB2Keys::fileSize, int64_t(42)},
                              {SMB2Keys::modificationDate, Date(1000)}};
    // The URL has the space escaped as %20 while the path attribute has it plain, so a mix-up of
    // the two would show in the path checks.
    URL url = entryURL("smb://nas/Movies/a%20b.mkv");
    SMBFileObject file(SMBFileObject::resourceValues(attributes), url);
    EXPECT_EQ(file.path(), "/Movies/a b.mkv");
    EXPECT_EQ(file.realPath(), "/Movies/a b.mkv");
    EXPECT_EQ(file.name(), "a b.mkv");
    EXPECT_EQ(file.size(), 42);
    EXPECT_TRUE(file.isRegularFile());
    EXPECT_TRUE(file.isVideo());
    EXPECT_EQ(file.modifiedDate(), Date(1000));
    file.setPath("/Elsewhere/b.mkv");
    EXPECT_EQ(file.url(), url) << "the URL stays the one given at creation";

    struct TypeCase {
        const char* text;
        URLFileResourceType type;
    };
    // A type text that is not recognised still gives an object, with the type unknown.
    for (auto [text, type] : {TypeCase{SMB2Keys::typeDirectory, URLFileResourceType::directory},
                              TypeCase{SMB2Keys::typeSymbolicLink, URLFileResourceType::symbolicLink},
                              TypeCase{"NSURLFileResourceTypeSocket", URLFileResourceType::unknown}}) {
        SMBFileObject typed(SMBFileObject::resourceValues({{SMB2Keys::path, std::string("/x")},
                                                           {SMB2Keys::resourceType, std::string(text)}}),
                            url);
        EXPECT_EQ(typed.type(), type) << text;
    }
}

TEST(SMBFileObject, AFolderFromItsPathAlone) {
    // With no server attributes at all, the name is taken from the last path component and the
    // type is a directory.
    SMBFileObject folder("/Movies/Kids");
    EXPECT_EQ(folder.name(), "Kids");
    EXPECT_EQ(folder.path(), "/Movies/Kids");
    EXPECT_EQ(folder.realPath(), "/Movies/Kids");
    EXPECT_TRUE(folder.isDirectory());
}

TEST(SMBShare, OneSharePerPairInOrderWithCommentsKept) {
    // The second pair has an empty remark. An optional holding "" is not equal to an empty
    // optional, so the comparison below would catch a remark that was dropped.
    auto shares = SMBShare::shares({{"Media", "Films"}, {"Backup", ""}});
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0], (SMBShare{"Media", std::string("Films")}));
    EXPECT_EQ(shares[1], (SMBShare{"Backup", std::string("")})) << "an empty comment stays empty, not none";
    EXPECT_TRUE(SMBShare::shares({}).empty());
}

} // namespace
