// Helpers for tests that run the real program: what its message boxes said,
// what its main window showed, whether it holds the single-instance lock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/program_under_test.h"

// One record of the box clicker (see box_clicker.cpp), split at tabs.
struct CShownRecord {
    std::string kind;  // "box" or "window"
    std::vector<std::string> fields;
};

// Starts `program` with the box clicker loaded and its records going to
// "shown.txt" in the program's directory.
bool StartWatched(CProgramUnderTest& program, const std::vector<std::string>& args = {},
                  std::map<std::string, std::string> env = {});

// The records so far.
std::vector<CShownRecord> ReadShown(const CProgramUnderTest& program);

// Waits until a record of `kind` has appeared; returns it, or kind "" on
// time-out.
CShownRecord WaitForShown(const CProgramUnderTest& program, const std::string& kind,
                          int timeoutMs = 15000);

// True while some process of this network holds the lock "lanfeeder".
bool InstanceLockHeld();
