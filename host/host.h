// The host: the only layer that talks to the platform. The game calls these flat functions
// from the main thread.
#pragma once

namespace gv {

// Shows `message` on standard error and in an error box titled "Gorvane — Error", then ends
// the process with status 1.
[[noreturn]] void host_fail(const char* message);

} // namespace gv
