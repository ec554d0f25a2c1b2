// The demo dungeon: the content kit's synthetic five-floor dungeon, played without a disc. On
// first use the kit's generators write its game-file trees, Japanese and English, into a folder
// of the user folder ("demo/ja", "demo/en"), staged and renamed like any game-file tree. Each
// tree carries a stamp naming the kit's version and every file's size; a tree whose stamp is
// missing, of another version, or does not match its files is written again, so a damaged or
// older demo is repaired on the next start rather than refused. Part of the program only: it
// links the kit.
#pragma once

#include <filesystem>

namespace gv {

// The stamp's file name inside each language tree.
extern const char* const demo_stamp_name;

// Makes sure `folder` holds both languages' complete demo trees, writing those that are not
// current. Prints where the trees are ("Wrote the demo dungeon to %s" or "Playing the demo
// dungeon in %s") or why they could not be written. True when both trees are ready.
bool demo_prepare(const std::filesystem::path& folder);

// The demo's own saves folder inside `folder`, made when missing; empty when it cannot be made.
std::filesystem::path demo_saves_folder(const std::filesystem::path& folder);

} // namespace gv
