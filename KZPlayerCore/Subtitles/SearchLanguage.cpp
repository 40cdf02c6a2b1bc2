#include "KZPlayerCore/Subtitles/SearchLanguage.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/StringCompare.h"

namespace {

bool orderedBefore(const std::string& a, const std::string& b) {
    static const Locale collation("zh-Hans");
    return compare(a, b, 0, &collation) == ComparisonResult::orderedAscending;
}

}  // namespace

bool operator<(const SearchLanguage& a, const SearchLanguage& b) {
    return orderedBefore(a.localizedName, b.localizedName);
}
bool operator<=(const SearchLanguage& a, const SearchLanguage& b) {
    return !orderedBefore(b.localizedName, a.localizedName);
}
bool operator>=(const SearchLanguage& a, const SearchLanguage& b) {
    return !orderedBefore(a.localizedName, b.localizedName);
}
bool operator>(const SearchLanguage& a, const SearchLanguage& b) {
    return orderedBefore(b.localizedName, a.localizedName);
}
