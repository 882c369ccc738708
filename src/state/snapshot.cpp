/*
 * Copies a live show into a ShowSnapshot value and writes such a value back, with saveShow and
 * restoreShow as mirror images of each other. The StateAccess structs, one in each component
 * namespace, hand out references to component members or copy them, so both directions go through
 * the same accessors. Large arrays travel through SharedBytes, each saved against the same member
 * of an optional earlier snapshot so that unchanged chunks are shared. Small values are packed
 * into arrays whose index order is an agreement between the saving and the restoring function. On
 * restore the components come first and the machine's interrupt handlers last, because finding the
 * music's line needs the glue already restored.
 */
#include "state/snapshot.h"

#include "platform/machine.h"
#include "platform/offline_host.h"
#include "show/show.h"

#include <stdexcept>

namespace show {

namespace {

using platform::SharedBytes;

// Takes a pointer to member so that one helper serves each SharedBytes field held directly in
// ShowSnapshot. Without a base the result is null, and the new copy then has nothing to share
// with.
const SharedBytes* baseOf(const ShowSnapshot* base, SharedBytes ShowSnapshot::*member)
{
    return base ? &(base->*member) : nullptr;
}

// The filler's tables one after the other, as one block of plain data.
struct FillerTables {
    // The members are copied as raw bytes, so their types must stay trivially copyable and their
    // order must be the same when saving and restoring. Both sides use this one struct for that
    // reason.
    vector::TriangleVertices triangle;
    vector::VertexOrder order;
    std::array<int32_t, kScreenHeight> leftX;
    std::array<int32_t, kScreenHeight> rightX;
    std::array<uint8_t, kScreenHeight> leftColour;
    std::array<uint8_t, kScreenHeight> rightColour;
};

// Gathers six separate tables into one block so that the filler needs a single SharedBytes. The
// blend colour stays outside it, as a plain byte of FillerState.
FillerState saveFiller(const vector::PolygonFiller& f, const FillerState* base)
{
    FillerTables t{};
    t.triangle = f.Triangle;
    t.order = f.order;
    t.leftX = f.LeftEdgeX;
    t.rightX = f.RightEdgeX;
    t.leftColour = f.LeftEdgeColour;
    t.rightColour = f.RightEdgeColour;
    // Sharing works by position in the block: a chunk is shared when its 4096 bytes equal those at
    // the same offset in the base's tables. One changed edge entry therefore costs the chunk it
    // lies in, not the whole block.
    return {SharedBytes::of(t, base ? &base->tables : nullptr), f.blendColour};
}

void restoreFiller(vector::PolygonFiller& f, const FillerState& s)
{
    FillerTables t{};
    // restoreInto needs a saved block of exactly sizeof(FillerTables) bytes. A default FillerState
    // holds an empty block, so s must come from saveFiller.
    s.tables.restoreInto(t);
    f.Triangle = t.triangle;
    f.order = t.order;
    f.LeftEdgeX = t.leftX;
    f.RightEdgeX = t.rightX;
    f.LeftEdgeColour = t.leftColour;
    f.RightEdgeColour = t.rightColour;
    f.blendColour = s.blendColour;
}

// The renderer's arrays are kept at their full capacity, not cut to the counts in objectCounts.
// Entries beyond those counts are therefore restored too, and they also take part when two
// snapshots are compared.
struct ObjectTables {
    std::array<vector::FaceVertices, vector::kMaxFaces> faceList;
    std::array<vector::TransformedVertex, vector::kMaxVertices> vertices;
    std::array<vector::NormalVector, vector::kMaxFaces> normals;
    std::array<vector::FaceVertices, vector::kMaxFaces> visibleFaces;
    std::array<int32_t, vector::kMaxFaces> depthKeys;
    std::array<int32_t, vector::kMaxFaces> drawOrder;
};

} // namespace

// Each takes a const component to save it and a mutable one to restore it.
namespace display {
// The template parameter is deduced as const when the component is const, and auto& keeps that
// constness. The same accessor thus gives saveShow a read-only reference and restoreShow one it
// can assign through.
struct StateAccess {
    template <typename D>
    static auto& backPage(D& d)
    {
        return d.backPage;
    }
};
} // namespace display

namespace pictures {
struct StateAccess {
    template <typename D>
    static auto& blockPalette(D& d)
    {
        return d.BlockPalette;
    }
    template <typename P>
    static auto& overlayMask(P& p)
    {
        return p.overlayMask;
    }
    // Returns the upscaler itself, which is then passed to shadeTable and smoothGrid below to
    // reach its two tables.
    template <typename P>
    static auto& upscaler(P& p)
    {
        return p.upscaler;
    }
    template <typename U>
    static auto& shadeTable(U& u)
    {
        return u.ShadeTable;
    }
    template <typename U>
    static auto& smoothGrid(U& u)
    {
        return u.SmoothGrid;
    }
};
} // namespace pictures

namespace vector {
struct StateAccess {
    template <typename R>
    static auto& transform(R& r)
    {
        return r.transform;
    }
    template <typename R>
    static auto& filler(R& r)
    {
        return r.filler;
    }
};
} // namespace vector

namespace music {
// Unlike the accessors above, these functions copy a whole component at a time. The overloads of
// save and restore are chosen by the component's type, CardGlue or PatternPlayer.
struct StateAccess {
    static void save(const CardGlue& g, ShowSnapshot::Glue& s)
    {
        // The values are matched to Glue's members by position, so this list must follow the
        // declaration order there. Swapping two of the same type, such as running and lineHooked,
        // would still compile.
        s = {g.cardPort, g.cardIrq,    g.cardTimerCount, g.musicVolume, g.secondaryAcknowledge,
             g.running,  g.lineHooked, g.card.port};
    }
    static void restore(CardGlue& g, const ShowSnapshot::Glue& s)
    {
        g.cardPort = s.cardPort;
        g.cardIrq = s.cardIrq;
        g.cardTimerCount = s.cardTimerCount;
        g.musicVolume = s.musicVolume;
        g.secondaryAcknowledge = s.secondaryAcknowledge;
        g.running = s.running;
        g.lineHooked = s.lineHooked;
        g.card.port = s.operationsPort;
    }
    static bool lineHooked(const CardGlue& g) { return g.lineHooked; }

    // Takes the whole earlier Player as base, and each shared block below picks its own
    // counterpart from it, or null when there is no base.
    static void save(const PatternPlayer& p, ShowSnapshot::Player& s,
                     const ShowSnapshot::Player* base)
    {
        s.cardPort = p.card.port;
        const Song& song = p.song;
        s.songLoaded = song.loaded;
        s.channelCount = song.channelCount;
        s.sampleCount = song.sampleCount;
        s.patternCount = song.patternCount;
        s.songLength = song.songLength;
        s.restartPosition = song.restartPosition;
        s.orderTable = song.OrderTable;
        // The pattern area varies in length, so it is saved as a span, and its length is kept as
        // the size of the copy. The slots, channels and frequency table have a fixed size and go
        // through SharedBytes::of.
        s.patternArea = SharedBytes(song.PatternArea, base ? &base->patternArea : nullptr);
        s.slots = SharedBytes::of(song.slots, base ? &base->slots : nullptr);
        s.nextSampleAddress = song.nextSampleAddress;
        s.channels = SharedBytes::of(p.channels, base ? &base->channels : nullptr);
        s.frequencyTable =
            SharedBytes::of(p.FrequencyTable, base ? &base->frequencyTable : nullptr);
        // Restoring reads these by index: speed is 0, patternCursor 5, masterVolume 6, tickStep 7,
        // tickPhase 8, and the three playing values are 10 to 12. A new counter needs a place
        // here, in the array's length and in restore.
        s.counters = {p.speed,           p.ticksLeft,      p.row,       p.songPosition, p.breakRow,
                      p.patternCursor,   p.masterVolume,   p.tickStep,  p.tickPhase,    p.subTick,
                      p.playingPosition, p.playingPattern, p.playingRow};
    }
    static void restore(PatternPlayer& p, const ShowSnapshot::Player& s)
    {
        p.card.port = s.cardPort;
        Song& song = p.song;
        song.loaded = s.songLoaded;
        song.channelCount = s.channelCount;
        song.sampleCount = s.sampleCount;
        song.patternCount = s.patternCount;
        song.songLength = s.songLength;
        song.restartPosition = s.restartPosition;
        song.OrderTable = s.orderTable;
        // The area must have the saved length before its bytes are written, since
        // SharedBytes::restore requires a target of equal size.
        song.PatternArea.resize(s.patternArea.size());
        s.patternArea.restore(song.PatternArea);
        s.slots.restoreInto(song.slots);
        song.nextSampleAddress = s.nextSampleAddress;
        s.channels.restoreInto(p.channels);
        s.frequencyTable.restoreInto(p.FrequencyTable);
        // Entries 5, 7 and 8 are taken at their full 32 bits, while the others are narrowed to 16.
        const auto& c = s.counters;
        p.speed = static_cast<uint16_t>(c[0]);
        p.ticksLeft = static_cast<uint16_t>(c[1]);
        p.row = static_cast<uint16_t>(c[2]);
        p.songPosition = static_cast<uint16_t>(c[3]);
        p.breakRow = static_cast<uint16_t>(c[4]);
        p.patternCursor = c[5];
        p.masterVolume = static_cast<uint16_t>(c[6]);
        p.tickStep = c[7];
        p.tickPhase = c[8];
        p.subTick = static_cast<uint16_t>(c[9]);
        p.playingPosition = static_cast<uint16_t>(c[10]);
        p.playingPattern = static_cast<uint16_t>(c[11]);
        p.playingRow = static_cast<uint16_t>(c[12]);
    }
};
} // namespace music

// Same name as the structs above, but in namespace show. Inside saveShow and restoreShow the
// unqualified StateAccess means this one, so the others must be written with their namespace.
struct StateAccess {
    template <typename S>
    static auto& framesDrawn(S& s)
    {
        return s.framesDrawn;
    }
};

// Starts from the size of the object itself, so a snapshot whose chunks have all been counted
// still adds that much. For example, if two snapshots share one 4096-byte chunk, the first call
// adds the 4096 and the second does not.
std::size_t ShowSnapshot::bytesHeld(std::unordered_set<const void*>& seen) const
{
    std::size_t total = sizeof *this;
    const auto count = [&](const SharedBytes& bytes) {
        bytes.forEachChunk([&](const void* chunk, std::size_t size) {
            // insert reports true only when the address was not yet in the set, so a chunk used by
            // several fields or snapshots is added once. This relies on the counted snapshots
            // staying alive, as a freed address could be reused.
            if (seen.insert(chunk).second)
                total += size;
        });
    };
    count(machine.vga.planes);
    if (card)
        count(card->memory);
    // The list is kept by hand: a SharedBytes field added to ShowSnapshot or its nested structs
    // must be named here, or its chunks go uncounted.
    for (const SharedBytes* b :
         {&frameBuffer, &workBuffer, &dataImage, &shadeTable, &smoothGrid, &objectTables,
          &objectPoint, &objectFiller.tables, &ribbonPoints, &ribbonPoint, &ribbonFiller.tables,
          &player.patternArea, &player.slots, &player.channels, &player.frequencyTable})
        count(*b);
    return total;
}

// Reads the show without changing it and leaves card and clock empty when the matching pointer is
// null. Passing a base changes how much memory the result takes, not the values it holds.
ShowSnapshot saveShow(const Show& show, const platform::WavetableCard* card,
                      const platform::OfflineHost* host, const ShowSnapshot* base)
{
    ShowSnapshot s;
    s.machine = platform::saveMachine(show.machine, base ? &base->machine : nullptr);
    // The base may itself have been taken without a card, so its optional is tested before it is
    // dereferenced. In that case the card's memory is saved with nothing to share.
    if (card)
        s.card = card->saveState(base && base->card ? &*base->card : nullptr);
    if (host)
        s.clock = platform::saveClock(*host);

    const ShowState& st = show.state;
    s.frameBuffer = SharedBytes::of(st.FrameBuffer, baseOf(base, &ShowSnapshot::frameBuffer));
    s.workBuffer = SharedBytes::of(st.WorkBuffer, baseOf(base, &ShowSnapshot::workBuffer));
    s.dataImage = SharedBytes(st.DataImage, baseOf(base, &ShowSnapshot::dataImage));
    const auto& c = st.clock;
    // Seven values of different types share one array of uint32_t. The signed ribbon angles keep
    // their bits through the cast: -1 is stored as 4294967295 and becomes -1 again when restored.
    s.sceneClock = {c.showTick.get(),
                    c.lastScene.get(),
                    c.animPhase.get(),
                    c.animFrame.get(),
                    static_cast<uint32_t>(c.ribbonAngleX.get()),
                    static_cast<uint32_t>(c.ribbonAngleY.get()),
                    static_cast<uint32_t>(c.ribbonAngleZ.get())};
    const auto& v = st.view;
    s.view = {v.angleX.get(), v.angleY.get(), v.angleZ.get(),
              v.shiftX.get(), v.shiftY.get(), v.viewDistance.get()};
    s.textColour = st.textColour;

    s.soundFlag = show.soundFlag;
    s.framesDrawn = StateAccess::framesDrawn(show);
    s.backPage = display::StateAccess::backPage(show.display);
    s.blockPalette = pictures::StateAccess::blockPalette(show.decoder);
    s.overlayMask = pictures::StateAccess::overlayMask(show.pictures);
    // show is const here, so upscaler is a const reference and the two tables below are reached
    // read-only.
    auto& upscaler = pictures::StateAccess::upscaler(show.pictures);
    s.shadeTable = SharedBytes::of(pictures::StateAccess::shadeTable(upscaler),
                                   baseOf(base, &ShowSnapshot::shadeTable));
    s.smoothGrid = SharedBytes::of(pictures::StateAccess::smoothGrid(upscaler),
                                   baseOf(base, &ShowSnapshot::smoothGrid));

    const vector::ObjectRenderer& objects = show.objects;
    ObjectTables tables{};
    tables.faceList = objects.FaceList;
    tables.vertices = objects.TransformedVertices;
    tables.normals = objects.TransformedNormals;
    tables.visibleFaces = objects.VisibleFaces;
    tables.depthKeys = objects.DepthKeys;
    tables.drawOrder = objects.DrawOrder;
    s.objectTables = SharedBytes::of(tables, baseOf(base, &ShowSnapshot::objectTables));
    // The index order is fixed by restoreShow, which reads the face list count from 0 and the draw
    // order count from 4.
    s.objectCounts = {objects.faceListCount, objects.transformedVertexCount,
                      objects.transformedNormalCount, objects.visibleFaceCount,
                      objects.drawOrderCount};
    s.objectPoint = SharedBytes::of(vector::StateAccess::transform(show.objects).CurrentPoint,
                                    baseOf(base, &ShowSnapshot::objectPoint));
    s.objectFiller =
        saveFiller(vector::StateAccess::filler(show.objects), base ? &base->objectFiller : nullptr);
    s.ribbonPoints =
        SharedBytes::of(show.ribbon.RibbonPoints, baseOf(base, &ShowSnapshot::ribbonPoints));
    s.ribbonPoint = SharedBytes::of(vector::StateAccess::transform(show.ribbon).CurrentPoint,
                                    baseOf(base, &ShowSnapshot::ribbonPoint));
    s.ribbonFiller =
        saveFiller(vector::StateAccess::filler(show.ribbon), base ? &base->ribbonFiller : nullptr);

    music::StateAccess::save(show.music.glue, s.glue);
    music::StateAccess::save(show.music.player, s.player, base ? &base->player : nullptr);
    return s;
}

// Overwrites the given show in place, so its components keep their addresses and references to
// them stay valid.
void restoreShow(const ShowSnapshot& s, Show& show, platform::WavetableCard* card,
                 platform::OfflineHost* host)
{
    // Needs both a saved state and a card to receive it. If either is absent the card is left as
    // it is, and the same holds for the clock and host below.
    if (s.card && card)
        card->restoreState(*s.card);
    if (s.clock && host)
        platform::restoreClock(*host, *s.clock);

    ShowState& st = show.state;
    s.frameBuffer.restoreInto(st.FrameBuffer);
    s.workBuffer.restoreInto(st.WorkBuffer);
    // Resized first because restore writes exactly the saved number of bytes and does not grow its
    // target.
    st.DataImage.resize(s.dataImage.size());
    s.dataImage.restore(st.DataImage);
    auto& c = st.clock;
    c.showTick.set(s.sceneClock[0]);
    c.lastScene.set(s.sceneClock[1]);
    c.animPhase.set(static_cast<uint8_t>(s.sceneClock[2]));
    c.animFrame.set(s.sceneClock[3]);
    c.ribbonAngleX.set(static_cast<int32_t>(s.sceneClock[4]));
    c.ribbonAngleY.set(static_cast<int32_t>(s.sceneClock[5]));
    c.ribbonAngleZ.set(static_cast<int32_t>(s.sceneClock[6]));
    auto& v = st.view;
    v.angleX.set(s.view[0]);
    v.angleY.set(s.view[1]);
    v.angleZ.set(s.view[2]);
    v.shiftX.set(s.view[3]);
    v.shiftY.set(s.view[4]);
    v.viewDistance.set(s.view[5]);
    st.textColour = s.textColour;

    show.soundFlag = s.soundFlag;
    StateAccess::framesDrawn(show) = s.framesDrawn;
    display::StateAccess::backPage(show.display) = s.backPage;
    pictures::StateAccess::blockPalette(show.decoder) = s.blockPalette;
    pictures::StateAccess::overlayMask(show.pictures) = s.overlayMask;
    auto& upscaler = pictures::StateAccess::upscaler(show.pictures);
    s.shadeTable.restoreInto(pictures::StateAccess::shadeTable(upscaler));
    s.smoothGrid.restoreInto(pictures::StateAccess::smoothGrid(upscaler));

    vector::ObjectRenderer& objects = show.objects;
    // A staging copy: the saved block is unpacked here whole, then each array is assigned to its
    // own member of the renderer.
    ObjectTables tables{};
    s.objectTables.restoreInto(tables);
    objects.FaceList = tables.faceList;
    objects.TransformedVertices = tables.vertices;
    objects.TransformedNormals = tables.normals;
    objects.VisibleFaces = tables.visibleFaces;
    objects.DepthKeys = tables.depthKeys;
    objects.DrawOrder = tables.drawOrder;
    objects.faceListCount = s.objectCounts[0];
    objects.transformedVertexCount = s.objectCounts[1];
    objects.transformedNormalCount = s.objectCounts[2];
    objects.visibleFaceCount = s.objectCounts[3];
    objects.drawOrderCount = s.objectCounts[4];
    s.objectPoint.restoreInto(vector::StateAccess::transform(show.objects).CurrentPoint);
    restoreFiller(vector::StateAccess::filler(show.objects), s.objectFiller);
    s.ribbonPoints.restoreInto(show.ribbon.RibbonPoints);
    s.ribbonPoint.restoreInto(vector::StateAccess::transform(show.ribbon).CurrentPoint);
    restoreFiller(vector::StateAccess::filler(show.ribbon), s.ribbonFiller);

    // The glue has to be back before the handler loop below, which asks it whether a line is
    // hooked and which line that is.
    music::StateAccess::restore(show.music.glue, s.glue);
    music::StateAccess::restore(show.music.player, s.player);

    platform::Machine& machine = show.machine;
    platform::restoreMachine(machine, s.machine);
    for (int line = 0; line < 16; ++line) {
        if (!(s.machine.handlerLines & (1u << line)))
            continue;
        if (line == 0) {
            // The lambda refers to the show's own clock, not to this local name, so it works after
            // the function returns. The show must outlive the handler, and the same goes for the
            // glue below.
            SceneClock& clock = show.sceneClock;
            machine.setIrqHandler(0, [&clock] { clock.timerTick(); });
        } else if (music::StateAccess::lineHooked(show.music.glue) &&
                   line == show.music.glue.effectiveLine()) {
            music::CardGlue& glue = show.music.glue;
            machine.setIrqHandler(line, [&glue] { glue.cardInterrupt(); });
        } else {
            // Reached for a set bit other than 0 that is not the glue's hooked line. The state
            // above has already been written by then, so a caller that catches this holds a show
            // with its data restored but not all of its handlers.
            throw std::logic_error("a snapshot names an interrupt handler no component owns");
        }
    }
}

} // namespace show
