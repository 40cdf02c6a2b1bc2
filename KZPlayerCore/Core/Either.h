/*
 * Wraps a two-way std::variant whose index tells the sides apart: 0 is left, 1 is right. Values
 * are built through the two factories, as the constructor is private.
 */
#pragma once
// A value that is either a Left or a Right payload. Copies its payload.

#include <optional>
#include <utility>
#include <variant>

template <class Left, class Right>
class Either {
public:
    // Choosing the alternative by index rather than by type keeps the sides distinct even when
    // Left and Right are the same type.
    static Either makeLeft(Left value) { return Either(std::in_place_index<0>, std::move(value)); }
    static Either makeRight(Right value) { return Either(std::in_place_index<1>, std::move(value)); }

    bool isLeft() const { return storage_.index() == 0; }
    bool isRight() const { return storage_.index() == 1; }
    std::optional<Left> left() const {
        if (isLeft()) return std::get<0>(storage_);
        return std::nullopt;
    }
    std::optional<Right> right() const {
        if (isRight()) return std::get<1>(storage_);
        return std::nullopt;
    }

    // Compares the side before the payload: a left 1 is not equal to a right 1.
    bool operator==(const Either&) const = default;

private:
    template <size_t I, class T>
    Either(std::in_place_index_t<I> index, T&& value) : storage_(index, std::forward<T>(value)) {}
    std::variant<Left, Right> storage_;
};
