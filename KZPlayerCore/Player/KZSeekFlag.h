/*
 * Models a seek-flag mask as a small constexpr set. The factories give single bits, the queries
 * and combinations leave their operands untouched, and insert() and remove() change rawValue in
 * place.
 */
#pragma once
// Seek flags handed to the demuxer. The bits are FFmpeg's AVSEEK_FLAG_* values, so `rawValue`
// is passed straight as the flags argument of avformat_seek_file / av_seek_frame.

#include <cstdint>
#include <initializer_list>

struct KZSeekFlag {
    int32_t rawValue = 0;

    constexpr KZSeekFlag() = default;
    constexpr explicit KZSeekFlag(int32_t raw) : rawValue(raw) {}
    constexpr KZSeekFlag(std::initializer_list<KZSeekFlag> members) {
        // Members merge by OR, so duplicates do no harm and an empty list gives 0; {backward(),
        // any()} gives 1 | 4 = 5.
        for (auto m : members) rawValue |= m.rawValue;
    }

    static constexpr KZSeekFlag defaultFlag() { return KZSeekFlag(0); }  // the empty set
    static constexpr KZSeekFlag backward() { return KZSeekFlag(1); }
    static constexpr KZSeekFlag byte() { return KZSeekFlag(2); }
    static constexpr KZSeekFlag any() { return KZSeekFlag(4); }
    static constexpr KZSeekFlag frame() { return KZSeekFlag(8); }

    constexpr bool isEmpty() const { return rawValue == 0; }
    // Needs all bits of m, so every set contains the empty one; 5 contains 4 but not 6, since 5 &
    // 6 = 4.
    constexpr bool contains(KZSeekFlag m) const { return (rawValue & m.rawValue) == m.rawValue; }
    constexpr bool isSubset(KZSeekFlag of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isSuperset(KZSeekFlag of) const { return of.isSubset(*this); }
    constexpr KZSeekFlag unionWith(KZSeekFlag o) const { return KZSeekFlag(rawValue | o.rawValue); }
    constexpr KZSeekFlag intersection(KZSeekFlag o) const { return KZSeekFlag(rawValue & o.rawValue); }
    constexpr KZSeekFlag symmetricDifference(KZSeekFlag o) const { return KZSeekFlag(rawValue ^ o.rawValue); }
    constexpr void insert(KZSeekFlag m) { rawValue |= m.rawValue; }
    constexpr void remove(KZSeekFlag m) { rawValue &= ~m.rawValue; }

    constexpr bool operator==(const KZSeekFlag&) const = default;
};
