// The floor for the program's start-up and memory figures: the least an SDL3 program does to
// show the game's window. It opens the same 960 x 720 OpenGL ES 3.0 window the host opens (same
// subsystems, attributes and flags, no vertical sync), clears and presents frames, and ends.
//
//   gv-minimal-window [FRAMES]     present FRAMES cleared frames (default 600), then exit 0
//
// GV_CAPTURE and GV_CAPTURE_FRAME work as in the program: the chosen presented frame is read back
// and saved as a 24-bit BMP, and the program ends there, so start-up runs of both do the same
// closing work. Links SDL3 and the GLES library only.
#include <SDL3/SDL.h>
#include <GLES3/gl3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void put(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

bool write_bmp(const char* path, int width, int height, const uint8_t* rgba)
{
    const uint32_t row_bytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t image_bytes = row_bytes * uint32_t(height);
    std::vector<uint8_t> out{'B', 'M'};
    out.reserve(54 + image_bytes);
    put(out, 54 + image_bytes, 4);
    put(out, 0, 4);
    put(out, 54, 4);
    put(out, 40, 4);
    put(out, uint32_t(width), 4);
    put(out, uint32_t(height), 4);
    put(out, 1, 2);
    put(out, 24, 2);
    put(out, 0, 4);
    put(out, image_bytes, 4);
    for (int i = 0; i < 4; ++i)
        put(out, 0, 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgba + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x)
            for (int c : {2, 1, 0})
                out.push_back(row[x * 4 + c]);
        for (uint32_t pad = uint32_t(width) * 3; pad < row_bytes; ++pad)
            out.push_back(0);
    }
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    const long frames = argc > 1 ? std::atol(argv[1]) : 600;
    const char* capture = std::getenv("GV_CAPTURE");
    const char* capture_text = std::getenv("GV_CAPTURE_FRAME");
    const long capture_frame = capture_text ? std::atol(capture_text) : 100;

    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMEPAD)) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("minimal window", 960, 720,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_GL_SetSwapInterval(0);

    int status = 0;
    for (long frame = 1; frame <= frames; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        int width = 0, height = 0;
        SDL_GetWindowSizeInPixels(window, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(0.25f, 0.5f, 0.75f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (capture && frame == capture_frame) {
            std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
            glFinish();
            glReadBuffer(GL_BACK);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            if (!write_bmp(capture, width, height, pixels.data()))
                status = 1;
            break;
        }
        SDL_GL_SwapWindow(window);
    }
    SDL_GL_DestroyContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
