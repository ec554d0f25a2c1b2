// Floors of the kit's dungeon loaded the way a session loads them, each test in a forked child
// with its own headless host (waits return at once, frames draw nothing), and a child runner
// that reports how the program ended for the failure paths.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "game/actors.h"
#include "game/audio.h"
#include "game/effects.h"
#include "game/floors.h"
#include "game/game_tables.h"
#include "game/map_events.h"
#include "game/map_grids.h"
#include "game/map_objects.h"
#include "game/memory_arena.h"
#include "game/player.h"
#include "game/render_state.h"
#include "host/host.h"
#include "support/kit_tree.h"
#include "support/processes.h"
#include "support/session_run.h"
#include "tools/kit/content_maps.h"

namespace floor_test {

using test_support::Checks;

// The new-game player standing at the centre of (column, row) of `floor`, music on.
inline void player_prepare(int floor, int variant, int column, int row)
{
    player_state = {};
    player_state.floor = floor;
    player_state.deepest_floor = floor;
    player_state.map_variant = uint8_t(variant);
    player_state.level = 1;
    player_state.options[0] = player_state.options[1] = 1;
    player_state.last_warp_cell = 0xFFFF;
    player_state.position = {column * 2000 + 1000, 0, row * 2000 + 1000, 0};
    std::memset(player_state.equipment, kObjectNone, sizeof player_state.equipment);
}

// Session start up to the first floor load, then the floor itself.
inline void floor_session_load(int floor, int variant, int column, int row)
{
    memory_set_allocation_mode(memory_arena, GvMemoryAllocationMode::fresh);
    audio_initialize();
    display_initialize();
    actor_pool_clear();
    map_object_pool_clear();
    effect_pool_reset();
    map_event_timers_reset();
    std::memset(map_runtime_state.floor_records, 0, sizeof map_runtime_state.floor_records);
    common_resources_load();
    player_prepare(floor, variant, column, row);
    memory_set_allocation_mode(memory_arena, GvMemoryAllocationMode::keep);
    map_load_floor_wrapper();
}

// Runs `body` in a child with a started headless host and the kit's game files.
inline std::string with_kit_host(const std::function<void(Checks&)>& body)
{
    return test_support::with_kit_host("world-floors-user", body);
}

// As with_kit_host, with the trace on: the child's standard output, where the trace lines (the
// notifications posted among them) go, is the file `trace`.
inline std::string with_kit_trace(const std::filesystem::path& trace, const std::function<void(Checks&)>& body)
{
    setenv("GV_TEST_TRACE", "0", 1);
    std::string failures = with_kit_host([&](Checks& checks) {
        if (!std::freopen(trace.c_str(), "w", stdout))
            checks.expect(false, "trace file");
        body(checks);
    });
    unsetenv("GV_TEST_TRACE");
    return failures;
}

struct ChildEnd {
    int status = -1; // exit status, -1 when killed by a signal
    std::string err;
};

// Runs `body` in a child whose standard error is collected; for paths that end the program.
inline ChildEnd run_to_end(const std::function<void()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 2);
        ::alarm(60);
        body();
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildEnd end;
    char buffer[1024];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        end.err.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

// Fills the pools by hand: every entry empty, no definitions, an empty floor record set.
inline void pools_empty(int floor)
{
    actor_pool_clear();
    map_object_pool_clear();
    std::memset(&map_object_state.definitions, 0, sizeof map_object_state.definitions);
    std::memset(&actor_state.definitions, 0, sizeof actor_state.definitions);
    for (GvMapEvent& e : map_runtime_state.events) {
        std::memset(&e, 0, sizeof e);
        e.kind = kMapEventEmpty;
        e.stage = 1;
    }
    std::memset(map_runtime_state.floor_records, 0, sizeof map_runtime_state.floor_records);
    player_state = {};
    player_state.floor = floor;
    player_state.deepest_floor = floor;
}

// A placed object of `definition` in pool entry `index`, idle, with every link byte 255.
inline GvMapObject& object_place(int index, uint8_t definition, int column = 10, int row = 10)
{
    GvMapObject& o = map_object_state.pool[index];
    std::memset(&o, 0, sizeof o);
    o.definition = definition;
    o.cell_column = uint16_t(column);
    o.cell_row = uint16_t(row);
    o.position = {column * 2000 + 1000, -5000, row * 2000 + 1000, 0};
    o.operation = map_object_op_idle;
    std::memset(o.link, 255, sizeof o.link);
    return o;
}

} // namespace floor_test
