/*
 * Serves DOS-style file calls through C stdio streams and packs environment strings into one byte
 * block. Opening resolves the name to a host path and stores the stream under an integer handle;
 * the size, seek, read and close calls look that handle up, and an unknown one gives nothing,
 * false or no action.
 */
#include "platform/dos.h"

#include "platform/host_os.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace show::platform {

DosFiles::~DosFiles()
{
    closeAll();
}

void DosFiles::closeAll()
{
    for (auto& [handle, file] : open)
        std::fclose(file);
    // The streams are closed by now, so their pointers must go before a later closeFile or the
    // destructor could close them twice.
    open.clear();
}

void DosFiles::mapName(const std::string& dosName, const std::string& hostPath)
{
    names[dosName] = hostPath;
}

std::string DosFiles::hostPath(const std::string& dosName) const
{
    auto it = names.find(dosName);
    return it == names.end() ? dosName : it->second;
}

std::optional<int> DosFiles::openFile(const std::string& dosName)
{
    const std::string path = hostPath(dosName);
    struct stat info {};
    // On POSIX hosts fopen can open a directory for reading and only the reads fail, so
    // directories are refused here.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        lastError = "is a directory";
        return std::nullopt;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        lastError = errno == ENOENT ? "not found" : std::strerror(errno);
        return std::nullopt;
    }
    // Closing does not give a number back: after 5 is closed the next open gets 6.
    const int handle = nextHandle++;
    open[handle] = file;
    return handle;
}

std::optional<uint32_t> DosFiles::getFileSize(int handle)
{
    auto it = open.find(handle);
    if (it == open.end())
        return std::nullopt;
    const std::optional<uint64_t> size = fileSize(it->second);
    if (!size || *size > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<uint32_t>(*size);
}

bool DosFiles::seekStart(int handle)
{
    auto it = open.find(handle);
    return it != open.end() && std::fseek(it->second, 0, SEEK_SET) == 0;
}

std::optional<std::size_t> DosFiles::readFile(int handle, std::span<uint8_t> destination)
{
    auto it = open.find(handle);
    if (it == open.end())
        return std::nullopt;
    const std::size_t got = std::fread(destination.data(), 1, destination.size(), it->second);
    // A short count alone may just be end of file, which still returns the bytes read.
    if (got < destination.size() && std::ferror(it->second)) {
        lastError = std::strerror(errno);
        return std::nullopt;
    }
    return got;
}

void DosFiles::closeFile(int handle)
{
    auto it = open.find(handle);
    if (it == open.end())
        return;
    std::fclose(it->second);
    open.erase(it);
}

Environment::Environment(const std::vector<std::string>& strings)
{
    for (const auto& s : strings) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    bytes.push_back(0);
    // With no strings the block is two zero bytes, as in the default constructor; "A=1" alone
    // gives A = 1 0 0.
    if (strings.empty())
        bytes.push_back(0);
}

std::vector<std::string> Environment::strings() const
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] != 0) {
        std::size_t end = i;
        while (end < bytes.size() && bytes[end] != 0)
            ++end;
        out.emplace_back(bytes.begin() + static_cast<long>(i),
                         bytes.begin() + static_cast<long>(end));
        i = end + 1;
    }
    return out;
}

} // namespace show::platform
