#pragma once
// Where the drives' sign-in and token services live, and the app's credentials with them.
// Every value is a setting (user defaults, key beside it) whose default is built in: tests and
// other builds point the hosts elsewhere. Hosts are origins ("https://host[:port]"), read at
// each use. Credentials marked enciphered are kept as the Base64 text of the cipher under the
// app's shared key and IV (themselves settings) and deciphered once, on first use; a value
// that does not decipher reads as empty. Credentials never go into a log line.

#include <string>

namespace DriveHosts {
std::string dropboxWeb();           // authorize page
std::string dropboxAPI();           // token endpoint and the account API
std::string microsoftLogin();       // OneDrive's identity platform
std::string microsoftGraph();       // OneDrive's account API
std::string googleAccounts();       // authorize and token endpoints
std::string googleDriveAPI();       // the about request
std::string baiduOpenAPI();         // authorize and token endpoints
std::string baiduPan();             // the profile API
std::string aliyunOpenAPI();        // authorize, token and account endpoints
std::string premiumizeWeb();        // authorize, token and account endpoints
std::string drive123Web();          // authorize page
std::string drive123OpenAPI();      // token endpoint and the account API
std::string drive115Passport();     // authorize page, code exchange and token refresh
std::string drive115OpenAPI();      // the account API
std::string drive115RedirectPage(); // the operator's page that hands the answer to the app (full URL)
std::string cloud189OpenAPI();      // login page and the account API
std::string cloud189Relay();        // the sign-in relay
std::string yun139OpenPlatform();   // token requests
std::string yun139MiniApp();        // the sign-in page
std::string yun139API();            // the account API
} // namespace DriveHosts

namespace DriveCredentials {
const std::string& dropboxClientId();
const std::string& dropboxClientSecret();
const std::string& oneDriveClientId();
const std::string& googleDriveClientId(); // held in plain
const std::string& baiduDriveClientId();
const std::string& baiduDriveClientSecret();
const std::string& aliyunDriveClientId();
const std::string& aliyunDriveClientSecret();
const std::string& premiumizeClientId();
const std::string& premiumizeClientSecret();
const std::string& drive123ClientId();
const std::string& drive123ClientSecret();
const std::string& drive115AppId();
const std::string& drive115AppSecret();
const std::string& cloud189AppKey();
const std::string& cloud189AppSecret();
const std::string& yun139AppId(); // held in plain: 19 digits
const std::string& yun139AppKey();
const std::string& yun139AppSecret();

// Google's installed-app redirect scheme: the client id's dot-separated parts reversed.
std::string googleReversedClientId();
} // namespace DriveCredentials
