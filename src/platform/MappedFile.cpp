#include "platform/MappedFile.h"

#ifdef __linux__

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace qmm {

namespace {

// The mapped ranges the guard answers for. Written under the mutex, read by the signal handler
// without it: a range is published by its end, and withdrawn by its end first.
struct Range {
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uintptr_t> end{0};
};
constexpr std::size_t kRanges = 1024;
std::array<Range, kRanges> g_ranges;
std::mutex g_rangesMutex;
struct sigaction g_previous {};
std::uintptr_t g_page = 4096;

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (const auto& range : g_ranges) {
        const auto end = range.end.load(std::memory_order_acquire);
        if (end == 0 || address >= end || address < range.start.load(std::memory_order_acquire))
            continue;
        // The page past the file's end becomes a page of zeros, and the read goes on.
        void* page = reinterpret_cast<void*>(address & ~(g_page - 1));
        if (::mmap(page, g_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED)
            return;
        break;
    }
    // Not ours: as if the guard were not there. With the default action restored, the fault
    // happens again on return and ends the process as it would have.
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) {
        g_previous.sa_sigaction(signal, info, context);
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN &&
               g_previous.sa_handler) {
        g_previous.sa_handler(signal);
    } else {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(SIGBUS, &fallback, nullptr);
    }
}

void InstallGuard() {
    g_page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    struct sigaction guard {};
    guard.sa_sigaction = OnBusError;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    ::sigaction(SIGBUS, &guard, &g_previous);
}

struct Mapping {
    void* base = nullptr;
    std::size_t size = 0;
    Range* range = nullptr;

    ~Mapping() {
        if (range) {
            const std::lock_guard lock(g_rangesMutex);
            range->end.store(0, std::memory_order_release);
            range->start.store(0, std::memory_order_release);
        }
        if (base) ::munmap(base, size);
    }
};

}  // namespace

std::shared_ptr<const char> MapFile(int descriptor, std::size_t size, bool populate) {
    if (size == 0) return nullptr;
    static std::once_flag installed;
    std::call_once(installed, InstallGuard);
    auto mapping = std::make_shared<Mapping>();
    {
        const std::lock_guard lock(g_rangesMutex);
        for (auto& range : g_ranges)
            if (range.end.load(std::memory_order_relaxed) == 0) {
                mapping->range = &range;
                break;
            }
        if (!mapping->range) return nullptr;
        // Held until published, so that no other mapping takes it meanwhile.
        mapping->range->start.store(1, std::memory_order_relaxed);
        mapping->range->end.store(1, std::memory_order_release);
    }
    // Populated now: the pages are the file system's, already in memory after a recent read.
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0),
                        descriptor, 0);
    if (base == MAP_FAILED) return nullptr;
    mapping->base = base;
    mapping->size = size;
    {
        const std::lock_guard lock(g_rangesMutex);
        const auto start = reinterpret_cast<std::uintptr_t>(base);
        mapping->range->end.store(0, std::memory_order_release);
        mapping->range->start.store(start, std::memory_order_release);
        mapping->range->end.store(start + size, std::memory_order_release);
    }
    return std::shared_ptr<const char>(mapping, static_cast<const char*>(base));
}

}  // namespace qmm

#else

namespace qmm {

std::shared_ptr<const char> MapFile(int, std::size_t, bool) {
    return nullptr;
}

}  // namespace qmm

#endif
