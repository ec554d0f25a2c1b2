// Sizing, layout and digests of the kit's release.
#include "tools/kit/kit_release.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "import/release_layout.h"
#include "import/sha256.h"

namespace gv::kit {
namespace {

constexpr uint32_t largest_size = 999'644;  // GV/B2/MIXB.DAT, the largest file
constexpr uint32_t smallest_size = 81;      // COPY.TXT, the smallest file
constexpr uint32_t licence_size = 28'032;   // LICENSEJ.DAT fills sectors 23 to 36

// Files whose size is fixed; the known facts of the table plus the licence file.
struct FixedSize {
    const char* name;
    uint32_t size;
};
// Each name must exist in the release table. Its content must fit within the given size and is
// then padded up to it.
constexpr FixedSize fixed_sizes[] = {
    {"LICENSEJ.DAT", licence_size}, {"COPY.TXT", 81}, {"PSX.EXE", 4096},
    {"GAME.EXE", 288'768},          {"GV/B2/MIXB.DAT", largest_size},
};

// Files that take the rest of the total: a plausible size for each (scaled together) and the
// most their readers accept (a buffer, or below the largest file).
struct PaddedFile {
    const char* name;
    uint32_t target;
    uint32_t cap;
};
constexpr uint32_t below_largest = largest_size - 1;
// target sets each file's share at a common scale, and cap bounds what spread may give it.
// below_largest keeps a file under GV/B2/MIXB.DAT; the other caps are smaller fixed limits.
constexpr PaddedFile padded_files[] = {
    {"OPEN.EXE", 450'000, below_largest},
    {"GV/B0/MIXA0.", 780'000, below_largest},   {"GV/B0/MIXA1.", 560'000, below_largest},
    {"GV/B0/MIXA3.", 500'000, below_largest},   {"GV/B0/MIXAE.", 670'000, below_largest},
    {"GV/B0/MIXAF.", 170'000, below_largest},   {"GV/B0/MIXAG.", 580'000, below_largest},
    {"GV/B0/MIXB0.", 890'000, below_largest},   {"GV/B0/MIXB3.", 330'000, below_largest},
    {"GV/B0/MIXBE.", 450'000, below_largest},
    {"GV/B1/MIX.TIM", 540'000, below_largest},  {"GV/B1/MIXA.DAT", 790'000, below_largest},
    {"GV/B1/MIXB.DAT", 965'000, below_largest},
    {"GV/B2/MIX.TIM", 560'000, below_largest},  {"GV/B2/MIXA.DAT", 850'000, below_largest},
    {"GV/B3/MIX.TIM", 530'000, below_largest},  {"GV/B3/MIXA.DAT", 810'000, below_largest},
    {"GV/B3/MIXB.DAT", 950'000, below_largest},
    {"GV/B4/MIX.TIM", 550'000, below_largest},  {"GV/B4/MIXA.DAT", 770'000, below_largest},
    {"GV/B4/MIXB.DAT", 930'000, below_largest},
    {"GV/B5/CHR1.MIM", 310'000, 368'640},       {"GV/B5/CHR2.MIM", 325'000, 368'640},
    {"GV/B5/CHR3.MIM", 300'000, 368'640},
    {"GV/B5/MIX.TIM", 575'000, below_largest},  {"GV/B5/MIXA.DAT", 835'000, below_largest},
    {"GV/B5/MIXB.DAT", 905'000, below_largest},
    {"GV/COM/COM.DAT", 335'000, below_largest}, {"GV/COM/MIX.TIM", 290'000, below_largest},
    {"GV/WEPON/WEP00.MIM", 30'000, 49'152},     {"GV/WEPON/WEP01.MIM", 30'800, 49'152},
    {"GV/WEPON/WEP02.MIM", 31'600, 49'152},     {"GV/WEPON/WEP03.MIM", 32'400, 49'152},
    {"GV/WEPON/WEP04.MIM", 33'200, 49'152},     {"GV/WEPON/WEP05.MIM", 34'000, 49'152},
    {"GV/WEPON/WEP06.MIM", 34'800, 49'152},     {"GV/WEPON/WEP07.MIM", 35'600, 49'152},
    {"GV/WEPON/WEP08.MIM", 36'400, 49'152},     {"GV/WEPON/WEP09.MIM", 37'200, 49'152},
    {"GV/WEPON/WEP10.MIM", 38'000, 49'152},     {"GV/WEPON/WEP11.MIM", 38'800, 49'152},
    {"GV/WEPON/WEP12.MIM", 39'600, 49'152},     {"GV/WEPON/WEP13.MIM", 40'400, 49'152},
    {"GV/WEPON/WEP14.MIM", 41'200, 49'152},     {"GV/WEPON/WEP15.MIM", 42'000, 49'152},
};

// Root files in disc order ahead of the rest.
const std::vector<std::string> root_order = {"LICENSEJ.DAT", "COPY.TXT", "PSX.EXE", "GAME.EXE", "OPEN.EXE"};

// natural is the smallest allowed size, target the file's share at scale 1,000,000, and cap the
// largest allowed size.
struct Sizing {
    uint32_t natural;
    uint32_t target;
    uint32_t cap;
};

uint32_t size_at(const Sizing& s, uint64_t scale)
{
    // Scale is in millionths: a target of 450000 at scale 2,000,000 gives 900000.
    uint64_t raw = uint64_t(s.target) * scale / 1'000'000;
    // The size is raised to natural first and then cut to cap, so cap wins if they conflict. At
    // scale 0 every file sits at its natural size, or at its cap if that is smaller.
    return uint32_t(std::min<uint64_t>(std::max<uint64_t>(raw, s.natural), s.cap));
}

// Spreads `total` bytes over the padded files: the largest common scale of the targets that
// does not exceed it, then the few bytes left to the first files with room.
bool spread(std::vector<Sizing>& files, uint64_t total, std::vector<uint32_t>& sizes, std::string& error)
{
    // The sum never decreases as scale grows, which the binary search below relies on.
    auto sum_at = [&](uint64_t scale) {
        uint64_t sum = 0;
        for (const Sizing& s : files)
            sum += size_at(s, scale);
        return sum;
    };
    uint64_t low = 0;
    uint64_t high = uint64_t(1) << 40;
    // Scale 0 gives the smallest possible sum; if even that exceeds total, no scale can fit.
    if (sum_at(low) > total) {
        error = "the content is larger than the release's total size";
        return false;
    }
    while (low < high) {
        // Rounding mid up makes low move even when high = low + 1, so the loop ends. low finishes
        // as the largest scale in [0, 2^40] whose sum fits.
        uint64_t mid = low + (high - low + 1) / 2;
        if (sum_at(mid) <= total)
            low = mid;
        else
            high = mid - 1;
    }
    sizes.clear();
    for (const Sizing& s : files)
        sizes.push_back(size_at(s, low));
    // This cannot be negative because sum_at(low) fits. What remains comes from integer rounding
    // and files pinned at natural or cap.
    uint64_t left = total - sum_at(low);
    for (size_t i = 0; i < files.size() && left > 0; ++i) {
        // Files take the leftover in table order, each up to its cap. size_at never exceeds cap,
        // so the subtraction cannot underflow.
        uint64_t add = std::min<uint64_t>(left, files[i].cap - sizes[i]);
        sizes[i] += uint32_t(add);
        left -= add;
    }
    if (left > 0) {
        error = "the padded files cannot hold the release's total size";
        return false;
    }
    return true;
}

} // namespace

// Hashes each file in names order as an 8-byte little-endian header (name length, then content
// length), the name bytes, then the content. The lengths keep file boundaries unambiguous. files
// must have an entry for each name.
std::string kit_files_digest(const std::vector<std::string>& names, const std::vector<std::vector<uint8_t>>& files,
                             bool without_game_exe)
{
    gv::Sha256 state;
    gv::sha256_init(state);
    for (size_t i = 0; i < names.size(); ++i) {
        // The skip matches the exact name, and the skipped file adds nothing to the hash.
        if (without_game_exe && names[i] == "GAME.EXE")
            continue;
        uint8_t header[8];
        uint32_t n = uint32_t(names[i].size());
        uint32_t z = uint32_t(files[i].size());
        for (int k = 0; k < 4; ++k) {
            header[k] = uint8_t(n >> (8 * k));
            header[4 + k] = uint8_t(z >> (8 * k));
        }
        gv::sha256_update(state, std::span<const uint8_t>(header, 8));
        gv::sha256_update(state, std::span(reinterpret_cast<const uint8_t*>(names[i].data()), names[i].size()));
        gv::sha256_update(state, files[i]);
    }
    char digest[65];
    gv::sha256_finish(state, digest);
    // The returned string holds the buffer's text up to its terminating null.
    return digest;
}

// Sizes every file so the release totals grvn00511_total_bytes, and pads both language versions to
// those sizes. It then lays out the disc, checks it against the table's known facts, and computes
// the digests. release is reset first; on false it is left partly filled.
bool kit_release_build(KitRelease& release, std::string& error)
{
    release = KitRelease();
    size_t count = grvn00511_layout.size();
    for (const ReleaseLayoutRow& row : grvn00511_layout)
        release.names.push_back(row.name);
    // Language 0 fills files[0] and language 1 fills files[1]; the digests below name these
    // Japanese and English.
    for (int lang = 0; lang < 2; ++lang) {
        release.files[size_t(lang)].resize(count);
        for (size_t i = 0; i < count; ++i)
            release.files[size_t(lang)][i] = make_file(release.names[i], KitLanguage(lang));
    }

    // Sizes: fixed ones, natural ones, and the padded files that take the rest of the total.
    release.sizes.assign(count, 0);
    std::vector<bool> sized(count, false);
    std::vector<uint32_t> natural(count);
    for (size_t i = 0; i < count; ++i) {
        // One size must serve both languages, so the longer content sets the natural size.
        size_t longest = std::max(release.files[0][i].size(), release.files[1][i].size());
        if (longest == 0 || longest > largest_size) {
            error = "content of " + release.names[i] + " has an impossible size (" + std::to_string(longest) + ")";
            return false;
        }
        natural[i] = uint32_t(longest);
    }
    for (const FixedSize& f : fixed_sizes) {
        size_t i = release_layout_index(f.name);
        if (natural[i] > f.size) {
            error = "content of " + release.names[i] + " is larger than its fixed size";
            return false;
        }
        release.sizes[i] = f.size;
        sized[i] = true;
    }
    std::vector<Sizing> padded;
    std::vector<size_t> padded_rows;
    for (const PaddedFile& p : padded_files) {
        size_t i = release_layout_index(p.name);
        // The table's cap is tightened by file_size_limit for that name.
        uint32_t cap = uint32_t(std::min<size_t>(p.cap, file_size_limit(p.name)));
        // A file that cannot take padding keeps its natural size. It is counted in others below
        // rather than in the spread.
        if (!file_tolerates_padding(p.name)) {
            release.sizes[i] = natural[i];
        } else {
            if (natural[i] > cap) {
                error = "content of " + release.names[i] + " is larger than its readers accept";
                return false;
            }
            padded.push_back({natural[i], p.target, cap});
            padded_rows.push_back(i);
        }
        sized[i] = true;
    }
    // Files listed in neither table keep their natural size.
    for (size_t i = 0; i < count; ++i)
        if (!sized[i])
            release.sizes[i] = natural[i];
    // Sums every file except the spread ones, including fixed-size and unpadded files.
    uint64_t others = 0;
    for (size_t i = 0; i < count; ++i)
        if (std::find(padded_rows.begin(), padded_rows.end(), i) == padded_rows.end())
            others += release.sizes[i];
    if (others > grvn00511_total_bytes) {
        error = "the content is larger than the release's total size";
        return false;
    }
    std::vector<uint32_t> padded_sizes;
    // The padded files share exactly what is left, so all sizes add up to grvn00511_total_bytes.
    if (!spread(padded, grvn00511_total_bytes - others, padded_sizes, error))
        return false;
    for (size_t k = 0; k < padded_rows.size(); ++k)
        release.sizes[padded_rows[k]] = padded_sizes[k];

    for (size_t i = 0; i < count; ++i) {
        const std::string& name = release.names[i];
        bool largest = name == "GV/B2/MIXB.DAT";
        bool smallest = name == "COPY.TXT";
        // Only GV/B2/MIXB.DAT may reach largest_size, and only COPY.TXT may be as small as
        // smallest_size.
        if ((!largest && release.sizes[i] >= largest_size) || (!smallest && release.sizes[i] <= smallest_size)) {
            error = "size of " + name + " breaks the release's smallest or largest file";
            return false;
        }
        for (auto& files : release.files) {
            // Content already at the planned size is left as it is; anything else must be brought
            // to that size by pad_file in both languages.
            if (files[i].size() != release.sizes[i] && !pad_file(name, files[i], release.sizes[i])) {
                error = "content of " + name + " cannot be padded to " + std::to_string(release.sizes[i]) + " bytes";
                return false;
            }
        }
    }

    // Disc layout, which must agree with the table's known facts.
    std::vector<IsoFile> iso_files;
    for (size_t i = 0; i < count; ++i)
        iso_files.push_back({release.names[i], release.sizes[i]});
    if (!iso_plan(iso_files, root_order, release.layout, error))
        return false;
    release.sectors = release.layout.file_sectors;
    for (size_t i = 0; i < count; ++i) {
        const ReleaseLayoutRow& row = grvn00511_layout[i];
        // A zero start sector or zero size in the table means the value is unknown, so it is not
        // checked.
        if ((row.start_sector != 0 && row.start_sector != release.sectors[i]) ||
            (row.size != 0 && row.size != release.sizes[i])) {
            error = "layout of " + release.names[i] + " differs from the release's known facts";
            return false;
        }
    }

    release.japanese_digest = kit_files_digest(release.names, release.files[0], false);
    release.english_digest = kit_files_digest(release.names, release.files[1], false);
    // A third digest covers the English set with GAME.EXE left out.
    release.english_without_game_exe_digest = kit_files_digest(release.names, release.files[1], true);
    return true;
}

} // namespace gv::kit
