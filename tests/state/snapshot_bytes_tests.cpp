// A snapshot as bytes: read back against its base it is the snapshot itself, at moments that
// differ in every part of the machine; damaged or foreign bytes are refused, never read past.
#include "state/offline_show.h"
#include "state/snapshot_bytes.h"

#include "tests/content_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace show {
namespace {

TEST(SnapshotBytes, ReadBackAgainstTheBaseIsTheSnapshotAndSmallerThanTheMost)
{
    OfflineShow run(fixture::contentOptions());
    run.startUp();
    const SnapshotCodec codec(run.save());
    const ShowSnapshot& base = codec.base();
    const std::size_t most = codec.maxEncodedSize();
    // A text page, an animation, the vector scenes and the ribbon: the show's parts in turn.
    for (uint32_t tick : {0u, 700u, 2500u, 4300u, 6100u, 8000u, 10990u}) {
        SCOPED_TRACE(tick);
        ASSERT_TRUE(run.runTo(tick));
        const ShowSnapshot snapshot = run.save(&base);
        const std::vector<uint8_t> bytes = codec.encode(snapshot);
        EXPECT_LE(bytes.size(), most);
        // The pictures file and the samples are the base's: far less than all of it.
        EXPECT_LT(bytes.size(), most / 2);
        const auto back = codec.decode(bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(*back == snapshot);
        // Read back and written again, it is the same block: equal states are equal bytes.
        EXPECT_EQ(codec.encode(*back), bytes);
    }
}

TEST(SnapshotBytes, DamagedOrForeignBytesAreRefused)
{
    OfflineShow run(fixture::contentOptions());
    run.startUp();
    const SnapshotCodec codec(run.save());
    ASSERT_TRUE(run.runTo(1200));
    const std::vector<uint8_t> bytes = codec.encode(run.save(&codec.base()));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"cut short", {bytes.begin(), bytes.begin() + bytes.size() / 2}});
    std::vector<uint8_t> magic = bytes;
    magic[0] ^= 0xff;
    cases.push_back({"another magic", magic});
    // Every byte after the header 0xff: tags that are none, lengths past the end.
    std::vector<uint8_t> damaged = bytes;
    std::fill(damaged.begin() + 12, damaged.end(), 0xff);
    cases.push_back({"damaged", damaged});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(codec.decode(c.bytes).has_value());
    }

    // Bytes written against one show's base are no state of another (the silent show's card
    // has no samples).
    Options other = fixture::contentOptions();
    other.silent = true;
    OfflineShow silent(other);
    silent.startUp();
    EXPECT_FALSE(SnapshotCodec(silent.save()).decode(bytes).has_value());
}

// Bytes of the right form may still hold parts that do not fit the show (damaged inside, or
// another build's state lists): they read back, but restoring them throws before anything of the
// show changes.
TEST(SnapshotBytes, PartsThatDoNotFitTheShowAreRefusedBeforeAnythingChanges)
{
    OfflineShow run(fixture::contentOptions());
    run.startUp();
    const SnapshotCodec codec(run.save());
    ASSERT_TRUE(run.runTo(1200));
    const ShowSnapshot good = run.save(&codec.base());
    ASSERT_TRUE(snapshotFits(good, run.show, &run.card, &run.host));

    const auto resized = [](const SavedState& part, int by) {
        std::vector<uint8_t> bytes(part.small.size());
        part.small.restore(bytes);
        bytes.resize(bytes.size() + by, 0);
        SavedState changed = part;
        changed.small = SharedBytes(bytes, &part.small);
        return changed;
    };
    struct Case {
        const char* name;
        std::function<void(ShowSnapshot&)> change;
    };
    const Case cases[] = {
        {"the show's part a byte short", [&](auto& s) { s.show = resized(s.show, -1); }},
        {"the show's part a byte long", [&](auto& s) { s.show = resized(s.show, 1); }},
        {"a block of the machine missing", [](auto& s) { s.machine.blocks.pop_back(); }},
        {"the card's part the clock's", [](auto& s) { s.card = s.clock; }},
    };
    ASSERT_TRUE(run.runTo(2500)); // the show stands elsewhere than any of them
    const ShowSnapshot before = run.save();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowSnapshot bad = good;
        c.change(bad);
        const auto back = codec.decode(codec.encode(bad));
        ASSERT_TRUE(back.has_value());
        EXPECT_FALSE(snapshotFits(*back, run.show, &run.card, &run.host));
        EXPECT_THROW(run.restore(*back), std::logic_error);
        EXPECT_EQ(stateDifferences(before, run.show, &run.card, &run.host),
                  std::vector<std::string>{});
    }
}

} // namespace
} // namespace show
