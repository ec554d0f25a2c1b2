// A temporary folder removed with everything in it when the test ends.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct TempTree {
    std::filesystem::path root;

    TempTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "gv-files-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~TempTree()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Writes `bytes` to root/relative, creating folders on the way.
    std::filesystem::path put(const std::string& relative, const std::vector<uint8_t>& bytes) const
    {
        std::filesystem::path path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
};

inline std::vector<uint8_t> pattern_bytes(size_t size, uint8_t seed = 1)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}
