/*
 * Makes a scratch folder under the system temporary folder, named by process id and a counter so
 * folders of one process never share a name. ok() is false when either step fails, and the
 * destructor removes the folder with its contents.
 */
#include "import/scratch_folder.h"

#include <unistd.h>

#include <atomic>
#include <string>

namespace gv {
namespace {

std::atomic<uint64_t> scratch_counter{0};

} // namespace

ScratchFolder::ScratchFolder()
{
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        return;
    path_ = temp / ("gorvane-enhanced-" + std::to_string(::getpid()) + "-" + std::to_string(scratch_counter++));
    std::filesystem::remove_all(path_, error);
    ok_ = std::filesystem::create_directories(path_, error) && !error;
}

ScratchFolder::~ScratchFolder()
{
    if (path_.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

} // namespace gv
