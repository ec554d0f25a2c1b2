// One hidden offscreen window with an OpenGL ES 3.0 context for the whole test program:
// tearing it down would unload the GL driver, whose own allocations then show up as leaks
// under unknown module names.
#pragma once

#include <SDL3/SDL.h>

namespace gv_test {

struct GlContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

// Opens the program's window and context on first use and returns them (null on failure,
// with SDL_GetError() telling why).
inline GlContext& gl_context_open(int width = 640, int height = 480)
{
    static GlContext gl;
    if (gl.window)
        return gl;
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    if (!SDL_Init(SDL_INIT_VIDEO))
        return gl;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    gl.window = SDL_CreateWindow("gorvane tests", width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (gl.window)
        gl.context = SDL_GL_CreateContext(gl.window);
    return gl;
}

} // namespace gv_test
