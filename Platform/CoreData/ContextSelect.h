#pragma once
// Reads that fetch requests cannot express (totals over join tables), on a context's connection.

#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/CoreData/SQLiteStatement.h"

#include <functional>
#include <string>
#include <vector>

// Runs `sql` on the context's connection with its `?` placeholders bound to `params`, handing each
// row to `row` as it is stepped (stops early when it returns false). Pending changes are written
// first, so it sees what fetches see. Call it inside a block of the context. The text must come
// from model names only: every value travels as a parameter.
Status selectEach(NSManagedObjectContext& context, const std::string& sql, const std::vector<SQLValue>& params,
                  const std::function<bool(SQLiteStatement&)>& row);

// The rows `request` would fetch, in its order, handed to `row` as they are stepped, without
// making a row object for each: column 0 is the row key, then the attributes named in
// `attributes` (of the request's entity) in that order. What it reads is what fetch() would put
// in the objects: pending changes are written first. Call it inside a block of the context.
Status fetchAttributesEach(NSManagedObjectContext& context, const NSFetchRequest& request,
                           const std::vector<std::string>& attributes,
                           const std::function<bool(SQLiteStatement&)>& row);

// The distinct values of one attribute over the members of an object's to-many relationship, in
// no particular order, read in one query without loading the members' rows (or taken from the
// rows a prefetch of the relationship read). Call it inside a block of the object's context.
std::vector<SQLValue> distinctMemberValues(const NSManagedObject& object, const std::string& relationship,
                                           const std::string& attribute);

// What membersOfEach() reads, for sources of `entity` given by row key (objectID().pk; 0 has no
// members), so that a read handed its rows one at a time by fetchEach() need not keep an object
// per row. Call it inside a block of the context.
Result<std::vector<std::vector<std::shared_ptr<NSManagedObject>>>>
membersOfEachKey(NSManagedObjectContext& context, const NSEntityDescription& entity,
                 const std::vector<int64_t>& sourceKeys, const std::string& relationship);
