#pragma once
// A small big-endian writer over a zero-filled buffer of fixed size, for descriptor atoms.
// Writes past the end are dropped (the position still advances), so a short buffer never
// overruns.

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteStreamWriter {
public:
    explicit ByteStreamWriter(size_t size) : data(size, 0) {}

    void writeUInt8(uint8_t value) { put(value); }
    void writeUInt16(uint16_t value) {
        put(static_cast<uint8_t>(value >> 8));
        put(static_cast<uint8_t>(value));
    }
    void writeUInt24(uint32_t value) {
        put(static_cast<uint8_t>(value >> 16));
        put(static_cast<uint8_t>(value >> 8));
        put(static_cast<uint8_t>(value));
    }
    void writeUInt32(uint32_t value) {
        put(static_cast<uint8_t>(value >> 24));
        writeUInt24(value & 0xFFFFFF);
    }
    void writeData(const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            put(bytes[i]);
    }
    // ISO/IEC 14496-1 expandable length, always in its 4-byte form.
    void writeDescriptorLength(uint32_t value) {
        put(static_cast<uint8_t>(0x80 | ((value >> 21) & 0x7F)));
        put(static_cast<uint8_t>(0x80 | ((value >> 14) & 0x7F)));
        put(static_cast<uint8_t>(0x80 | ((value >> 7) & 0x7F)));
        put(static_cast<uint8_t>(value & 0x7F));
    }

    std::vector<uint8_t> data;
    int64_t position = 0;

private:
    void put(uint8_t byte) {
        if (position >= 0 && static_cast<size_t>(position) < data.size())
            data[static_cast<size_t>(position)] = byte;
        ++position;
    }
};
