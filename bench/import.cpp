// Importing the kit's raw disc image (read, verify against the release facts, write the tree
// through its staging folder) against the floor of the same work done plainly: the image read
// once through one reused buffer, one SHA-256 over it, and the same 428 files written with plain
// file writes. Each run is timed in a fresh child process. The third benchmark runs both in turn
// and reports the ratio. (scripts/bench compares the program's own extraction with standard
// tools instead.)
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/disc_import.h"
#include "import/resource_tree.h"
#include "import/sha256.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
    fs::path folder;
    fs::path image;
    std::vector<gv::Asset> tree;  // the files the floor writes
    bool ok = false;
};

// Makes the kit's Japanese disc and release facts once, and puts the facts in force.
Fixture& fixture()
{
    static Fixture f = [] {
        Fixture made;
        made.folder = fs::temp_directory_path() / ("gv-bench-import-" + std::to_string(::getpid()));
        fs::remove_all(made.folder);
        fs::create_directories(made.folder);
        std::string kit = GV_BINARY_DIR "/gv-kit";
        made.image = made.folder / "ja.bin";
        fs::path table = made.folder / "release.txt";
        if (std::system(("'" + kit + "' disc '" + made.image.string() + "'").c_str()) != 0 ||
            std::system(("'" + kit + "' release '" + table.string() + "'").c_str()) != 0 ||
            std::system(("'" + kit + "' tree '" + (made.folder / "kit-tree").string() + "'").c_str()) != 0)
            return made;
        ::setenv("GV_TEST_RELEASE_TABLE", table.c_str(), 1);
        made.ok = gv::resource_tree_read((made.folder / "kit-tree").string(), made.tree);
        return made;
    }();
    static struct Cleanup {
        ~Cleanup()
        {
            std::error_code error;
            fs::remove_all(f.folder, error);
        }
    } cleanup;
    return f;
}

void remove_output(const fs::path& path)
{
    std::error_code error;
    fs::remove_all(path, error);
}

// Runs `work` in a forked child and returns the seconds it reports: every run then starts
// from the same allocator state, as an import does in a player's program, instead of reusing
// the memory an earlier iteration freed.
template <class Work>
double in_child(Work work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        std::abort();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        double seconds = work();
        ssize_t written = ::write(fds[1], &seconds, sizeof seconds);
        ::_exit(written == sizeof seconds ? 0 : 1);
    }
    ::close(fds[1]);
    double seconds = -1;
    ssize_t got = ::read(fds[0], &seconds, sizeof seconds);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (got != sizeof seconds || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    return seconds;
}

double run_import(const Fixture& f, const fs::path& target)
{
    auto start = std::chrono::steady_clock::now();
    std::vector<gv::Asset> assets;
    bool ok = gv::disc_import_file(f.image.string(), gv::language_japanese, false, assets) &&
              gv::resource_tree_write(assets, target.string());
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok)
        std::abort();
    return seconds;
}

double run_floor(const Fixture& f, const fs::path& target)
{
    auto start = std::chrono::steady_clock::now();
    // The image read once through one reused buffer and hashed as it comes, as a plain program
    // would; no buffer the size of the image is made (and so none is zero-filled).
    std::FILE* in = std::fopen(f.image.c_str(), "rb");
    if (!in)
        std::abort();
    std::vector<uint8_t> buffer(1 << 20);
    gv::Sha256 hash;
    gv::sha256_init(hash);
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        gv::sha256_update(hash, std::span(buffer.data(), got));
    std::fclose(in);
    char digest[65];
    gv::sha256_finish(hash, digest);
    benchmark::DoNotOptimize(digest);
    for (const gv::Asset& asset : f.tree) {
        fs::path path = target / gv::resource_stored_path(asset.name);
        fs::create_directories(path.parent_path());
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(asset.data.data(), 1, asset.data.size(), out);
        std::fclose(out);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ImportKitDisc(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("gv-kit failed");
        return;
    }
    fs::path target = f.folder / "import";
    for (auto _ : state) {
        state.SetIterationTime(in_child([&] { return run_import(f, target); }));
        remove_output(target);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(f.image)));
}
BENCHMARK(BM_ImportKitDisc)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ReadHashWriteFloor(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("gv-kit failed");
        return;
    }
    fs::path target = f.folder / "floor";
    for (auto _ : state) {
        state.SetIterationTime(in_child([&] { return run_floor(f, target); }));
        remove_output(target);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(f.image)));
}
BENCHMARK(BM_ReadHashWriteFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Both in turn, so that they meet the same load of the machine; counters in milliseconds.
void BM_ImportOverFloor(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("gv-kit failed");
        return;
    }
    double import_total = 0;
    double floor_total = 0;
    bool import_first = true;
    for (auto _ : state) {
        double a = 0;
        double b = 0;
        // Alternating the order keeps one from paying for the other's pending disk writes.
        if (import_first)
            a = in_child([&] { return run_import(f, f.folder / "import"); });
        b = in_child([&] { return run_floor(f, f.folder / "floor"); });
        if (!import_first)
            a = in_child([&] { return run_import(f, f.folder / "import"); });
        import_first = !import_first;
        remove_output(f.folder / "import");
        remove_output(f.folder / "floor");
        import_total += a;
        floor_total += b;
        state.SetIterationTime(a + b);
    }
    double n = double(state.iterations());
    state.counters["import_ms"] = 1000 * import_total / n;
    state.counters["floor_ms"] = 1000 * floor_total / n;
    state.counters["ratio"] = import_total / floor_total;
}
BENCHMARK(BM_ImportOverFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
