#pragma once
// Tells the user that a download finished or failed: a local notification, and at the same
// moment the status text for the floating download window (CXDataTaskManager's
// taskStatusDescriptionNotification). Tapping a download's notification opens the downloads
// screen: the launch's notification-centre delegate reads the "type" the notice carries.

#include <memory>
#include <string>

class CXDataTask;

// `title` becomes the notification's text, `body` the in-app status text. Any queue; the work
// runs on the main queue.
void postDownloadNotification(const std::string& title, const std::string& body, std::shared_ptr<CXDataTask> task);
