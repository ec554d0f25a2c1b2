#include "host/host.h"

#include <cstdio>
#include <cstdlib>

namespace gv {

void host_fail(const char* message)
{
    std::fprintf(stderr, "%s\n", message ? message : "(null)");
    std::fflush(stderr);
    std::exit(1);
}

} // namespace gv
