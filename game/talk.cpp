/*
 * Builds one dialogue page's picture path by overwriting digits of a shared template, then shows
 * that picture until input.
 */
#include "game/talk.h"

#include "game/screen_image.h"

char talk_image_path_template[20] = "TALK/C00/T00000.TIM";

static char talk_digit(int value) { return char('0' + (value % 10 + 10) % 10); }

void talk_show_dialogue_page(GvFloorId floor, int page_group, GvCharacterId character, int page)
{
    char* path = talk_image_path_template;
    // Character 42, floor 3, group 1, page 5 gives "TALK/C42/T31425.TIM".
    path[6] = path[12] = talk_digit(character / 10);
    path[7] = path[13] = talk_digit(character);
    path[10] = talk_digit(floor);
    path[11] = talk_digit(page_group);
    path[14] = talk_digit(page);
    screen_show_image_until_input(path);
}
