// The automated runs' trace: a line per update and a line per changed entity.
#include "game/test_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/actors.h"
#include "game/item_stock.h"
#include "game/map_events.h"
#include "game/map_objects.h"
#include "game/player.h"
#include "host/host.h"

namespace {

// Read once on first call; every printing function checks it, so an unset variable silences the
// whole trace.
const char* trace_text()
{
    static const char* text = std::getenv("GV_TEST_TRACE");
    return text;
}

// Counts finished updates; test_trace_tick reads it and then increments it, so during update n it
// holds n.
uint32_t trace_update = 0;

// What the last printed line of each entity showed; `known` false until the first line.
struct ActorSeen {
    bool known;
    uint8_t kind, definition, state, action;
    int16_t hp, column, row;
};
struct ObjectSeen {
    bool known;
    uint8_t definition, operation, link;
    uint16_t column, row;
};
struct EventSeen {
    bool known;
    uint8_t kind, stage, page, countdown;
};
// One remembered state per pool slot, compared with each update's values to decide what to print.
ActorSeen actors_seen[kActorPoolSize];
EventSeen events_seen[kMapEventPoolSize];
ObjectSeen objects_seen[kMapObjectPoolSize];
int items_seen[kItemStockIds];
// False until the first trace_items call, which prints only non-zero counts as the baseline.
bool items_known = false;

void trace_actors()
{
    for (int i = 0; i < kActorPoolSize; ++i) {
        const GvActor& a = actor_state.pool[i];
        ActorSeen now{true, a.kind, a.definition, a.state, a.action, a.hp, a.cell_column, a.cell_row};
        ActorSeen& seen = actors_seen[i];
        // Slots that are free, and were free or never seen, are recorded silently; a slot that has
        // just been freed still prints one line.
        if (a.kind == kActorFree && (!seen.known || seen.kind == kActorFree)) {
            seen = now;
            continue;
        }
        if (seen.known && std::memcmp(&seen, &now, sizeof now) == 0)
            continue;
        seen = now;
        std::printf("[test] actor %d def %u kind %u state %u action %u hp %d cell %d,%d\n", i, unsigned(a.definition),
                    unsigned(a.kind), unsigned(a.state), unsigned(a.action), int(a.hp), int(a.cell_column),
                    int(a.cell_row));
    }
}

void trace_objects()
{
    for (int i = 0; i < kMapObjectPoolSize; ++i) {
        const GvMapObject& o = map_object_state.pool[i];
        ObjectSeen now{true, o.definition, o.operation, o.link[0], o.cell_column, o.cell_row};
        ObjectSeen& seen = objects_seen[i];
        // Same rule as actors: empty slots print only when they have just become empty.
        if (o.definition == kMapObjectEmpty && (!seen.known || seen.definition == kMapObjectEmpty)) {
            seen = now;
            continue;
        }
        // Only link[0] is tracked, so changes in other links print nothing.
        if (seen.known && seen.definition == now.definition && seen.operation == now.operation
            && seen.link == now.link && seen.column == now.column && seen.row == now.row)
            continue;
        seen = now;
        std::printf("[test] object %d def %u op %u link %u cell %u,%u\n", i, unsigned(o.definition),
                    unsigned(o.operation), unsigned(o.link[0]), unsigned(o.cell_column), unsigned(o.cell_row));
    }
}

void trace_events()
{
    for (int i = 0; i < kMapEventPoolSize; ++i) {
        const GvMapEvent& e = map_runtime_state.events[i];
        EventSeen now{true, e.kind, e.stage, e.page, e.countdown};
        EventSeen& seen = events_seen[i];
        if (seen.known && std::memcmp(&seen, &now, sizeof now) == 0)
            continue;
        // The record updates even for an empty event, so an event that becomes empty prints
        // nothing; it prints again once it changes with a kind.
        seen = now;
        if (e.kind != kMapEventEmpty)
            std::printf("[test] event %d kind %u stage %u page %u countdown %u\n", i, unsigned(e.kind),
                        unsigned(e.stage), unsigned(e.page), unsigned(e.countdown));
    }
}

void trace_items()
{
    for (int id = 0; id < kItemStockIds; ++id) {
        int count = item_stock.counts[item_stock_carried][id];
        if (items_known && items_seen[id] == count)
            continue;
        // On the first pass only non-zero counts print; afterwards any change prints, including a
        // drop to 0.
        if (items_known || count != 0)
            std::printf("[test] item %d %d\n", id, count);
        items_seen[id] = count;
    }
    items_known = true;
}

} // namespace

bool test_trace_enabled() { return trace_text() != nullptr; }

uint32_t test_trace_update_number() { return trace_update; }

void test_trace_tick()
{
    // The number is taken before the increment, so the first tick line shows 0.
    const uint32_t tick = trace_update++;
    const char* text = trace_text();
    if (!text)
        return;
    // GV_TEST_TRACE=300 requests quit on tick 299, after 300 updates; text that atoll reads as 0
    // or less traces without ever quitting.
    static const long long last = std::atoll(text);
    if (last > 0 && uint64_t(tick) + 1 == uint64_t(last))
        gv::host_request_quit();
    const GvPlayerState& p = player_state;
    std::printf("[test] tick %u floor %d variant %u cell %u,%u at %d,%d,%d yaw %d hp %u max %u mp %u gold %u level %u "
                "exp %d reaction %u status %u weapon %u equip %u,%u,%u,%u,%u,%u\n",
                unsigned(tick), int(p.floor), unsigned(p.map_variant), unsigned(p.cell_column),
                unsigned(p.cell_row), int(p.position.vx), int(p.foot_y), int(p.position.vz), int(p.rotation.vy),
                unsigned(p.hp), unsigned(p.max_hp), unsigned(p.mp), unsigned(p.gold), unsigned(p.level),
                int(p.experience), unsigned(p.reaction_state), unsigned(p.status_flags), unsigned(p.weapon_id),
                unsigned(p.equipment[kEquipmentStorageIndex[0]]), unsigned(p.equipment[kEquipmentStorageIndex[1]]),
                unsigned(p.equipment[kEquipmentStorageIndex[2]]), unsigned(p.equipment[kEquipmentStorageIndex[3]]),
                unsigned(p.equipment[kEquipmentStorageIndex[4]]), unsigned(p.equipment[kEquipmentStorageIndex[5]]));
    // Entity lines follow the player line in a fixed order: actors, objects, events, then items.
    trace_actors();
    trace_objects();
    trace_events();
    trace_items();
}

void test_trace_notify(int id, int value)
{
    if (trace_text())
        std::printf("[test] notify %d %d\n", id, value);
}

// A null name prints as an empty name.
void test_trace_picture(const char* name)
{
    if (trace_text())
        std::printf("[test] picture %s\n", name ? name : "");
}

// A "+" line marks a created effect, and test_trace_effect_freed prints the matching "-" line for
// the same index.
void test_trace_effect_created(int index, int type, int kind, int x, int y, int z)
{
    if (trace_text())
        std::printf("[test] effect %d + type %d kind %d at %d,%d,%d\n", index, type, kind, x, y, z);
}

void test_trace_effect_freed(int index)
{
    if (trace_text())
        std::printf("[test] effect %d -\n", index);
}

// Prints floor, byte and value exactly as passed.
void test_trace_flag(int floor, int byte, int value)
{
    if (trace_text())
        std::printf("[test] flag %d %d %d\n", floor, byte, value);
}
