// Mixed sound as a listener would check it: writes interleaved stereo frames to a 16-bit WAV
// file, reads its left channel back, and finds the strongest frequency of a Hann-windowed FFT.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "codecs_audio/audio_fixture.h"

namespace sound_fixture {

using namespace fixture;

inline void wav_write(const std::string& path, const std::vector<float>& frames)
{
    std::vector<int16_t> pcm(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        pcm[i] = int16_t(std::lround(std::clamp(frames[i], -1.0f, 1.0f) * 32767));
    uint32_t data_bytes = uint32_t(pcm.size() * 2);
    ByteVec h(44, 0);
    std::memcpy(h.data(), "RIFF", 4);
    put32(h, 4, 36 + data_bytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h, 16, 16);
    put16(h, 20, 1);     // PCM
    put16(h, 22, 2);     // stereo
    put32(h, 24, 44100); // frames per second
    put32(h, 28, 44100 * 4);
    put16(h, 32, 4);
    put16(h, 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h, 40, data_bytes);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size()));
    f.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(data_bytes));
}

// The left channel of a 16-bit stereo WAV written above.
inline std::vector<double> wav_read_left(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    ByteVec bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_GE(bytes.size(), 44u);
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
    std::vector<double> left;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
        left.push_back(int16_t(bytes[at] | bytes[at + 1] << 8) / 32768.0);
    return left;
}

// Frequency of the largest magnitude of a Hann-windowed power-of-two FFT.
inline double peak_frequency(std::vector<double> x)
{
    size_t n = x.size();
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = x[i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n)));
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<double> u = a[i + k];
                std::complex<double> v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
    size_t best = 1;
    for (size_t k = 1; k < n / 2; ++k) {
        if (std::abs(a[k]) > std::abs(a[best]))
            best = k;
    }
    return double(best) * 44100.0 / double(n);
}

} // namespace sound_fixture
