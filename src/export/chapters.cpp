/*
 * Divides the Timeline into titled chapters and carries them over to the frames and milliseconds
 * of a rendered video. showChapters works in ticks, taking titles from the captions or the kind of
 * scene; videoChapters cuts its result to the frames of one render, using the ShowClock; two
 * formatters turn that into text. renderedChapters runs the first two steps for a set of options,
 * and writeChapters puts the plain list in a file.
 */
#include "export/chapters.h"

#include "export/frame_writers.h"
#include "export/subtitles.h"
#include "show/scene_table.h"
#include "show/timeline.h"
#include "vector/object_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace show::exporting {

namespace {

// Runs that only clear the screen or draw nothing are the end of the part before them.
bool startsChapter(const Scene& scene)
{
    return scene.kind != SceneKind::Clear && scene.kind != SceneKind::ClearBoth &&
           scene.kind != SceneKind::Nothing;
}

// The name of a scene that shows no text page, before numbering.
std::string kindName(const Scene& scene)
{
    switch (scene.kind) {
    case SceneKind::HalfResAnimation:
    case SceneKind::SmoothedAnimation:
        return "Animation";
    case SceneKind::Overlay:
        return "Title";
    case SceneKind::StillImage:
        return "Picture";
    case SceneKind::Object:
        return std::string(vector::objectName(scene.object));
    case SceneKind::Ribbon:
        return "Ribbon";
    default:
        return "";
    }
}

std::vector<std::string> wordsOf(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has no stated content, so clear makes it a usable empty word
            // again.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

} // namespace

std::string captionTitle(std::string_view caption)
{
    // Paragraphs are separated by a gap (an empty line).
    std::string_view text = caption;
    std::size_t end = text.find("\n\n");
    // A paragraph ending in a colon only leads in to the next, so the title takes that one too:
    // "Keys:", a gap, then "Press one" gives "Keys: Press one". The text always runs from the
    // start of the caption, and with no further gap, end is npos and substr takes all of it.
    while (end != std::string_view::npos) {
        const std::string_view paragraph = text.substr(0, end);
        const std::size_t last = paragraph.find_last_not_of(" \n");
        if (last == std::string_view::npos || paragraph[last] != ':')
            break;
        end = text.find("\n\n", end + 2);
    }
    std::vector<std::string> words = wordsOf(text.substr(0, end));
    const bool cut = words.size() > static_cast<std::size_t>(kChapterTitleWords);
    if (cut)
        words.resize(kChapterTitleWords);
    std::string title;
    for (const std::string& word : words) {
        if (!title.empty())
            title += ' ';
        title += word;
    }
    if (cut) {
        // Punctuation left at the cut would run into the dots, as in "word,...".
        while (!title.empty() && std::string_view(",;:.!?").find(title.back()) != std::string::npos)
            title.pop_back();
        title += "...";
    }
    return title;
}

std::vector<Chapter> showChapters(const captions::CaptionTexts& texts)
{
    std::vector<Chapter> chapters;
    for (const TimelineRun& run : TimelineRuns) {
        const Scene& scene = SceneTable[run.scene];
        // A skipped run stays in the chapter before it, whose endTick moves only when the next
        // chapter starts. A scene that returns after nothing but a clear therefore continues its
        // chapter instead of opening a second one.
        if (!startsChapter(scene) || (!chapters.empty() && chapters.back().scene == run.scene))
            continue;
        if (!chapters.empty())
            chapters.back().endTick = run.firstTick;
        Chapter chapter;
        chapter.firstTick = run.firstTick;
        chapter.endTick = captions::kTicksAfterShow;
        // The middle of the chapter's first run: ticks 100 to 199 give 149. Later runs that join
        // the chapter do not move it.
        chapter.pictureTick = run.firstTick + (run.lastTick - run.firstTick) / 2u;
        chapter.scene = run.scene;
        chapter.title = captions::detail::showsPage(scene)
                            ? captionTitle(texts[static_cast<std::size_t>(scene.page)])
                            : kindName(scene);
        chapters.push_back(std::move(chapter));
    }
    // A name that several scenes share gets their number, in the order they first come; a
    // scene that comes again keeps its own.
    std::map<std::string, std::vector<uint8_t>> scenesNamed;
    for (const Chapter& c : chapters) {
        auto& scenes = scenesNamed[c.title];
        if (std::find(scenes.begin(), scenes.end(), c.scene) == scenes.end())
            scenes.push_back(c.scene);
    }
    // Numbering needs a second pass, since the first of several scenes with one name cannot know
    // that others follow. Scenes 4, 9 and 4 again, all named "Animation", become "Animation 1",
    // "Animation 2" and "Animation 1".
    for (Chapter& c : chapters) {
        const auto& scenes = scenesNamed[c.title];
        if (scenes.size() > 1) {
            c.title += ' ';
            c.title += std::to_string(std::find(scenes.begin(), scenes.end(), c.scene) -
                                      scenes.begin() + 1);
        }
    }
    return chapters;
}

const Chapter* chapterAtTick(std::span<const Chapter> chapters, uint32_t tick)
{
    if (chapters.empty())
        return nullptr;
    // Needs the chapters sorted by firstTick. With starts at 0, 100 and 250, tick 100 finds the
    // one at 250 and steps back to the one at 100. A tick before the first start gets the first
    // chapter, one past the end the last.
    const auto after =
        std::upper_bound(chapters.begin(), chapters.end(), tick,
                         [](uint32_t t, const Chapter& c) { return t < c.firstTick; });
    return after == chapters.begin() ? &chapters.front() : &*std::prev(after);
}

std::string showTime(double seconds)
{
    // Tenths are rounded down, so that a moment never reads as one it has not reached (give or
    // take the last bit of a double: 177.7 s is 2:57.7).
    const long tenths = std::max(0L, static_cast<long>(std::floor(seconds * 10 + 1e-9)));
    char text[32];
    // A minute is 600 tenths: 1777 gives 2, 57 and 7. Minutes are not carried into hours, so 3600
    // s reads 60:00.0.
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

std::vector<VideoChapter> videoChapters(std::span<const Chapter> chapters,
                                        const captions::ShowClock& clock, uint64_t firstFrame,
                                        uint64_t endFrame)
{
    std::vector<VideoChapter> out;
    // For a video of frames 100 to 500 and chapters showing at 40, 90 and 300, the first ends at
    // 90 and is dropped, the second is cut to 100..300 and the third ends at 500 at the latest. As
    // out is still empty after a dropped chapter, the first one kept is the one that starts at
    // firstFrame.
    for (const Chapter& c : chapters) {
        // The video's first frame may show the picture from before the first tick asked for:
        // it belongs to the first chapter all the same.
        const uint64_t from =
            out.empty() ? firstFrame : std::max(clock.firstFrameShowing(c.firstTick), firstFrame);
        const uint64_t to = std::min(clock.firstFrameShowing(c.endTick), endFrame);
        if (from >= to)
            continue;
        out.push_back({.startMs = clock.videoMs(firstFrame, from),
                       .endMs = clock.videoMs(firstFrame, to),
                       .title = c.title});
    }
    return out;
}

std::string formatChapterList(std::span<const VideoChapter> chapters)
{
    std::string out;
    for (const VideoChapter& c : chapters)
        out += subtitleTimestamp(c.startMs, SubtitleFormat::WebVtt) + ' ' + c.title + '\n';
    return out;
}

std::string formatFfmetadata(std::span<const VideoChapter> chapters)
{
    std::string out = ";FFMETADATA1\n";
    for (const VideoChapter& c : chapters) {
        out += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(c.startMs) +
               "\nEND=" + std::to_string(c.endMs) + "\ntitle=";
        // The metadata format's special characters are taken literally after a backslash.
        for (char ch : c.title) {
            if (ch == '=' || ch == ';' || ch == '#' || ch == '\\' || ch == '\n')
                out += '\\';
            out += ch;
        }
        out += '\n';
    }
    return out;
}

std::vector<VideoChapter> renderedChapters(const Options& options, const captions::ShowClock& clock)
{
    const captions::VideoFrames frames =
        renderedFrames(clock, options.startTick(), options.endTick.value_or(kLastShowTick));
    // Chapters are made for the whole show and cut afterwards, so a partial render keeps the same
    // titles and numbers as a full one.
    return videoChapters(showChapters(captions::englishCaptions()), clock, frames.first,
                         frames.end);
}

void writeChapters(const std::string& path, const Options& options,
                   const captions::ShowClock& clock)
{
    writeTextFile(path, formatChapterList(renderedChapters(options, clock)), "chapters");
}

} // namespace show::exporting
