/*
 * Writes per-frame and per-tick text lines to a file and reports any write error when it closes.
 * The hooks that traceFrames() and traceMusic() set on the show hold a bare Trace pointer, so the
 * trace must stay open while they can run. Trace::write() never throws; closeTrace() raises what
 * it recorded.
 */
#include "export/traces.h"

#include "export/frame_writers.h"
#include "platform/host_os.h"
#include "show/show.h"

#include <cerrno>
#include <cstring>

namespace show::exporting {

TraceFile openTrace(const std::string& path)
{
    auto trace = std::make_unique<Trace>();
    trace->file.reset(std::fopen(path.c_str(), "wb"));
    if (!trace->file)
        throw OutputError(path + ": cannot write the trace: " + std::strerror(errno));
    platform::lineBuffered(trace->file.get());
    return trace;
}

void Trace::write(const char* text)
{
    // Later lines are still tried, but only the first errno is kept.
    if (std::fputs(text, file.get()) < 0 && !failed) {
        failed = true;
        firstError = errno;
    }
}

void closeTrace(TraceFile& trace, const std::string& path)
{
    if (!trace)
        return;
    // Taken first, so the caller's pointer is empty even if this throws.
    const TraceFile closing = std::move(trace);
    bool failed = closing->failed;
    int error = closing->firstError;
    errno = 0;
    if (std::fflush(closing->file.get()) != 0 || std::ferror(closing->file.get())) {
        failed = true;
        error = error ? error : errno;
    }
    errno = 0;
    // release() keeps the deleter from closing twice.
    if (std::fclose(closing->file.release()) != 0) {
        failed = true;
        error = error ? error : errno;
    }
    if (failed)
        throw OutputError(path + ": cannot write the trace" +
                          (error ? std::string(": ") + std::strerror(error) : ""));
}

void traceFrames(Show& show, Trace* trace)
{
    show.onFrameDrawn = [trace](const FrameTrace& t) {
        // At most 91 bytes with 32-bit ints.
        char line[128];
        std::snprintf(line, sizeof line, "%llu %u %u %u %d %d %d\n",
                      static_cast<unsigned long long>(t.frame), t.showTick, t.scene, t.animFrame,
                      t.angleX, t.angleY, t.angleZ);
        trace->write(line);
    };
}

void traceMusic(Show& show, Trace* trace)
{
    show.music.onModuleTick = [trace](const music::ModuleTickTrace& t) {
        trace->write((music::formatModuleTickTrace(t) + '\n').c_str());
    };
}

} // namespace show::exporting
