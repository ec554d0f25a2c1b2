// Linked into every test executable: headless drivers and sanitizer settings, so tests behave
// the same whether ctest, a debugger or a shell starts them. Variables already set win.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "settings_fixture.h"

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

// A test that starts the host starts the overlay, which reads and writes settings.json and
// overlay.ini in the user folder: each test process gets its own, with the console look, so
// no test touches the real user folder or depends on it. Child processes keep the folder
// their parent gave them (GV_TEST_USER_SET).
struct TestEnvironment {
    std::filesystem::path user;
    TestEnvironment()
    {
        setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
        setenv("SDL_AUDIO_DRIVER", "dummy", 0);
        setenv("GV_TEST_NO_PAUSE", "1", 0);
        if (std::getenv("GV_TEST_USER_SET"))
            return;
        user = std::filesystem::temp_directory_path() / ("gv-test-user-" + std::to_string(::getpid()));
        test_support::write_user_settings(user, test_support::console_look_settings);
        setenv("XDG_DATA_HOME", user.c_str(), 1);
        setenv("GV_TEST_USER_SET", "1", 1);
    }
    ~TestEnvironment()
    {
        std::error_code ignored;
        if (!user.empty())
            std::filesystem::remove_all(user, ignored);
    }
};

const TestEnvironment test_environment;

} // namespace
