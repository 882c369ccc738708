// The captions: their file, their cues against the Timeline, and their times against the
// pictures of a whole offline show and the subtitle files the program writes.
#include "app/options.h"
#include "captions/caption_font.h"
#include "captions/captions.h"
#include "export/offline_render.h"
#include "export/subtitles.h"
#include "tests/platform/run_program.h"
#include "text/text_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace show::captions {
namespace {

// The page's characters, one space between words, as a reader takes them in.
std::string wordsOf(std::string_view text)
{
    // Extraction skips any run of spaces and line breaks, so a wrapped caption and the same words
    // on one line give equal strings: "  one\n\n two" becomes "one two". Blank input gives an
    // empty string.
    std::string out;
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

std::string pageText(int page)
{
    std::string text;
    // Each row's bytes are taken by the row's length, with no terminator needed. The space added
    // after each row keeps a word that ends at the right edge from joining the first word of the
    // next row; wordsOf then removes the surplus.
    for (auto row : text::detail::PageText[page])
        text += std::string(reinterpret_cast<const char*>(row.data()), row.size()) + " ";
    return wordsOf(text);
}

TEST(CaptionsFile, HasOneCaptionForEveryPageInOrder)
{
    const ParsedCaptions parsed = parseCaptions(englishCaptionFile());
    ASSERT_EQ(parsed.error, "");
    // An ASSERT, because the loops below index parsed.texts by page number and would read past the
    // end of a shorter list.
    ASSERT_EQ(parsed.texts.size(), static_cast<std::size_t>(text::kPageCount));
    // Names stay as they are, on the caption of their own page: a caption file out of step
    // with the pages puts them elsewhere.
    struct Name {
        int page;
        const char* name;
    };
    constexpr Name names[] = {
        {0, "Sammalet"}, {0, "Kuura 4"}, {2, "Halko"}, {2, "Pakuri"}, {2, "Kivikasvo"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        // Comparing with page == n.page checks both ways at once: the name must be on its own page
        // and must be absent from the others. The page text is held to the same rule, so a wrong
        // entry in the names table shows up too.
        for (int page = 0; page < text::kPageCount; ++page) {
            EXPECT_EQ(pageText(page).find(n.name) != std::string::npos, page == n.page);
            EXPECT_EQ(parsed.texts[page].find(n.name) != std::string::npos, page == n.page)
                << "caption of page " << page;
        }
    }
    for (int page = 0; page < text::kPageCount; ++page) {
        SCOPED_TRACE("page " + std::to_string(page) + ": " + pageText(page));
        const std::string& caption = parsed.texts[page];
        EXPECT_FALSE(caption.empty());
        // A caption line fits a window 320 pixels wide at 8 pixels a character, less a margin.
        std::istringstream lines(caption);
        std::string line;
        // 320 pixels hold 40 characters of 8 pixels; the limit of 36 leaves four of them as the
        // margin.
        while (std::getline(lines, line))
            EXPECT_LE(line.size(), 36u) << line;
        // Three line breaks in a row would be two empty lines; one empty line is the widest gap a
        // parsed caption may hold.
        EXPECT_EQ(caption.find("\n\n\n"), std::string::npos);
        // A question stays a question.
        EXPECT_EQ(pageText(page).find('?') != std::string::npos,
                  caption.find('?') != std::string::npos);
    }
}

TEST(CaptionsFile, MalformedFilesAreRefusedWithTheLine)
{
    auto pages = [](int from, int to) {
        std::string s;
        for (int p = from; p <= to; ++p)
            s += "= page " + std::to_string(p) + "\ntext\n";
        return s;
    };
    struct Case {
        const char* name;
        std::string file;
        const char* error;
    };
    const Case cases[] = {
        {"a page missing", pages(0, 4) + pages(6, 23), "line 11: page 6 where page 5 comes next"},
        {"a page twice", pages(0, 3) + pages(3, 23), "line 9: page 3 where page 4 comes next"},
        {"too few pages", pages(0, 22), "line 46: the captions end after page 22 of 24"},
        {"too many pages", pages(0, 24), "line 49: there are only 24 pages"},
        {"an empty caption", "= page 0\n= page 1\n", "line 2: page 0 has no caption"},
        {"text before the first page", "text\n" + pages(0, 23),
         "line 1: a caption line before the first \"= page\""},
        {"no page number", "= page x\n", "line 1: \"= page\" needs a page number"},
        {"not ASCII", "= page 0\nk\xc3\xa4yd\xc3\xa4\n",
         "line 2: only printable ASCII can be shown"},
        {"a tab", "= page 0\na\tb\n", "line 2: only printable ASCII can be shown"},
    };
    // The whole message is compared, so a change of wording in the parser has to be made here as
    // well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseCaptions(c.file).error, c.error);
    }
}

TEST(CaptionsFile, GapsAndCommentsAndSpaces)
{
    // Page 0 holds one case of each kind: leading spaces that stay, trailing spaces and a carriage
    // return that go, two empty lines that shrink to one, and an empty line at the end that is
    // dropped.
    std::string file = "# head\n\n= page 0\n  one  \n\n\n two\nthree\r\n\n";
    // The "#" line stands between a heading and its text, so a comment inside a page must neither
    // become part of the caption nor count as its text.
    for (int p = 1; p < text::kPageCount; ++p)
        file += "= page " + std::to_string(p) + "\n#\nx\n";
    const ParsedCaptions parsed = parseCaptions(file);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.texts[0], "  one\n\n two\nthree") << "one empty line for a gap, none after";
    EXPECT_EQ(parsed.texts[23], "x");
}

// The runs of the Timeline, read off the show's script by hand: the page's scene, and the
// first later scene that draws (scenes 5 and 6 draw nothing).
TEST(CaptionTicks, RunFromThePageToTheNextSceneThatDraws)
{
    // The ticks form a half-open range: firstTick is the first one with the page on, endTick the
    // first one without it.
    struct Case {
        int page;
        uint8_t scene;
        uint32_t firstTick;
        uint32_t endTick;
    };
    constexpr Case cases[] = {
        {0, 2, 639, 844},      // scene 3 follows
        {2, 4, 1049, 1854},    // scenes 5 and 6 draw nothing; scene 9 clears at 1854
        {6, 25, 2996, 3085},   // a scene 9 gap follows
        {7, 26, 3298, 3495},   //
        {9, 29, 3819, 3909},   // scene 19, an animation
        {10, 31, 4320, 4525},  // scene 17, an object
        {18, 40, 7795, 7994},  // the next page's scene
        {23, 47, 9631, 10238}, // scene 48, a picture
    };
    const auto cues = captionTicks();
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        EXPECT_EQ(cues[c.page].page, c.page);
        EXPECT_EQ(cues[c.page].scene, c.scene);
        EXPECT_EQ(cues[c.page].firstTick, c.firstTick);
        EXPECT_EQ(cues[c.page].endTick, c.endTick);
        // Both edges are tested from both sides, so an error of one tick either way fails. The
        // checks outside the range only ask for something other than this page, since the
        // neighbouring tick may belong to another page, as at the end of page 18, or to none.
        EXPECT_EQ(captionPageAtTick(c.firstTick), c.page);
        EXPECT_EQ(captionPageAtTick(c.endTick - 1), c.page);
        EXPECT_NE(captionPageAtTick(c.endTick), c.page);
        EXPECT_NE(captionPageAtTick(c.firstTick - 1), c.page);
    }
    for (int i = 0; i < kCaptionCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cues[i].page, i) << "Timeline order is page order";
        EXPECT_LT(cues[i].firstTick, cues[i].endTick);
        // Equality is allowed because one page may give way directly to the next; what may not
        // happen is an overlap, where one tick would have two captions.
        if (i > 0) {
            EXPECT_LE(cues[i - 1].endTick, cues[i].firstTick);
        }
    }
    // Page 0 begins at tick 639, so tick 0 has no page, and neither has the show's last tick.
    EXPECT_EQ(captionPageAtTick(0), std::nullopt);
    EXPECT_EQ(captionPageAtTick(kLastShowTick), std::nullopt);
}

TEST(SubtitleFiles, FormatsAndCuts)
{
    // 3723004 ms is 1 h, 2 min, 3 s and 4 ms, which fills each field of the time and needs the
    // zeros in front. The text "<&>" separates the formats: WebVTT needs these characters escaped,
    // SRT is to keep them as they are.
    const std::vector<exporting::SubtitleCue> cues = {
        {.startMs = 0, .endMs = 1500, .text = "a\nb"},
        {.startMs = 3723004, .endMs = 3723999, .text = "<&>"}};
    EXPECT_EQ(exporting::formatSubtitles(cues, exporting::SubtitleFormat::Srt),
              "1\n00:00:00,000 --> 00:00:01,500\na\nb\n\n"
              "2\n01:02:03,004 --> 01:02:03,999\n<&>\n\n");
    EXPECT_EQ(exporting::formatSubtitles(cues, exporting::SubtitleFormat::WebVtt),
              "WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.500\na\nb\n\n"
              "2\n01:02:03.004 --> 01:02:03.999\n&lt;&amp;&gt;\n\n");
    EXPECT_EQ(exporting::subtitleFormatOf("x.srt"), exporting::SubtitleFormat::Srt);
    EXPECT_EQ(exporting::subtitleFormatOf("x.vtt"), exporting::SubtitleFormat::WebVtt);
    EXPECT_EQ(exporting::subtitleFormatOf("x.txt"), std::nullopt);

    // A display of 100 frames a second (1000 dots a frame at 100 kHz): frame f at 10 f ms.
    ShowClock clock;
    clock.display.dotClockHz = 100000;
    clock.display.dotsPerLine = 10;
    clock.display.linesPerFrame = 100;
    // The cut keeps frames 30 up to but not including 50 and counts time from frame 30. The first
    // caption ends before it and is dropped, frames 25 to 35 become 30 to 35, thus 0 to 50 ms, and
    // frames 40 to 60 become 40 to 50, thus 100 to 200 ms.
    std::vector<Caption> captions(3);
    captions[0] = {.text = "before", .firstFrame = 10, .endFrame = 20};
    captions[1] = {.text = "across the start", .firstFrame = 25, .endFrame = 35};
    captions[2] = {.text = "across the end", .firstFrame = 40, .endFrame = 60};
    const auto cut = exporting::subtitleCues(captions, clock, 30, 50);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].startMs, 0u);
    EXPECT_EQ(cut[0].endMs, 50u);
    EXPECT_EQ(cut[1].startMs, 100u);
    EXPECT_EQ(cut[1].endMs, 200u);
    EXPECT_EQ(cut[1].text, "across the end");
}

// --- The captions against the pictures of the whole show -------------------------------------

// The pixels where drawTextPage puts a page's text, and those where only its shadow goes.
struct PageMask {
    // Both lists hold offsets into the frame buffer, which showsPage uses unchanged on a shown
    // picture, so the two must have the same layout.
    std::vector<std::size_t> text;
    std::vector<std::size_t> shadow;
};

// Draws the page on a buffer filled with 1, with 2 as the text colour, then sorts the pixels by
// value. Those still 1 go into neither list, so whatever lies behind a page plays no part in the
// match. A shadow pixel covered by text counts as text.
PageMask maskOf(int page)
{
    auto state = std::make_unique<ShowState>();
    state->FrameBuffer.fill(1);
    state->textColour = 2;
    text::drawTextPage(*state, page);
    PageMask mask;
    for (std::size_t i = 0; i < state->FrameBuffer.size(); ++i) {
        if (state->FrameBuffer[i] == 2)
            mask.text.push_back(i);
        else if (state->FrameBuffer[i] == 0)
            mask.shadow.push_back(i);
    }
    return mask;
}

// A picture shows the page when all its text pixels have one colour that is not the shadow's,
// and its shadow pixels are the shadow's.
bool showsPage(const PageMask& mask, std::span<const uint8_t> indices)
{
    // The first text pixel sets the colour that the others must share, so the mask needs at least
    // one text pixel.
    const uint8_t ink = indices[mask.text.front()];
    // Without this, a picture filled with the shadow's colour would pass both loops and count as
    // showing the page.
    if (ink == text::kShadowColour)
        return false;
    for (std::size_t i : mask.text)
        if (indices[i] != ink)
            return false;
    for (std::size_t i : mask.shadow)
        if (indices[i] != text::kShadowColour)
            return false;
    return true;
}

// The frames of one page as seen in the pictures, to be compared with the caption's computed
// range; endFrame is exclusive, as there.
struct Observed {
    uint64_t firstFrame = 0; // the first retrace whose picture shows the page
    uint64_t endFrame = 0;   // the first one after it that does not
    bool pictureChanged = false;
};

struct WholeShow {
    std::array<Observed, kCaptionCount> pages{};
    // Indexed by frame number; a frame for which no picture came holds 0.
    std::vector<uint32_t> tickAt; // showTick at each retrace, from frame 0
    uint64_t firstVideoFrame = 0;
    uint64_t videoFrames = 0;
    std::optional<ShowClock> clock;
};

Options contentOptions()
{
    Options options;
    options.dataPath = std::string(SHOW_BINARY_DIR) + "/content/data";
    options.modulePath = std::string(SHOW_BINARY_DIR) + "/content/eek2.mod";
    options.silent = true;
    return options;
}

// Reduces a picture to one number, so that watch can compare it with the one before without
// keeping a copy. The palette is mixed in as well, because a change of colours alone changes what
// is seen. The multiplication wraps, as unsigned arithmetic may.
uint64_t digest(std::span<const uint8_t> indices, const platform::RgbPalette& colours)
{
    uint64_t h = 14695981039346656037ull;
    auto mix = [&](const uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    mix(indices.data(), indices.size());
    mix(&colours[0][0], sizeof colours);
    return h;
}

// Plays the whole show once offline and finds each page's frames from the pictures alone, without
// asking the caption code, so that its results can serve as the measure for that code.
WholeShow watch(const Options& options)
{
    WholeShow w;
    std::array<PageMask, kCaptionCount> masks;
    for (int p = 0; p < kCaptionCount; ++p)
        masks[p] = maskOf(p);
    // A page goes from not seen, to seen, to gone, and never back. Only its first unbroken stretch
    // on screen is recorded, and a later match cannot overwrite it.
    std::array<bool, kCaptionCount> seen{}, gone{};
    uint64_t lastDigest = 0;
    exporting::OfflineRun run(options);
    run.onPicture = [&](uint64_t frame, std::span<const uint8_t> indices,
                        const platform::RgbPalette& colours) {
        if (w.videoFrames++ == 0)
            w.firstVideoFrame = frame;
        // Frames are expected in rising order, since resizing to a smaller number would cut off
        // ticks already stored.
        w.tickAt.resize(frame + 1);
        w.tickAt[frame] = run.show->state.clock.showTick.get();
        const uint64_t d = digest(indices, colours);
        for (int p = 0; p < kCaptionCount; ++p) {
            if (gone[p])
                continue;
            const bool shows = showsPage(masks[p], indices);
            if (shows && !seen[p]) {
                seen[p] = true;
                w.pages[p].firstFrame = frame;
            } else if (!shows && seen[p]) {
                gone[p] = true;
                w.pages[p].endFrame = frame;
                // A page can only leave after an earlier picture showed it, so lastDigest is that
                // of a real picture here, not the initial 0.
                w.pages[p].pictureChanged = d != lastDigest;
            }
        }
        // Set after the loop, so that every page leaving at this frame is compared with the
        // previous picture.
        lastDigest = d;
    };
    EXPECT_EQ(run.run(), 0);
    w.clock = run.showClock();
    // EXPECT rather than ASSERT: the ASSERT macros return without a value, which does not compile
    // in a function that returns one.
    for (int p = 0; p < kCaptionCount; ++p)
        EXPECT_TRUE(seen[p] && gone[p]) << "page " << p << " is never on screen, or never leaves";
    return w;
}

// The first retrace at which the show has reached a tick: the first frame a render of a part
// starting there writes, and the one at which a part ending there stops.
uint64_t firstRetraceAtTick(const WholeShow& w, uint32_t tick)
{
    // The first frame with a tick at or past the one asked for, since a retrace need not fall on
    // every tick. A tick that is never reached gives the number of frames.
    for (uint64_t f = 0; f < w.tickAt.size(); ++f)
        if (w.tickAt[f] >= tick)
            return f;
    return w.tickAt.size();
}

constexpr double kFrameSeconds = 2108.0 / 125875; // the 320x240 mode's 59.71 Hz

struct FileCue {
    double start = 0; // seconds
    double end = 0;
    std::string words;
};

// Reads an SRT or WebVTT file: numbered cues with "start --> end" and their lines.
std::vector<FileCue> readSubtitleFile(const std::string& path)
{
    std::ifstream in(path);
    std::vector<FileCue> cues;
    std::string line;
    // The separator before the milliseconds is read as any character, so one pattern takes the
    // comma of SRT and the point of WebVTT: "01:02:03,004" gives 3723.004.
    auto seconds = [](const std::string& t) {
        int h = 0, m = 0, s = 0, ms = 0;
        char sep = 0;
        std::sscanf(t.c_str(), "%d:%d:%d%c%d", &h, &m, &s, &sep, &ms);
        return h * 3600.0 + m * 60.0 + s + ms / 1000.0;
    };
    while (std::getline(in, line)) {
        const auto arrow = line.find(" --> ");
        // Only a line with an arrow opens a cue; the WEBVTT heading, the cue numbers and the empty
        // lines are passed over.
        if (arrow == std::string::npos)
            continue;
        FileCue cue{.start = seconds(line.substr(0, arrow)),
                    .end = seconds(line.substr(arrow + 5)),
                    .words = ""};
        std::string text;
        // An empty line ends the cue. Escapes are not turned back, so the words of a WebVTT cue
        // match the caption only where it has none of the escaped characters.
        while (std::getline(in, line) && !line.empty())
            text += line + " ";
        cue.words = wordsOf(text);
        cues.push_back(cue);
    }
    return cues;
}

// Runs the built program itself, so the tests that use it cover its command line too, and returns
// its exit status.
int runShow(std::vector<std::string> args)
{
    args.insert(args.begin(), SHOW_BINARY_DIR "/show");
    return tests::runProgram(args).status;
}

class CaptionTimes : public ::testing::Test {
protected:
    // The show is watched once for all tests of this fixture, which only read the result; doing it
    // for each test would play the whole show again.
    static void SetUpTestSuite() { whole = std::make_unique<WholeShow>(watch(contentOptions())); }
    static void TearDownTestSuite() { whole.reset(); }
    static std::unique_ptr<WholeShow> whole;
};
std::unique_ptr<WholeShow> CaptionTimes::whole;

TEST_F(CaptionTimes, EachCaptionIsOnScreenExactlyWhileItsPageIs)
{
    ASSERT_TRUE(whole->clock);
    const auto captions = timedCaptions(*whole->clock, englishCaptions());
    ASSERT_EQ(captions.size(), static_cast<std::size_t>(kCaptionCount));
    for (int p = 0; p < kCaptionCount; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const Observed& seen = whole->pages[p];
        EXPECT_EQ(captions[p].page, p);
        EXPECT_EQ(captions[p].firstFrame, seen.firstFrame);
        EXPECT_EQ(captions[p].endFrame, seen.endFrame);
        EXPECT_TRUE(seen.pictureChanged) << "the page leaves when the picture changes";
        EXPECT_EQ(captions[p].firstNs, whole->clock->retraceNs(seen.firstFrame));
        // The addresses are compared, so it must be this very element of captions, not one equal
        // to it. The last frame checked is endFrame - 1, the end being exclusive.
        EXPECT_EQ(captionAtFrame(captions, seen.firstFrame), &captions[p]);
        EXPECT_EQ(captionAtFrame(captions, seen.endFrame - 1), &captions[p]);
        EXPECT_NE(captionAtFrame(captions, seen.endFrame), &captions[p]);
        EXPECT_NE(captionAtFrame(captions, seen.firstFrame - 1), &captions[p]);
        // The picture drawn at a tick is on screen one retrace later.
        EXPECT_EQ(captionPageAtTick(whole->tickAt[seen.firstFrame - 1]), p);
        // One retrace earlier still, the tick must lie before the page's range; together with the
        // line above, this fixes the delay at exactly one retrace.
        EXPECT_NE(captionPageAtTick(whole->tickAt[seen.firstFrame - 2]), p);
    }
    // The retraces a render writes, as the render wrote them.
    const VideoFrames frames = renderedFrames(*whole->clock, 0, kLastShowTick);
    EXPECT_EQ(frames.first, whole->firstVideoFrame);
    // Equal counts mean that the computed range has no frame the render left out, and none too
    // few.
    EXPECT_EQ(frames.end - frames.first, whole->videoFrames);
}

TEST_F(CaptionTimes, TheSubtitleFileOfTheWholeShowHasTheCuesOfThePictures)
{
    const auto texts = englishCaptions();
    for (const char* ext : {".srt", ".vtt"}) {
        SCOPED_TRACE(ext);
        // The process number keeps test programs running at the same time from writing to the same
        // file.
        const std::string path =
            ::testing::TempDir() + "captions_" + std::to_string(::getpid()) + ext;
        const Options o = contentOptions();
        ASSERT_EQ(runShow({"--data", o.dataPath, "--module", o.modulePath, "--subtitles", path}),
                  0);
        const auto cues = readSubtitleFile(path);
        ASSERT_EQ(cues.size(), static_cast<std::size_t>(kCaptionCount));
        for (int p = 0; p < kCaptionCount; ++p) {
            SCOPED_TRACE("page " + std::to_string(p));
            EXPECT_EQ(cues[p].words, wordsOf(texts[p]));
            const double start = whole->pages[p].firstFrame * kFrameSeconds;
            const double end = whole->pages[p].endFrame * kFrameSeconds;
            // A frame's tolerance for both ends; the start is then held more tightly, to less than
            // a millisecond early and never late.
            EXPECT_NEAR(cues[p].start, start, kFrameSeconds);
            EXPECT_NEAR(cues[p].end, end, kFrameSeconds);
            // Rounded down to the millisecond: the cue begins within its first frame.
            EXPECT_LE(cues[p].start, start);
            EXPECT_GT(cues[p].start, start - 0.001);
            // Short enough to read: at most 20 characters a second (the usual ceiling for
            // subtitles), or, where the page itself asks more of its readers, no more than a
            // fifth over the page's own rate.
            const double shown = end - start;
            // Characters are counted with one space between words, in the caption and the page
            // alike, so line breaks and padding do not alter the rate. For example, a page of 150
            // characters shown for 5 s asks for 30 a second, and its caption may then reach 36, or
            // 180 characters.
            const double rate = static_cast<double>(cues[p].words.size()) / shown;
            const double pageRate = static_cast<double>(pageText(p).size()) / shown;
            EXPECT_LE(rate, std::max(20.0, 1.2 * pageRate)) << cues[p].words;
        }
        std::remove(path.c_str());
    }
}

TEST_F(CaptionTimes, StartAndEndCutTheCuesAsTheyCutTheVideo)
{
    struct Case {
        const char* name;
        uint32_t start;
        uint32_t end;
    };
    constexpr Case cases[] = {
        {"three pages, the last cut by the end", 2000, 2500},
        {"starting inside page 2, which runs on over scenes 5 and 6", 1300, 2100},
        {"no page at all", 10300, 10420},
    };
    const Options o = contentOptions();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            ::testing::TempDir() + "cut_" + std::to_string(::getpid()) + ".srt";
        ASSERT_EQ(runShow({"--data", o.dataPath, "--module", o.modulePath, "--subtitles", path,
                           "--start", std::to_string(c.start), "--end", std::to_string(c.end)}),
                  0);
        const auto cues = readSubtitleFile(path);
        const uint64_t first = firstRetraceAtTick(*whole, c.start);
        // The render still writes the retrace at which the end tick is reached, so the exclusive
        // end is one past it.
        const uint64_t end = firstRetraceAtTick(*whole, c.end) + 1;
        std::vector<FileCue> expected;
        for (int p = 0; p < kCaptionCount; ++p) {
            // The part of the page's frames that lies within the cut, counted from the cut's first
            // frame. With a page on frames 100 to 200 and a cut from 150 to 180, the cue runs from
            // 0 to 30 frames; a page wholly outside gives from >= to and no cue.
            const uint64_t from = std::max(whole->pages[p].firstFrame, first);
            const uint64_t to = std::min(whole->pages[p].endFrame, end);
            if (from < to)
                expected.push_back({.start = (from - first) * kFrameSeconds,
                                    .end = (to - first) * kFrameSeconds,
                                    .words = ""});
        }
        ASSERT_EQ(cues.size(), expected.size());
        for (std::size_t i = 0; i < cues.size(); ++i) {
            EXPECT_NEAR(cues[i].start, expected[i].start, kFrameSeconds) << "cue " << i;
            EXPECT_NEAR(cues[i].end, expected[i].end, kFrameSeconds) << "cue " << i;
        }
        // And the render of that part writes just those retraces.
        Options part = o;
        // The start is given as text, since the option also takes forms such as "s8"; the end is a
        // plain tick.
        part.start = std::to_string(c.start);
        part.endTick = c.end;
        part.audioPath = ::testing::TempDir() + "cut_" + std::to_string(::getpid()) + ".wav";
        exporting::OfflineRun run(part);
        uint64_t firstShown = 0, shown = 0;
        run.onPicture = [&](uint64_t frame, std::span<const uint8_t>, const platform::RgbPalette&) {
            if (shown++ == 0)
                firstShown = frame;
        };
        ASSERT_EQ(run.run(), 0);
        EXPECT_EQ(firstShown, first);
        EXPECT_EQ(shown, end - first);
        ASSERT_TRUE(run.showClock());
        // The same range is reached in three ways that must agree: from the ticks of the whole
        // show, from the pictures of this render, and by calculation from its clock.
        const VideoFrames frames = renderedFrames(*run.showClock(), c.start, c.end);
        EXPECT_EQ(frames.first, first);
        EXPECT_EQ(frames.end, end);
        std::remove(path.c_str());
        std::remove(part.audioPath.c_str());
    }
}

TEST(SubtitleOption, TakesSrtOrVttAndCutsWithStartAndEnd)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // "srt" without a point is refused, so a name that merely ends in those letters is not enough.
    // The last case has two valid values that only fail together.
    const Case cases[] = {
        {{"--subtitles", "a.srt"}, ""},
        {{"--subtitles", "a.vtt", "--start", "s8", "--end", "2500"}, ""},
        {{"--subtitles", "a.txt"}, "--subtitles takes a FILE.srt or FILE.vtt"},
        {{"--subtitles", "srt"}, "--subtitles takes a FILE.srt or FILE.vtt"},
        {{"--subtitles"}, "--subtitles needs a value"},
        {{"--subtitles", "a.srt", "--start", "3000", "--end", "2000"},
         "--end must come after --start"},
    };
    for (const auto& c : cases) {
        // The second argument is added only if there is one, as one case has the option alone.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const auto parsed = parseOptions(c.args);
        EXPECT_EQ(parsed.error, c.error);
        if (parsed.error.empty()) {
            EXPECT_TRUE(parsed.options.offline()) << "no window: the captions go to a file";
        }
    }
    EXPECT_NE(usageText().find("--subtitles FILE"), std::string::npos);
}

TEST(ShowClock, TheOfflineStartUpGivesTheClockOfTheRun)
{
    Options options = contentOptions();
    options.framesDir = ::testing::TempDir();
    // This run is asked for a picture at tick 700, the one measured below is not; the clock must
    // come out the same, whatever the run is to write.
    options.atTicks = {700};
    exporting::OfflineRun run(options);
    ASSERT_EQ(run.run(), 0);
    ASSERT_TRUE(run.showClock());
    const ShowClock measured = offlineShowClock(contentOptions());
    EXPECT_EQ(measured.sceneClockStartNs, run.showClock()->sceneClockStartNs);
    EXPECT_EQ(measured.modeEpochNs, run.showClock()->modeEpochNs);
    // A tick lasts 19274 / 1193182 s, about 16.15 ms, so 61907 ticks come to about 1000.011 s.
    // That is 11 ms over, within the tolerance of 16.2 ms, which is just more than one tick.
    EXPECT_EQ(measured.timerDivisor, 19274u);
    // 1,193,182 / 19,274 Hz: tick 61,907 is 1000 s after tick 0, to within a tick.
    EXPECT_NEAR(static_cast<double>(measured.tickNs(61907) - measured.tickNs(0)), 1e12, 16.2e6);
    EXPECT_NEAR(measured.display.refreshHz(), 125875.0 / 2108, 1e-9);
}

} // namespace
} // namespace show::captions
