// The player's line of the per-update trace (GV_TEST_TRACE) read back from a program's log:
// "[test] tick N floor F variant V cell C,R at X,Y,Z yaw A", one per game update, in order.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

struct TracedTick {
    int floor = 0, variant = 0, column = 0, row = 0, x = 0, y = 0, z = 0, yaw = 0;
};

inline std::vector<TracedTick> traced_ticks(const std::string& log)
{
    std::vector<TracedTick> ticks;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        TracedTick t;
        unsigned tick = 0;
        if (std::sscanf(line.c_str(), "[test] tick %u floor %d variant %d cell %d,%d at %d,%d,%d yaw %d", &tick,
                        &t.floor, &t.variant, &t.column, &t.row, &t.x, &t.y, &t.z, &t.yaw)
            == 9)
            ticks.push_back(t);
    }
    return ticks;
}

} // namespace test_support
