// Content of the synthetic release's game files. `make_file` returns the natural bytes of one of
// the release's 428 resource names (trailing dots included, e.g. "GV/MAP/M11.", "E0.") for the
// chosen language; the same name and language give the same bytes on every call and every run.
// The English variant differs in the pictures that carry text (system screens, dialogue pages,
// signs, portraits, enemy notes, maps, message pictures, spell artwork, the story and credit
// panels of B0/MIX3. and B0/MIX9.), COM/MIX.TIM, COM/STAT.DAT and the mark in "GAME.EXE"; every
// other file is identical in both languages, and every file has the same size in both.
//
// Padding to a release size: every kit file keeps reading the same when bytes are appended, up
// to `file_size_limit` (the buffer its reader loads it into). `pad_file` appends them the way
// each kind tolerates: a chunk container (.DAT files and the B0 MIXA/MIXB files) gets one extra
// zero-filled chunk after its last chunk (or, for a gap of 1 to 3 bytes, its last chunk grows by
// zero bytes), so a chunk walk still ends exactly at the end of the file; TIM, TMD, model
// archives, SEQ, STAT.DAT and the program files get zero bytes at the end, which their readers
// ignore. "COPY.TXT" is a text of exactly 81 bytes and is not padded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gv::kit {

enum class KitLanguage { ja, en };

// The natural content of a release file; an empty vector for a name outside the release.
std::vector<uint8_t> make_file(const std::string& name, KitLanguage lang);

// The release's 428 resource names, sorted by name in byte order.
const std::vector<std::string>& release_names();

// True when zero bytes (or, for chunk containers, a trailing chunk) appended at the end leave the
// file valid and read the same: every file but "COPY.TXT".
bool file_tolerates_padding(const std::string& name);

// The largest size a reader of this file accepts (its load buffer), or SIZE_MAX.
size_t file_size_limit(const std::string& name);

// Appends filler to `data` so that it holds exactly `size` bytes and reads as before (see the
// rules above). False, with `data` unchanged, when `size` is below the current size, above
// `file_size_limit`, or the file does not tolerate padding.
bool pad_file(const std::string& name, std::vector<uint8_t>& data, size_t size);

} // namespace gv::kit
