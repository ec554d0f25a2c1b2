// The release's file list and the dispatch from a file name to the generator of its kind; the
// program files, the copyright text and padding.
#include "tools/kit/content_internal.h"

#include <algorithm>
#include <cstdio>

namespace gv::kit {

namespace {

// Builds every file name of the release, then sorts them so that make_file can look a name up with
// std::binary_search.
std::vector<std::string> build_names()
{
    std::vector<std::string> n;
    auto add = [&](std::string s) { n.push_back(std::move(s)); };
    // Formats each integer from first to last inclusive into fmt. For example
    // ("GV/ENE3/EI%02d.TIM", 0, 6) adds EI00.TIM through EI06.TIM, which is seven names.
    auto range = [&](const char* fmt, int first, int last) {
        char buf[64];
        for (int i = first; i <= last; ++i) {
            std::snprintf(buf, sizeof buf, fmt, i);
            add(buf);
        }
    };
    for (const char* s : {"COPY.TXT", "E0.", "E1.", "E2.", "E3.", "GAME.EXE", "LICENSEJ.DAT", "OPEN.EXE", "PSX.EXE"})
        add(s);
    for (const char* s : {"END.", "ENDG.", "L0.", "MIX0.", "MIX3.", "MIX9.", "MIXA0.", "MIXA1.", "MIXA3.", "MIXAE.",
                          "MIXAF.", "MIXAG.", "MIXB0.", "MIXB3.", "MIXBE.", "OPEN0.", "OPEN1.", "OPEN3.", "RTBL."})
        add(std::string("GV/B0/") + s);
    for (const char* s : {"MIX.TIM", "MIXA.DAT", "MIXB.DAT", "SND0.SEQ", "SND1.SEQ", "SND2.SEQ"})
        add(std::string("GV/B1/") + s);
    for (const char* s : {"MIX.TIM", "MIXA.DAT", "MIXB.DAT", "SND0.SEQ", "SND1.SEQ"})
        add(std::string("GV/B2/") + s);
    for (const char* f : {"GV/B3/", "GV/B4/"})
        for (const char* s : {"MIX.TIM", "MIXA.DAT", "MIXB.DAT", "SND0.SEQ"})
            add(std::string(f) + s);
    for (const char* s : {"CHR1.MIM", "CHR2.MIM", "CHR3.MIM", "MIX.TIM", "MIXA.DAT", "MIXB.DAT", "SND0.SEQ", "SND1.SEQ"})
        add(std::string("GV/B5/") + s);
    for (const char* s : {"COM.DAT", "MIX.TIM", "STAT.DAT"})
        add(std::string("GV/COM/") + s);
    range("GV/ENE1/EI%02d.TIM", 0, 9);
    range("GV/ENE2/EI%02d.TIM", 0, 9);
    range("GV/ENE3/EI%02d.TIM", 0, 6);
    range("GV/ENE4/EI%02d.TIM", 0, 7);
    range("GV/ENE5/EI%02d.TIM", 0, 8);
    // Skipping 13, 19 and 26 leaves 27 item names for ITEM1. Each one goes through range with
    // equal bounds, so it adds a single name.
    for (int i = 1; i <= 30; ++i)
        if (i != 13 && i != 19 && i != 26)
            range("GV/ITEM1/I%03d.TMD", i, i);
    for (int i = 31; i <= 60; ++i)
        if (i != 32)
            range("GV/ITEM2/I%03d.TMD", i, i);
    for (int i : {61, 62, 63, 64, 65, 69, 70, 74, 75})
        range("GV/ITEM3/I%03d.TMD", i, i);
    for (int i : {106, 110})
        range("GV/ITEM4/I%03d.TMD", i, i);
    range("GV/KAN/B1/K%03d.TIM", 0, 8);
    range("GV/KAN/B1/K%03d.TIM", 100, 103);
    range("GV/KAN/B2/K%03d.TIM", 0, 6);
    range("GV/KAN/B2/K%03d.TIM", 100, 102);
    range("GV/KAN/B3/K%03d.TIM", 0, 4);
    range("GV/KAN/B3/K%03d.TIM", 101, 104);
    for (int i : {0, 1, 2, 4, 101, 102, 103})
        range("GV/KAN/B4/K%03d.TIM", i, i);
    range("GV/MAP/M%d.", 11, 15);
    range("GV/MAP/M%d.", 21, 25);
    range("GV/PRSN/PER%02d.TIM", 1, 17);
    // Pads the folder to two digits and the file number to five. For example talk(5, {44051}) adds
    // "GV/TALK/C05/T44051.TIM".
    auto talk = [&](int folder, std::initializer_list<int> files) {
        char buf[64];
        for (int f : files) {
            std::snprintf(buf, sizeof buf, "GV/TALK/C%02d/T%05d.TIM", folder, f);
            add(buf);
        }
    };
    talk(1, {11011, 11012, 11013, 11014, 11015, 11016, 11017, 11018, 11019, 12011, 12012, 12013, 13011, 14011, 15011});
    talk(2, {11021, 11022, 11023, 11024, 11025, 11026, 11027, 11028, 11029, 12021, 12022, 12023, 12045, 13021, 14021,
             15021});
    talk(3, {11031, 11032, 11033, 11034, 11035, 11036, 11037, 11038, 12031, 12032, 12035, 13031, 13032, 14031, 15031});
    talk(4, {11041, 11042, 11043, 11044, 11045, 11046, 11047, 11048, 12041, 12042, 12043, 12044, 12045, 13041, 13042,
             14041, 14042, 15041});
    talk(5, {44051, 44052, 44053});
    talk(6, {22061, 22062, 22063, 22064, 22065, 22066, 22067, 22068, 22069, 33061, 33062, 33063, 33064, 33065, 33066,
             33067, 33068, 33069, 34061, 34062, 35061, 35062, 35063, 35064});
    talk(7, {22071, 22072, 22073, 22074, 22075, 23071, 23072});
    talk(8, {22081, 22082, 22083, 22084, 22085, 22086, 22087, 23081, 23082, 23083, 24081, 24082, 25081, 25082, 25083});
    talk(9, {11091, 11092, 11093, 11094, 11095, 11096, 12091, 12092, 13091, 13092});
    talk(11, {22111, 55111, 55112, 55113});
    talk(12, {33121, 33122, 33123, 34121});
    talk(13, {11131, 11132, 11133, 11134, 11135, 11136, 11137, 11138, 12131, 12132, 12133, 12134, 12135, 12136});
    talk(14, {44141});
    talk(15, {44151});
    talk(17, {55171, 55172});
    for (const char* s : {"ICO1.TIM", "ICO2.TIM", "ICO3.TIM"})
        add(std::string("GV/TIM/") + s);
    range("GV/TIM/M%03d.", 1, 9);
    range("GV/TIM/M%03d.", 101, 115);
    add("GV/TIM/M999.");
    range("GV/WEPON/WEP%02d.MIM", 0, 15);
    // Without this byte-order sort, the binary_search in make_file would miss names added out of
    // order.
    std::sort(n.begin(), n.end());
    return n;
}

// Because compare clamps the count to the string's length, a string shorter than p compares
// unequal instead of throwing.
bool starts_with(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }
bool ends_with(const std::string& s, std::string_view p)
{
    // The length check comes first because compare throws std::out_of_range when its start
    // position is past the end.
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// A PS-X EXE: the 2048-byte header, then `text_size` bytes of program text loaded at 0x80010000.
Bytes psx_exe(size_t total, uint32_t seed, const char* region)
{
    ByteWriter w;
    for (char c : std::string_view("PS-X EXE"))
        w.u8(uint8_t(c));
    w.zeros(8);
    w.u32(0x80010000); // pc0
    w.u32(0);          // gp0
    w.u32(0x80010000); // text address
    // The text size is total minus the 2048-byte header, so the finished file is exactly total
    // bytes long. This requires total of at least 2048.
    w.u32(uint32_t(total - 2048));
    w.zeros(16);
    w.u32(0x801FFFF0); // stack
    w.u32(0);
    w.zeros(20);
    for (const char* c = region; *c; ++c)
        w.u8(uint8_t(*c));
    // The fixed fields before the region text take 76 bytes. This pads the header out to 2048
    // bytes and depends on the region text fitting in the remainder.
    w.zeros(2048 - w.size());
    // Program text: an idle loop at the entry, then deterministic filler words.
    w.u32(0x1000FFFF); // b .
    w.u32(0);          // nop
    Rng rng(seed);
    // The loop writes whole 4-byte words until the size reaches total. Every total passed in
    // (4096, 65536, 288768) is a multiple of 4, so none overshoots.
    while (w.size() < total)
        w.u32(rng.next() & 0x03FFFFFF);
    return w.data;
}

Bytes game_exe(KitLanguage lang)
{
    Bytes b = psx_exe(288768, 0x6A3E, "Sony Computer Entertainment Inc. for Japan area");
    // The English program file carries the translation's mark at byte 93,180.
    uint32_t mark = lang == KitLanguage::en ? 0x34020000u : 0x24020000u;
    // Stores the mark little-endian in bytes 93,180 to 93,183. For example 0x34020000 becomes 00
    // 00 02 34.
    for (int i = 0; i < 4; ++i)
        b[93180 + i] = uint8_t(mark >> (8 * i));
    return b;
}

Bytes copy_text()
{
    std::string s = "GORVANE (C) GRVN-00511 synthetic content kit. Not the game's data. Test use only.\n";
    // resize either cuts the banner or pads it with spaces, and the final byte becomes a newline.
    // The result is always 81 bytes, the limit file_size_limit gives COPY.TXT.
    s.resize(81, ' ');
    s[80] = '\n';
    return Bytes(s.begin(), s.end());
}

Bytes license_data()
{
    // The licence sectors: a banner text padded to whole sectors.
    std::string s = "Licensed for the Gorvane content kit. Synthetic data for automated tests.";
    Bytes b(s.begin(), s.end());
    // Pads the banner with zero bytes to two 2048-byte sectors.
    b.resize(4096, 0);
    return b;
}

bool is_chunk_container(const std::string& name)
{
    // Every .DAT file except the licence and GV/COM/STAT.DAT counts as a chunk container.
    // Otherwise only the B0 files whose names begin with MIXA or MIXB do.
    return ends_with(name, ".DAT") && name != "LICENSEJ.DAT" && name != "GV/COM/STAT.DAT"
        ? true
        : starts_with(name, "GV/B0/MIXA") || starts_with(name, "GV/B0/MIXB");
}

} // namespace

const std::vector<std::string>& release_names()
{
    // This function-local static is built once on the first call, and that initialisation is
    // thread-safe.
    static const std::vector<std::string> names = build_names();
    return names;
}

std::vector<uint8_t> make_file(const std::string& name, KitLanguage lang)
{
    const auto& names = release_names();
    // A name outside the release yields an empty vector rather than guessed content.
    if (!std::binary_search(names.begin(), names.end(), name))
        return {};
    if (name == "COPY.TXT")
        return copy_text();
    if (name == "GAME.EXE")
        return game_exe(lang);
    if (name == "PSX.EXE")
        return psx_exe(4096, 0x505358, "Sony Computer Entertainment Inc. for Japan area");
    if (name == "OPEN.EXE")
        return psx_exe(65536, 0x4F50454E, "Sony Computer Entertainment Inc. for Japan area");
    if (name == "LICENSEJ.DAT")
        return license_data();
    if (starts_with(name, "GV/B0/"))
        return opening_file(std::string_view(name).substr(6), lang);
    // Matches the floor folders GV/B1/ to GV/B5/. Character 4 is the floor digit and character 5
    // is the slash.
    if (name.size() > 6 && starts_with(name, "GV/B") && name[5] == '/' && name[4] >= '1' && name[4] <= '5') {
        int floor = name[4] - '0';
        std::string file = name.substr(6);
        if (file == "MIX.TIM")
            return floor_mix_tim(floor);
        if (file == "MIXA.DAT")
            return floor_mixa(floor);
        if (file == "MIXB.DAT")
            return floor_mixb(floor);
        // The digit after SND picks the track. "SND1.SEQ" gives 1, and "CHR2.MIM" below gives
        // variant 2 in the same way.
        if (starts_with(file, "SND"))
            return floor_music(floor, file[3] - '0');
        if (starts_with(file, "CHR"))
            return floor_variant_archive(floor, file[3] - '0');
    }
    if (name == "GV/COM/COM.DAT")
        return common_com_dat();
    if (name == "GV/COM/MIX.TIM")
        return common_mix_tim(lang);
    if (name == "GV/COM/STAT.DAT")
        return common_stat_dat(lang);
    // The last seven characters hold the number. "GV/ITEM2/I045.TMD" leaves "045.TMD", which atoi
    // reads as 45.
    if (starts_with(name, "GV/ITEM"))
        return item_model(std::atoi(name.c_str() + name.size() - 7));
    // Offset 12 skips "GV/WEPON/WEP". "WEP07.MIM" leaves "07.MIM", which reads as 7.
    if (starts_with(name, "GV/WEPON/"))
        return weapon_asset(std::atoi(name.c_str() + 12));
    // The top-level pictures E0. to E3. keep their whole name.
    if (name.size() == 3 && name[0] == 'E')
        return picture_file(name, lang);
    // Every other name reaching this point starts with "GV/", and those three characters are
    // dropped before dispatch.
    return picture_file(std::string_view(name).substr(3), lang);
}

bool file_tolerates_padding(const std::string& name) { return name != "COPY.TXT"; }

// The first rule that matches decides the limit. RTBL. and the B5 CHR archives therefore get their
// own limits before the broader prefix rules are reached.
size_t file_size_limit(const std::string& name)
{
    if (name == "COPY.TXT")
        return 81;
    if (name == "GV/B0/RTBL.")
        return 4096;
    if (starts_with(name, "GV/WEPON/"))
        return 49152;
    if (starts_with(name, "GV/B5/CHR"))
        return 368640;
    if (starts_with(name, "GV/B") && ends_with(name, ".SEQ"))
        return 12288;
    for (const char* s : {"GV/B0/OPEN0.", "GV/B0/OPEN1.", "GV/B0/OPEN3.", "GV/B0/END.", "GV/B0/ENDG."})
        if (name == s)
            return 18432;
    // Pictures shown full screen go through the 208,000-byte picture buffer.
    for (const char* p : {"E", "GV/TALK/", "GV/KAN/", "GV/PRSN/", "GV/ENE", "GV/MAP/", "GV/TIM/M", "GV/B0/L0."})
        if (starts_with(name, p) && (name.size() > 3 || name[0] == 'E'))
            return 208000;
    // Any other file has no limit.
    return SIZE_MAX;
}

bool pad_file(const std::string& name, std::vector<uint8_t>& data, size_t size)
{
    // Fails if the file would shrink or pass its limit, and leaves data unchanged in that case.
    if (size < data.size() || size > file_size_limit(name))
        return false;
    if (size == data.size())
        return true;
    if (name == "COPY.TXT")
        return false;
    size_t gap = size - data.size();
    if (is_chunk_container(name)) {
        // Four or more spare bytes become a new trailing chunk: a little-endian length word of gap
        // - 4 followed by that many zeros. For example a gap of 10 gives the word 6 and six zero
        // bytes.
        if (gap >= 4) {
            ByteWriter w;
            w.data = std::move(data);
            w.u32(uint32_t(gap - 4));
            w.zeros(gap - 4);
            data = std::move(w.data);
            return true;
        }
        // Grow the last chunk: walk to its length word.
        size_t at = 0, last = SIZE_MAX;
        while (at + 4 <= data.size()) {
            uint32_t len = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                           uint32_t(data[at + 3]) << 24;
            // Stops on a length that would run past the data, which also keeps the at += 4 + len
            // step from wrapping.
            if (len > data.size() - at - 4)
                return false;
            last = at;
            at += 4 + size_t(len);
        }
        // Fails if there are no chunks, or if the chunks do not end exactly at the data's end (1
        // to 3 stray trailing bytes).
        if (last == SIZE_MAX || at != data.size())
            return false;
        uint32_t len = uint32_t(data[last]) | uint32_t(data[last + 1]) << 8 | uint32_t(data[last + 2]) << 16 |
                       uint32_t(data[last + 3]) << 24;
        len += uint32_t(gap);
        for (int i = 0; i < 4; ++i)
            data[last + i] = uint8_t(len >> (8 * i));
    }
    // Files that are not chunk containers simply get zero bytes appended.
    data.resize(size, 0);
    return true;
}

} // namespace gv::kit
