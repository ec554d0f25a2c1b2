// Scratch folders for the patch operations: a fresh folder in the system's temporary folder named
// "gorvane-enhanced-PID-N" (N a process-wide counter, atomic since tasks and the main thread may
// both make one), emptied on creation and removed with everything in it when the object goes.
#pragma once

#include <filesystem>

namespace gv {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // False when the folder could not be made.
    bool ok() const { return ok_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool ok_ = false;
};

} // namespace gv
