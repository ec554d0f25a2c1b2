/*
 * Slot and quick-save front end over save_write_record and save_read_record. It checks slot
 * numbers, maps storage codes to message pictures, and keeps save_catalog of the checksums seen
 * this session; a slot read is applied only when its file still carries the checksum that entry
 * holds. Every reader first zeroes the one shared decode target, loaded_state. The load menu must
 * call save_system_read_catalog (or the slot must have been written) before save_system_read_slot,
 * because a slot without a catalog entry is refused.
 */
#include "game/save_system.h"

#include <cstdio>
#include <cstring>

#include "game/module_reset.h"
#include "game/render_state.h"
#include "game/resource_files.h"
#include "game/tim_upload.h"

// Entry k is slot k+1. It is zeroed at start, by every catalog read and by the module reset, so
// slot reads are refused until a catalog read or a write fills the entry.
GvSaveCatalogEntry save_catalog[3] = {};

namespace {

// Only the menu slots 1 to 3 pass; the quick-save functions use gv::kQuickSaveSlot directly and
// never call this.
bool slot_in_range(gv::SaveSlot slot) { return slot >= 1 && slot <= 3; }

// Not found gives picture 111 and disk full gives 102; every other code gives the caller's default
// (107 writing, 112 reading).
int picture_for(int code, int otherwise) { return code == gv::kSaveNotFound ? 111 : code == gv::kSaveDiskFull ? 102 : otherwise; }

void slot_failed(const char* what, int code, int picture)
{
    std::fprintf(stderr, "%s save failed (%d)\n", what, code);
    menu_load_message_image(picture);
}

// One decode target shared by every read in this file; each reader clears it before decoding.
SavedGameState loaded_state;

// The automap is loaded from the same slot right after the live records, so map and automap always
// come from one save.
void state_apply(const SavedGameState& state, gv::SaveSlot slot)
{
    save_state_apply(state);
    gv::automap_load(slot);
}

} // namespace

int menu_load_message_image(int number)
{
    // Digits go into positions 5 to 7 of the template; 103 gives "TIM/M103.", and the number is
    // taken modulo 1000.
    char name[] = "TIM/M000.";
    name[5] = char('0' + number / 100 % 10);
    name[6] = char('0' + number / 10 % 10);
    name[7] = char('0' + number % 10);
    uint8_t* buffer = game_graphics_runtime.picture_buffer;
    uint64_t size = 0;
    if (!buffer) {
        std::fprintf(stderr, "Cannot show %s: no picture buffer\n", name);
        return 1;
    }
    if (resource_file_load_into(buffer, kPictureBufferBytes, name, &size) != 0)
        return 1;
    tim_upload_images(buffer, size);
    return 0;
}

int save_system_write_slot(gv::SaveSlot slot)
{
    if (!slot_in_range(slot)) {
        slot_failed("Write", gv::kSaveInvalid, 107);
        return 0;
    }
    uint32_t checksum = 0;
    const int code = save_write_record(slot, &checksum);
    if (code != gv::kSaveOk) {
        slot_failed("Write", code, picture_for(code, 107));
        return code == gv::kSaveDiskFull ? 3 : 0;
    }
    // Recording the written checksum lets a later read of this slot pass the catalog check without
    // listing the slots again; the automap is saved only after the record succeeded.
    save_catalog[slot - 1] = {1, checksum};
    gv::automap_save(slot);
    return 1;
}

int save_system_read_slot(gv::SaveSlot slot)
{
    if (!slot_in_range(slot)) {
        slot_failed("Read", gv::kSaveInvalid, 112);
        return 0;
    }
    std::memset(&loaded_state, 0, sizeof loaded_state);
    uint32_t checksum = 0;
    const int code = save_read_record(slot, loaded_state, &checksum);
    if (code != gv::kSaveOk) {
        slot_failed("Read", code, picture_for(code, 112));
        return code == gv::kSaveDiskFull ? 3 : 0;
    }
    const GvSaveCatalogEntry& entry = save_catalog[slot - 1];
    // Refused with nothing applied when the catalog never saw the slot or the file's checksum
    // differs from the listed one.
    if (!entry.known || entry.checksum != checksum) {
        // The file changed after the load menu listed it.
        menu_load_message_image(103);
        return 0;
    }
    state_apply(loaded_state, slot);
    return 1;
}

bool save_system_quick_write()
{
    // The quick save keeps no checksum and no catalog entry, and reports on stdout instead of
    // showing a picture.
    const int code = save_write_record(gv::kQuickSaveSlot, nullptr);
    if (code != gv::kSaveOk) {
        std::printf("[quicksave] save failed (%d)\n", code);
        return false;
    }
    gv::automap_save(gv::kQuickSaveSlot);
    return true;
}

bool save_system_quick_read()
{
    std::memset(&loaded_state, 0, sizeof loaded_state);
    const int code = save_read_record(gv::kQuickSaveSlot, loaded_state, nullptr);
    if (code == gv::kSaveNotFound) {
        std::printf("[quicksave] no quick save yet (press F2)\n");
        return false;
    }
    if (code != gv::kSaveOk) {
        std::printf("[quicksave] load failed (%d)\n", code);
        return false;
    }
    state_apply(loaded_state, gv::kQuickSaveSlot);
    return true;
}

int save_system_read_catalog(GvSaveSlotSummary (&slots)[3])
{
    // Both are cleared first, so a slot that fails now keeps no summary or catalog entry from an
    // earlier listing.
    std::memset(slots, 0, sizeof slots);
    std::memset(save_catalog, 0, sizeof save_catalog);
    for (size_t k = 0; k < 3; ++k) {
        const gv::SaveSlot slot = gv::SaveSlot(k + 1);
        std::memset(&loaded_state, 0, sizeof loaded_state);
        uint32_t checksum = 0;
        const int code = save_read_record(slot, loaded_state, &checksum);
        if (code == gv::kSaveOk) {
            const GvPlayerState& p = loaded_state.player;
            save_catalog[k] = {1, checksum};
            slots[k] = {p.experience, p.floor, p.hp, p.max_hp, p.mp, p.max_mp, save_slot_valid};
            continue;
        }
        if (code == gv::kSaveNotFound)
            continue;
        // A record refused as invalid is marked invalid and every other failure unreadable; its
        // catalog entry stays unknown, so read_slot refuses it.
        slots[k].status = code == gv::kSaveInvalid ? save_slot_invalid : save_slot_unreadable;
        std::fprintf(stderr, "Save slot %zu cannot be read (%d); other slots remain available\n", k + 1, code);
    }
    return 1;
}

void save_system_reset_module_state() { gv::restore_initial_value<&save_catalog>(); }
