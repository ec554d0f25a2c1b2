// Full-screen pictures shown until the player presses a button (the information pictures of
// item 59 and the like).
#pragma once

// Reads the TIM file into the picture buffer and shows it, brightening from 32 to 127, until a
// new button press (buttons already held when it opens are waited out); then waits for the
// buttons to be released. Returns the read result: nonzero (nothing shown) when the file
// could not be read.
int screen_show_image_until_input(const char* path);
