#include "ext/item_descriptions.h"

namespace gv::ext {

void item_description_draw() {}

} // namespace gv::ext
