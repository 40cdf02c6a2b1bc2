#pragma once
// What the app shows once the download manager answered a request to add a download:
// "DownloadCenter.Added.Title" on success, else the manager's message or "DownloadCenter.Add.Failed".

#include <optional>
#include <string>

void showDownloadResultHUD(bool success, const std::optional<std::string>& message);
