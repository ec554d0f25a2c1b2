// SEQ music: a big-endian header and a MIDI-style event stream with running status, reduced
// to the few event kinds the sequencer plays.
#include "codecs/audio.h"

namespace {

using gv::codec::Bytes;
using gv::codec::check;
using gv::codec::Reader;

// Reads seven bits per byte, most significant first, while the high bit marks another byte to
// follow: 0x81 0x00 gives 128. A fourth byte with the high bit set is rejected, capping values at
// 28 bits.
uint32_t read_varlen(Reader& r)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = r.u8();
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return value;
    }
    gv::codec::fail(gv::codec::kMalformed, "SEQ variable-length value exceeds four bytes");
}

uint8_t read_data(Reader& r)
{
    uint8_t b = r.u8();
    // A byte with the high bit set here would be a status byte where a data byte is expected.
    check(b < 0x80, "invalid SEQ data byte");
    return b;
}

} // namespace

int gv_music_decode(Bytes seq, std::vector<GvMusicEvent>* events, GvMusicInfo* info)
{
    return gv::codec::guard([&] {
        check(events != nullptr && info != nullptr, "codec output is missing");
        check(uint64_t(seq.size()) < (uint64_t(1) << 32), "SEQ exceeds format size limit");
        Reader r(seq);
        check(r.u32() == kGvSeqMagic, "invalid SEQ magic");
        Bytes version = r.bytes(4);
        Bytes resolution = r.bytes(2);
        Bytes tempo = r.bytes(3);
        r.skip(2);
        GvMusicInfo header;
        // Resolution and tempo are big-endian: resolution bytes 0x01 0xE0 give 480.
        header.resolution = uint32_t(resolution[0] << 8 | resolution[1]);
        header.tempo = uint32_t(tempo[0] << 16 | tempo[1] << 8 | tempo[2]);
        check(version[0] == 0 && version[1] == 0 && version[2] == 0 && version[3] == 1 && header.resolution != 0
                  && header.tempo != 0,
              "unsupported SEQ header");

        std::vector<GvMusicEvent> decoded;
        uint8_t running = 0; // last channel status, 0 when running status is not allowed
        uint64_t duration = 0;
        for (;;) {
            check(r.remaining() > 0, "SEQ is missing an end event");
            GvMusicEvent e;
            e.delta = read_varlen(r);
            // Kept in 64 bits so many large deltas cannot wrap; it is tested only for zero, once
            // the end event is read.
            duration += e.delta;
            check(r.remaining() > 0, "SEQ is missing an end event");
            uint8_t status = r.u8();
            uint8_t first = 0;
            bool have_first = false;
            // A byte below 0x80 is the first data byte of a repeated status; it fails at the start
            // of the stream and right after a meta event.
            if (!(status & 0x80)) {
                check(running != 0, "missing SEQ running status");
                first = status;
                have_first = true;
                status = running;
            }

            if (status < 0xF0) {
                e.channel = status & 0x0F;
                uint8_t type = status & 0xF0;
                uint8_t d0 = have_first ? first : read_data(r);
                // Program change (0xC0) and channel pressure (0xD0) carry one data byte; the
                // latter then reaches the default case and is rejected.
                uint8_t d1 = (type == 0xC0 || type == 0xD0) ? 0 : read_data(r);
                switch (type) {
                case 0x80:
                case 0x90:
                    // A note-on with velocity 0 counts as a note-off, as in MIDI.
                    e.kind = (type == 0x90 && d1 > 0) ? kGvMusicNoteOn : kGvMusicNoteOff;
                    e.note = d0;
                    e.velocity = d1;
                    break;
                case 0xB0:
                    // Only controller 7, volume, is accepted.
                    check(d0 == 7, "unsupported SEQ controller");
                    e.kind = kGvMusicVolume;
                    e.value = d1;
                    break;
                case 0xC0:
                    e.kind = kGvMusicProgram;
                    e.value = d0;
                    break;
                case 0xE0:
                    e.kind = kGvMusicPitchBend;
                    // Pitch bend is 14 bits with the second byte high: d0 0 and d1 64 give 8192,
                    // the centre.
                    e.value = uint32_t(d1) * 128 + d0;
                    break;
                default:
                    gv::codec::fail(gv::codec::kMalformed, "unsupported SEQ channel message");
                }
                // Only channel messages set running status.
                running = status;
            } else {
                check(status == 0xFF, "unsupported SEQ event");
                uint8_t type = r.u8();
                uint32_t length = read_varlen(r);
                Bytes data = r.bytes(length);
                // Only the three-byte tempo event and the empty end-of-track event are accepted; a
                // known type with any other length fails as well.
                if (type == 0x51 && length == 3) {
                    e.kind = kGvMusicTempo;
                    e.value = uint32_t(data[0] << 16 | data[1] << 8 | data[2]);
                    check(e.value != 0, "zero SEQ tempo");
                } else if (type == 0x2F && length == 0) {
                    e.kind = kGvMusicEnd;
                } else {
                    gv::codec::fail(gv::codec::kMalformed, "unsupported SEQ event");
                }
                // Clearing it means a data byte right after a meta event fails instead of reusing
                // an earlier channel status.
                running = 0;
            }
            decoded.push_back(e);
            if (e.kind == kGvMusicEnd)
                break;
        }
        // The outputs are assigned only after the whole stream has decoded, so a failure leaves
        // them unchanged.
        check(duration != 0, "zero SEQ duration");
        *events = std::move(decoded);
        *info = header;
    });
}
