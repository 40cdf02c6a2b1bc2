#pragma once
// Tile snapshots of a long list of files read in a few statements over the whole list: the keys
// of the selected files, their movies and collections (the only statement that runs the
// selection's condition), the movies' genres and the collections' movies, then the files with
// their to-one records in one joined SELECT by key. EntityRows::tile reads the same rows through a
// row object per row and per related row, which costs a list of tens of thousands of files most
// of its load time.
// Runs inside a block on the store's context.

#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Platform/CoreData/NSPredicate.h"
#include "Platform/Foundation/NSError.h"

#include <functional>
#include <unordered_set>
#include <vector>

class LocalDBManager;
class NSManagedObjectContext;

namespace EntityRows {

// Hands `each` the files `files` selects with their places in the order a fetch gives them
// (newest fileCreateDate first, ties by row) and their snapshots as EntityRows::tile(entity)
// gives them; a snapshot lives only during its call. A file with a show or with side-file images
// (whose snapshots read further lists and the side files' sources) is snapshotted through its
// row object instead, after the others, with its own place.
Status forEachJoinedTileRow(LocalDBManager& store, NSManagedObjectContext& context, const NSPredicate& files,
                            const std::function<void(size_t place, const MediaItemRow&)>& each);

// The title a file stands for in a list of one file per title, as uniqueTitleEntities tells it
// of a row object: the movie's collection, else the movie, else the show, each only with an id;
// kind 0 for a file with none of them, which is always listed.
struct FileTitle {
    char kind = 0;  // 'c'ollection, 'm'ovie, 's'how
    UUID id;
};
FileTitle fileTitle(const MediaItemRow& row);

// Keeps the first file met of each title.
class FirstFilePerTitle {
public:
    bool keep(const FileTitle& title);

private:
    std::unordered_set<UUID> collections_, movies_, shows_;
};

} // namespace EntityRows
