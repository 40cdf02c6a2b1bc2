#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"

#include "Corvane_iOS/Downloads/DownloadsInterfaceFiles.h"
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameCells.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserGridCell.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/AliyunUpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/RenameFileObjectAlert.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceCell.h"
#include "Corvane_iOS/Files/Setup/FileSourceHeaderView.h"
#include "Corvane_iOS/Files/Sources/CloudDriveVIPPromoteAlert.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/Sources/RenameFileSourceAlert.h"
#include "Corvane_iOS/App/Launch/MainTabVC.h"
#include "Corvane_iOS/Home/HomeInterfaceFiles.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Corvane_iOS/Match/MatchInterfaceFiles.h"
#include "Corvane_iOS/SharedUI/Controls/ControlsInterfaceFiles.h"
#include "Corvane_iOS/Settings/SettingsInterfaceFiles.h"
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Corvane_iOS/VideoPlayer/VideoSettingsVC.h"

#include <mutex>

void registerAppInterfaceFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The UI kit: alerts and overlays.
        registerKitInterfaceFiles();
        // The main storyboard: the tab-bar root over the four tabs.
        MainTabVC::registerInterfaceFile();
        // The media-server tab, its server screens and their views.
        registerMediaServerInterfaceFiles();
        registerControlsInterfaceFiles();
        // The downloads screen, its row, header and alerts.
        registerDownloadsInterfaceFiles();
        // The Files tab: its storyboard (sources list, accounts, add list), the setup dialogs and
        // cells, the browser's cells, alerts and quota bars.
        FileSourcesVC::registerInterfaceFile();
        AddFileSourceAlert::registerNib();
        AddFileSourceCell::registerNib();
        FileSourceHeaderView::registerNib();
        RenameFileSourceAlert::registerNib();
        CloudDriveVIPPromoteAlert::registerNib();
        RenameFileObjectAlert::registerNib();
        AliyunUpgradeBottomView::registerNib();
        registerFilesBrowserCells();
        BatchRename::registerCellNibs();
        // The Home tab: its storyboard, rows' views and the library screens it opens.
        registerHomeInterfaceFiles();
        // The manual match editor and its movie row.
        registerMatchInterfaceFiles();
        // The classic player and its settings sheet.
        VideoPlayerVC::registerInterfaceFile();
        VideoSettingsVC::registerInterfaceFile();
        // The settings screens and the custom speed alert.
        registerSettingsInterfaceFiles();
    });
}
