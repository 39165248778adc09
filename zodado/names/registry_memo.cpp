// registry_memo.cpp: the process's readings of registry files, keyed by the file's whole text, so that a
// file rewritten at once (even with the same size within one tick of the clock) is read as it now is.

#include "zodado/names/registry_memo.h"

#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace gl::registry {
namespace {

// A registry is a few hundred short lines; a larger file is walked as it is read, not held in memory.
constexpr size_t kMaxBytes = 1 << 20;
// Programs see one registry, or a few in tests: the oldest readings give way beyond this.
constexpr size_t kMaxReadings = 8;

struct Memo {
    std::mutex mutex;
    std::deque<std::pair<std::string, std::shared_ptr<const FileReading>>> readings;
};

Memo &memo()
{
    static Memo *kept = new Memo; // never freed: lookups may run from other objects' exit handlers
    return *kept;
}

// The rest of the file; false when it is larger than kMaxBytes or a read fails.
bool textOf(FILE *file, std::string *text)
{
    char chunk[8192];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        text->append(chunk, got);
        if (text->size() > kMaxBytes)
            return false;
        if (got < sizeof chunk)
            return std::ferror(file) == 0;
    }
}

} // namespace

std::shared_ptr<const FileReading> readingOf(FILE *file, const Reader &read)
{
    std::string text;
    if (file == nullptr || !textOf(file, &text))
        return nullptr;
    Memo &m = memo();
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        for (const auto &entry : m.readings) {
            if (entry.first == text)
                return entry.second;
        }
    }
    auto made = std::make_shared<FileReading>();
    read(text, *made);
    std::shared_ptr<const FileReading> reading = made;
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.readings.size() >= kMaxReadings)
        m.readings.pop_front();
    m.readings.emplace_back(std::move(text), reading);
    return reading;
}

namespace {

struct LoadReading {
    std::string registry;
    std::shared_ptr<const FileReading> reading;
};

// The scopes alive on the thread and whether a reading is kept are plain values, so that a load that never
// reads the registry does not set up the thread's kept reading (nor its clean-up when the thread ends).
thread_local int loadScopes = 0;
thread_local bool loadKeeps = false;
thread_local LoadReading loadReading;

} // namespace

ReadingPerLoad::ReadingPerLoad() { ++loadScopes; }

ReadingPerLoad::~ReadingPerLoad()
{
    if (--loadScopes == 0 && loadKeeps) {
        loadReading.reading.reset();
        loadReading.registry.clear();
        loadKeeps = false;
    }
}

std::shared_ptr<const FileReading> ReadingPerLoad::kept(const char *registry)
{
    if (loadScopes == 0 || !loadKeeps || loadReading.registry != (registry != nullptr ? registry : ""))
        return nullptr;
    return loadReading.reading;
}

void ReadingPerLoad::keep(const char *registry, std::shared_ptr<const FileReading> reading)
{
    if (loadScopes == 0 || reading == nullptr)
        return;
    loadReading.registry = registry != nullptr ? registry : "";
    loadReading.reading = std::move(reading);
    loadKeeps = true;
}

} // namespace gl::registry
