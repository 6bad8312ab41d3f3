// `brisko render` as a user runs it: options, errors, and Ctrl+C.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "testutil.h"

// POSIX leaves the declaration of environ to the program; passing it on gives the child the same
// environment as the test.
extern char** environ;

namespace brisko {
namespace {

namespace fs = std::filesystem;

std::string Demo() { return test::SourceDir() + "/src/resources/demosongs/2026_Harbour_Lights.zk2"; }

// The path is fixed at build time, so whether the program is really there can only be found out at
// run time.
bool HaveCli() { return fs::exists(BRISKO_CLI_PATH); }

// Runs brisko with `args` (stdout and stderr to /dev/null); returns the pid.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<std::string> all = {BRISKO_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in `all`, which must not change or go away before the
    // spawn call; the null pointer after them ends the list.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns an error number and does not set errno, so any nonzero result is turned
    // into pid -1.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Gives the exit code, or -1 for a child ended by a signal, so a test can tell a handled interrupt
// from a process that was simply killed.
int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunBrisko(const std::vector<std::string>& args) { return Wait(Spawn(args)); }

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
// Reads little-endian: 22050 is 0x5622, stored as 22 56 00 00. The top byte is widened to unsigned
// first, as shifting it as an int could reach the sign bit. The caller makes sure four bytes exist
// at `at`.
uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(RenderCommand, WritesTheRequestedFormat) {
    if (!HaveCli()) GTEST_SKIP() << "brisko is not built";
    const std::string out = test::TempDir() + "/demo.wav";
    ASSERT_EQ(RunBrisko({"render", Demo(), out, "--rate", "22050", "--bits", "24", "--channels", "1", "--chip", "ay",
                   "--positions", "1-2", "--alloc", "CBA"}),
              0);
    // Offsets of the plain 44-byte WAV header: channels at 22, rate at 24, bits per sample at 34
    // and data size at 40.
    const std::vector<uint8_t> b = ReadFile(out);
    ASSERT_GT(b.size(), 44u);
    EXPECT_EQ(Get32(b, 24), 22050u);
    EXPECT_EQ(b[22], 1);
    EXPECT_EQ(b[34], 24);
    EXPECT_EQ(Get32(b, 40), b.size() - 44);
    EXPECT_FALSE(fs::exists(out + ".tmp"));

    // Renders over the existing file. Eight bits are accepted with this engine, while the next
    // test expects them to be refused when no engine is named.
    ASSERT_EQ(RunBrisko({"render", Demo(), out, "--engine", "performance", "--bits", "8"}), 0);
    EXPECT_EQ(ReadFile(out)[34], 8);
}

TEST(RenderCommand, BadOptionsWriteNothing) {
    if (!HaveCli()) GTEST_SKIP() << "brisko is not built";
    const std::string dir = test::TempDir();
    const std::string out = dir + "/x.wav";
    const std::vector<std::vector<std::string>> bad = {
        {"--rate", "12345"},        {"--bits", "8"},           {"--engine", "quality", "--bits", "24"},
        {"--channels", "3"},        {"--chip", "sid"},         {"--repeats", "11"},
        {"--positions", "2-1"},     {"--positions", "0-99"},   {"--alloc", "AAB"},
        {"--engine", "turbo"},      {"--engine", "quality", "--rate", "192000"},
    };
    // The arguments before the extra ones are valid, so exit code 2 is down to the added options.
    for (const auto& extra : bad) {
        std::vector<std::string> args = {"render", Demo(), out};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(RunBrisko(args), 2) << extra[0] << " " << extra[1];
    }
    // An input that cannot be opened exits with 1, apart from the 2 for bad options.
    EXPECT_EQ(RunBrisko({"render", dir + "/none.zk2", out}), 1);
    // One look after all the runs covers both the output and any temporary file.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(RenderCommand, InterruptCancelsAndLeavesNoFile) {
    if (!HaveCli()) GTEST_SKIP() << "brisko is not built";
    const std::string dir = test::TempDir();
    const std::string out = dir + "/long.wav";
    // Ten repeats at the highest rate: long enough to be interrupted.
    const pid_t pid = Spawn({"render", Demo(), out, "--rate", "192000", "--bits", "32", "--repeats", "10"});
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The temporary file shows that rendering has begun, so the signal does not land during
    // start-up. The deadline keeps the test from hanging if the file never appears.
    while (!fs::exists(out + ".tmp") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(pid, SIGINT);
    const int rc = Wait(pid);
    // On a fast machine the render can win the race, and its finished file then rightly stays.
    if (rc == 0) GTEST_SKIP() << "the render finished before the interrupt";
    // 130 is 128 plus 2, the number of SIGINT, by shell convention. The program has to exit with
    // it by itself, since death by the signal would give -1.
    EXPECT_EQ(rc, 130);
    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace brisko
