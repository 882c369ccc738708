// state/shared_bytes.h - a saved copy of a block of memory, held in shared, immutable chunks.
// Owns: the chunks (shared with other copies). Snapshots keep the big memories this way (video
// planes, sample memory, the show's buffers and its "data"): a copy saved against an earlier one
// shares every chunk whose bytes have not changed since, and a chunk of zeros is not held at
// all, so that a run of snapshots costs only what really changed between them.
// Chunks are never written after they are made: copies may be read from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace show::platform {

class SharedBytes {
public:
    static constexpr std::size_t kChunkBytes = 4096;

    SharedBytes() = default;
    // A copy of bytes; chunks equal to those at the same place in base are shared with it.
    SharedBytes(std::span<const uint8_t> bytes, const SharedBytes* base);

    // A copy of a value of plain data (an array of samples, of vertices...).
    template <typename T>
    static SharedBytes of(const T& value, const SharedBytes* base)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return SharedBytes({reinterpret_cast<const uint8_t*>(&value), sizeof value}, base);
    }
    template <typename T>
    void restoreInto(T& value) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        restore({reinterpret_cast<uint8_t*>(&value), sizeof value});
    }

    std::size_t size() const { return total; }
    // Writes the bytes back; target.size() must equal size().
    void restore(std::span<uint8_t> target) const;
    bool operator==(const SharedBytes& other) const;
    // Whether these are the bytes held (without copying them).
    bool holds(std::span<const uint8_t> bytes) const;

    std::size_t chunkCount() const { return chunks.size(); }
    // Chunk i's bytes; empty for a chunk of zeros.
    std::span<const uint8_t> chunk(std::size_t i) const
    {
        return chunks[i] ? std::span<const uint8_t>(*chunks[i]) : std::span<const uint8_t>();
    }
    // Chunk i is the very chunk `other` holds at i (shared with it, not merely equal).
    bool sharesChunk(const SharedBytes& other, std::size_t i) const
    {
        return i < other.chunks.size() && chunks[i] && chunks[i] == other.chunks[i];
    }

    // Each chunk held, with its size, for counting the memory that copies really take.
    void forEachChunk(const std::function<void(const void* chunk, std::size_t bytes)>& f) const;

private:
    using Chunk = std::vector<uint8_t>;
    std::vector<std::shared_ptr<const Chunk>> chunks; // null: all zero
    std::size_t total = 0;
};

} // namespace show::platform
