// The kit's game-file trees, each made once per test process and shared by its tests, which read
// them and never change them (a test that damages files makes its own copy with make_tree).
// `kit_tree` is for game tests linked with the kit's generators (test folders named world*): it
// writes the Japanese tree in-process, and `use_kit_tree` points the data-file layer at it.
// `program_kit_tree` is the whole tree as `gv-kit tree` writes it, in either language, for runs
// of the program itself (--data).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "host/files.h"
#include "support/processes.h"
#include "support/program_run.h"
#include "tools/kit/content.h"

namespace test_support {

inline const std::filesystem::path& kit_tree()
{
    static const std::filesystem::path root = [] {
        std::filesystem::path folder = scratch_folder("kit-tree") / "ja";
        for (const std::string& name : gv::kit::release_names()) {
            std::string file = name;
            if (!file.empty() && file.back() == '.')
                file.pop_back(); // trees store "E0." as "E0"
            std::filesystem::path path = folder / file;
            std::filesystem::create_directories(path.parent_path());
            std::vector<uint8_t> bytes = gv::kit::make_file(name, gv::kit::KitLanguage::ja);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
        }
        return folder;
    }();
    return root;
}

// Points the game-file root at the kit tree; true when it took.
inline bool use_kit_tree() { return gv::data_files_set_root(kit_tree().string().c_str()); }

// The kit's whole tree in Japanese or English, in a folder named after its language.
inline const std::filesystem::path& program_kit_tree(bool english = false)
{
    static std::filesystem::path trees[2];
    std::filesystem::path& tree = trees[english ? 1 : 0];
    if (tree.empty()) {
        const char* language = english ? "en" : "ja";
        tree = make_tree(scratch_folder(std::string("program-kit-tree-") + language) / language, english);
    }
    return tree;
}

} // namespace test_support
