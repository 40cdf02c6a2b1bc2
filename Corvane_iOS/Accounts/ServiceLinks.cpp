#include "Corvane_iOS/Accounts/ServiceLinks.h"

#include "Platform/Foundation/Locale.h"

#include <algorithm>
#include <cctype>

namespace ServiceLinks {

namespace {
constexpr const char* aliyunMembershipPage = "https://www.alipan.com/cpx/member";
constexpr const char* chineseHelpArticle = "https://lumora.app/help/zh/other-drives";
constexpr const char* englishHelpArticle = "https://lumora.app/help/en/other-drives";
} // namespace

const std::optional<URL>& aliyunMembershipURL() {
    static const auto url = URL::string(aliyunMembershipPage);
    return url;
}

const std::optional<URL>& aliyunThirdPartyMembershipURL() {
    static const auto url = URL::string(std::string(aliyunMembershipPage) + "?skuCode=thirdParty");
    return url;
}

std::optional<URL> otherDrivesHelpURL(const std::optional<std::string>& regionCode) {
    std::string region = regionCode.value_or("us");
    std::transform(region.begin(), region.end(), region.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return URL::string(region == "cn" ? chineseHelpArticle : englishHelpArticle);
}

const std::optional<URL>& otherDrivesHelpURL() {
    static const auto url = otherDrivesHelpURL(Locale::currentRegionCode());
    return url;
}

const std::optional<URL>& sourceCodeURL() {
    static const auto url = URL::string("https://lumora.app/source");
    return url;
}

const std::optional<URL>& yun139DataPackageURL() {
    static const auto url = URL::string("https://yun.139.com/portal/caiyunOfficialAccount/index.html?path=zeroPurchase#/zeroPurchase");
    return url;
}

const std::optional<URL>& drive123SignUpURL() {
    static const auto url = URL::string("https://www.123pan.com/centerlogin");
    return url;
}

const OperatingSystemVersion& systemVersion() {
    static const auto version = ProcessInfo::processInfo().operatingSystemVersion();
    return version;
}

} // namespace ServiceLinks
