/*
 * Keeps the user-interface thread's id in an atomic; while no id is set, the check lets every
 * thread pass.
 */
#include "platform/thread_check.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<std::thread::id> g_uiThread{};
}  // namespace

void MarkUiThread() {
    g_uiThread.store(std::this_thread::get_id(), std::memory_order_release);
}

bool IsUiThread() {
    std::thread::id marked = g_uiThread.load(std::memory_order_acquire);
    return marked == std::thread::id() || marked == std::this_thread::get_id();
}
