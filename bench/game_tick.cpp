// Cost of one game update on the kit's floor 1: the player walks and turns under scripted input
// while the actors, objects, effects and events update and the frame is composed. The host runs
// its free-running clock, so waits return at once and presenting draws nothing, and the sound
// device is paused, so nothing is mixed; what is timed is simulation plus frame composition.
//
//   bench_game_tick                              Google Benchmark: ns per tick
//   valgrind --tool=callgrind --instr-atstart=no bench_game_tick --callgrind-ticks=1000
//                                                instructions of 1000 ticks (divide by 1000)
//   ... --effects-full                           with the effect pool kept full of projectiles
//   ... --guard-room                             instead, the player stands in floor 1's guard
//                                                room with its creatures awake and fighting
//                                                (kept alive between ticks)
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/effects.h"
#include "game/player.h"
#include "game/session.h"
#include "host/files.h"
#include "host/host.h"
#include "host/host_state.h"
#include "sound/sound.h"

namespace {

namespace fs = std::filesystem;

bool guard_room = false;

// The run's own folder in the temporary folder (the kit tree and the user folder), removed at
// exit so that repeated runs leave nothing behind.
fs::path run_folder;

void run_folder_remove()
{
    std::error_code error;
    if (!run_folder.empty())
        fs::remove_all(run_folder, error);
}

// Writes the kit's Japanese tree once, starts the host headless and begins a session.
void start_session()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    if (guard_room) {
        // Standing in the middle of the guard room, turning slowly, with the creatures around.
        setenv("GV_TEST_START", "1,30,24,0", 1);
        setenv("GV_TEST_SPIN", "3", 1);
    } else {
        // Walk forward all the time while turning slowly, so the player crosses rooms and meets walls.
        setenv("GV_TEST_INPUT", "0:up:100000000", 1);
        setenv("GV_TEST_SPIN", "3", 1);
    }

    run_folder = fs::temp_directory_path() / ("gv-bench-tick-" + std::to_string(getpid()));
    fs::path tree = run_folder / "ja";
    fs::remove_all(run_folder);
    std::atexit(run_folder_remove);
    std::string command = "'" GV_BINARY_DIR "/gv-kit' tree '" + tree.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0 || !gv::data_files_set_root(tree.string().c_str())) {
        std::fprintf(stderr, "cannot make the kit tree with %s\n", command.c_str());
        std::exit(1);
    }
    // Its own user folder with the console's look, as the figures were first taken: the host
    // starts the overlay, which applies settings.json.
    fs::path user = tree.parent_path() / "user";
    fs::create_directories(user / "Gorvane" / "GRVN00511");
    std::ofstream(user / "Gorvane" / "GRVN00511" / "settings.json")
        << R"({"display":{"aspect":"4:3","resolution":1,"subpixel":false,"perspective":false,"true_color":false,)"
           R"("dynamic_lights":false,"ambient_occlusion":false,"antialiasing":0,"flame_glow":false,"shadows":false,)"
           R"("frame_rate":20},"controls":{"look_limit":17}})";
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    if (!gv::host_start()) {
        std::fprintf(stderr, "cannot start the host\n");
        std::exit(1);
    }
    gv::host_free_run = true;
    // The sound processor is outside the game's budget: with the device paused, the game's
    // sound calls still start and stop voices, but nothing is mixed (they would otherwise mix up
    // to the real time at each call, counting the mixer in the update).
    gv::sound_set_paused(true);
    gv::host_set_input_context(gv::input_context_game);
    session_reset_modules();
    game_session_begin();
}

bool effects_full = false;

// Fills every free effect entry with a silent projectile of the player's that hovers in the
// player's cell: each runs its map test (grids and the creature query) every tick like any
// flying projectile, but meets no wall, so the pool stays full without a stream of hit sounds.
void effects_fill()
{
    while (effect_pool_find_free()) {
        const VECTOR at = {player_state.position.vx, player_state.position.vy + 200, player_state.position.vz, 0};
        const SVECTOR still = {0, 0, 0, 0};
        if (!effect_pool_construct(10, effect_type_player_projectile, 8, &at, &still))
            break;
    }
}

// One update; in the guard room the player is healed first, so the fight never ends in death.
bool tick()
{
    if (guard_room)
        player_state.hp = player_state.max_hp;
    if (effects_full)
        effects_fill();
    return game_tick();
}

void BM_GameTick(benchmark::State& state)
{
    start_session();
    for (auto _ : state) {
        if (!tick()) {
            state.SkipWithError("the session ended");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--guard-room") == 0)
            guard_room = true;
        else if (std::strcmp(argv[i], "--effects-full") == 0)
            effects_full = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--callgrind-ticks=", 18) != 0)
            continue;
        const int ticks = std::atoi(argv[i] + 18);
        start_session();
        // A few ticks first, so that one-time work (the first window build, caches) is not counted.
        for (int t = 0; t < 20; ++t)
            tick();
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
        for (int t = 0; t < ticks; ++t)
            tick();
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT("game ticks");
        std::printf("ran %d ticks\n", ticks);
        return 0;
    }
    // The flag is ours, not the benchmark library's.
    int kept = 1;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--guard-room") != 0)
            argv[kept++] = argv[i];
    argc = kept;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
