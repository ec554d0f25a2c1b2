/*
 * Returns SDL's preference path as the user folder, computed once in a function-local static, or
 * the relative folder "user" when SDL gives none.
 */
#include "ext/user_dir.h"

#include <SDL3/SDL.h>

namespace gv::ext {

const std::filesystem::path& user_dir()
{
    static const std::filesystem::path dir = [] {
        char* pref = SDL_GetPrefPath("Gorvane", "GRVN00511");
        if (!pref)
            return std::filesystem::path("user");
        std::filesystem::path path(reinterpret_cast<const char8_t*>(pref));
        SDL_free(pref);
        return path;
    }();
    return dir;
}

} // namespace gv::ext
