#include "host/demo.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "gv_kit_version.h"
#include "host/first_run.h"
#include "import/assets.h"
#include "import/patch_file.h"
#include "import/release_layout.h"
#include "import/resource_tree.h"
#include "tools/kit/kit_release.h"

namespace gv {

const char* const demo_stamp_name = "demo-stamp.txt";

namespace {

namespace fs = std::filesystem;

const char* const language_folders[2] = {"ja", "en"};

std::string stamp_header()
{
    return std::string("Gorvane demo dungeon, kit ") + GV_KIT_VERSION + "\n";
}

// The stamp of one language's tree: the header, then "size stored-path" for every file.
std::string stamp_text(const kit::KitRelease& release, size_t language)
{
    std::string text = stamp_header();
    for (size_t i = 0; i < release.names.size(); ++i)
        text += std::to_string(release.files[language][i].size()) + " " +
                resource_stored_path(release.names[i].c_str()) + "\n";
    return text;
}

// True when the tree's stamp is this kit's and names every file of the release, each a regular
// file of the size it gives. Only metadata is read, so a current tree costs a few stats.
bool tree_current(const fs::path& tree)
{
    std::vector<uint8_t> bytes;
    if (!patch_file_read(path_utf8(tree / demo_stamp_name), 1 << 20, bytes))
        return false;
    std::string text(bytes.begin(), bytes.end());
    std::string header = stamp_header();
    if (text.compare(0, header.size(), header) != 0)
        return false;
    std::istringstream lines(text.substr(header.size()));
    size_t count = 0;
    uint64_t size = 0;
    std::string stored;
    while (lines >> size >> stored) {
        struct stat status {};
        if (::stat(path_utf8(tree / stored).c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            uint64_t(status.st_size) != size)
            return false;
        ++count;
    }
    return lines.eof() && count == grvn00511_file_count;
}

// Replaces whatever is at `tree` by the release's files of `language`, then stamps it. The
// stamp is written last, so an interrupted write is found stale on the next start.
bool write_tree(kit::KitRelease& release, size_t language, const fs::path& tree)
{
    std::error_code error;
    fs::remove_all(tree, error);
    if (error)
        return false;
    std::string stamp = stamp_text(release, language);
    std::vector<Asset> list;
    list.reserve(release.names.size());
    for (size_t i = 0; i < release.names.size(); ++i)
        if (!assets_append(list, release.names[i], std::move(release.files[language][i])))
            return false;
    if (!resource_tree_write(list, path_utf8(tree)))
        return false;
    fs::path staged = tree / (std::string(demo_stamp_name) + ".tmp");
    {
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out.write(stamp.data(), std::streamsize(stamp.size()));
        if (!out.flush())
            return false;
    }
    fs::rename(staged, tree / demo_stamp_name, error);
    return !error;
}

} // namespace

bool demo_prepare(const fs::path& folder)
{
    bool current[2];
    for (size_t language = 0; language < 2; ++language)
        current[language] = tree_current(folder / language_folders[language]);
    if (current[0] && current[1]) {
        std::printf("Playing the demo dungeon in %s\n", path_utf8(folder).c_str());
        return true;
    }

    std::error_code error;
    fs::create_directories(folder, error);
    kit::KitRelease release;
    std::string reason;
    if (!kit::kit_release_build(release, reason)) {
        std::fprintf(stderr, "Cannot make the demo dungeon: %s\n", reason.c_str());
        return false;
    }
    for (size_t language = 0; language < 2; ++language) {
        if (current[language])
            continue;
        fs::path tree = folder / language_folders[language];
        if (!write_tree(release, language, tree)) {
            std::fprintf(stderr, "Cannot write the demo dungeon to %s.\n", path_utf8(tree).c_str());
            return false;
        }
    }
    std::printf("Wrote the demo dungeon to %s\n", path_utf8(folder).c_str());
    return true;
}

fs::path demo_saves_folder(const fs::path& folder)
{
    fs::path saves = folder / "saves";
    std::error_code error;
    fs::create_directories(saves, error);
    if (!fs::is_directory(saves, error))
        return {};
    return saves;
}

} // namespace gv
