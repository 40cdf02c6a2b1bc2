#pragma once
// Snapshots of stored rows for the model's fromEntity builders: the store copies what a
// builder reads out of its row objects, inside a block on its context, and only the plain
// snapshot leaves the block. To-many relationships are always lists (empty when nothing is
// linked), as a stored row never has an absent one.

#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaItemRows.h"

class FileSourceEntity;
class MediaItemEntity;
class TVInfoEntity;

namespace EntityRows {

FileSourceRow fileSource(const FileSourceEntity& entity);
// The item with its technical facts, movie (collection, genres, credits), side-file records
// and images; of its show only the show's own attributes.
MediaItemRow mediaItem(const MediaItemEntity& entity);
// The show with its genres, credits, seasons (episodes, credits) and its files' season numbers.
TVInfoRow tvInfo(const TVInfoEntity& entity);

} // namespace EntityRows
