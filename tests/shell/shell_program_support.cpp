/*
 * Starts the program under test with a preloaded library and reads back, from shown.txt, the
 * records of what it showed. StartWatched names that file in LANFEED_BOX_LOG, so it must start the
 * program before ReadShown or WaitForShown can find anything. Each line of the file is one record:
 * a kind, then tab-separated fields. InstanceLockHeld looks for the instance lock's abstract
 * socket in the kernel's socket table.
 */
#include "tests/shell/shell_program_support.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// env is taken by value, so the caller's map is untouched; any LD_PRELOAD the caller put in it is
// replaced.
bool StartWatched(CProgramUnderTest& program, const std::vector<std::string>& args,
                  std::map<std::string, std::string> env) {
#ifdef LANFEED_PRELOAD_FIRST
    // A sanitizer runtime must be the process's first library, ahead of the
    // clicker.
    env["LD_PRELOAD"] = std::string(LANFEED_PRELOAD_FIRST) + ":" + LANFEED_BOX_CLICKER;
#else
    env["LD_PRELOAD"] = LANFEED_BOX_CLICKER;
#endif
    env["LANFEED_BOX_LOG"] = program.PathOf("shown.txt");
    return program.Start(args, env);
}

std::vector<CShownRecord> ReadShown(const CProgramUnderTest& program) {
    std::vector<CShownRecord> records;
    std::istringstream in(program.ReadFile("shown.txt"));
    std::string line;
    while (std::getline(in, line)) {
        CShownRecord record;
        std::istringstream fields(line);
        std::string field;
        // The first field is the kind; a line without a tab becomes a kind with no fields.
        std::getline(fields, record.kind, '\t');
        while (std::getline(fields, field, '\t')) {
            record.fields.push_back(field);
        }
        records.push_back(record);
    }
    return records;
}

// Rereads the whole file every 10 ms and returns the first record of the kind in file order; on
// timeout it returns a record with empty kind and no fields.
CShownRecord WaitForShown(const CProgramUnderTest& program, const std::string& kind,
                          int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const CShownRecord& record : ReadShown(program)) {
            if (record.kind == kind) {
                return record;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

bool InstanceLockHeld() {
    // Abstract Unix sockets show with a leading '@' in the last column.
    std::ifstream in("/proc/net/unix");
    std::string line;
    while (std::getline(in, line)) {
        // Matches only a name ending in exactly "@lanfeeder", so a lock such as "lanfeeder-test"
        // is not counted; the size check keeps compare from being given a start position before
        // the line's beginning.
        if (line.size() >= 10 && line.compare(line.size() - 10, 10, "@lanfeeder") == 0) {
            return true;
        }
    }
    return false;
}
