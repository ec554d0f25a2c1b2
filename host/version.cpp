#include "host/version.h"

namespace gv {
const char* const program_version = "0.1.0";
}
