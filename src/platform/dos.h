// platform/dos.h - the DOS services the show calls: files and the environment block.
// Owns: the open files (read-only), the names that map DOS file names to host paths, and the
// program's environment block. Used by the show's start-up and by the music loader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace show::platform {

class DosFiles {
public:
    DosFiles() = default;
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;
    ~DosFiles();

    // A DOS name the program opens ("data") is looked up here first; otherwise it is a file of
    // that name in the current directory.
    void mapName(const std::string& dosName, const std::string& hostPath);
    std::string hostPath(const std::string& dosName) const;

    // Open for reading only; returns a handle, or nothing with errorText set.
    std::optional<int> openFile(const std::string& dosName);
    std::optional<uint32_t> getFileSize(int handle);
    bool seekStart(int handle);
    // Reads until count, end of file or an error; returns the bytes read (nothing on error).
    std::optional<std::size_t> readFile(int handle, std::span<uint8_t> destination);
    void closeFile(int handle);
    const std::string& errorText() const { return lastError; }
    bool anyOpen() const { return !open.empty(); }

    // Saved state (core/state_visiting.h). Open files are not saved: snapshots are taken while
    // none is open (the show reads its files at start-up), and a restore closes any.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("names", self.names);
        v("nextHandle", self.nextHandle);
        v("lastError", self.lastError);
    }
    void stateRestored() { closeAll(); }

private:
    void closeAll();

    std::map<std::string, std::string> names;
    std::map<int, std::FILE*> open;
    int nextHandle = 5; // HW: DOS hands out 5 as the first free handle
    std::string lastError;
};

// NUL-terminated NAME=value strings, the last followed by an empty string.
class Environment {
public:
    Environment() : bytes{0, 0} {}
    explicit Environment(const std::vector<std::string>& strings);
    std::span<const uint8_t> block() const { return bytes; }
    std::vector<std::string> strings() const;

    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("bytes", self.bytes);
    }

private:
    std::vector<uint8_t> bytes;
};

} // namespace show::platform
