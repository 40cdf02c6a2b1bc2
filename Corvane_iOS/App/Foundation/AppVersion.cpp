#include "Corvane_iOS/App/Foundation/AppVersion.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Platform/Foundation/Bundle.h"

#include <sstream>
#include <vector>

namespace {
std::vector<long> parts(const std::string& version) {
    std::vector<long> numbers;
    std::stringstream in(version);
    std::string part;
    while (std::getline(in, part, '.')) {
        try {
            numbers.push_back(std::stol(part));
        } catch (...) {
            numbers.push_back(0);
        }
    }
    return numbers;
}
} // namespace

std::string AppVersion::current() {
    return fromInfoDictionary(Bundle::main().infoDictionary());
}

std::string AppVersion::fromInfoDictionary(const PropertyListValue::Dictionary& info) {
    auto found = info.find("CFBundleShortVersionString");
    if (found == info.end() || !found->second.isString()) return "1.0";
    return *found->second.stringValue();
}

bool AppVersion::isNewer(const std::string& a, const std::string& b) {
    auto x = parts(a), y = parts(b);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        long l = i < x.size() ? x[i] : 0, r = i < y.size() ? y[i] : 0;
        if (l != r) return l > r;
    }
    return false;
}

bool AppVersion::isUpgradedSinceFirstInstall() {
    auto first = CXDefaults::string("firstInstallVersion");
    return first && isNewer(current(), *first);
}
