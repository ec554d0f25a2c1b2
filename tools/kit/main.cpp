// gv-kit: makes the synthetic GRVN-00511 release that tests, demos and benchmarks run on.
//   gv-kit tree DIR [--language ja|en]     resource tree in a new folder
//   gv-kit disc OUT [--language ja|en]     OUT.cue (+ .bin beside it), raw .bin or .iso image
//   gv-kit patch OUT [--block-check] [--undo] [--file-id]
//                                          PPF 3.0 from the Japanese to the English raw image,
//                                          as .ppf or stored in a .rar
//   gv-kit release OUT                     the release facts for GV_TEST_RELEASE_TABLE
//   gv-kit save OUT [--floor F] [--cell C,R] [--yaw Y] [--hp H] [--mp M] [--gold G] [--weapon W]
//                   [--items ID:N,...] [--equip S0,...,S5] [--flags F,B0,...,B9] [--magic K,...]
//                                          a save record of a new game changed as given
// Every output is the same bytes on every run. Exit status 0 on success, 1 on failure, 2 on a
// usage error.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/kit/cd_sector.h"
#include "tools/kit/kit_release.h"
#include "tools/kit/ppf.h"
#include "tools/kit/rar.h"
#include "tools/kit/release_table.h"
#include "tools/kit/save_file.h"

namespace fs = std::filesystem;
using namespace gv::kit;

namespace {

constexpr char usage[] =
    "usage: gv-kit tree DIR [--language ja|en]\n"
    "       gv-kit disc OUT.cue|OUT.bin|OUT.iso [--language ja|en]\n"
    "       gv-kit patch OUT.ppf|OUT.rar [--block-check] [--undo] [--file-id]\n"
    "       gv-kit release OUT\n"
    "       gv-kit save OUT [--floor F] [--cell C,R] [--yaw Y] [--hp H] [--mp M] [--gold G] [--weapon W]\n"
    "                       [--items ID:N,...] [--equip S0,...,S5] [--flags F,B0,...,B9] [--magic K,...]\n";

// The patch's name inside the archive, and a short note beside it.
constexpr char archive_patch_name[] = "Gorvane_Jap_to_Eng_v1.0.ppf";
constexpr char archive_readme[] =
    "Gorvane content kit: English patch for the synthetic GRVN-00511 disc image.\r\n"
    "Apply the .ppf to the Japanese kit's raw .bin image.\r\n";

struct Options {
    std::string command;
    std::string out;
    KitLanguage language = KitLanguage::ja;
    PpfOptions ppf;
    KitSave save = kit_save_new_game();
};

std::string lower_extension(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext;
}

// Writes beside the target and renames into place, so a failed run leaves no partial output.
bool write_file(const fs::path& path, const void* data, size_t size)
{
    fs::path staging = path;
    staging += ".partial";
    std::ofstream out(staging, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "gv-kit: cannot create %s\n", staging.string().c_str());
        return false;
    }
    out.write(static_cast<const char*>(data), std::streamsize(size));
    out.close();
    std::error_code ec;
    if (out)
        fs::rename(staging, path, ec);
    if (!out || ec) {
        fs::remove(staging, ec);
        std::fprintf(stderr, "gv-kit: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

bool write_file(const fs::path& path, const std::vector<uint8_t>& data)
{
    return write_file(path, data.data(), data.size());
}

bool build_release(KitRelease& release)
{
    std::string error;
    if (!kit_release_build(release, error)) {
        std::fprintf(stderr, "gv-kit: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The disc's 2048-byte-sector image of one language and its sectors' submodes.
std::vector<uint8_t> iso_image(const KitRelease& release, KitLanguage lang, std::vector<uint8_t>& submodes)
{
    std::vector<std::span<const uint8_t>> data;
    for (const auto& file : release.files[size_t(lang)])
        data.emplace_back(file);
    return iso_write(release.layout, data, submodes);
}

int run_tree(const Options& o, const KitRelease& release)
{
    fs::path root(o.out);
    fs::path staging = root;
    staging += ".partial";
    std::error_code ec;
    fs::remove_all(staging, ec);
    bool ok = fs::create_directories(staging, ec) && !ec;
    for (size_t i = 0; ok && i < release.names.size(); ++i) {
        std::string name = release.names[i];
        if (!name.empty() && name.back() == '.')
            name.pop_back();  // the tree stores "M11." as M11
        fs::path path = staging / name;
        fs::create_directories(path.parent_path(), ec);
        ok = !ec && write_file(path, release.files[size_t(o.language)][i]);
    }
    if (ok)
        fs::rename(staging, root, ec);
    if (!ok || ec) {
        fs::remove_all(staging, ec);
        std::fprintf(stderr, "gv-kit: cannot write the tree %s\n", o.out.c_str());
        return 1;
    }
    return 0;
}

int run_disc(const Options& o, const KitRelease& release)
{
    std::string ext = lower_extension(o.out);
    std::vector<uint8_t> submodes;
    std::vector<uint8_t> image = iso_image(release, o.language, submodes);
    if (ext == ".iso")
        return write_file(o.out, image) ? 0 : 1;
    fs::path bin = o.out;
    if (ext == ".cue")
        bin.replace_extension(".bin");
    std::string bin_name = bin.filename().string();
    if (!write_file(bin, cd_raw_image(image, submodes)))
        return 1;
    if (ext == ".cue") {
        std::string sheet = "FILE \"" + bin_name + "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
        if (!write_file(o.out, sheet.data(), sheet.size()))
            return 1;
    }
    return 0;
}

int run_patch(const Options& o, const KitRelease& release)
{
    std::string ext = lower_extension(o.out);
    // Raw sectors are equal wherever the user data are, so only differing sectors are encoded.
    std::vector<uint8_t> submodes;
    std::vector<uint8_t> english_submodes;
    std::vector<uint8_t> japanese = iso_image(release, KitLanguage::ja, submodes);
    std::vector<uint8_t> english = iso_image(release, KitLanguage::en, english_submodes);
    size_t sectors = japanese.size() / cd_user_data_size;
    std::vector<size_t> changed;
    std::vector<std::vector<uint8_t>> raw_sectors;  // Japanese and English sector of each change
    for (size_t s = 0; s < sectors; ++s) {
        const uint8_t* a = japanese.data() + s * cd_user_data_size;
        const uint8_t* b = english.data() + s * cd_user_data_size;
        if (std::memcmp(a, b, cd_user_data_size) == 0 && submodes[s] == english_submodes[s])
            continue;
        changed.push_back(s);
        raw_sectors.emplace_back(cd_raw_sector_size);
        cd_sector_encode(uint32_t(s), submodes[s], a, raw_sectors.back().data());
        raw_sectors.emplace_back(cd_raw_sector_size);
        cd_sector_encode(uint32_t(s), english_submodes[s], b, raw_sectors.back().data());
    }
    std::vector<PpfRegion> regions;
    for (size_t k = 0; k < changed.size(); ++k)
        regions.push_back({uint64_t(changed[k]) * cd_raw_sector_size, raw_sectors[2 * k], raw_sectors[2 * k + 1]});
    std::vector<uint8_t> check_sector(cd_raw_sector_size);
    size_t check_lba = ppf_block_check_offset / cd_raw_sector_size;
    cd_sector_encode(uint32_t(check_lba), submodes[check_lba], japanese.data() + check_lba * cd_user_data_size,
                     check_sector.data());
    std::span<const uint8_t> block_check(check_sector.data() + ppf_block_check_offset % cd_raw_sector_size,
                                         ppf_block_check_size);
    std::vector<uint8_t> patch = ppf_build(regions, block_check, o.ppf);
    if (ext == ".ppf")
        return write_file(o.out, patch) ? 0 : 1;
    std::vector<uint8_t> archive;
    std::vector<RarEntry> entries = {
        {archive_patch_name, patch},
        {"readme.txt", std::span(reinterpret_cast<const uint8_t*>(archive_readme), std::strlen(archive_readme))},
    };
    if (!rar_store(entries, archive)) {
        std::fprintf(stderr, "gv-kit: the patch is too large for the archive\n");
        return 1;
    }
    return write_file(o.out, archive) ? 0 : 1;
}

int run_release(const Options& o, const KitRelease& release)
{
    std::string text = release_table_text(release);
    return write_file(o.out, text.data(), text.size()) ? 0 : 1;
}

// Checks the output before the release is built: 0 when it can be written, else the exit status.
int check_output(const Options& o)
{
    std::string ext = lower_extension(o.out);
    std::error_code ec;
    if (o.command == "tree" && fs::exists(fs::symlink_status(o.out, ec))) {
        std::fprintf(stderr, "gv-kit: %s already exists\n", o.out.c_str());
        return 1;
    }
    if (o.command == "disc" && ext != ".cue" && ext != ".bin" && ext != ".iso") {
        std::fprintf(stderr, "gv-kit: the disc image must end in .cue, .bin or .iso\n");
        return 2;
    }
    if (o.command == "disc" && ext == ".cue") {
        std::string bin_name = fs::path(o.out).replace_extension(".bin").filename().string();
        bool control = std::any_of(bin_name.begin(), bin_name.end(), [](char c) { return uint8_t(c) < 0x20; });
        if (control || bin_name.find_first_of("\"\\:") != std::string::npos) {
            std::fprintf(stderr, "gv-kit: the image name cannot be written in a CUE sheet\n");
            return 2;
        }
    }
    if (o.command == "patch" && ext != ".ppf" && ext != ".rar") {
        std::fprintf(stderr, "gv-kit: the patch must end in .ppf or .rar\n");
        return 2;
    }
    return 0;
}

bool parse(int argc, char** argv, Options& o)
{
    if (argc < 3)
        return false;
    o.command = argv[1];
    o.out = argv[2];
    if (o.out.empty())
        return false;
    bool language_allowed = o.command == "tree" || o.command == "disc";
    bool patch = o.command == "patch";
    bool save = o.command == "save";
    if (!language_allowed && !patch && !save && o.command != "release")
        return false;
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        if (save) {
            if (i + 1 >= argc || !kit_save_option(o.save, arg, argv[i + 1]))
                return false;
            ++i;
        } else if (language_allowed && arg == "--language" && i + 1 < argc) {
            std::string code = argv[++i];
            if (code == "ja")
                o.language = KitLanguage::ja;
            else if (code == "en")
                o.language = KitLanguage::en;
            else
                return false;
        } else if (patch && arg == "--block-check") {
            o.ppf.block_check = true;
        } else if (patch && arg == "--undo") {
            o.ppf.undo = true;
        } else if (patch && arg == "--file-id") {
            o.ppf.file_id = true;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (int status = check_output(o); status != 0)
        return status;
    if (o.command == "save") {
        const std::vector<uint8_t> record = kit_save_record(o.save);
        return write_file(o.out, record.data(), record.size()) ? 0 : 1;
    }
    KitRelease release;
    if (!build_release(release))
        return 1;
    if (o.command == "tree")
        return run_tree(o, release);
    if (o.command == "disc")
        return run_disc(o, release);
    if (o.command == "patch")
        return run_patch(o, release);
    return run_release(o, release);
}
