#pragma once
// The OAuth 2 clients of the seven drives that sign in through one, made on first use and kept
// for the process, with each drive's authorization parameters. Sign-in and token renewal share
// them.

#include "Corvane_iOS/Accounts/OAuth2Client.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"

#include <memory>

std::shared_ptr<OAuth2Client> dropboxOAuthClient();
std::shared_ptr<OAuth2Client> oneDriveOAuthClient();
std::shared_ptr<OAuth2Client> googleDriveOAuthClient();
std::shared_ptr<OAuth2Client> baiduDriveOAuthClient();
std::shared_ptr<OAuth2Client> aliyunDriveOAuthClient();
std::shared_ptr<OAuth2Client> premiumizeOAuthClient();
std::shared_ptr<OAuth2Client> drive123OAuthClient();

// The client of a kind; none for the kinds that do not sign in through OAuth 2.
std::shared_ptr<OAuth2Client> oauthClient(FileSourceProviderType type);
// The kind's redirect URI, scope, state, extra parameters and PKCE choice.
OAuth2Client::AuthorizeRequest oauthAuthorizeRequest(FileSourceProviderType type);
