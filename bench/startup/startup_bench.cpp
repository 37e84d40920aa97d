// Start-up benchmark: time from exec to the main window shown, and the resident
// memory of the idle program, for the real program and for a bare Qt window,
// paired run by run; prints medians and ratios. Asserts nothing.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// The children get a copy of this whole environment, with the benchmark's own variables appended
// after it.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The same monotonic clock that shown_probe writes, so the two stamps subtract directly.
long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The kernel reports VmRSS in kB; strtol skips the spaces after the 6-character "VmRSS:" prefix.
// Returns -1 if the file or the line is missing.
long ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// -1 in either field means that value was not measured.
struct Sample {
    double startMs = -1;
    long residentKb = -1;
};

// Starts `program` in `dir`, waits for its window, lets it idle, reads its
// memory and stops it with SIGTERM.
Sample Measure(const std::string& program, const std::string& dir) {
    std::string shownFile = dir + "shown.txt";
    // Removed first, so a stamp left by the previous run is never read as this one's.
    fs::remove(shownFile);
    std::vector<std::string> envText;
    for (char** entry = environ; *entry; ++entry) {
        envText.emplace_back(*entry);
    }
    // The offscreen platform needs no display, and the private config directory keeps saved
    // settings inside the temporary directory. LD_PRELOAD loads the probe that writes shownFile.
    envText.push_back("QT_QPA_PLATFORM=offscreen");
    envText.push_back("XDG_CONFIG_HOME=" + dir + "config");
    envText.push_back(std::string("LD_PRELOAD=") + SHOWN_PROBE);
    envText.push_back("LANFEED_SHOWN_FILE=" + shownFile);
    std::vector<char*> envp;
    for (auto& text : envText) {
        // envp points into envText's strings, so envText must stay alive and unchanged until
        // posix_spawn has run.
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to /dev/null, so its output does not mix with the report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Taken just before the spawn, so startMs includes exec and loading of libraries.
    long long started = NowNs();
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Sample sample;
    if (rc != 0) {
        return sample;
    }
    // Polls every 2 ms, up to 2000 times, which is about 4 s.
    for (int i = 0; i < 2000 && !fs::exists(shownFile); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The file can exist before the probe has written to it; the extra 20 ms gives it time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    long long shown = 0;
    std::ifstream(shownFile) >> shown;
    // A missing or empty file leaves shown at 0 and startMs at -1, so main drops this pair.
    if (shown > 0) {
        sample.startMs = static_cast<double>(shown - started) / 1e6;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // idle
    sample.residentKb = ResidentKb(pid);
    // waitpid reaps the child, so it is gone before the next run starts.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return sample;
}

template <typename T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    // Even counts give the upper middle: {1,2,3,4} yields index 2, the value 3. An empty list
    // yields T{}.
    return values.empty() ? T{} : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument makes atoi return 0, which means no timed runs and the "no run" exit.
    int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    // A network of its own, so that the program's ports and lock meet nothing.
    if (unshare(CLONE_NEWNET) == 0) {
        // A new network namespace starts with loopback down.
        std::system("ip link set lo up");
    } else {
        std::fprintf(stderr, "note: no private network (not root); ports may be taken\n");
    }
    // mkdtemp fills in the Xs in place; the added '/' lets paths be joined by plain concatenation.
    char pattern[] = "/tmp/lanfeed-bench-XXXXXX";
    std::string dir = std::string(mkdtemp(pattern)) + "/";
    fs::copy_file(fs::path(LANFEED_BIN_DIR) / "lanfeed", dir + "lanfeed");
    fs::copy_file(fs::path(LANFEED_BIN_DIR) / "vizize_ze.dll", dir + "vizize_ze.dll");
    fs::create_directories(dir + "config");

    std::vector<double> oursMs, bareMs;
    std::vector<long> oursKb, bareKb;
    // Paired: ours, bare, ours, bare ... after one warm-up of each.
    Measure(dir + "lanfeed", dir);
    Measure(BARE_WINDOW, dir);
    for (int i = 0; i < runs; ++i) {
        Sample ours = Measure(dir + "lanfeed", dir);
        Sample bare = Measure(BARE_WINDOW, dir);
        // A pair is kept only if both runs showed a window, so the lists stay equally long and
        // paired.
        if (ours.startMs > 0 && bare.startMs > 0) {
            oursMs.push_back(ours.startMs);
            bareMs.push_back(bare.startMs);
            oursKb.push_back(ours.residentKb);
            bareKb.push_back(bare.residentKb);
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    if (oursMs.empty()) {
        std::printf("no run showed a window\n");
        return 1;
    }
    // Each list's median is taken on its own, so the ratios compare medians and not per-pair
    // ratios.
    double ms = Median(oursMs), bms = Median(bareMs);
    long kb = Median(oursKb), bkb = Median(bareKb);
    std::printf("runs: %zu (paired with a bare Qt window)\n", oursMs.size());
    std::printf("exec to main window shown: lanfeed %.1f ms, bare window %.1f ms, ratio %.2f\n", ms,
                bms, ms / bms);
    std::printf("idle resident memory:      lanfeed %ld kB, bare window %ld kB, ratio %.2f\n", kb,
                bkb, static_cast<double>(kb) / static_cast<double>(bkb));
    return 0;
}
