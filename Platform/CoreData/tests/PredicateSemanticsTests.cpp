// The matching rules that store callers rely on, checked on real SQLite.

#include "Platform/CoreData/tests/TestModel.h"
#include "Platform/CoreData/TextFolding.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace {

// Runs predicates against a SQLite store and compares the tmdbIDs, names or counts that come back
// with fixed expectations. The fixture tests share one store of five shows, filled once per suite
// and afterwards only read, so its names, ratings and links are part of their expected results.
// The folder test fills a store of its own, because its rows are paths. The folding tests need no
// store: they call foldText directly and then through an SQL function on an in-memory connection,
// so that both routes are held to the same answers.
struct PredicateCase {
    const char* label;
    NSPredicate predicate;
    std::vector<int64_t> expected;  // tmdbIDs, in insertion order
};

class PredicateSemantics : public ::testing::Test {
protected:
    // Changing a row here changes expectations throughout the suite. The values are picked so that
    // a wrong rule selects a different set of rows, often by a single show.
    static void SetUpTestSuite() {
        context = openTestStore(testStorePath("predicates"));
        context->performAndWait([] {
            auto comedy = context->insertNewObject("Genre");
            comedy->setValue("name", "Comedy");
            auto drama = context->insertNewObject("Genre");
            drama->setValue("name", "Drama");
            // The name is optional so that a show can be stored without one. The empty capture
            // list works because context is a static member.
            auto show = [](std::optional<std::string> name, int64_t tmdb, double rating) {
                auto s = context->insertNewObject("Show");
                s->setValue("id", toSQL(UUID()));
                s->setValue("name", toSQL(name));
                s->setValue("tmdbID", tmdb);
                s->setValue("rating", rating);
                return s;
            };
            auto amelie = show("Amélie", 1, 7.5);
            // Having both genres lets this show match ANY == Comedy and ANY != Comedy at once, the
            // second through Drama.
            amelie->addToMany("genres", drama);
            amelie->addToMany("genres", comedy);
            // Two episodes keep this show just below "@count > 2", and only the first is titled
            // Pilot.
            for (int n = 1; n <= 2; ++n) {
                auto e = context->insertNewObject("Episode");
                e->setValue("number", n);
                e->setValue("title", n == 1 ? "Pilot" : "Second");
                e->setToOne("show", amelie);
            }
            // The name holds both LIKE wildcards, % and _, as ordinary characters.
            show("100% Pure_Fun", 2, 0);
            // A rating of exactly 5 fails "rating > 5.0", so NOT of that comparison must keep this
            // row.
            show(std::nullopt, 3, 5);
            auto office = show("The Office", 4, 8.9);
            office->addToMany("genres", comedy);
            // Three episodes, the only show above a count of 2. They have no titles.
            for (int n = 1; n <= 3; ++n) {
                auto e = context->insertNewObject("Episode");
                e->setValue("number", n);
                e->setToOne("show", office);
            }
            // The only poster, so a null check on the one-to-one link selects the other four
            // shows.
            auto poster = context->insertNewObject("Poster");
            poster->setValue("url", "https://img.example/office.jpg");
            poster->setToOne("show", office);
            show("AMÉLIE returns", 5, 6.1);
            // Save returns a Status that tests true when it holds an error. A failed assertion
            // here leaves only the lambda.
            ASSERT_FALSE(context->save());
        });
    }
    static void TearDownTestSuite() { context.reset(); }

    // The request sets no sort, so an expected list must follow the order in which the store
    // returns rows, here the order of insertion. A failed fetch also gives an empty list, but it
    // is recorded as a failure first, so a case that expects no rows cannot pass because of an
    // error.
    static std::vector<int64_t> tmdbIDs(const NSPredicate& p) {
        std::vector<int64_t> out;
        context->performAndWait([&] {
            NSFetchRequest request("Show");
            request.predicate = p;
            auto rows = context->fetch(request);
            EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error().localizedDescription());
            if (rows)
                for (auto& r : *rows) out.push_back(r->integerValue(r->entity().attributeIndex("tmdbID")));
        });
        return out;
    }

    // Static because SetUpTestSuite and the tmdbIDs helper are static, and because each test runs
    // on a fresh fixture object.
    static inline std::shared_ptr<NSManagedObjectContext> context;
};

using C = NSComparison;

// Absence works differently on the two kinds of key. For a plain attribute, != includes show 3,
// which has no name, where a bare SQL <> would give NULL and drop it. Across a to-many link, !=
// needs a related row that differs, so shows 2, 3 and 5, without genres, do not match.
TEST_F(PredicateSemantics, TableOfCases) {
    // AND/OR traced: ratings of at least 6.0 leave 1, 4 and 5. Only 1 has Drama, and show 5, with
    // no genres, does not count as having a null genre name, so {1} remains. For the wildcards,
    // "1_0" read as a LIKE pattern would match the "100" in show 2, so the empty result shows that
    // _ is literal.
    const PredicateCase cases[] = {
        {"!= also matches absent", NSPredicate::notEqual("name", "Amélie"), {2, 3, 4, 5}},
        {"== NULL", NSPredicate::isNull("name"), {3}},
        {"BEGINSWITH is case-sensitive", NSPredicate::compare("name", C::beginsWith, "Am"), {1}},
        {"BEGINSWITH[c]", NSPredicate::compare("name", C::beginsWith, "am", NSCaseInsensitive), {1, 5}},
        {"BEGINSWITH[c] keeps accents", NSPredicate::compare("name", C::beginsWith, "amelie", NSCaseInsensitive), {}},
        {"BEGINSWITH[cd] folds accents",
         NSPredicate::compare("name", C::beginsWith, "amelie", NSCaseInsensitive | NSDiacriticInsensitive),
         {1, 5}},
        {"CONTAINS % is literal", NSPredicate::compare("name", C::contains, "%"), {2}},
        {"CONTAINS _ is literal", NSPredicate::compare("name", C::contains, "1_0"), {}},
        {"CONTAINS with both", NSPredicate::compare("name", C::contains, "0% Pure_"), {2}},
        {"CONTAINS is case-sensitive", NSPredicate::compare("name", C::contains, "office"), {}},
        {"CONTAINS[c]", NSPredicate::compare("name", C::contains, "office", NSCaseInsensitive), {4}},
        {"ENDSWITH", NSPredicate::compare("name", C::endsWith, "_Fun"), {2}},
        {"ENDSWITH is case-sensitive", NSPredicate::compare("name", C::endsWith, "fun"), {}},
        {"ENDSWITH[c]", NSPredicate::compare("name", C::endsWith, "FUN", NSCaseInsensitive), {2}},
        {"==[cd]", NSPredicate::compare("name", C::equal, "AMELIE", NSCaseInsensitive | NSDiacriticInsensitive), {1}},
        {"ANY to-many ==", NSPredicate::equal("genres.name", "Comedy"), {1, 4}},
        {"ANY to-many !=", NSPredicate::notEqual("genres.name", "Comedy"), {1}},
        {"@count == 0", NSPredicate::count("genres", C::equal, 0), {2, 3, 5}},
        {"@count > 2", NSPredicate::count("episodes", C::greater, 2), {4}},
        {"ANY over ordered to-many", NSPredicate::equal("episodes.title", "Pilot"), {1}},
        {"IN list", NSPredicate::in("tmdbID", {int64_t(1), int64_t(4), int64_t(99)}), {1, 4}},
        {"one-to-one absent", NSPredicate::isNull("poster"), {1, 2, 3, 5}},
        {"one-to-one key path", NSPredicate::compare("poster.url", C::contains, "office"), {4}},
        {"unset bool reads false", NSPredicate::equal("isPrivacy", false), {1, 2, 3, 4, 5}},
        {"NOT", NSPredicate::notPredicate(NSPredicate::compare("rating", C::greater, 5.0)), {2, 3}},
        {"AND/OR",
         NSPredicate::andPredicate({NSPredicate::compare("rating", C::greaterOrEqual, 6.0),
                                    NSPredicate::orPredicate({NSPredicate::equal("genres.name", "Drama"),
                                                              NSPredicate::isNull("genres.name")})}),
         {1}},
        {"quote in value stays a value", NSPredicate::equal("name", "x' OR '1'='1"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tmdbIDs(c.predicate), c.expected) << c.label;
}

// Folder scopes compare whole path components, and the folder's own characters stay plain.
TEST(PredicateFolders, WholeComponentsAndPlainCharacters) {
    auto store = openTestStore(testStorePath("folders"));
    // The list is made of near misses. "/Movies2" shares a text prefix with "/Movies", "/100ab_x"
    // and "/axb" would match "/100%_x" and "/a_b" if % and _ were wildcards, and "/movies" differs
    // only in case.
    const std::vector<std::string> names = {"/Movies",          "/Movies/a.mkv",  "/Movies2/b.mkv", "/Movies/Sub/c.mkv",
                                            "/100%_x/d.mkv",    "/100ab_x/e.mkv", "/100%_xy/f.mkv", "/a_b/g.mkv",
                                            "/axb/h.mkv",       "/movies/i.mkv",  "Movies/j.mkv"};
    store->performAndWait([&] {
        for (size_t i = 0; i < names.size(); ++i) {
            auto s = store->insertNewObject("Show");
            s->setValue("name", names[i]);
            // The index serves as the sort key, which lets a result be compared with names
            // directly.
            s->setValue("tmdbID", int64_t(i));
        }
        // A row without a name belongs to no folder, not even "/" or "". Were it selected, it
        // would show up as an extra "?" at the end.
        auto unnamed = store->insertNewObject("Show");
        unnamed->setValue("tmdbID", int64_t(99));
        ASSERT_FALSE(store->save());
    });
    auto namesIn = [&](const std::string& folder) {
        std::vector<std::string> out;
        store->performAndWait([&] {
            NSFetchRequest request("Show");
            request.predicate = NSPredicate::inFolder("name", folder);
            request.sortDescriptors = {{"tmdbID", true}};
            auto rows = store->fetch(request);
            ASSERT_TRUE(rows.ok());
            for (auto& r : *rows) out.push_back(sqlText(r->value("name")).value_or("?"));
        });
        return out;
    };
    struct Case {
        const char* folder;
        std::vector<std::string> expected;
    };
    // A trailing slash changes nothing. "/Movie" finds nothing because the match has to end at a
    // path separator or at the end of the name. "/" and "" both select every named row, even
    // "Movies/j.mkv", which has no leading slash.
    const Case cases[] = {
        {"/Movies", {"/Movies", "/Movies/a.mkv", "/Movies/Sub/c.mkv"}},
        {"/Movies/", {"/Movies", "/Movies/a.mkv", "/Movies/Sub/c.mkv"}},
        {"/Movies/Sub", {"/Movies/Sub/c.mkv"}},
        {"/Movies2", {"/Movies2/b.mkv"}},
        {"/Movie", {}},
        {"/100%_x", {"/100%_x/d.mkv"}},
        {"/a_b", {"/a_b/g.mkv"}},
        {"/%", {}},
        {"/", names},
        {"", names},
    };
    for (const auto& c : cases) EXPECT_EQ(namesIn(c.folder), c.expected) << "folder " << c.folder;
}

TEST_F(PredicateSemantics, ToOneKeyPathsFromTheManySide) {
    context->performAndWait([&] {
        NSFetchRequest request("Episode");
        request.predicate = NSPredicate::compare("show.name", C::beginsWith, "The");
        auto n = context->count(request);
        ASSERT_TRUE(n.ok());
        EXPECT_EQ(*n, 3);
        // An episode whose show name is absent is "!=" to anything.
        request.predicate = NSPredicate::notEqual("show.name", "The Office");
        // These two are the Amélie episodes; the three of The Office drop out.
        EXPECT_EQ(*context->count(request), 2);
    });
}

TEST_F(PredicateSemantics, UnknownKeyPathIsAnErrorNotAnEmptyResult) {
    context->performAndWait([&] {
        NSFetchRequest request("Show");
        // The misspelling is deliberate. If it gave an empty list, a wrong key would look just
        // like a query without matches.
        request.predicate = NSPredicate::equal("nmae", "x");
        EXPECT_FALSE(context->fetch(request).ok());
    });
}

TEST_F(PredicateSemantics, SortedAndDictionaryFetches) {
    context->performAndWait([&] {
        NSFetchRequest request("Show");
        // False means descending: 8.9, 7.5, 6.1, 5, 0. The limit applies after sorting, which
        // leaves shows 4 and 1.
        request.sortDescriptors = {{"rating", false}};
        request.fetchLimit = 2;
        auto rows = context->fetch(request);
        ASSERT_TRUE(rows.ok());
        ASSERT_EQ(rows->size(), 2u);
        EXPECT_EQ(sqlInteger((*rows)[0]->value("tmdbID")), 4);
        EXPECT_EQ(sqlInteger((*rows)[1]->value("tmdbID")), 1);

        NSFetchRequest episodes("Episode");
        episodes.resultType = NSFetchRequestResultType::dictionaryResultType;
        episodes.propertiesToFetch = {"show.name"};
        // Five episodes yield five show names, and distinct reduces them to two.
        episodes.returnsDistinctResults = true;
        auto names = context->fetchDictionaries(episodes);
        ASSERT_TRUE(names.ok());
        ASSERT_EQ(names->size(), 2u);
        EXPECT_EQ(sqlText(names->at(0).at("show.name")), "Amélie");
        EXPECT_EQ(sqlText(names->at(1).at("show.name")), "The Office");

        // "self" names each row by its key, the one its object carries.
        NSFetchRequest keyed("Show");
        keyed.resultType = NSFetchRequestResultType::dictionaryResultType;
        keyed.propertiesToFetch = {"self", "tmdbID"};
        keyed.sortDescriptors = {{"rating", false}};
        auto keys = context->fetchDictionaries(keyed);
        ASSERT_TRUE(keys.ok());
        NSFetchRequest all("Show");
        // Both requests use the same sort and no two ratings are equal, so row i is the same show
        // in both results.
        all.sortDescriptors = {{"rating", false}};
        auto objects = context->fetch(all);
        ASSERT_TRUE(objects.ok());
        ASSERT_EQ(keys->size(), objects->size());
        for (size_t i = 0; i < objects->size(); ++i) {
            EXPECT_EQ(sqlInteger(keys->at(i).at("self")), (*objects)[i]->objectID().pk);
            EXPECT_EQ(sqlInteger(keys->at(i).at("tmdbID")), sqlInteger((*objects)[i]->value("tmdbID")));
        }
    });
}

TEST(TextFolding, FoldsCaseAndMarks) {
    // Case folding turns ß into "ss", so the result may have more letters than the input. Accents
    // stay unless diacritics are folded too.
    EXPECT_EQ(foldText("ÉCOLE Straße", kFoldCase), "école strasse");
    EXPECT_EQ(foldText("Crème Brûlée", kFoldCase | kFoldDiacritics), "creme brulee");
    EXPECT_EQ(foldText("Crème", kFoldDiacritics), "Creme");
}

// Plain ASCII text folds as the full Unicode path does: letters only, nothing else touched.
TEST(TextFolding, AsciiFoldsOnlyLetters) {
    struct Case {
        std::string text;
        int options;
        std::string expected;
    };
    // The characters @ [ ` { sit directly beside the letter ranges in ASCII, so a range check that
    // is off by one would alter them. The explicit length of 3 keeps the text after the embedded
    // NUL.
    const Case cases[] = {
        {"Night Movie 12 [@Z`a{]", kFoldCase | kFoldDiacritics, "night movie 12 [@z`a{]"},
        {"MiXeD", kFoldDiacritics, "MiXeD"},
        {"MiXeD", 0, "MiXeD"},
        {"", kFoldCase, ""},
        {std::string("A\0B", 3), kFoldCase, std::string("a\0b", 3)},
        // One non-ASCII character sends the whole text through the Unicode path.
        {"KELVIN \u212A", kFoldCase, "kelvin k"},
    };
    for (const auto& c : cases) EXPECT_EQ(foldText(c.text, c.options), c.expected) << c.text;
}

// The SQL function folds as foldText does, whichever path a text takes: ASCII is folded in place,
// a text with any other byte (at its start, middle or end) goes through Unicode folding whole.
TEST(TextFolding, FoldsAlikeInSQLAndInCode) {
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(nullptr, sqlite3_close);
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
        db.reset(raw);
    }
    // SQLite functions belong to one connection, so this must come before any statement that names
    // lumora_fold is prepared.
    ASSERT_EQ(registerTextFolding(db.get()), SQLITE_OK);
    // The first column of `sql` with texts bound from ?1 and `options` bound to ?3.
    auto one = [&](const char* sql, const std::string& a, const std::string& b, int options) {
        sqlite3_stmt* raw = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr), SQLITE_OK);
        // Finalizes the statement on leaving the lambda; sqlite3_close refuses to close a
        // connection that still has open statements.
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, sqlite3_finalize);
        sqlite3_bind_text(raw, 1, a.data(), int(a.size()), SQLITE_TRANSIENT);
        // Valid even when the SQL never mentions ?2, since SQLite numbers parameters up to the
        // highest index used, here 3.
        sqlite3_bind_text(raw, 2, b.data(), int(b.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(raw, 3, options);
        EXPECT_EQ(sqlite3_step(raw), SQLITE_ROW);
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        // The byte count keeps embedded NULs, and a null pointer means SQL NULL rather than empty
        // text.
        return text ? std::string(text, size_t(sqlite3_column_bytes(raw, 0))) : std::string("(null)");
    };
    const int cd = kFoldCase | kFoldDiacritics;
    struct Fold {
        std::string text;
        int options;
        std::string expected;
    };
    // Final ς folds to σ, so both Greek spellings give the same text. Ё loses its dots only when
    // diacritics are folded.
    const Fold folds[] = {
        {"Night Movie 12 [@Z`a{]", cd, "night movie 12 [@z`a{]"},
        {"NIGHT Movie", kFoldDiacritics, "NIGHT Movie"},
        {"", cd, ""},
        {std::string("A\0B", 3), kFoldCase, std::string("a\0b", 3)},
        {"Crème Brûlée", cd, "creme brulee"},
        {"Crème Brûlée", kFoldCase, "crème brûlée"},
        {"CRÈME", kFoldDiacritics, "CREME"},
        {"AMÉLIE", cd, "amelie"},
        {"Émile", cd, "emile"},
        {"Pokémon É", cd, "pokemon e"},
        {"ÉCOLE Straße", kFoldCase, "école strasse"},
        {"ΟΔΥΣΣΕΊΑ", cd, "οδυσσεια"},
        {"ΣΟΦΟΣ σοφος", kFoldCase, "σοφοσ σοφοσ"},
        {"МОСКВА Ёлка", kFoldCase, "москва ёлка"},
        {"МОСКВА Ёлка", cd, "москва елка"},
        {"千と千尋の神隠し", cd, "千と千尋の神隠し"},
        {"İstanbul", cd, "istanbul"},
        {"KELVIN \u212A", kFoldCase, "kelvin k"},
    };
    for (const auto& f : folds) {
        SCOPED_TRACE(f.text + " / " + std::to_string(f.options));
        EXPECT_EQ(one("SELECT lumora_fold(?1, ?3)", f.text, "", f.options), f.expected);
        EXPECT_EQ(foldText(f.text, f.options), f.expected);
    }
    // NULL has to stay NULL, so an absent name does not turn into an empty one.
    EXPECT_EQ(one("SELECT coalesce(lumora_fold(NULL, ?3), '(null)')", "", "", cd), "(null)");

    // What a [c] or [cd] CONTAINS compiles to: the folded key within the folded name.
    struct Match {
        std::string name, key;
        int options;
        bool found;
    };
    // Name and key are folded with the same options, so accents may be on either side: "BRÛLÉE"
    // finds "Brulee" and the reverse.
    const Match matches[] = {
        {"Night Movie 7", "MOVIE", cd, true},
        {"Night Movie 7", "movie", kFoldDiacritics, false},
        {"Crème Brûlée", "BRULEE", cd, true},
        {"Creme Brulee", "BRÛLÉE", cd, true},
        {"Crème Brûlée", "brulee", kFoldCase, false},
        {"ΣΟΦΟΣ", "σοφος", kFoldCase, true},
        {"МОСКВА", "моск", cd, true},
        {"千と千尋の神隠し", "千尋", cd, true},
        {"千と千尋の神隠し", "神様", cd, false},
        {"100% Pure_Fun", "0% PURE_", cd, true},
        {"100% Pure_Fun", "1_0", cd, false},
    };
    for (const auto& m : matches) {
        SCOPED_TRACE(m.name + " / " + m.key + " / " + std::to_string(m.options));
        // instr returns a position counted from 1, or 0 when nothing is found, and the comparison
        // reads back as the text "1" or "0".
        EXPECT_EQ(one("SELECT instr(lumora_fold(?1, ?3), lumora_fold(?2, ?3)) > 0", m.name, m.key, m.options),
                  m.found ? "1" : "0");
    }
}

}  // namespace
