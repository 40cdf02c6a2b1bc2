// The 139 drive's relay served by a DriveFake under "/richlifeApp/devapp/". Every call must carry
// "accesstoken" (the fake's token), "deviceid" (when the fake names one), "channelid: 10004" and
// "Content-Type: text/xml"; others get 401 with a JSON error object. Each body is compared byte
// for byte with the body the protocol prescribes for the values it names (mismatches are
// answered with a JSON error and counted).
//
//     DriveFake fake;
//     Yun139FakeAPI drive(fake, "token", "device-1");
//     drive.addCatalog("c1", Yun139FakeAPI::root, "Movies");
//     drive.addContent("f1", "c1", "a.mkv", "bytes");   // its download link serves the bytes
//
// Served: getdisk (pages by start and end number, "isCompleted" on the last; the root probe),
// getContentInfo, getUserInfo (the account's MSISDN), downloadRequest (the MSISDN checked; the
// link under "/139/media/<id>" serves the bytes with ranges), delCatalogContent,
// updateContentInfo and updateCatalogInfo (applied and recorded). Answers come with the
// records' fields as attributes or as child elements (setAttributeForm). Thread-safe.
#pragma once

#include "tests/support/DriveFake.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class Yun139FakeAPI {
public:
    static constexpr const char* root = "00019700101000000001";
    static constexpr const char* base = "/richlifeApp/devapp/";

    Yun139FakeAPI(DriveFake& fake, std::string token, std::string deviceId, std::string msisdn = "13800138000");

    void addCatalog(const std::string& id, const std::string& parent, const std::string& name,
                    std::string extraXML = {});
    void addContent(const std::string& id, const std::string& parent, const std::string& name,
                    std::string contents = "data", std::string extraXML = {});
    bool contains(const std::string& id) const;
    std::string name(const std::string& id) const;
    // Records as attributes of their elements (true) or as child elements (false, the default).
    void setAttributeForm(bool attributes);
    // The root probe's first catalog names this parent (absent: no parentCatalogId).
    void setProbeParent(std::optional<std::string> parent);
    // Every page of `catalog` gets `answer` instead.
    void answerCatalog(const std::string& catalog, DriveFake::Response answer);
    // The next page of `catalog` gets its real answer, held until the fake's stalled answers are
    // released.
    void holdNextPage(const std::string& catalog);
    // Bodies that did not match the protocol's text.
    std::size_t bodyMismatches() const;
    static std::string path(const std::string& call) { return std::string(base) + call; }
    static std::string mediaPath(const std::string& id) { return "/139/media/" + id; }

private:
    struct Item {
        std::string id, parent, name;
        bool catalog;
        std::string contents, extraXML;
    };
    std::optional<DriveFake::Response> refusal(const DriveFake::Request& request) const;
    DriveFake::Response mismatch(const std::string& expected, const std::string& body);
    std::string catalogXML(const Item& item) const;
    std::string contentXML(const Item& item) const;
    DriveFake::Response getdisk(const DriveFake::Request& request);
    DriveFake::Response contentInfo(const DriveFake::Request& request);
    DriveFake::Response download(const DriveFake::Request& request);
    DriveFake::Response remove(const DriveFake::Request& request);
    DriveFake::Response rename(const DriveFake::Request& request, bool catalog);

    DriveFake& fake_;
    std::string token_, deviceId_, msisdn_;
    mutable std::mutex mutex_;
    std::vector<std::string> order_;
    std::map<std::string, Item> items_;
    bool attributes_ = false;
    std::optional<std::string> probeParent_ = std::string(root);
    std::size_t mismatches_ = 0;
    std::map<std::string, DriveFake::Response> catalogAnswers_;
    std::vector<std::string> held_;
};
