#include "import/shared_library.h"

#include <dlfcn.h>

namespace gv {

bool SharedLibrary::open(const char* soname, std::string& error)
{
    soname_ = soname;
    // The library's own symbols stay local, so they cannot stand in for another library's.
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = ::dlerror();
        error = reason ? reason : soname_ + ": cannot be loaded";
        return false;
    }
    return true;
}

void* SharedLibrary::lookup(const char* name, std::string& error) const
{
    if (!handle_) {
        error = soname_ + ": not loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (!address)
        error = soname_ + ": no function " + name;
    return address;
}

} // namespace gv
