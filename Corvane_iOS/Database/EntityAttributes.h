/*
 * Expands one field list three ways, so that an attribute's position, its accessors and its
 * description cannot drift apart. The enum counts from 0 in list order and the description list is
 * built in the same order; the accessors then reach a value by that number. A field's Kind picks
 * the StoredAttribute that reads it, and its Role picks which accessors are made. Moving a field
 * in the list therefore moves it in all three.
 */
#pragma once
// Generates an entity class's attribute positions, typed accessors and attribute
// descriptions from its field list in Corvane_iOS/Model/EntityFields.h:
//
//   enum Attribute : int { CORVANE_X_FIELDS(CORVANE_ATTRIBUTE_POSITION) };
//   CORVANE_X_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)
//   e.attributes = { CORVANE_X_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION) };

#include "Corvane_iOS/Model/EntityFields.h"
#include "Platform/CoreData/NSManagedObject.h"

// How a stored kind is read from a row object and what its setter takes.
template <class Kind>
struct StoredAttribute;
// Each kind pairs the reader of NSManagedObject to call with the type its setter takes. The
// primary template has no body, so a field of a kind without a specialization does not compile
// once its accessors are generated.
template <>
struct StoredAttribute<EntityField::String> {
    using Set = const std::optional<std::string>&;
    static auto read(const NSManagedObject& o, int i) { return o.stringValue(i); }
};
template <>
struct StoredAttribute<EntityField::UUID> {
    using Set = const std::optional<UUID>&;
    static auto read(const NSManagedObject& o, int i) { return o.uuidValue(i); }
};
template <>
struct StoredAttribute<EntityField::URI> {
    using Set = const std::optional<URL>&;
    static auto read(const NSManagedObject& o, int i) { return o.urlValue(i); }
};
template <>
struct StoredAttribute<EntityField::Date> {
    using Set = const std::optional<Date>&;
    static auto read(const NSManagedObject& o, int i) { return o.dateValue(i); }
};
// The setter takes the full 64 bits, but reading narrows to 16, so values need to lie within
// -32768 to 32767: a stored 40000 would be read as -25536. Integer32 narrows in the same way to
// its own range.
template <>
struct StoredAttribute<EntityField::Integer16> {
    using Set = int64_t;
    static int16_t read(const NSManagedObject& o, int i) { return static_cast<int16_t>(o.integerValue(i)); }
};
template <>
struct StoredAttribute<EntityField::Integer32> {
    using Set = int64_t;
    static int32_t read(const NSManagedObject& o, int i) { return static_cast<int32_t>(o.integerValue(i)); }
};
template <>
struct StoredAttribute<EntityField::Integer64> {
    using Set = int64_t;
    static int64_t read(const NSManagedObject& o, int i) { return o.integerValue(i); }
};
template <>
struct StoredAttribute<EntityField::Double> {
    using Set = double;
    static double read(const NSManagedObject& o, int i) { return o.doubleValue(i); }
};
template <>
struct StoredAttribute<EntityField::Boolean> {
    using Set = bool;
    static bool read(const NSManagedObject& o, int i) { return o.boolValue(i); }
};

// The names are pasted into macro names below, so a new role needs an accessor macro with the same
// ending. indexed and unique become flags in the attribute's description; plain and secret set
// neither.
enum class AttributeRole { plain, indexed, unique, secret };

// For a field (name, Name, String, plain) this gives `kName,`. The comma belongs to the macro so
// that the list can follow on inside the enum's braces.
#define CORVANE_ATTRIBUTE_POSITION(name, Name, Kind, Role) k##Name,

// Pasting the role on chooses the macro that writes the accessors, as the preprocessor cannot
// compare values.
#define CORVANE_ATTRIBUTE_ACCESSORS(name, Name, Kind, Role) CORVANE_ATTRIBUTE_ACCESSORS_##Role(name, Name, Kind)
// For the same field this makes name(), which reads position kName, and setName(), which turns the
// value into its SQL form and stores it at that position.
#define CORVANE_ATTRIBUTE_ACCESSORS_plain(name, Name, Kind)                                                       \
    EntityField::Kind::Value name() const { return StoredAttribute<EntityField::Kind>::read(*this, k##Name); } \
    void set##Name(StoredAttribute<EntityField::Kind>::Set value) { setPrimitiveValue(k##Name, toSQL(value)); }
// Indexing and uniqueness do not change how a value is read or set, so both names simply stand for
// the plain macro.
#define CORVANE_ATTRIBUTE_ACCESSORS_indexed CORVANE_ATTRIBUTE_ACCESSORS_plain
#define CORVANE_ATTRIBUTE_ACCESSORS_unique CORVANE_ATTRIBUTE_ACCESSORS_plain
// The clear value's accessors are the entity's own; only the stored text is generated.
#define CORVANE_ATTRIBUTE_ACCESSORS_secret(name, Name, Kind) \
    EntityField::Kind::Value stored##Name() const { return StoredAttribute<EntityField::Kind>::read(*this, k##Name); }

// The field's name as text becomes the attribute's name, so renaming a field in the list renames
// what the store is asked for. The kind must also exist under the same name in NSAttributeType.
#define CORVANE_ATTRIBUTE_DESCRIPTION(name, Name, Kind, Role)                                     \
    NSAttributeDescription{#name, NSAttributeType::Kind, AttributeRole::Role == AttributeRole::indexed, \
                           AttributeRole::Role == AttributeRole::unique},

// Writes one attribute beyond the head (see CORVANE_UNLESS_HEAD) from a record `from`.
#define CORVANE_RECORD_STORE(name, Name, Kind, Role) CORVANE_UNLESS_HEAD(name, set##Name(from.name);)

// The accessors of a to-many relationship `name` holding `Entity` rows: declare them in the
// class, define them in its source.
#define CORVANE_TO_MANY_DECLARATIONS(name, Name, Entity)                   \
    std::vector<std::shared_ptr<Entity>> name() const;                      \
    void add##Name##Object(const std::shared_ptr<Entity>& value);           \
    void add##Name(const std::vector<std::shared_ptr<Entity>>& values);     \
    void remove##Name##Object(const std::shared_ptr<Entity>& value);        \
    void set##Name(const std::vector<std::shared_ptr<Entity>>& values);
// The relationship is looked up by `name` as text, which must match the owner's entity
// description. Lists are copied into vectors of the base pointer, since a vector of derived
// pointers does not convert.
#define CORVANE_TO_MANY_DEFINITIONS(Owner, name, Name, Entity)                                                    \
    std::vector<std::shared_ptr<Entity>> Owner::name() const { return toManyAs<Entity>(#name); }                 \
    void Owner::add##Name##Object(const std::shared_ptr<Entity>& value) { addToMany(#name, value); }             \
    void Owner::add##Name(const std::vector<std::shared_ptr<Entity>>& values) {                                  \
        addToMany(#name, std::vector<std::shared_ptr<NSManagedObject>>(values.begin(), values.end()));           \
    }                                                                                                            \
    void Owner::remove##Name##Object(const std::shared_ptr<Entity>& value) { removeFromMany(#name, value); }     \
    void Owner::set##Name(const std::vector<std::shared_ptr<Entity>>& values) {                                  \
        setToMany(#name, std::vector<std::shared_ptr<NSManagedObject>>(values.begin(), values.end()));           \
    }
