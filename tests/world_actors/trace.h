// Reads the "GV_TEST_TRACE" lines of a program run: the player's line of every update and the
// entity and event lines printed during or after it, each tagged with its update number.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace actors_test {

struct PlayerLine {
    int tick = 0, floor = 0, column = 0, row = 0, x = 0, foot_y = 0, z = 0, yaw = 0;
    int hp = 0, max_hp = 0, mp = 0, gold = 0, level = 0, experience = 0, reaction = 0, status = 0;
};
struct ActorLine {
    int tick = 0, index = 0, definition = 0, kind = 0, state = 0, action = 0, hp = 0, column = 0, row = 0;
};
struct ObjectLine {
    int tick = 0, index = 0, definition = 0, operation = 0, link = 0, column = 0, row = 0;
};
struct EventLine {
    int tick = 0; // the update during which it was printed
    std::string kind; // "notify", "picture" or "item"
    int a = 0, b = 0;
    std::string name;
};

struct Trace {
    std::vector<PlayerLine> players;
    std::vector<ActorLine> actors;
    std::vector<ObjectLine> objects;
    std::vector<EventLine> events;

    std::vector<ActorLine> actor(int index) const
    {
        std::vector<ActorLine> lines;
        for (const ActorLine& a : actors)
            if (a.index == index)
                lines.push_back(a);
        return lines;
    }
    bool has_event(const std::string& kind, int a, int b = -1) const
    {
        for (const EventLine& e : events)
            if (e.kind == kind && e.a == a && (b < 0 || e.b == b))
                return true;
        return false;
    }
    bool has_picture(const std::string& name) const
    {
        for (const EventLine& e : events)
            if (e.kind == "picture" && e.name == name)
                return true;
        return false;
    }
};

// Entity lines follow the player's line of their update; notifications and pictures come
// during the update, before its line.
inline Trace trace_read(const std::string& log)
{
    Trace trace;
    std::istringstream lines(log);
    int current = -1; // the last update whose player line was read
    for (std::string line; std::getline(lines, line);) {
        PlayerLine p;
        ActorLine a;
        ObjectLine o;
        char name[128] = {};
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(),
                        "[test] tick %d floor %d variant %*d cell %d,%d at %d,%d,%d yaw %d hp %d max %d mp %d gold %d "
                        "level %d exp %d reaction %d status %d",
                        &p.tick, &p.floor, &p.column, &p.row, &p.x, &p.foot_y, &p.z, &p.yaw, &p.hp, &p.max_hp, &p.mp,
                        &p.gold, &p.level, &p.experience, &p.reaction, &p.status)
            == 16) {
            trace.players.push_back(p);
            current = p.tick;
        } else if (std::sscanf(line.c_str(), "[test] actor %d def %d kind %d state %d action %d hp %d cell %d,%d",
                               &a.index, &a.definition, &a.kind, &a.state, &a.action, &a.hp, &a.column, &a.row)
                   == 8) {
            a.tick = current;
            trace.actors.push_back(a);
        } else if (std::sscanf(line.c_str(), "[test] object %d def %d op %d link %d cell %d,%d", &o.index,
                               &o.definition, &o.operation, &o.link, &o.column, &o.row)
                   == 6) {
            o.tick = current;
            trace.objects.push_back(o);
        } else if (std::sscanf(line.c_str(), "[test] notify %d %d", &x, &y) == 2) {
            trace.events.push_back({current + 1, "notify", x, y, ""});
        } else if (std::sscanf(line.c_str(), "[test] item %d %d", &x, &y) == 2) {
            trace.events.push_back({current, "item", x, y, ""});
        } else if (std::sscanf(line.c_str(), "[test] picture %127s", name) == 1) {
            trace.events.push_back({current + 1, "picture", 0, 0, name});
        }
    }
    return trace;
}

} // namespace actors_test
