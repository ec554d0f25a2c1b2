// Fuzzes the CUE sheet parser: the input as one NUL-terminated text, parsed into a small and a
// full-size name buffer. An accepted name is a plain file name that fits its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "import/disc_image.h"

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

void check_name(const char* name, size_t capacity)
{
    size_t length = strnlen(name, capacity);
    require(length > 0 && length < capacity);
    require(std::strpbrk(name, "/\\:") == nullptr);
    require(std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    char small[16];
    char full[1024];
    if (gv::disc_cue_image(text.c_str(), small))
        check_name(small, sizeof small);
    bool accepted = gv::disc_cue_image(text.c_str(), full);
    if (accepted)
        check_name(full, sizeof full);
    return 0;
}
