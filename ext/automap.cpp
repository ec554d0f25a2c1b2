/*
 * Keeps the explored-cell bits in one static buffer, exposed by pointer and zeroed on reset.
 */
#include "ext/automap.h"

#include <cstring>

#include "host/save_storage.h"

namespace gv {
namespace {
uint8_t explored[kAutomapExploredBytes];
} // namespace

uint8_t* automap_explored_bits() { return explored; }

void automap_reset() { std::memset(explored, 0, sizeof explored); }

} // namespace gv
