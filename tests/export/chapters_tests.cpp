// The chapters: where the Timeline and the scene kinds put them, what they are called, and
// their times in a video and in ffmpeg's metadata.
#include "export/chapters.h"

#include "export/subtitles.h"
#include "show/scene_table.h"
#include "show/timeline.h"

#include "tests/content_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace show::exporting {
namespace {

using fixture::contentOptions;

TEST(ChapterTitle, IsTheFirstWordsOfTheCaption)
{
    struct Case {
        const char* name;
        const char* caption;
        const char* title;
    };
    const Case cases[] = {
        {"its lines on one line", "Which way\nleads home?", "Which way leads home?"},
        {"the first paragraph only", "Sammalet\nproduction\n\nfor Kuura 4\nand",
         "Sammalet production"},
        {"a paragraph ending in a colon takes the next", "Jesus says:\n\n\"Follow me.\"\n\nAmen",
         "Jesus says: \"Follow me.\""},
        {"eight words stay whole", "one two three four\nfive six seven eight.",
         "one two three four five six seven eight."},
        {"a ninth is cut, with the eighth's comma",
         "one two three four five six seven eight,\nnine",
         "one two three four five six seven eight..."},
        {"a colon at the very end", "Note:", "Note:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captionTitle(c.caption), c.title);
    }
}

// The scene whose picture a tick shows, by the rule a viewer sees: the last run at or before it
// that draws something other than a cleared screen.
uint8_t sceneShownAt(uint32_t tick)
{
    uint8_t scene = TimelineRuns.front().scene;
    for (const auto& run : TimelineRuns) {
        const SceneKind kind = SceneTable[run.scene].kind;
        if (run.firstTick > tick)
            break;
        if (kind != SceneKind::Nothing && kind != SceneKind::Clear && kind != SceneKind::ClearBoth)
            scene = run.scene;
    }
    return scene;
}

TEST(ShowChapters, CoverTheTimelineOnePartPerScene)
{
    const captions::CaptionTexts texts = captions::englishCaptions();
    const std::vector<Chapter> chapters = showChapters(texts);
    ASSERT_FALSE(chapters.empty());
    EXPECT_EQ(chapters.front().firstTick, 0u);
    EXPECT_EQ(chapters.back().endTick, captions::kTicksAfterShow);
    for (std::size_t i = 0; i + 1 < chapters.size(); ++i) {
        SCOPED_TRACE(chapters[i].title);
        EXPECT_EQ(chapters[i].endTick, chapters[i + 1].firstTick);
        EXPECT_NE(chapters[i].scene, chapters[i + 1].scene);
    }
    for (uint32_t tick = 0; tick <= kLastShowTick; ++tick) {
        const Chapter* c = chapterAtTick(chapters, tick);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->scene, sceneShownAt(tick)) << "tick " << tick;
        ASSERT_TRUE(tick >= c->firstTick && tick < c->endTick) << "tick " << tick;
    }
    // The picture of a chapter is of its own first run.
    for (const Chapter& c : chapters) {
        SCOPED_TRACE(c.title);
        EXPECT_GE(c.pictureTick, c.firstTick);
        EXPECT_LT(c.pictureTick, c.endTick);
        EXPECT_EQ(sceneOfTick(c.pictureTick), c.scene);
    }
    // Every text page once, in page order, by its caption's first words.
    int page = 0;
    for (const Chapter& c : chapters) {
        const Scene& scene = SceneTable[c.scene];
        if (scene.kind != SceneKind::PictureText && scene.kind != SceneKind::ImageText &&
            scene.kind != SceneKind::TextOnBlack)
            continue;
        EXPECT_EQ(scene.page, page);
        EXPECT_EQ(c.title, captionTitle(texts[static_cast<std::size_t>(page)]));
        ++page;
    }
    EXPECT_EQ(page, captions::kCaptionCount);
    // A title names one scene: a scene that comes back keeps its chapter's name.
    std::map<std::string, std::set<uint8_t>> scenesOf;
    for (const Chapter& c : chapters)
        scenesOf[c.title].insert(c.scene);
    for (const auto& [title, scenes] : scenesOf)
        EXPECT_EQ(scenes.size(), 1u) << title;
}

TEST(ShowChapters, NameTheirKindOfScene)
{
    struct Case {
        uint32_t tick;
        const char* title;
    };
    const Case cases[] = {
        {0, "Animation 1"},
        {500, "Title"},               // scene 1's overlay of the title picture
        {1500, "Programming: Halko"}, // the page stands while scenes draw nothing
        {1855, "Programming: Halko"}, // and through a cleared screen
        {1900, "Ribbon 1"},
        {3200, "Letter C"},
        {3750, "Ribbon 2"},
        {5600, "Cross"},
        {8700, "Jesus says: \"I am the way, the truth..."},
        {8405, "Animation 10"},
        {8900, "Animation 10"}, // scene 43 again
        {10500, "Picture"},
        {11000, "Picture"}, // the end draws nothing
    };
    const std::vector<Chapter> chapters = showChapters(captions::englishCaptions());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(chapterAtTick(chapters, c.tick)->title, c.title);
    }
}

// A video's chapters start at the first frame that shows their first tick, as the captions'
// cues do; a cut keeps the chapters it crosses, the first of them from the video's start.
TEST(VideoChapters, StartWithTheirFirstFrameAndFollowTheCut)
{
    const captions::ShowClock clock = captions::offlineShowClock(contentOptions());
    const captions::CaptionTexts texts = captions::englishCaptions();
    const std::vector<Chapter> chapters = showChapters(texts);
    struct Case {
        const char* name;
        uint32_t start;
        uint32_t end;
    };
    const Case cases[] = {
        {"the whole show", 0, kLastShowTick},
        {"a part from inside a ribbon to inside an animation", 2000, 2700},
        {"one chapter", 3300, 3400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options options = contentOptions();
        options.start = std::to_string(c.start);
        options.endTick = c.end;
        const captions::VideoFrames frames = renderedFrames(clock, c.start, c.end);
        const std::vector<VideoChapter> video = renderedChapters(options, clock);
        ASSERT_FALSE(video.empty());
        EXPECT_EQ(video.front().startMs, 0u);
        EXPECT_EQ(video.front().title, chapterAtTick(chapters, c.start)->title);
        EXPECT_EQ(video.back().title, chapterAtTick(chapters, c.end)->title);
        EXPECT_EQ(video.back().endMs, clock.videoMs(frames.first, frames.end));
        for (std::size_t i = 0; i + 1 < video.size(); ++i)
            EXPECT_EQ(video[i].endMs, video[i + 1].startMs);
        // Where a text page begins a chapter, its subtitle cue begins with it.
        const auto cues =
            subtitleCues(captions::timedCaptions(clock, texts), clock, frames.first, frames.end);
        const std::size_t first = chapterAtTick(chapters, c.start) - chapters.data();
        ASSERT_LE(first + video.size(), chapters.size());
        for (std::size_t i = 1; i < video.size(); ++i) {
            SCOPED_TRACE(video[i].title);
            const Chapter* chapter = &chapters[first + i];
            EXPECT_EQ(video[i].title, chapter->title);
            EXPECT_EQ(video[i].startMs,
                      clock.videoMs(frames.first, clock.firstFrameShowing(chapter->firstTick)));
            if (captions::detail::showsPage(SceneTable[chapter->scene])) {
                bool cued = false;
                for (const auto& cue : cues)
                    cued = cued || cue.startMs == video[i].startMs;
                EXPECT_TRUE(cued) << "no subtitle cue starts at " << video[i].startMs << " ms";
            }
        }
    }
}

TEST(ChapterFiles, ListAndMetadata)
{
    const std::vector<VideoChapter> chapters = {
        {.startMs = 0, .endMs = 7012, .title = "Animation 1"},
        {.startMs = 7012, .endMs = 3723456, .title = "a=b;c#d\\e"},
    };
    EXPECT_EQ(formatChapterList(chapters), "00:00:00.000 Animation 1\n00:00:07.012 a=b;c#d\\e\n");
    EXPECT_EQ(formatFfmetadata(chapters), ";FFMETADATA1\n"
                                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=7012\n"
                                          "title=Animation 1\n"
                                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=7012\nEND=3723456\n"
                                          "title=a\\=b\\;c\\#d\\\\e\n");
}

TEST(ShowTime, ReadsMinutesSecondsAndTenths)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0:00.0"}, {7.09, "0:07.0"}, {59.96, "0:59.9"}, {60, "1:00.0"}, {177.7, "2:57.7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(showTime(c.seconds), c.text) << c.seconds;
}

} // namespace
} // namespace show::exporting
