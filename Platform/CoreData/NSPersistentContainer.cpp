/*
 * Loading a store finalizes the model, creates the folder, opens the file and brings its schema to
 * the model's version in one transaction. The connection used for that is dropped afterwards, and
 * each context opens its own to the same path. The outcome stays in loaded_ and loadError_, which
 * newBackgroundContext() reads, so loadPersistentStores() has to run first.
 */
#include "Platform/CoreData/NSPersistentContainer.h"

#include "Platform/CoreData/SQLiteDatabase.h"

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

// Only adds to a store. A column the model no longer names stays in place, and a renamed attribute
// looks like a new one, so moving its data is the job of a migration, which runs before this.
Status createMissingSchema(SQLiteDatabase& db, const NSManagedObjectModel& model) {
    for (const auto& sql : model.schemaStatements()) {
        // Tables that already exist may lack columns added since their version.
        if (auto err = db.exec(sql)) return err;
    }
    for (const auto& e : model.entities()) {
        auto info = db.query("SELECT name FROM pragma_table_info(?)", {e.name});
        if (!info) return info.error();
        std::set<std::string> present;
        for (const auto& row : *info) present.insert(sqlText(row[0]).value_or(""));
        for (const auto& a : e.attributes) {
            if (present.count(a.name)) continue;
            std::string sql = "ALTER TABLE " + quoted(e.name) + " ADD COLUMN " + quoted(a.name);
            // SQLite refuses to add a NOT NULL column without a non-null default; with it,
            // existing rows read 0 at once.
            sql += isNumeric(a.type) ? " NOT NULL DEFAULT 0" : "";
            if (auto err = db.exec(sql)) return err;
        }
        for (const auto& r : e.relationships) {
            // Only the foreignKey side owns a column on this table; the other storages live on the
            // inverse's table or in a join table.
            if (r.storage != NSRelationshipDescription::Storage::foreignKey || present.count(r.name)) continue;
            if (auto err = db.exec("ALTER TABLE " + quoted(e.name) + " ADD COLUMN " + quoted(r.name) +
                                   " INTEGER REFERENCES " + quoted(r.destinationEntity) + "(pk) ON DELETE SET NULL"))
                return err;
            if (r.positionColumn >= 0)
                if (auto err = db.exec("ALTER TABLE " + quoted(e.name) + " ADD COLUMN " + quoted(r.name + "_pos") +
                                       " INTEGER NOT NULL DEFAULT 0"))
                    return err;
        }
    }
    // Indexes on columns that were just added.
    for (const auto& sql : model.schemaStatements())
        if (auto err = db.exec(sql)) return err;
    return std::nullopt;
}

Status prepareSchema(SQLiteDatabase& db, const NSManagedObjectModel& model) {
    // IMMEDIATE takes the write lock before the version is read, so two connections opening the
    // same old store cannot both decide to migrate it.
    if (auto err = db.exec("BEGIN IMMEDIATE")) return err;
    // The result of the rollback is ignored so that the caller gets the error that caused it.
    auto fail = [&](NSError e) -> Status {
        db.exec("ROLLBACK");
        return e;
    };
    auto stored = db.scalar("PRAGMA user_version");
    if (!stored) return fail(stored.error());
    int64_t version = sqlInteger(*stored);
    if (version > model.version())
        return fail(NSError("NSCocoaErrorDomain", 134100,
                            {{NSLocalizedDescriptionKey, "the store was written by a newer model (version " +
                                                             std::to_string(version) + ")"}}));
    if (version != model.version()) {
        // A new SQLite file reports user_version 0: there is nothing to migrate, and the schema is
        // created directly at the model's version.
        if (version > 0) {
            // A store at 2 with a model at 4 runs the migrations to 3, then to 4. A version
            // without a migration is passed over.
            for (int64_t v = version + 1; v <= model.version(); ++v)
                for (const auto& m : model.migrations())
                    if (m.toVersion == v)
                        if (auto err = m.migrate(db)) return fail(*err);
        }
        if (auto err = createMissingSchema(db, model)) return fail(*err);
        if (auto err = db.exec("PRAGMA user_version = " + std::to_string(model.version()))) return fail(*err);
    }
    if (auto err = db.exec("COMMIT")) return fail(*err);
    return std::nullopt;
}

}  // namespace

NSPersistentContainer::NSPersistentContainer(std::string name, std::shared_ptr<NSManagedObjectModel> model)
    : name_(std::move(name)), model_(std::move(model)) {
    descriptions_.push_back({(std::filesystem::path(defaultDirectoryPath()) / (name_ + ".sqlite")).string()});
}

std::string NSPersistentContainer::defaultDirectoryPath() {
    // Stand-in until FileManager's applicationSupportDirectory() lands: the
    // same folder, computed from the container root.
    const char* home = std::getenv("LUMORA_HOME");
    std::filesystem::path root;
    if (home && *home) root = home;
    else root = std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") / ".local/share/lumora";
    return (root / "Library" / "Application Support").string();
}

// Only the first description is loaded, and with none the handler is not called. After a success a
// further call reports success without touching the store; after a failure it tries again.
void NSPersistentContainer::loadPersistentStores(
    const std::function<void(const NSPersistentStoreDescription&, const Status&)>& handler) {
    if (descriptions_.empty()) return;
    const auto& description = descriptions_.front();
    Status status;
    if (!loaded_) {
        status = model_->finalize();
        std::error_code ec;
        auto folder = std::filesystem::path(description.path).parent_path();
        if (!status && !folder.empty()) std::filesystem::create_directories(folder, ec);
        if (!status) {
            auto db = SQLiteDatabase::open(description.path);
            if (!db) status = db.error();
            else status = prepareSchema(**db, *model_);
        }
        // An empty status means success.
        loaded_ = !status;
        loadError_ = status ? *status : NSError();
    }
    if (handler) handler(description, status);
}

std::shared_ptr<NSManagedObjectContext> NSPersistentContainer::newBackgroundContext() {
    std::unique_ptr<SQLiteDatabase> db;
    NSError error = loadError_;
    if (loaded_) {
        // Reads the path again from the descriptions, so it must not be changed once the store is
        // loaded.
        auto opened = SQLiteDatabase::open(descriptions_.front().path);
        if (opened) db = std::move(*opened);
        else error = opened.error();
    }
    auto context = NSManagedObjectContext::make(model_, std::move(db), error);
    context->setName(name_ + " background");
    return context;
}
