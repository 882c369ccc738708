#include "export/traces.h"

#include "export/frame_writers.h"
#include "show/show.h"

#include <cerrno>
#include <cstring>

namespace show {

TraceFile openTrace(const std::string& path)
{
    TraceFile file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        throw platform::OutputError(path + ": cannot write the trace");
    std::setvbuf(file.get(), nullptr, _IOLBF, 1 << 16);
    return file;
}

void closeTrace(TraceFile& file, const std::string& path)
{
    if (!file)
        return;
    errno = 0;
    bool written = std::fflush(file.get()) == 0 && !std::ferror(file.get());
    int error = errno;
    written = std::fclose(file.release()) == 0 && written;
    if (!error)
        error = errno;
    if (!written)
        throw platform::OutputError(path + ": cannot write the trace" +
                                    (error ? std::string(": ") + std::strerror(error) : ""));
}

void traceFrames(Show& show, std::FILE* f)
{
    show.onFrameDrawn = [f](const FrameTrace& t) {
        std::fprintf(f, "%llu %u %u %u %d %d %d\n", static_cast<unsigned long long>(t.frame),
                     t.showTick, t.scene, t.animFrame, t.angleX, t.angleY, t.angleZ);
    };
}

void traceMusic(Show& show, std::FILE* f)
{
    show.music.onModuleTick = [f](const music::ModuleTickTrace& t) {
        std::fputs(music::formatModuleTickTrace(t).c_str(), f);
        std::fputc('\n', f);
    };
}

} // namespace show
