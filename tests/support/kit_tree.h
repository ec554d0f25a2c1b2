// For game tests linked with the kit's generators (test folders named world*): writes the kit's
// Japanese game-file tree once per test process and points the data-file layer at it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "host/files.h"
#include "support/processes.h"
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

} // namespace test_support
