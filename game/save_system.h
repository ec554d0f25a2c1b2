// The three save slots and the quick save over the save record: writing and reading a slot, the
// catalog of the slots that the load menu lists (a slot loads only while its file still has the
// checksum the catalog saw), the quick save and load, and the message pictures a failed save or
// load shows. Every failure is reported and leaves the running game untouched. Main thread only.
#pragma once

#include <cstdint>

#include "game/save_record.h"

// One slot as the load menu shows it; status 0 empty, 1 valid, 2 invalid, 3 unreadable.
struct GvSaveSlotSummary {
    int32_t experience;
    int32_t floor;
    int32_t hp;
    int32_t max_hp;
    int32_t mp;
    int32_t max_mp;
    int32_t status;
};

enum : int32_t {
    save_slot_empty = 0,
    save_slot_valid = 1,
    save_slot_invalid = 2,
    save_slot_unreadable = 3,
};

struct GvSaveCatalogEntry {
    uint8_t known;     // 1 once read or written successfully in this session
    uint32_t checksum; // CRC-32 of that payload
};

extern GvSaveCatalogEntry save_catalog[3];

// 1 written; 3 the disk is full; 0 any other failure (its message picture is loaded).
int save_system_write_slot(gv::SaveSlot slot);
// 1 read and applied; 3 the disk reported full; 0 any other failure, or the slot changed since
// the catalog listed it (picture 103, nothing applied).
int save_system_read_slot(gv::SaveSlot slot);
bool save_system_quick_write();
bool save_system_quick_read();
// Clears and refills the catalog and the three summaries; always 1.
int save_system_read_catalog(GvSaveSlotSummary (&slots)[3]);

// Reads message picture `number` ("TIM/M<nnn>.") into the picture buffer and uploads it; a
// missing picture is reported and otherwise ignored. 0 on success, 1 when it could not be read.
int menu_load_message_image(int number);

void save_system_reset_module_state();
