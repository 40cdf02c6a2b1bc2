/*
 * Ties the downloads' interface files to the classes behind them, and the storyboard's
 * DownloadCenterVC to the factory that makes it. It all runs inside one std::call_once, so a
 * caller on a second thread waits until the first has finished registering.
 */
#include "Corvane_iOS/Downloads/DownloadsInterfaceFiles.h"

#include "Corvane_iOS/Downloads/CXDownloadFloatingVC.h"
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/Downloads/DownloadDeleteAlert.h"
#include "Corvane_iOS/Downloads/DownloadDisclaimerAlert.h"
#include "Corvane_iOS/Downloads/DownloadItemCell.h"
#include "Corvane_iOS/Downloads/DownloadItemHeaderView.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

void registerDownloadsInterfaceFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        DownloadItemCell::registerNib();
        DownloadItemHeaderView::registerNib();
        DownloadDeleteAlert::registerNib();
        registerDownloadDisclaimerAlertNib();
        CXDownloadFloatingVC::registerNib();
        UIStoryboard::registerViewController("Settings", "DownloadCenterVC", [] { return DownloadCenterVC::make(); });
    });
}
