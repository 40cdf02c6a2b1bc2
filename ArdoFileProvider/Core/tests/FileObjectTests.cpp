/*
 * Checks FileObject, whose properties live in a dictionary of resource values: what the typed
 * accessors store and fall back to, how a file is classified by name and type, when two objects
 * are equal, and what is offered to predicates. The tests go through the accessors and then often
 * look at allValues(), because the keys that are present matter as much as the values. The last
 * test runs writers and readers on one object from several threads.
 */
#include "ArdoFileProvider/Core/FileObject.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace K = URLResourceKeys;

namespace {

// Sets the type explicitly, since the constructor is given none and the classification looks at
// it.
std::shared_ptr<FileObject> regularFile(const std::string& name, const std::string& path = "") {
    auto file = std::make_shared<FileObject>(std::nullopt, name, path.empty() ? "/dir/" + name : path);
    file->setType(URLFileResourceType::regular);
    return file;
}

// Adds nothing to its base, so only the dynamic type tells it from a FileObject; the equality test
// needs exactly that.
class OtherFileObject : public FileObject {
public:
    using FileObject::FileObject;
};

} // namespace

// Without a stored URL one is made from the path: the leading slash goes, a space becomes %20 and
// a colon %3A, and an empty path gives "/".
TEST(FileObject, DerivedURLFromPath) {
    struct Case {
        std::string path;
        std::string url;
    } cases[] = {
        {"/Movies/a b.mkv", "Movies/a%20b.mkv"},
        {"/x/c:d.mkv", "x/c%3Ad.mkv"},
        {"", "/"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        FileObject file(std::nullopt, "n", c.path);
        EXPECT_EQ(file.url().absoluteString(), c.url) << c.path;
    }
    // A stored URL wins, even where the path points elsewhere.
    FileObject stored(URL::string("http://h/a%20b.mkv"), "a b.mkv", "/other");
    EXPECT_EQ(stored.url().absoluteString(), "http://h/a%20b.mkv");
}

TEST(FileObject, ConstructorWritesNamePathAndRealPath) {
    FileObject file(std::nullopt, "a.mkv", "/x/a.mkv");
    auto values = file.allValues();
    // The three values are name, path and real path; a missing URL leaves its key out rather than
    // storing something empty.
    EXPECT_EQ(values.size(), 3u);
    EXPECT_EQ(file.realPath(), "/x/a.mkv");
    EXPECT_FALSE(values.count(K::fileURLKey));
}

TEST(FileObject, SizeAcceptsOnlyInt64) {
    FileObject file(ResourceValues{});
    EXPECT_EQ(file.size(), -1);
    // The stored type must match exactly: 42 as an int or a double is not converted and reads as
    // -1, the answer for an unknown size. Code that writes this key directly has to store an
    // int64_t.
    file.setValue(K::fileSizeKey, int(42));
    EXPECT_EQ(file.size(), -1);
    file.setValue(K::fileSizeKey, 42.0);
    EXPECT_EQ(file.size(), -1);
    file.setSize(42);
    EXPECT_EQ(file.size(), 42);
}

// Each row gives a name, a type and the six expected answers. Letter case does not matter, and
// directories and symbolic links get no class from their names. A .ts file is a video but
// index.d.ts is not; .sup is a subtitle but not a text one. For artwork "poster" counts alone or
// after a hyphen, while "thumb" counts only in the hyphenated form, and .gif does not count.
TEST(FileObject, ClassificationTable) {
    struct Case {
        std::string name;
        URLFileResourceType type;
        bool video, subtitle, textSubtitle, nfo, xml, artwork;
    } cases[] = {
        {"movie.mkv", URLFileResourceType::regular, true, false, false, false, false, false},
        {"clip.TS", URLFileResourceType::regular, true, false, false, false, false, false},
        // The Kelvin sign lower-cases to "k": a name outside ASCII takes the full case mapping.
        {"clip.m\u212Av", URLFileResourceType::regular, true, false, false, false, false, false},
        {"index.d.ts", URLFileResourceType::regular, false, false, false, false, false, false},
        {"movie.mkv", URLFileResourceType::directory, false, false, false, false, false, false},
        {"movie.mkv", URLFileResourceType::symbolicLink, false, false, false, false, false, false},
        {"a.strm", URLFileResourceType::regular, true, false, false, false, false, false},
        {"a.SRT", URLFileResourceType::regular, false, true, true, false, false, false},
        {"a.sup", URLFileResourceType::regular, false, true, false, false, false, false},
        {"movie.NFO", URLFileResourceType::regular, false, false, false, true, false, false},
        {"notes.xml", URLFileResourceType::regular, false, false, false, false, true, false},
        {"notes.xml", URLFileResourceType::directory, false, false, false, false, false, false},
        {"poster.JPG", URLFileResourceType::regular, false, false, false, false, false, true},
        {"Film-Poster.png", URLFileResourceType::regular, false, false, false, false, false, true},
        {"film-thumb.jpeg", URLFileResourceType::regular, false, false, false, false, false, true},
        {"thumb.png", URLFileResourceType::regular, false, false, false, false, false, false},
        {"poster.gif", URLFileResourceType::regular, false, false, false, false, false, false},
        {"fanart.jpg", URLFileResourceType::regular, false, false, false, false, false, true},
        {"noextension", URLFileResourceType::regular, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        FileObject file(std::nullopt, c.name, "/d/" + c.name);
        file.setType(c.type);
        EXPECT_EQ(file.isVideo(), c.video) << c.name;
        EXPECT_EQ(file.isSubtitle(), c.subtitle) << c.name;
        EXPECT_EQ(file.isTextSubtitle(), c.textSubtitle) << c.name;
        EXPECT_EQ(file.isNFO(), c.nfo) << c.name;
        EXPECT_EQ(file.isXML(), c.xml) << c.name;
        EXPECT_EQ(file.isVideoInfoImage(), c.artwork) << c.name;
    }
}

// The extension is the text after the last dot of the last component only.
TEST(FileObject, VideoPathTakesTheLastComponentsExtension) {
    // A name that is only a dot and letters, such as .mkv, has no extension. "x..MKV" still ends
    // in one, "x.mkv." ends in an empty one, and a closing slash leaves an empty last component.
    // The pairs mpeg4 and mpeg44, mkv and mk show that the whole extension must match.
    const std::pair<std::string, bool> cases[] = {
        {"/Show.mkv/readme", false}, {"/d/.mkv", false},   {".mkv", false},        {"/d/x..MKV", true},
        {"/d/x.mkv.", false},        {"/d/x.mpeg4", true}, {"/d/x.mpeg44", false}, {"/d/x.mk", false},
        {"/d/x.Mp4", true},          {"x.m2ts", true},     {"/d/x.mkv/", false},   {"", false},
    };
    for (const auto& [path, video] : cases)
        EXPECT_EQ(FileObjectVocabulary::isVideoPath(path), video) << path;
}

// The stored flag overrides the derived answer both ways: it turns a .mkv file off and a directory
// on.
TEST(FileObject, StoredFlagWinsOverExtension) {
    auto file = regularFile("movie.mkv");
    file->setIsVideo(false);
    EXPECT_FALSE(file->isVideo());
    auto folder = std::make_shared<FileObject>(std::nullopt, "x", "/x");
    folder->setType(URLFileResourceType::directory);
    folder->setIsVideo(true);
    EXPECT_TRUE(folder->isVideo());
}

TEST(FileObject, ReadOnlyIsStoredNegated) {
    FileObject file(ResourceValues{});
    EXPECT_FALSE(file.isReadOnly());
    file.setIsReadOnly(true);
    // Read-only true is kept as writable false. With no key stored the object counts as writable,
    // so isReadOnly() starts out false.
    EXPECT_EQ(resourceValue<bool>(file.allValues(), K::isWritableKey), false);
    EXPECT_TRUE(file.isReadOnly());
}

TEST(FileObject, OptionalAccessorsRemoveKeys) {
    FileObject file(ResourceValues{});
    file.setModifiedDate(Date(100));
    file.setChildrenCount(3);
    file.setDriveDisk(AliyunDriveDisk(AliyunDriveType::Resource, "d1"));
    EXPECT_EQ(file.modifiedDate(), Date(100));
    EXPECT_EQ(file.childrenCount(), 3);
    EXPECT_EQ(file.driveDisk()->id, "d1");
    file.setModifiedDate(std::nullopt);
    file.setChildrenCount(std::nullopt);
    file.setDriveDisk(std::nullopt);
    // Setting none erases the key; had it stored an empty value, the dictionary would not be empty
    // here.
    EXPECT_TRUE(file.allValues().empty());
}

TEST(FileObject, EqualityAndHash) {
    auto a = std::make_shared<FileObject>(URL::string("http://h/a.mkv"), "a.mkv", "/a.mkv");
    auto b = std::make_shared<FileObject>(URL::string("http://h/a.mkv"), "a.mkv", "/elsewhere/a.mkv");
    a->setSize(10);
    b->setSize(10);
    a->setModifiedDate(Date(1));
    b->setModifiedDate(Date(2));
    // Stored URLs and sizes decide; dates do not.
    EXPECT_TRUE(*a == *b);
    // Equal objects must hash alike, and these two differ in path and date, so neither of those
    // may go into the hash.
    EXPECT_EQ(a->hash(), b->hash());

    // Without stored URLs: path, size and date.
    auto c = std::make_shared<FileObject>(std::nullopt, "a.mkv", "/a.mkv");
    c->setSize(10);
    c->setModifiedDate(Date(1));
    // Only one of the two has a stored URL, so the comparison falls back to path, size and date,
    // which agree.
    EXPECT_TRUE(*a == *c);
    EXPECT_EQ(a->hash(), c->hash());
    auto d = std::make_shared<FileObject>(std::nullopt, "a.mkv", "/a.mkv");
    d->setSize(10);
    EXPECT_FALSE(*c == *d); // a missing date and a present one differ
    d->setModifiedDate(Date(1));
    EXPECT_TRUE(*c == *d);

    auto other = std::make_shared<OtherFileObject>(URL::string("http://h/a.mkv"), "a.mkv", "/a.mkv");
    other->setSize(10);
    // The same URL and size do not help when the dynamic types differ.
    EXPECT_FALSE(*a == *other);
}

TEST(FileObject, PredicateAttributesOfMinimalObject) {
    FileObject file(URL::string("http://h/x"), "x", "/x");
    auto attrs = file.predicateAttributes();
    std::set<std::string> keys;
    for (const auto& [k, v] : attrs)
        keys.insert(k);
    // The read-only flag and the type attributes are present although no such value is stored;
    // they come from fallbacks. Size and dates have no fallback here and stay out.
    EXPECT_EQ(keys, (std::set<std::string>{"url", "name", "path", "isReadOnly", "isDirectory",
                                           "isRegularFile", "isSymLink", "type"}));
    EXPECT_EQ(std::get<std::string>(attrs["type"]), "unknown");
    EXPECT_EQ(std::get<bool>(attrs["isReadOnly"]), false);
}

TEST(FileObject, PredicateAttributesCopyTagAndSize) {
    FileObject file(ResourceValues{});
    file.setValue(K::entryTagKey, std::string("abc"));
    file.setSize(5);
    file.setType(URLFileResourceType::socket);
    auto attrs = file.predicateAttributes();
    // The tag and the size are each offered under two names, so predicates written with either one
    // work.
    EXPECT_EQ(std::get<std::string>(attrs["entryTag"]), "abc");
    EXPECT_EQ(std::get<std::string>(attrs["eTag"]), "abc");
    EXPECT_EQ(std::get<int64_t>(attrs["fileSize"]), 5);
    EXPECT_EQ(std::get<int64_t>(attrs["filesize"]), 5);
    // A socket has no word of its own here and reads like an object without a type.
    EXPECT_EQ(std::get<std::string>(attrs["type"]), "unknown");
    // This object was built from an empty dictionary, so there is no name to offer.
    EXPECT_FALSE(attrs.count("name"));
}

TEST(FileObject, ResourceKeyPredicateRewritesMetadataNames) {
    auto query = FilePredicate::format(
        "kMDItemFSName BEGINSWITH[c] %@ AND NOT (kMDItemFSSize > 10 OR other == 1)", {std::string("ab")});
    ASSERT_TRUE(query.ok());
    auto rewritten = FileObject::resourceKeyPredicate(*query);
    // Known metadata names become resource keys, also inside NOT and OR; "other" is not one of
    // them and stays as it was.
    EXPECT_EQ(rewritten.predicateFormat(),
              "(NSURLNameKey BEGINSWITH[c] \"ab\") AND (NOT ((NSURLFileSizeKey > 10) OR (other == 1)))");
    FileObject file(std::nullopt, "ABC.mkv", "/ABC.mkv");
    file.setSize(3);
    // allValues() is keyed by resource keys, so the rewritten predicate can run on it directly.
    // "ABC.mkv" begins with "ab" because [c] ignores case; 3 > 10 is false and "other" has no
    // value, so the OR fails and NOT makes it true.
    EXPECT_TRUE(rewritten.evaluate(file.allValues()));
}

// Four threads set and remove keys from one pool of 50 while also reading, so inserts, erases and
// lookups overlap in the same dictionary.
TEST(FileObject, WritesFromSeveralThreadsAreSafe) {
    auto file = std::make_shared<FileObject>(std::nullopt, "a", "/a");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([file, t] {
            for (int i = 0; i < 2000; ++i) {
                file->setValue("key" + std::to_string((i + t) % 50), int64_t(i));
                // The offset differs from the one above for threads 1 to 3, so they mostly remove
                // keys that another step or thread has set: with i = 0, thread 1 sets key1 and
                // removes key7.
                file->setValue("key" + std::to_string((i + t * 7) % 50), std::nullopt);
                file->setVideoCodec("h264");
                (void)file->predicateAttributes();
                (void)file->isVideo();
            }
        });
    // The joins must come before the checks, so that no write is still running when the values are
    // read.
    for (auto& th : threads)
        th.join();
    // No thread touches the name, so it must come through the churn around it unchanged.
    EXPECT_EQ(file->name(), "a");
    EXPECT_EQ(file->videoCodec(), "h264");
}
