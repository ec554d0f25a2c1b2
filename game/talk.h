// A person's page of dialogue: one full-screen picture per page, named by floor, dialogue
// stage (the page group), character and page.
#pragma once

#include <cstdint>

#include "game/player.h"

using GvCharacterId = uint8_t;

// "TALK/C00/T00000.TIM"; every page rewrites all its digits, so the last picture shown keeps
// its name here.
extern char talk_image_path_template[20];

void talk_show_dialogue_page(GvFloorId floor, int page_group, GvCharacterId character, int page);
