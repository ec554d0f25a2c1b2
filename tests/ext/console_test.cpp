// The log console captures the process's own standard streams, so each case runs in a forked
// child with its user folder (XDG_DATA_HOME) and original standard output in a scratch folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "ext/console.h"
#include "support/processes.h"

namespace {

using test_support::Checks;

// Both the parent and the forked child build their paths from this one scratch folder, so the
// parent can read the child's log and original output after the child has ended.
struct CapturedChild {
    std::filesystem::path folder;
    // The log lies under the xdg subfolder only because start_capture points XDG_DATA_HOME there
    // before the console starts.
    std::filesystem::path log() const { return folder / "xdg" / "Gorvane" / "GRVN00511" / "gv.log"; }
    std::filesystem::path original() const { return folder / "original-stdout.txt"; }
};

// In the child: points the user folder and standard output into the scratch folder, then starts
// the capture.
void start_capture(const CapturedChild& child)
{
    // The last argument 1 overwrites any inherited value; the console must see this before
    // console_start, or the log would not be at the path the parent reads.
    setenv("XDG_DATA_HOME", (child.folder / "xdg").c_str(), 1);
    // Descriptor 1 is replaced before the capture starts, so what the console passes on to the
    // original output ends up in this file; O_TRUNC empties anything left by an earlier run in the
    // same folder.
    int fd = ::open(child.original().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    // Called only after the redirect, so that the capture takes over the scratch file as the
    // process's original standard output.
    gv::ext::console_start();
}

// Waits (up to 10 s) until the console holds a line with serial `serial`.
bool wait_for_serial(uint64_t serial)
{
    // 1000 tries with a 10 ms sleep each give the 10 s limit.
    for (int i = 0; i < 1000; ++i) {
        std::vector<gv::ext::ConsoleLine> lines;
        // With 0 as the last seen serial the call returns the newest serial, and the copied lines
        // are dropped; serials count up by one per line, so reaching `serial` means every earlier
        // line is in.
        if (gv::ext::console_copy(0, lines) >= serial)
            return true;
        usleep(10000);
    }
    // On a timeout it returns false, so the caller records a failure instead of hanging.
    return false;
}

// Each line becomes "serial:[text] " with a trailing space, so expected strings end in a space and
// a kept carriage return shows inside the brackets.
std::string describe(const std::vector<gv::ext::ConsoleLine>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += std::to_string(line.serial) + ":[" + line.text + "] ";
    return text;
}

TEST(Console, SplitsLinesDropsOneCarriageReturnAndKeepsPartialText)
{
    CapturedChild child{test_support::scratch_folder("console-lines")};
    std::string failures = test_support::run_in_child([&] {
        Checks checks;
        start_capture(child);
        std::printf("one\r\n");
        std::fprintf(stderr, "two from stderr\n");
        // A lone carriage return inside a line stays in the text.
        std::printf("carriage\rinside\n");
        std::printf("two returns\r\r\n");
        // Text with no newline yet does not count as a line.
        std::printf("unfinished");
        if (!checks.expect(wait_for_serial(4), "four lines captured"))
            return checks.failures;
        // The pause gives the reader time to store "unfinished" if it would; the newest serial
        // still being 4 afterwards shows that partial text is held back.
        usleep(100000);
        std::vector<gv::ext::ConsoleLine> lines;
        checks.expect_eq(gv::ext::console_copy(0, lines), uint64_t(4), "newest serial");
        checks.expect_eq(describe(lines),
                         std::string("1:[one] 2:[two from stderr] 3:[carriage\rinside] 4:[two returns\r] "),
                         "lines");

        std::printf(" now\n");
        checks.expect(wait_for_serial(5), "the partial line completes");
        lines.clear();
        gv::ext::console_copy(4, lines);
        checks.expect_eq(describe(lines), std::string("5:[unfinished now] "), "completed line");
        return checks.failures;
    });
    EXPECT_EQ(failures, "");
    // The log and the original output get the raw bytes of both streams, in order.
    std::string raw = "one\r\ntwo from stderr\ncarriage\rinside\ntwo returns\r\r\nunfinished now\n";
    // The log keeps every carriage return, including those dropped from the stored lines.
    EXPECT_EQ(test_support::read_file(child.log()), raw);
    EXPECT_EQ(test_support::read_file(child.original()), raw);
}

TEST(Console, KeepsTheNewest8000LinesWithTheirSerials)
{
    CapturedChild child{test_support::scratch_folder("console-drop")};
    std::string failures = test_support::run_in_child([&] {
        Checks checks;
        start_capture(child);
        // One line more than the 8000 kept, so serial 1 is the only one dropped.
        for (int i = 1; i <= 8001; ++i)
            std::printf("line %d\n", i);
        if (!checks.expect(wait_for_serial(8001), "8001 lines captured"))
            return checks.failures;
        std::vector<gv::ext::ConsoleLine> lines;
        gv::ext::console_copy(0, lines);
        checks.expect_eq(lines.size(), size_t(8000), "stored lines");
        checks.expect_eq(lines.front().serial, uint64_t(2), "oldest serial");
        checks.expect_eq(lines.front().text, std::string("line 2"), "oldest text");
        checks.expect_eq(lines.back().serial, uint64_t(8001), "newest serial");

        // A reader passing its last serial gets only what came after it.
        std::vector<gv::ext::ConsoleLine> newer;
        // The return value is the newest serial even though only three lines were copied.
        checks.expect_eq(gv::ext::console_copy(7998, newer), uint64_t(8001), "serial returned");
        checks.expect_eq(describe(newer), std::string("7999:[line 7999] 8000:[line 8000] 8001:[line 8001] "),
                         "lines after 7998");
        newer.clear();
        // A reader already at the newest serial gets an empty result.
        gv::ext::console_copy(8001, newer);
        checks.expect(newer.empty(), "nothing after the newest serial");
        return checks.failures;
    });
    EXPECT_EQ(failures, "");
}

TEST(Console, ClearingKeepsSerialsCountingAndStartIsIdempotent)
{
    CapturedChild child{test_support::scratch_folder("console-clear")};
    std::string failures = test_support::run_in_child([&] {
        Checks checks;
        start_capture(child);
        gv::ext::console_start(); // a second start must not capture twice
        gv::ext::console_line("first");
        gv::ext::console_line("second");
        if (!checks.expect(wait_for_serial(2), "two lines captured"))
            return checks.failures;
        std::vector<gv::ext::ConsoleLine> lines;
        // The serial is kept as a reader's position across the clear.
        uint64_t serial = gv::ext::console_copy(0, lines);
        gv::ext::console_clear();
        lines.clear();
        // Clearing drops the stored lines but not the serial count, which is still 2.
        checks.expect_eq(gv::ext::console_copy(0, lines), uint64_t(2), "serial after clearing");
        checks.expect(lines.empty(), "no lines after clearing");

        gv::ext::console_line("third");
        checks.expect(wait_for_serial(3), "third line captured");
        // `lines` is empty again after the clear, so it now holds only what came after serial 2.
        gv::ext::console_copy(serial, lines);
        checks.expect_eq(describe(lines), std::string("3:[third] "), "lines after clearing");
        return checks.failures;
    });
    EXPECT_EQ(failures, "");
    // Clearing does not touch the log; each console_line text appears there followed by a newline.
    EXPECT_EQ(test_support::read_file(child.log()), "first\nsecond\nthird\n");
}

TEST(Console, OutputPrintedJustBeforeExitReachesTheLog)
{
    // The last words of a failing program must not be lost with the reader thread.
    CapturedChild child{test_support::scratch_folder("console-exit")};
    // The child ends through std::exit(1) itself, so the parent forks and waits by hand and checks
    // for a normal exit.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        start_capture(child);
        std::printf("progress\n");
        std::fprintf(stderr, "Cannot load required resource GV/COM/COM.DAT.\n");
        // std::exit flushes stdio and runs exit handlers, but the process ends at once afterwards;
        // both lines must still reach the log and the original output.
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    std::string expected = "progress\nCannot load required resource GV/COM/COM.DAT.\n";
    EXPECT_EQ(test_support::read_file(child.log()), expected);
    EXPECT_EQ(test_support::read_file(child.original()), expected);
}

} // namespace
