// Every kit file through the project's decoders that cover it: TIM files composed into video
// memory and their pages decoded, models walked face by face, model assets with their
// animation, sound banks with every sample, music, and the placement lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "codecs/audio.h"
#include "codecs/resources.h"
#include "codecs/texture_decode.h"
#include "codecs/tim.h"
#include "kit_formats.h"

using gv::kit::KitLanguage;
using namespace kit_test;

namespace {

// Views size bytes of b from offset at for the codec calls, taking the range as given.
gv::codec::Bytes span_of(const Bytes& b, size_t at, size_t size) { return {b.data() + at, size}; }

// Walks one TMD through the model reader: every object, its vertices, normals and faces.
void walk_tmd(const Bytes& b, size_t at, size_t size, const std::string& what)
{
    // The reader wants the model 4-byte aligned in memory, as the arena holds it.
    std::vector<uint32_t> aligned((size + 3) / 4);
    // Copying into uint32_t storage makes the model 4-byte aligned whatever its offset in b. Bytes
    // past size in the last word stay zero from the vector's value-initialisation.
    std::memcpy(aligned.data(), b.data() + at, size);
    GvTmdView view{reinterpret_cast<const uint8_t*>(aligned.data()), size};
    // The header check must pass before the object count is read from byte 8.
    const char* error = gv_tmd_view_check(view.data, view.size);
    ASSERT_EQ(error, nullptr) << what << ": " << error;
    uint32_t count = 0;
    std::memcpy(&count, view.data + 8, 4);
    // Each object is walked in index order: first its vertices, then its normals, then its
    // primitive stream packet by packet.
    for (uint32_t i = 0; i < count; ++i) {
        const GvTmdObject* object = nullptr;
        ASSERT_EQ(gv_tmd_object(view, i, &object), nullptr) << what;
        const uint8_t* vertices = nullptr;
        ASSERT_EQ(gv_tmd_vertices(view, *object, &vertices), nullptr) << what << " object " << i;
        GvTmdBytes normals;
        ASSERT_EQ(gv_tmd_normals(view, *object, &normals), nullptr) << what;
        GvTmdPrimitiveStream stream;
        ASSERT_EQ(gv_tmd_primitives(view, *object, &stream), nullptr) << what;
        // primitive_count sets how many packets are pulled, and every pull must succeed.
        for (uint32_t p = 0; p < object->primitive_count; ++p) {
            GvTmdPacket packet;
            ASSERT_EQ(gv_tmd_next_packet(&stream, &packet), nullptr) << what;
            GvTmdFace face;
            // Each packet is decoded as a face against the object's own vertex count.
            const char* e = gv_tmd_decode_face(packet, object->vertex_count, &face);
            ASSERT_EQ(e, nullptr) << what << " object " << i << " face " << p << ": " << e;
            GvTmdVector n;
            // Only the face's first normal index is looked up in the object's normal table.
            ASSERT_EQ(gv_tmd_normal(normals, face.normals[0], &n), nullptr) << what;
        }
    }
}

// Decodes one model asset at offset at, with available bytes after it: its header, its TMD and its
// animation. size_out receives the asset's full size so archive walks can step to the next asset.
void walk_asset(const Bytes& b, size_t at, size_t available, const std::string& what, size_t* size_out = nullptr)
{
    GvAssetInfo info;
    ASSERT_EQ(gv_asset_info(span_of(b, at, available), &info), 0) << what;
    // The embedded model must be 4-byte aligned in the file itself, not only in the copy that
    // walk_tmd makes.
    ASSERT_EQ((at + info.model_offset) % 4, 0u) << what;
    walk_tmd(b, at + info.model_offset, info.size - info.model_offset, what);
    uint32_t vertices = 0;
    // With clips, the animation decoder gets the vertex count of the first object, read by the
    // independent kit_formats reader. Without clips it gets 0.
    if (info.clip_count) {
        std::vector<TmdObj> model;
        std::string why;
        ASSERT_TRUE(tmd(b, at + info.model_offset, info.size - info.model_offset, model, why));
        vertices = uint32_t(model[0].vertices.size());
    }
    GvAnimationData animation;
    // The animation is decoded from the whole asset, info.size bytes from at.
    ASSERT_EQ(gv_animation_decode(span_of(b, at, info.size), vertices, &animation), 0) << what;
    EXPECT_EQ(animation.clips.size(), info.clip_count) << what;
    if (size_out)
        *size_out = info.size;
}

// Walks a chunk with a 16-bit asset count and a 4-byte header, followed by assets packed back to
// back. first_slot is where these assets start in a 48-slot table.
void walk_archive(const Bytes& b, size_t at, size_t size, const std::string& what, size_t first_slot)
{
    uint16_t count = uint16_t(le16(b, at));
    // For example, effects start at slot 30, so at most 18 of them fit.
    ASSERT_LE(first_slot + count, 48u) << what;
    size_t p = at + 4;
    for (uint16_t i = 0; i < count; ++i) {
        size_t used = 0;
        // Each asset may use whatever remains of the chunk. Its reported size moves p on to the
        // next asset, so a zero size would stall the walk.
        walk_asset(b, p, at + size - p, what + " asset " + std::to_string(i), &used);
        ASSERT_GT(used, 0u);
        p += used;
    }
}

// Chunk 0 is the bank header and chunk 1 the sample body. Sample offsets are relative to the start
// of the body.
void walk_bank(const Bytes& b, const std::vector<Chunk>& c, const std::string& what)
{
    auto bank = std::make_unique<GvAudioBankData>();
    ASSERT_EQ(gv_audio_bank_decode(span_of(b, c[0].offset, c[0].size), span_of(b, c[1].offset, c[1].size), bank.get()), 0)
        << what;
    for (uint16_t s = 0; s < bank->sample_count; ++s) {
        auto sample = span_of(b, c[1].offset + bank->samples[s].offset, bank->samples[s].size);
        GvAudioSampleInfo info;
        ASSERT_EQ(gv_audio_sample_info(sample, &info), 0) << what << " sample " << s;
        // Each 16-byte ADPCM block yields 28 samples, so a 160-byte sample must report 10 × 28 =
        // 280.
        EXPECT_EQ(info.sample_count, bank->samples[s].size / 16 * 28) << what;
        GvAudioPredictor predictor;
        std::array<int16_t, 28> out;
        // One predictor carries from block to block, so the blocks are decoded strictly in order.
        for (size_t k = 0; k < sample.size(); k += 16)
            ASSERT_EQ(gv_audio_decode_block(sample.subspan(k, 16), &predictor, out), 0) << what;
    }
}

} // namespace

TEST(KitDecoders, TimFilesComposeAndTheirPagesDecode)
{
    // One video memory collects every TIM of every file in both languages. Pages therefore decode
    // against whatever has been composed so far.
    std::vector<uint16_t> vram(kGvVramWords);
    std::set<std::string> folders; // pictures of one folder share their layout: decode one each
    for (const std::string& n : gv::kit::release_names()) {
        if (!is_tim_file(n))
            continue;
        for (KitLanguage lang : {KitLanguage::ja, KitLanguage::en}) {
            Bytes b = file(n, lang);
            ASSERT_EQ(gv_tim_compose(span_of(b, 0, b.size()), vram), 0) << n;
            // Files in these folders are full-screen text pictures that share one layout.
            bool picture = has_prefix(n, "GV/TALK/") || has_prefix(n, "GV/KAN/") || has_prefix(n, "GV/PRSN/") ||
                           has_prefix(n, "GV/ENE") || has_prefix(n, "GV/MAP/");
            std::string key = picture ? n.substr(0, n.find_last_of('/')) : n;
            // Only the Japanese copy is decoded, and for pictures only the first file per folder.
            // insert returns false for a folder already seen.
            if (lang == KitLanguage::en || !folders.insert(key).second)
                continue; // the same layout as the Japanese file, or as the folder's first picture
            std::vector<Tim> list;
            std::string why;
            ASSERT_TRUE(tims(b, list, why));
            for (const Tim& t : list) {
                // The list index comes from pointer difference. The TIM's byte offset is the sum
                // of the earlier TIMs' sizes, so the third TIM starts at size0 + size1.
                size_t at = size_t(&t - list.data()), offset = 0;
                for (size_t k = 0; k < at; ++k)
                    offset += list[k].size;
                GvTimInfo info;
                ASSERT_EQ(gv_tim_info(span_of(b, 0, b.size()), offset, &info), 0) << n;
                // Four bytes per texel for RGBA.
                std::vector<uint8_t> rgba(size_t(info.width) * info.height * 4);
                ASSERT_EQ(gv_tim_rgba(span_of(b, 0, b.size()), offset, 0, rgba), 0) << n;
                gv::Image image;
                // Texture pages start on 64-word columns and 256-line rows, so the TIM's origin is
                // rounded down: x 330 becomes 320 and y 300 becomes 256.
                gv::TextureSource source{uint16_t(t.x / 64 * 64), uint16_t(t.y / 256 * 256),
                                         uint16_t(t.clut_x), uint16_t(t.clut_y), uint8_t(t.mode)};
                EXPECT_TRUE(gv::texture_decode(image, source, vram.data(), vram.size())) << n;
            }
        }
    }
}

TEST(KitDecoders, ModelsAssetsAndArchivesDecode)
{
    Bytes com = file("GV/COM/COM.DAT");
    // Chunk 0 of COM.DAT holds an asset, which is given the rest of the file as its available
    // bytes.
    auto cc = *chunks(com);
    walk_asset(com, cc[0].offset, com.size() - cc[0].offset, "COM/COM.DAT chunk 0");
    for (int f = 1; f <= 5; ++f) {
        std::string name = "GV/B" + std::to_string(f) + "/MIXB.DAT";
        Bytes b = file(name);
        auto c = *chunks(b);
        // In floor containers, chunks 0 and 1 are TMD models, and chunks 2 to 4 are archives
        // starting at slots 10, 30 and 0.
        walk_tmd(b, c[0].offset, c[0].size, name + " objects");
        walk_tmd(b, c[1].offset, c[1].size, name + " map");
        walk_archive(b, c[2].offset, c[2].size, name + " people", 10);
        walk_archive(b, c[3].offset, c[3].size, name + " effects", 30);
        walk_archive(b, c[4].offset, c[4].size, name + " creatures", 0);
    }
    // The other model-bearing files are picked by name: B5 CHR archives, weapon assets and
    // standalone .TMD files.
    for (const std::string& n : gv::kit::release_names()) {
        Bytes b = file(n);
        if (has_prefix(n, "GV/B5/CHR"))
            walk_archive(b, 0, b.size(), n, 0);
        else if (has_prefix(n, "GV/WEPON/"))
            walk_asset(b, 0, b.size(), n);
        else if (n.find(".TMD") != std::string::npos)
            walk_tmd(b, 0, b.size(), n);
    }
    // The B0 MIXB files carry two chunks, and both are TMD models.
    for (const char* n : {"GV/B0/MIXB0.", "GV/B0/MIXB3.", "GV/B0/MIXBE."}) {
        Bytes b = file(n);
        auto c = *chunks(b);
        walk_tmd(b, c[0].offset, c[0].size, n);
        walk_tmd(b, c[1].offset, c[1].size, n);
    }
}

TEST(KitDecoders, SoundBanksSamplesAndMusicDecode)
{
    // These B0 containers and the five floor MIXA.DAT files all hold a bank header and body in
    // chunks 0 and 1.
    std::vector<std::string> containers = {"GV/B0/MIXA0.", "GV/B0/MIXA1.", "GV/B0/MIXA3.",
                                           "GV/B0/MIXAE.", "GV/B0/MIXAF.", "GV/B0/MIXAG."};
    for (int f = 1; f <= 5; ++f)
        containers.push_back("GV/B" + std::to_string(f) + "/MIXA.DAT");
    for (const std::string& n : containers) {
        Bytes b = file(n);
        walk_bank(b, *chunks(b), n);
    }
    // Every .SEQ file and the five cutscene tunes go through the music decoder.
    for (const std::string& n : gv::kit::release_names())
        if (n.find(".SEQ") != std::string::npos || n == "GV/B0/OPEN0." || n == "GV/B0/OPEN1." ||
            n == "GV/B0/OPEN3." || n == "GV/B0/END." || n == "GV/B0/ENDG.") {
            Bytes b = file(n);
            std::vector<GvMusicEvent> events;
            GvMusicInfo info;
            ASSERT_EQ(gv_music_decode(span_of(b, 0, b.size()), &events, &info), 0) << n;
            // A decoded tune must finish with the end event.
            EXPECT_EQ(events.back().kind, kGvMusicEnd) << n;
        }
}

TEST(KitDecoders, PlacementListsDecodeWithTheGameLimits)
{
    for (int f = 1; f <= 5; ++f) {
        Bytes b = file("GV/B" + std::to_string(f) + "/MIXA.DAT");
        auto c = *chunks(b);
        std::array<GvFloorItemRecord, kGvFloorItemCapacity> items;
        uint32_t count = 0;
        // Floor items from chunk 3 must scan without error and yield at least one record.
        EXPECT_EQ(gv_floor_items_scan(span_of(b, c[3].offset, c[3].size), items, count), nullptr) << f;
        EXPECT_GT(count, 0u);
        // Objects from chunk 4 go into 190 slots, actors from chunk 5 into 128 and events from
        // chunk 7 into 8. count is reused as each decoder's output count, and each list must be
        // non-empty.
        std::vector<GvObjectPlacementData> objects(190);
        ASSERT_EQ(gv_object_placements_decode(span_of(b, c[4].offset, c[4].size), {100, 160, 2000}, objects, count), 0);
        EXPECT_GT(count, 0u);
        std::vector<GvActorPlacementData> actors(128);
        ASSERT_EQ(gv_actor_placements_decode(span_of(b, c[5].offset, c[5].size), {100, 12, 2000}, actors, count), 0);
        EXPECT_GT(count, 0u);
        std::vector<GvEventPlacementData> events(8);
        ASSERT_EQ(gv_event_placements_decode(span_of(b, c[7].offset, c[7].size), {100, 10, 2000}, events, count), 0);
        EXPECT_GT(count, 0u);
    }
    // In these B0 containers, object placements sit in chunk 6 and floor items in chunk 4. Only
    // the decode results are checked here, not the counts.
    for (const char* n : {"GV/B0/MIXA0.", "GV/B0/MIXA3.", "GV/B0/MIXAE.", "GV/B0/MIXAF."}) {
        Bytes b = file(n);
        auto c = *chunks(b);
        std::vector<GvObjectPlacementData> entities(32);
        uint32_t count = 0;
        ASSERT_EQ(gv_object_placements_decode(span_of(b, c[6].offset, c[6].size), {100, 160, 2000}, entities, count), 0)
            << n;
        std::array<GvFloorItemRecord, kGvFloorItemCapacity> items;
        EXPECT_EQ(gv_floor_items_scan(span_of(b, c[4].offset, c[4].size), items, count), nullptr) << n;
    }
}
