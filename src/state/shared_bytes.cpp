/*
 * Cuts a block of memory into 4096-byte pieces and holds each as a null pointer when it is all
 * zeros, as the base's own chunk when the bytes match, or else as a fresh copy. Restoring and
 * comparing walk the same indexes and take a null pointer for zeros.
 */
#include "state/shared_bytes.h"

#include <algorithm>

namespace show::platform {

namespace {
bool allZero(std::span<const uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}
} // namespace

SharedBytes::SharedBytes(std::span<const uint8_t> bytes, const SharedBytes* base)
    : total(bytes.size())
{
    // Rounds up, so the last chunk may be short: 10000 bytes make 3 chunks, the last of 1808
    // bytes. An empty block makes none.
    const std::size_t count = (bytes.size() + kChunkBytes - 1) / kChunkBytes;
    chunks.resize(count);
    // Equal totals mean equal chunk counts and lengths, which keeps base->chunks[i] in range and
    // the memcmp inside the old chunk.
    const bool sameShape = base && base->total == total;
    for (std::size_t i = 0; i < count; ++i) {
        const auto piece =
            bytes.subspan(i * kChunkBytes, std::min(kChunkBytes, total - i * kChunkBytes));
        if (sameShape) {
            const auto& old = base->chunks[i];
            if (old ? std::memcmp(old->data(), piece.data(), piece.size()) == 0 : allZero(piece)) {
                // Also copies a null pointer, when both the old and the new piece are zeros.
                chunks[i] = old;
                continue;
            }
        }
        if (!allZero(piece))
            chunks[i] = std::make_shared<const Chunk>(piece.begin(), piece.end());
    }
}

void SharedBytes::restore(std::span<uint8_t> target) const
{
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const std::size_t at = i * kChunkBytes;
        const std::size_t n = std::min(kChunkBytes, total - at);
        // A missing chunk still has to be written, as the target may hold other bytes there.
        if (chunks[i])
            std::memcpy(target.data() + at, chunks[i]->data(), n);
        else
            std::memset(target.data() + at, 0, n);
    }
}

bool SharedBytes::operator==(const SharedBytes& other) const
{
    if (total != other.total)
        return false;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const auto& a = chunks[i];
        const auto& b = other.chunks[i];
        // The same chunk, or zeros on both sides: equal without reading a byte.
        if (a == b)
            continue;
        const std::size_t n = std::min(kChunkBytes, total - i * kChunkBytes);
        // A chunk of zeros is never held, so a held chunk differs from a missing one.
        if (!a || !b || std::memcmp(a->data(), b->data(), n) != 0)
            return false;
    }
    return true;
}

bool SharedBytes::holds(std::span<const uint8_t> bytes) const
{
    if (bytes.size() != total)
        return false;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const auto piece =
            bytes.subspan(i * kChunkBytes, std::min(kChunkBytes, total - i * kChunkBytes));
        if (chunks[i] ? std::memcmp(chunks[i]->data(), piece.data(), piece.size()) != 0
                      : !allZero(piece))
            return false;
    }
    return true;
}

void SharedBytes::forEachChunk(
    const std::function<void(const void* chunk, std::size_t bytes)>& f) const
{
    // The address lets a caller count a chunk shared by several copies once.
    for (const auto& chunk : chunks)
        if (chunk)
            f(chunk.get(), chunk->size());
}

} // namespace show::platform
