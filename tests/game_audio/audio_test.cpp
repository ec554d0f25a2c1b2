// The game's audio layer over a capture stream: 3D placement, the ring of effect voices, bank
// and music loading with their failures, fades and the cutscene variants.
#include <gtest/gtest.h>

#include "support/processes.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "codecs_audio/audio_fixture.h"
#include "game/audio.h"
#include "game/memory_arena.h"
#include "game/player.h"
#include "host/files.h"
#include "host/host.h"
#include "sound/sound_engine.h"

using namespace fixture;
using gv::sound;

namespace {

uint64_t frozen_ns() { return 0; }

// Program 0 with two tones (pans centred) and program 3 with one, over one looping sample.
VabSpec game_bank_spec()
{
    VabSpec spec;
    VabTone tone;
    spec.programs.push_back({0, 127, 64, 0, {tone, tone}});
    spec.programs.push_back({3, 127, 64, 0, {tone}});
    std::array<uint8_t, 28> n;
    for (int i = 0; i < 28; ++i)
        n[i] = uint8_t(i & 7);
    spec.samples.push_back(concat({adpcm_block(4, 0, kGvAdpcmLoopStart, n), adpcm_block(4, 1, 3, n)}));
    return spec;
}

class GameAudio : public testing::Test {
protected:
    void SetUp() override
    {
        // The dummy driver whatever the environment says: no real device is touched.
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
        gv::sound_set_clocks(frozen_ns, frozen_ns);
        ASSERT_TRUE(gv::sound_start_capture());
        memory_set_allocation_mode(memory_arena, GvMemoryAllocationMode::fresh);
        memory_set_allocation_mode(cutscene_memory_arena, GvMemoryAllocationMode::fresh);
        audio_reset_module_state();
        cutscene_audio_reset_module_state();
        player_state.options[0] = 1;
        player_state.options[1] = 1;
        player_state.floor = 2;
        gv::fix_spatial_panning = false;
        audio_initialize();
        vab = vab_build(game_bank_spec());
        audio_load_vab(resource());
        ASSERT_NE(audio_state.bank, nullptr);
    }

    void TearDown() override
    {
        gv::sound_shutdown();
        gv::sound_set_clocks(nullptr, nullptr);
        memory_destroy_arena(memory_arena);
        memory_destroy_arena(cutscene_memory_arena);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        gv::fix_spatial_panning = true;
    }

    GvAudioBankResource resource() const
    {
        return {vab.header.data(), vab.header.size(), vab.body.data(), vab.body.size()};
    }

    // The newest sound-effect voice and the left and right volumes (0-127) it was started with.
    struct Started {
        const gv::Voice* voice = nullptr;
        int left = -1;
        int right = -1;
    };
    static Started newest()
    {
        Started s;
        for (const gv::Voice& v : sound.voices) {
            if (v.phase != gv::envelope_off && (!s.voice || v.order > s.voice->order))
                s.voice = &v;
        }
        if (s.voice) {
            // Centred tone and program pans lower the left twice by 63/64.
            s.left = int(std::lround(s.voice->gains[0] / (63.0 / 64) / (63.0 / 64) * 127));
            s.right = int(std::lround(s.voice->gains[1] * 127));
        }
        return s;
    }

    static int active_voices()
    {
        int n = 0;
        for (const gv::Voice& v : sound.voices)
            n += v.phase != gv::envelope_off ? 1 : 0;
        return n;
    }

    Vab vab;
};

constexpr SoundRef kRef{3, 0, 60};

} // namespace

// The console's square root steps by 32 here: z 16,028 measures 16,024 and z 15,996 measures 15,992.
TEST_F(GameAudio, RangeEdge)
{
    VECTOR beyond{0, 0, -16028, 0};
    EXPECT_EQ(audio_play_spatial_default_range(&kRef, &beyond, 127), 0);
    EXPECT_EQ(audio_play_spatial_range(&kRef, &beyond, 127, 16024, 28000), 0) << "exactly at the range";
    EXPECT_EQ(active_voices(), 0);
    EXPECT_EQ(audio_play_spatial_range(&kRef, &beyond, 127, 16025, 28000), 1);
    VECTOR inside{0, 0, -15996, 0};
    EXPECT_EQ(audio_play_spatial_default_range(&kRef, &inside, 127), 1);
    Started s = newest();
    ASSERT_NE(s.voice, nullptr);
    EXPECT_GT(s.left, 0);
    EXPECT_LT(s.left, 64) << "far sounds are quiet";
    EXPECT_EQ(s.left, s.right) << "straight ahead sounds the same on both sides";
}

// Listener at the origin; a source 20,000 units away on the x axis (loudness 36 of 128 with
// falloff 28,000, so V = 35 and no narrowing). Values from the formulas with sin/cos 1024 = 1.
TEST_F(GameAudio, PlacementPansBySide)
{
    struct Case {
        int x;
        int16_t yaw;
        int left;
        int right;
    };
    const Case cases[] = {
        {-20000, 0, 47, 0},    // to the left: only the left side sounds
        {20000, 0, 0, 47},     // to the right
        {-20000, 2048, 0, 47}, // turned around, the same source is on the right
        {-20000, 1024, 43, 43}, // now ahead (u = 512: sin and cos 2,896 and 2,892 give 33.7, 33.7)
    };
    for (const Case& c : cases) {
        SVECTOR rotation{0, c.yaw, 0, 0};
        audio_set_listener_transform(audio_state, nullptr, &rotation);
        VECTOR position{c.x, 0, 0, 0};
        ASSERT_EQ(audio_play_spatial_range(&kRef, &position, 127, 30000, 28000), 1);
        Started s = newest();
        if (c.left == 43) {
            EXPECT_EQ(s.left, s.right) << c.x << " yaw " << c.yaw;
            continue;
        }
        EXPECT_EQ(s.left, c.left) << c.x << " yaw " << c.yaw;
        EXPECT_EQ(s.right, c.right) << c.x << " yaw " << c.yaw;
    }
}

TEST_F(GameAudio, ListenerPositionMoves)
{
    VECTOR listener{100000, 500, 40000, 0};
    audio_set_listener_transform(audio_state, &listener, nullptr);
    EXPECT_EQ(audio_state.listener_position.vx, 100000);
    VECTOR source{80000, 500, 40000, 0}; // 20,000 to the listener's -x side
    ASSERT_EQ(audio_play_spatial_range(&kRef, &source, 127, 30000, 28000), 1);
    EXPECT_EQ(newest().left, 47);
    EXPECT_EQ(newest().right, 0);
}

TEST_F(GameAudio, NearSoundsNarrowToTheCentre)
{
    // At the listener: loudness 128, narrowed fully to u = 512 and full volume.
    VECTOR here{0, 0, 0, 0};
    audio_play_spatial_default_range(&kRef, &here, 127);
    Started s = newest();
    EXPECT_EQ(s.left, 122);
    EXPECT_EQ(s.right, 122);

    // A quiet request: loudness * volume below 128 gives volume 0.
    VECTOR far{0, 0, -10000, 0};
    audio_play_spatial_default_range(&kRef, &far, 1);
    s = newest();
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.right, 0);
}

TEST_F(GameAudio, SpatialPanningFixNarrowsOnlyFlaggedSounds)
{
    VECTOR side{-20000, 0, 0, 0};
    SoundRef flagged{3, kSoundRefAtPlayer | 0, 60};
    struct Case {
        bool fix;
        const SoundRef* ref;
        int right;
    };
    // Loudness 36 + 36 = 72 narrows u from 1,024 to 960: the right side gets 35 * 395 / 3000.
    for (Case c : {Case{false, &flagged, 0}, Case{true, &kRef, 0}, Case{true, &flagged, 4}}) {
        gv::fix_spatial_panning = c.fix;
        ASSERT_EQ(audio_play_spatial_range(c.ref, &side, 127, 30000, 28000), 1);
        Started s = newest();
        EXPECT_EQ(s.right, c.right) << c.fix;
        EXPECT_EQ(s.left, 47) << c.fix;
        EXPECT_EQ(s.voice->tone, &audio_state.bank->data.programs[3].tones[0]) << "tone bits 0-3";
    }
}

TEST_F(GameAudio, TenEffectSlotsEleventhReleasesTheFirst)
{
    SoundRef a{0, 1, 60};
    sound_ref_play(audio_playback(), &a, 100);
    uint32_t first = audio_state.voice_slots[0];
    ASSERT_NE(first, 0u);
    EXPECT_EQ(audio_voice_slot_index, 0);
    for (int i = 1; i < 10; ++i)
        sound_ref_play(audio_playback(), &a, 100);
    EXPECT_EQ(audio_voice_slot_index, 9);
    const gv::Voice* v = nullptr;
    for (const gv::Voice& x : sound.voices)
        v = x.id == first ? &x : v;
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v->phase, gv::envelope_release);
    sound_ref_play(audio_playback(), &a, 100);
    EXPECT_EQ(audio_voice_slot_index, 0);
    EXPECT_EQ(v->phase, gv::envelope_release);
    EXPECT_NE(audio_state.voice_slots[0], first);
    EXPECT_EQ(newest().left, 100);
}

TEST_F(GameAudio, NothingForSilentRefsOrTheEffectsOptionOff)
{
    SoundRef none{0, 0, 0};
    sound_ref_play(audio_playback(), &none, 127);
    EXPECT_EQ(active_voices(), 0);
    EXPECT_EQ(audio_voice_slot_index, 9);
    player_state.options[0] = 0;
    EXPECT_FALSE(audio_playback().enabled);
    sound_ref_play(audio_playback(), &kRef, 127);
    VECTOR here{0, 0, 0, 0};
    EXPECT_EQ(audio_play_spatial_default_range(&kRef, &here, 127), 1);
    EXPECT_EQ(active_voices(), 0);
    EXPECT_TRUE(cutscene_audio_playback().enabled);
}

TEST_F(GameAudio, KeyOffReleasesHeldNotes)
{
    gv::sound_note_play(audio_state.bank, 0, 60, 127, 127);
    EXPECT_EQ(active_voices(), 2);
    SoundRef held{0, 0, 60};
    sound_ref_key_off_bank0(audio_state, &held);
    for (const gv::Voice& v : sound.voices) {
        if (v.phase != gv::envelope_off) {
            EXPECT_EQ(v.phase, gv::envelope_release);
        }
    }
}

TEST_F(GameAudio, BankThatDoesNotDecodeEndsTheProgram)
{
    vab.body.push_back(0);
    EXPECT_EXIT(audio_load_vab(resource()), testing::ExitedWithCode(1), "Cannot decode sound bank");
}

TEST_F(GameAudio, ModuleResetsRestoreTheInitialState)
{
    sound_ref_play(audio_playback(), &kRef, 127);
    audio_reset_module_state();
    EXPECT_EQ(audio_state.bank, nullptr);
    EXPECT_EQ(audio_state.sequence_buffer, nullptr);
    EXPECT_EQ(audio_state.voice_slots[0], 0u);
    EXPECT_EQ(audio_voice_slot_index, 9);
    cutscene_audio_voice_slot_index = 4;
    cutscene_audio_reset_module_state();
    EXPECT_EQ(cutscene_audio_voice_slot_index, 9);
}

TEST_F(GameAudio, CutscenePlacement)
{
    cutscene_audio_initialize();
    EXPECT_FLOAT_EQ(sound.feedback, 0.82f);
    EXPECT_FLOAT_EQ(sound.reverb_depth[0], 48.0f / 127);
    EXPECT_EQ(sound.master_volume[0], 0.0f);
    ASSERT_NE(cutscene_audio_state.sequence_buffer, nullptr);
    cutscene_audio_state.bank = gv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(),
                                                   vab.body.size());
    struct Case {
        int x;
        int left;
        int right;
    };
    // Loudness 36 (20,000 away): (36 * 127 >> 7) * sin >> 12; loudness 100 (6,000 away) and 128
    // (at the listener): both sides get the loudness, whatever the volume.
    for (Case c : {Case{-20000, 35, 0}, Case{20000, 0, 35}, Case{-6000, 100, 100}, Case{0, 127, 127}}) {
        VECTOR position{c.x, 0, 0, 0};
        ASSERT_EQ(cutscene_audio_play_spatial(&kRef, &position, 127, 30000, 28000), 1);
        Started s = newest();
        EXPECT_EQ(s.left, c.left) << c.x;
        EXPECT_EQ(s.right, c.right) << c.x;
    }
    EXPECT_EQ(cutscene_audio_voice_slot_index, 3);
    VECTOR far{-30028, 0, 0, 0}; // measures 30,024
    EXPECT_EQ(cutscene_audio_play_spatial(&kRef, &far, 127, 30000, 28000), 0);
    // The whole tone byte is the tone here: a flagged reference names no tone of the program.
    int before = active_voices();
    SoundRef flagged{3, kSoundRefAtPlayer, 60};
    VECTOR near{-6000, 0, 0, 0};
    cutscene_audio_play_spatial(&flagged, &near, 127, 30000, 28000);
    EXPECT_EQ(active_voices(), before);
}

// Music files, fades and their timing run through the host's frame waits.
class GameMusic : public GameAudio {
protected:
    void SetUp() override
    {
        // A folder of this process: ctest runs the cases of this file side by side.
        root = test_support::scratch_folder("game-audio-data");
        std::filesystem::create_directories(root / "GV/B2");
        std::filesystem::create_directories(root / "GV/B0");
        write("GV/B2/SND3.SEQ", seq_build(441, 10000, {0x01, 0xC0, 3, 0x01, 0x90, 60, 100, 0x83, 0x80, 0x00, 0xFF, 0x2F, 0x00}));
        write("GV/B2/SND4.SEQ", seq_build(441, 10000, {0x01, 0xFF, 0x2F}));
        write("GV/B0/OPEN1", seq_build(441, 10000, {0x10, 0xFF, 0x2F, 0x00}));
        ASSERT_TRUE(gv::data_files_set_root(root.c_str()));
        // The host's frame waits must not pause for a window that does not exist.
        setenv("GV_TEST_NO_PAUSE", "1", 0);
        GameAudio::SetUp();
    }

    void write(const char* name, const ByteVec& bytes)
    {
        std::ofstream f(root / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::filesystem::path root;
};

TEST_F(GameMusic, FloorMusicPlaysAndFadesOut)
{
    audio_play_map_sequence(3);
    ASSERT_NE(audio_state.sequence, nullptr);
    EXPECT_EQ(audio_state.playing, 1);
    EXPECT_TRUE(audio_state.sequence->playing);
    EXPECT_FLOAT_EQ(audio_state.sequence->volume[0], 75.0f / 127);
    EXPECT_EQ(audio_state.bank->references, 2);

    uint64_t start = gv::host_clock_tick();
    audio_stop_sequence_fade();
    EXPECT_GE(gv::host_clock_tick() - start, 76u);
    EXPECT_EQ(audio_state.sequence, nullptr);
    EXPECT_EQ(audio_state.playing, 0);
    EXPECT_EQ(audio_state.bank->references, 1);
}

TEST_F(GameMusic, MusicOptionOffFadesOutAndStaysSilent)
{
    audio_play_map_sequence(3);
    ASSERT_EQ(audio_state.playing, 1);
    player_state.options[1] = 0;
    audio_play_map_sequence(3);
    EXPECT_EQ(audio_state.sequence, nullptr);
    EXPECT_EQ(audio_state.playing, 0);
    EXPECT_EQ(sound.sequences, nullptr);
}

TEST_F(GameMusic, MissingMusicLeavesTheFloorSilent)
{
    testing::internal::CaptureStderr();
    audio_play_map_sequence(7);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("B2/SND7.SEQ"), std::string::npos);
    EXPECT_EQ(audio_state.playing, 0);
}

TEST_F(GameMusic, MusicThatDoesNotDecodeEndsTheProgram)
{
    EXPECT_EXIT(audio_play_map_sequence(4), testing::ExitedWithCode(1), "Cannot decode music sequence");
}

TEST_F(GameMusic, MasterFadeTakesSeventyFiveFramesAndStaysSilent)
{
    audio_play_map_sequence(3);
    uint64_t start = gv::host_clock_tick();
    audio_stop_sequence_master_fade(256);
    EXPECT_GE(gv::host_clock_tick() - start, 75u);
    EXPECT_EQ(sound.master_volume[0], 0.0f);
    EXPECT_EQ(audio_state.playing, 0);
    audio_stop_sequence_master_fade(256); // nothing playing: returns at once
}

TEST_F(GameMusic, CutsceneMusicFadesIn)
{
    cutscene_audio_initialize();
    cutscene_audio_load_vab(resource());
    ASSERT_NE(cutscene_audio_state.bank, nullptr);
    audio_play_sequence_file("B0/OPEN1.");
    ASSERT_NE(cutscene_audio_state.sequence, nullptr);
    EXPECT_EQ(cutscene_audio_state.playing, 1);
    EXPECT_FLOAT_EQ(sound.master_volume[0], 1.0f);
    EXPECT_FLOAT_EQ(cutscene_audio_state.sequence->volume[1], 80.0f / 127);
    audio_stop_sequence(audio_stop_fade);
    EXPECT_EQ(cutscene_audio_state.playing, 0);
    EXPECT_EQ(sound.master_volume[0], 0.0f);
}
