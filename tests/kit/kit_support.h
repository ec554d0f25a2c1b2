// Shared by the kit tests: runs the built gv-kit into a scratch folder (each output made once
// per test process), reads files and command output, and lists resource trees.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kit_test {

// The scratch folder of this test process (removed at exit).
const std::string& scratch();

// Runs `gv-kit ARGS` (arguments joined with blanks, each quoted); returns the exit status.
int run_kit(const std::vector<std::string>& args);

// Path of an output made by `gv-kit COMMAND PATH EXTRA...` (PATH ending in `file`), made once
// per gv-kit build and shared between test processes; other outputs of the same run (the .bin
// of a .cue) lie beside it.
const std::string& kit_output(const std::string& command, const std::string& file,
                              const std::vector<std::string>& extra = {});

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& data);

// Standard output of a shell command and its exit status.
std::string capture(const std::string& command, int* status = nullptr);

// Every regular file below `root`, by relative path with '/' separators.
std::map<std::string, std::vector<uint8_t>> read_tree(const std::string& root);

// A raw 2352-byte-sector image's user data as a 2048-byte-sector image.
std::vector<uint8_t> raw_to_iso(const std::vector<uint8_t>& raw);

std::string quote(const std::string& text);

} // namespace kit_test
