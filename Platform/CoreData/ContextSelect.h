#pragma once
// A read that fetch requests cannot express (totals over join tables), on a context's connection.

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
