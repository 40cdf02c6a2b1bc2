#pragma once
// HTTP header fields keyed case-insensitively (ASCII), as HTTP defines them.
// Fields keep the order they were first set in, which is the order they go on the
// wire (some servers read them in the order a client is known to send); a name set
// again keeps its place and the spelling it was first set with.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Equality of field names, ignoring ASCII case.
bool headerNameEquals(std::string_view a, std::string_view b);

class HTTPHeaderFields {
public:
    using value_type = std::pair<std::string, std::string>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    HTTPHeaderFields() = default;
    // A name given twice keeps its first value, as a map built from the same list would.
    HTTPHeaderFields(std::initializer_list<value_type> fields);

    iterator begin() { return fields_.begin(); }
    iterator end() { return fields_.end(); }
    const_iterator begin() const { return fields_.begin(); }
    const_iterator end() const { return fields_.end(); }
    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    void clear() { fields_.clear(); }

    iterator find(std::string_view name);
    const_iterator find(std::string_view name) const;
    std::size_t count(std::string_view name) const { return find(name) == end() ? 0 : 1; }
    bool contains(std::string_view name) const { return find(name) != end(); }

    // The value for `name`, an empty one added at the end when absent.
    std::string& operator[](std::string_view name);
    // Adds the field at the end unless the name is there; the flag says whether it was added.
    std::pair<iterator, bool> emplace(std::string name, std::string value);
    std::pair<iterator, bool> insert(value_type field) {
        return emplace(std::move(field.first), std::move(field.second));
    }
    // Adds the field at the end without looking for its name: for a reader that knows it is new.
    void append(std::string name, std::string value) {
        fields_.emplace_back(std::move(name), std::move(value));
    }
    // Sets the value, keeping the field's place when the name is there.
    std::pair<iterator, bool> insert_or_assign(std::string name, std::string value);

    iterator erase(const_iterator position) { return fields_.erase(position); }
    std::size_t erase(std::string_view name);

    template <class Predicate> friend std::size_t erase_if(HTTPHeaderFields& fields, Predicate predicate) {
        return std::erase_if(fields.fields_, predicate);
    }

    friend bool operator==(const HTTPHeaderFields&, const HTTPHeaderFields&) = default;

private:
    std::vector<value_type> fields_;
};

// The value for `field`, or nullopt.
std::optional<std::string> headerValue(const HTTPHeaderFields& fields, std::string_view field);
