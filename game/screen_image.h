// Full-screen pictures shown until the player presses a button.
#pragma once

// Reads the TIM `path` into the picture buffer and shows it, brightening from 32 to 127, until a
// button is newly pressed; 0 when shown, 1 when the file could not be read (nothing shown).
int screen_show_image_until_input(const char* path);
