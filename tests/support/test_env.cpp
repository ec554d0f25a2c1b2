// Linked into every test executable: headless drivers and sanitizer settings, so tests behave
// the same whether ctest, a debugger or a shell starts them. Variables already set win.
#include <cstdlib>

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Allocations inside the system's graphics, audio and bus libraries are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libEGL\nleak:libGLX\nleak:libgallium\nleak:libLLVM\nleak:_dri\nleak:libdbus\n"
           "leak:libX11\nleak:libpulse\nleak:libasound\nleak:libfontconfig\nleak:libglapi\n";
}

namespace {

struct TestEnvironment {
    TestEnvironment()
    {
        setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
        setenv("SDL_AUDIO_DRIVER", "dummy", 0);
        setenv("GV_TEST_NO_PAUSE", "1", 0);
    }
};

const TestEnvironment test_environment;

} // namespace
