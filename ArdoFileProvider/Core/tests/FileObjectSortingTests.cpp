/*
 * Checks how FileObjectSorting orders lists of files and folders by name, extension, date and
 * size, with its grouping flags. The helpers build objects without a URL and reduce a sorted list
 * to its names, so that an expected order reads as a list of strings. The last test compares
 * sort() with a stable sort driven by isOrderedBefore, which ties the two together.
 */
#include "ArdoFileProvider/Core/FileObjectSorting.h"

#include <gtest/gtest.h>

namespace {

using Files = std::vector<std::shared_ptr<FileObject>>;

// An omitted modification date stays missing on the object, which the date tests depend on.
std::shared_ptr<FileObject> file(const std::string& name, int64_t size = 0, std::optional<Date> modified = {},
                                 URLFileResourceType type = URLFileResourceType::regular) {
    auto f = std::make_shared<FileObject>(std::nullopt, name, "/d/" + name);
    f->setType(type);
    f->setSize(size);
    f->setModifiedDate(modified);
    return f;
}

// Folders can be given a size, to show whether grouping or size decides their place.
std::shared_ptr<FileObject> folder(const std::string& name, int64_t size = 0) {
    return file(name, size, std::nullopt, URLFileResourceType::directory);
}

std::vector<std::string> names(const Files& files) {
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f->name());
    return out;
}

using Names = std::vector<std::string>;

} // namespace

TEST(FileObjectSorting, NamesIgnoreLeadingArticleAndCompareNumbers) {
    EXPECT_EQ(
        names(FileObjectSorting::nameAscending.sort({file("The Matrix"), file("Avatar"), file("the Zoo")})),
        (Names{"Avatar", "The Matrix", "the Zoo"}));
    // The article must be a whole word: cutting "The" from "Theater" would leave "ater", which
    // sorts ahead of "Avatar".
    EXPECT_EQ(names(FileObjectSorting::nameAscending.sort({file("Theater"), file("Avatar")})),
              (Names{"Avatar", "Theater"}));
    EXPECT_EQ(names(FileObjectSorting::nameAscending.sort({file("Episode 10"), file("Episode 2")})),
              (Names{"Episode 2", "Episode 10"}));
    // Outer blanks and letter case do not count in the comparison, yet the name comes back as it
    // was stored.
    EXPECT_EQ(names(FileObjectSorting::nameDescending.sort({file("Episode 2"), file("  episode 10 ")})),
              (Names{"  episode 10 ", "Episode 2"}));
}

TEST(FileObjectSorting, ExtensionPutsFoldersByTheWordFolder) {
    Files files{file("b.mkv"), folder("dir"), file("a.avi")};
    // A folder sorts as if its extension were "folder", which falls between "avi" and "mkv".
    EXPECT_EQ(names(FileObjectSorting::extensionAscending.sort(files)), (Names{"a.avi", "dir", "b.mkv"}));
    FileObjectSorting foldersFirst(FileObjectSorting::SortType::extension, true, true);
    EXPECT_EQ(names(foldersFirst.sort(files)), (Names{"dir", "a.avi", "b.mkv"}));
}

TEST(FileObjectSorting, MissingDatesAreDistantPast) {
    Files files{file("new", 0, Date(200)), file("none"), file("old", 0, Date(100))};
    EXPECT_EQ(names(FileObjectSorting::modifiedDateAscending.sort(files)), (Names{"none", "old", "new"}));
    EXPECT_EQ(names(FileObjectSorting::modifiedDateDescending.sort(files)), (Names{"new", "old", "none"}));
    // None of the files has a creation date, so all three tie and keep their input order.
    EXPECT_EQ(names(FileObjectSorting::creationDateAscending.sort(files)), (Names{"new", "none", "old"}));
}

TEST(FileObjectSorting, VideosFirstThenFilesThenFolders) {
    Files files{folder("f1", 900),    file("small.mkv", 10), file("big.txt", 500),
                file("big.mp4", 100), file("tiny.txt", 1),   folder("f2", 50)};
    FileObjectSorting sorting(FileObjectSorting::SortType::size, false, false, true);
    // Size, largest first, decides only within a group: videos 100 and 10, other files 500 and 1,
    // folders 900 and 50. The 900 of f1 does not lift it out of the last group.
    EXPECT_EQ(names(sorting.sort(files)), (Names{"big.mp4", "small.mkv", "big.txt", "tiny.txt", "f1", "f2"}));
}

TEST(FileObjectSorting, StableForEqualItemsBothDirections) {
    Files files{file("x", 5), file("y", 5), file("z", 1)};
    EXPECT_EQ(names(FileObjectSorting::sizeAscending.sort(files)), (Names{"z", "x", "y"}));
    // Descending is not the ascending list reversed: that would put y before x, and ties must keep
    // their input order.
    EXPECT_EQ(names(FileObjectSorting::sizeDescending.sort(files)), (Names{"x", "y", "z"}));
    // Equal items must not come before each other in either direction, or the comparison would
    // break the strict weak ordering that std::stable_sort requires.
    EXPECT_FALSE(FileObjectSorting::sizeAscending.isOrderedBefore(*files[0], *files[1]));
    EXPECT_FALSE(FileObjectSorting::sizeAscending.isOrderedBefore(*files[1], *files[0]));
}

// The sort reads each item's keys once; its order must stay the pairwise order of
// isOrderedBefore for every criterion and flag.
TEST(FileObjectSorting, TheSortKeepsThePairwiseOrder) {
    // The list is made of near ties: equal sizes, equal dates, and b.mkv beside B.mkv with the
    // same size and date, so a lost tie shows up as swapped names.
    const Files files{file("Episode 10.mkv", 30, Date(300)), folder("The Extras", 5),
                      file("episode 2.MKV", 30, Date(100)),  file("notes.txt", 7, Date(300)),
                      file("Ärger.srt", 0),                  folder("alpha", 0),
                      file("b.mkv", 12, Date(50)),           file("B.mkv", 12, Date(50)),
                      file("noext", 1, Date(10))};
    using T = FileObjectSorting::SortType;
    for (T type : {T::name, T::extension, T::modifiedDate, T::creationDate, T::size}) {
        for (int flags = 0; flags < 8; ++flags) {
            // The three low bits of the counter become the three flags, so flags 5 sets the first
            // and the third; five criteria give 40 settings.
            FileObjectSorting sorting(type, flags & 1, flags & 2, flags & 4);
            Files expected = files;
            std::stable_sort(expected.begin(), expected.end(),
                             [&](const auto& a, const auto& b) { return sorting.isOrderedBefore(*a, *b); });
            EXPECT_EQ(names(sorting.sort(files)), names(expected)) << int(type) << " flags " << flags;
        }
    }
}
