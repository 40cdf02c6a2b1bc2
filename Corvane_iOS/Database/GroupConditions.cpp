#include "Corvane_iOS/Database/GroupConditions.h"

#include <functional>

namespace GroupConditions {
namespace {

// The same condition on the item's movie record or on its show record.
NSPredicate onMovieOrShow(const std::function<NSPredicate(const std::string& prefix)>& condition) {
    return NSPredicate::orPredicate({condition("movieInfo."), condition("tvInfo.")});
}

} // namespace

NSPredicate genre(const std::string& name) {
    // The genre's titles are looked up through the genre's join tables first, so that their
    // indexes serve the read; the key-path form ("movieInfo.genres.name") visits every item's
    // title in turn.
    auto titlesOf = [&](const char* column, const char* joinTable) {
        return NSPredicate::sql(std::string("{self}.\"") + column + "\" IN (SELECT j.b FROM \"" + joinTable +
                                    "\" j JOIN \"GenresInfoEntity\" g ON g.pk = j.a WHERE g.name = ?)",
                                {toSQL(name)});
    };
    return NSPredicate::andPredicate(
        {NSPredicate::orPredicate(
             {titlesOf("movieInfo", "GenresInfoEntity_movies"), titlesOf("tvInfo", "GenresInfoEntity_tvs")}),
         NSPredicate::isNotNull("fileSourceID")});
}

NSPredicate rating(double minVoteAverage, double maxVoteAverage) {
    // Half open, so that neighbouring bands never share an item.
    return onMovieOrShow([&](const std::string& p) {
        return NSPredicate::andPredicate(
            {NSPredicate::compare(p + "voteAverage", NSComparison::greaterOrEqual, minVoteAverage),
             NSPredicate::compare(p + "voteAverage", NSComparison::less, maxVoteAverage)});
    });
}

NSPredicate releaseDate(const Date& from, const Date& to) {
    return onMovieOrShow([&](const std::string& p) {
        return NSPredicate::andPredicate(
            {NSPredicate::compare(p + "releaseDate", NSComparison::greaterOrEqual, toSQL(from)),
             NSPredicate::compare(p + "releaseDate", NSComparison::less, toSQL(to))});
    });
}

NSPredicate certification(const std::string& certification) {
    return onMovieOrShow(
        [&](const std::string& p) { return NSPredicate::equal(p + "certification", certification); });
}

} // namespace GroupConditions
