/*
 * Runs gv_music_decode over SEQ bytes built by seq_build from a resolution, a header tempo and an
 * event body. One test traces running status, a tempo meta event, pitch bends, a note off with
 * velocity and a four-byte delta through to the decoded event list. Another checks a body holding
 * only a delayed end event. A parameterised suite feeds malformed inputs and expects return code
 * 2, a matching stderr message, and the caller's events and info.resolution left unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/audio.h"
#include "codecs_audio/audio_fixture.h"

using namespace fixture;

namespace {

// Expected values for one decoded event, in the order the brace lists below give them: delta,
// kind, value, channel, note, velocity.
struct Want {
    uint32_t delta;
    uint32_t kind;
    uint32_t value;
    uint8_t channel;
    uint8_t note;
    uint8_t velocity;
};

// Sizes are asserted first so that got[i] stays in range; each field mismatch is reported with its
// index.
void expect_events(const std::vector<GvMusicEvent>& got, const std::vector<Want>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].delta, want[i].delta) << i;
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].value, want[i].value) << i;
        EXPECT_EQ(got[i].channel, want[i].channel) << i;
        EXPECT_EQ(got[i].note, want[i].note) << i;
        EXPECT_EQ(got[i].velocity, want[i].velocity) << i;
    }
}

} // namespace

TEST(Seq, DecodesEventsWithRunningStatusAndTempo)
{
    // Worked values: delta 0x81 0x40 is (1 << 7) | 0x40 = 192; tempo bytes 0x03 0x0D 0x40 are
    // 200,000; bend bytes 0x00 0x40 give 0x40 << 7 = 8192; the end delta 0x81 0x80 0x80 0x00 gives
    // 1 << 21. The two 0x99 bytes after the end event must not be read.
    ByteVec seq = seq_build(480, 500000,
                            {
                                0x00, 0xC0, 5,                         // program 5 on channel 0
                                0x00, 0xB0, 7, 100,                    // channel volume
                                0x60, 0x90, 60, 100,                   // note on
                                0x81, 0x40, 64, 90,                    // running status: note on, delta 192
                                0x0A, 60, 0,                           // running status: velocity 0 = note off
                                0x00, 0xFF, 0x51, 0x03, 0x03, 0x0D, 0x40, // tempo 200,000
                                0x00, 0xE1, 0x00, 0x40,                // bend centre on channel 1
                                0x00, 0x7F, 0x7F,                      // running status: bend 16,383
                                0x05, 0x82, 64, 30,                    // note off with velocity
                                0x81, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00, // end after 2^21 ticks
                                0x99, 0x99,                            // after the end: ignored
                            });
    std::vector<GvMusicEvent> events;
    GvMusicInfo info;
    // info holds the header's resolution and tempo; the tempo meta event in the body shows up only
    // as an event, so info.tempo stays 500,000.
    ASSERT_EQ(gv_music_decode(seq, &events, &info), 0);
    EXPECT_EQ(info.resolution, 480u);
    EXPECT_EQ(info.tempo, 500000u);
    // Controller 7 becomes a Volume event. A note on with velocity 0 becomes a NoteOff with
    // velocity 0, while an explicit 0x82 note off keeps its velocity of 30.
    expect_events(events, {
                              {0, kGvMusicProgram, 5, 0, 0, 0},
                              {0, kGvMusicVolume, 100, 0, 0, 0},
                              {0x60, kGvMusicNoteOn, 0, 0, 60, 100},
                              {192, kGvMusicNoteOn, 0, 0, 64, 90},
                              {10, kGvMusicNoteOff, 0, 0, 60, 0},
                              {0, kGvMusicTempo, 200000, 0, 0, 0},
                              {0, kGvMusicPitchBend, 8192, 1, 0, 0},
                              {0, kGvMusicPitchBend, 16383, 1, 0, 0},
                              {5, kGvMusicNoteOff, 0, 2, 64, 30},
                              {1u << 21, kGvMusicEnd, 0, 0, 0, 0},
                          });
}

// A body of one end event with delta 0x10 decodes to a single End event with delta 16. A header
// tempo of 1 is accepted; only zero is refused.
TEST(Seq, EndWithDelayIsTheWholeSong)
{
    std::vector<GvMusicEvent> events;
    GvMusicInfo info;
    ASSERT_EQ(gv_music_decode(seq_build(96, 1, {0x10, 0xFF, 0x2F, 0x00}), &events, &info), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, kGvMusicEnd);
    EXPECT_EQ(events[0].delta, 16u);
    EXPECT_EQ(info.tempo, 1u);
}

// name becomes the gtest test name; message is a substring expected in the captured stderr.
struct SeqCase {
    const char* name;
    ByteVec bytes;
    const char* message;
};

class SeqRefusal : public testing::TestWithParam<SeqCase> {};

TEST_P(SeqRefusal, RefusesAndKeepsOutput)
{
    const SeqCase& c = GetParam();
    // The events vector and info are prefilled so the test can see that a refusal neither clears
    // nor overwrites them.
    std::vector<GvMusicEvent> events(3);
    GvMusicInfo info{7, 8};
    // Stderr is captured around the call so the printed reason can be matched against the case's
    // message.
    testing::internal::CaptureStderr();
    EXPECT_EQ(gv_music_decode(c.bytes, &events, &info), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(info.resolution, 7u);
}

namespace {

// Builds an otherwise valid file (delta 1, then end) and overwrites byte 7, the last of the four
// bytes after the magic, so with_version(2) trips the header check.
ByteVec with_version(uint8_t last)
{
    ByteVec v = seq_build(480, 500000, {0x01, 0xFF, 0x2F, 0x00});
    v[7] = last;
    return v;
}

// Changes the first byte of the magic; the header fields stay valid, so only the magic check can
// fail.
ByteVec bad_magic()
{
    ByteVec v = seq_build(480, 500000, {0x01, 0xFF, 0x2F, 0x00});
    v[0] = 'S';
    return v;
}

} // namespace

// Gtest needs parameter names of letters, digits and underscores, hence the names.
// running_after_tempo shows that a meta event leaves no running status for the next data bytes.
// long_varlen uses five length bytes. zero_duration ends at total tick 0, whereas the valid bodies
// here end at delta 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeqRefusal,
    testing::Values(
        SeqCase{"magic", bad_magic(), "invalid SEQ magic"},
        SeqCase{"version", with_version(2), "unsupported SEQ header"},
        SeqCase{"resolution", seq_build(0, 500000, {0x01, 0xFF, 0x2F, 0x00}), "unsupported SEQ header"},
        SeqCase{"tempo", seq_build(480, 0, {0x01, 0xFF, 0x2F, 0x00}), "unsupported SEQ header"},
        SeqCase{"short_header", ByteVec{'p', 'Q', 'E', 'S', 0, 0, 0, 1, 1}, "truncated input"},
        SeqCase{"running_at_start", seq_build(480, 500000, {0x00, 60, 100, 0x01, 0xFF, 0x2F, 0x00}),
                "missing SEQ running status"},
        SeqCase{"running_after_tempo",
                seq_build(480, 500000,
                          {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 61, 100, 0x01,
                           0xFF, 0x2F, 0x00}),
                "missing SEQ running status"},
        SeqCase{"data_byte", seq_build(480, 500000, {0x00, 0x90, 0x80, 100, 0x01, 0xFF, 0x2F, 0x00}),
                "invalid SEQ data byte"},
        SeqCase{"controller", seq_build(480, 500000, {0x00, 0xB0, 10, 64, 0x01, 0xFF, 0x2F, 0x00}),
                "unsupported SEQ controller"},
        SeqCase{"aftertouch", seq_build(480, 500000, {0x00, 0xA0, 60, 64, 0x01, 0xFF, 0x2F, 0x00}),
                "unsupported SEQ channel message"},
        SeqCase{"pressure", seq_build(480, 500000, {0x00, 0xD0, 60, 0x01, 0xFF, 0x2F, 0x00}),
                "unsupported SEQ channel message"},
        SeqCase{"sysex", seq_build(480, 500000, {0x00, 0xF0, 0x01, 0xF7, 0x01, 0xFF, 0x2F, 0x00}),
                "unsupported SEQ event"},
        SeqCase{"text_meta", seq_build(480, 500000, {0x00, 0xFF, 0x01, 0x01, 'a', 0x01, 0xFF, 0x2F, 0x00}),
                "unsupported SEQ event"},
        SeqCase{"short_tempo", seq_build(480, 500000, {0x00, 0xFF, 0x51, 0x02, 0x01, 0x01, 0x01, 0xFF, 0x2F, 0x00}),
                "unsupported SEQ event"},
        SeqCase{"long_end", seq_build(480, 500000, {0x01, 0xFF, 0x2F, 0x01, 0x00}), "unsupported SEQ event"},
        SeqCase{"zero_tempo", seq_build(480, 500000, {0x00, 0xFF, 0x51, 0x03, 0, 0, 0, 0x01, 0xFF, 0x2F, 0x00}),
                "zero SEQ tempo"},
        SeqCase{"long_varlen", seq_build(480, 500000, {0x81, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00}),
                "SEQ variable-length value exceeds four bytes"},
        SeqCase{"no_end", seq_build(480, 500000, {0x01, 0x90, 60, 100}), "SEQ is missing an end event"},
        SeqCase{"no_events", seq_build(480, 500000, {}), "SEQ is missing an end event"},
        SeqCase{"cut_in_event", seq_build(480, 500000, {0x01, 0x90, 60}), "truncated input"},
        SeqCase{"cut_in_meta", seq_build(480, 500000, {0x01, 0xFF, 0x51, 0x03, 0x07}), "truncated input"},
        SeqCase{"zero_duration", seq_build(480, 500000, {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00}),
                "zero SEQ duration"}),
    [](const testing::TestParamInfo<SeqCase>& info) { return std::string(info.param.name); });
