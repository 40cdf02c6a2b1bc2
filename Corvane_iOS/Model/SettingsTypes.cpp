/*
 * Gives settings choices their display texts. Each title overload holds a table of localisation
 * keys in the order of its enum's cases and passes it to titleOf, which uses the case position as
 * the index and looks the key up in the main bundle. Reordering an enum or its table alone would
 * put wrong titles on the choices.
 */
#include "Corvane_iOS/Model/SettingsTypes.h"

#include "Platform/Foundation/Bundle.h"

namespace {
// Does no bounds check, so the value must be a real case, as those from settingsEnumFromRawValue
// are. PlaylistSortType::name is 2 and picks "PlaylistSort.Name".
template <class E, size_t N> std::string titleOf(E value, const char* const (&keys)[N]) {
    return Bundle::main().localizedString(keys[static_cast<size_t>(value)]);
}
} // namespace

std::string title(MediaSortType t) {
    static const char* const keys[] = {"MediaSort.DateAdded", "MediaSort.ReleaseDate",
                                       "MediaSort.ResourceName", "MediaSort.Rating"};
    return titleOf(t, keys);
}

std::string title(EpisodeSortType t) {
    // Shares its keys with the media table but starts at the resource name, so the tables cannot
    // be swapped: rating is 2 here and 3 there.
    static const char* const keys[] = {"MediaSort.ResourceName", "MediaSort.ReleaseDate", "MediaSort.Rating"};
    return titleOf(t, keys);
}

std::string title(PlaylistSortType t) {
    static const char* const keys[] = {"PlaylistSort.CreateDate", "PlaylistSort.UpdateDate",
                                       "PlaylistSort.Name", "PlaylistSort.Count"};
    return titleOf(t, keys);
}

std::string title(FileSourceSortType t) {
    static const char* const keys[] = {"FileSource.SortType.DateAdded", "FileSource.SortType.DateModified",
                                       "FileSource.SortType.Name", "FileSource.SortType.ProviderType",
                                       "FileSource.SortType.State"};
    return titleOf(t, keys);
}

std::string title(FileSortType t) {
    // Date modified comes first here, whereas the file source table opens with date added.
    static const char* const keys[] = {"FileSource.DateModified", "FileSource.DateAdded", "FileSource.Size",
                                       "FileSource.Kind", "FileSource.Name"};
    return titleOf(t, keys);
}

std::string title(FileFilterType t) {
    static const char* const keys[] = {"FileSource.FilterType.All", "FileSource.FilterType.Video",
                                       "FileSource.FilterType.Subtitle", "FileSource.FilterType.Others"};
    return titleOf(t, keys);
}

std::string title(AppearanceType t) {
    static const char* const keys[] = {"Preferences.General.Appearance.Auto",
                                       "Preferences.General.Appearance.Light",
                                       "Preferences.General.Appearance.Dark"};
    return titleOf(t, keys);
}

std::string title(ResumePlaySetType t) {
    static const char* const keys[] = {"ResumePlaySetType.Ask", "ResumePlaySetType.Resume",
                                       "ResumePlaySetType.Replay"};
    return titleOf(t, keys);
}

std::string title(TraktSyncPeriodType t) {
    // A new period needs its key here as well as its case and a raised count in the header.
    static const char* const keys[] = {"Trakt.SyncPeriodType.days7",   "Trakt.SyncPeriodType.month1",
                                       "Trakt.SyncPeriodType.months3", "Trakt.SyncPeriodType.months6",
                                       "Trakt.SyncPeriodType.year1",   "Trakt.SyncPeriodType.all"};
    return titleOf(t, keys);
}
