// Fuzz target for the engine's request reader: any bytes, delivered in pieces, are read by a session that
// has negotiated its capabilities and has a database with a table open; the session must answer or end,
// never crash or hang.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/server_session.h"

namespace {

using tsn::engine::ConnectRequest;
using tsn::engine::EngineSettings;
using tsn::engine::ServerSession;

constexpr size_t kMaxInput = 1 << 16;

std::string encode(std::initializer_list<int> words, const std::string &tail = {})
{
    std::string out;
    for (int w : words) {
        out.push_back(static_cast<char>((w >> 8) & 0xFF));
        out.push_back(static_cast<char>(w & 0xFF));
    }
    return out + tail;
}

// The scratch data folder, removed when the process ends. The name is never freed, so that the exit
// handler can still read it after static objects are gone.
const std::string &dataDir()
{
    static const std::string *dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tsn_fuzz_requests_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            abort();
        auto *made = new std::string(pattern);
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dataDir(), ec);
        });
        return made;
    }();
    return *dir;
}

// A session after the capability exchange, on a database with one table.
std::unique_ptr<ServerSession> readySession()
{
    EngineSettings settings;
    settings.dataDir = dataDir();
    auto session = std::make_unique<ServerSession>(settings, ConnectRequest{});
    std::string out;
    session->receive(encode({126, 6}, "\xFF\xFE\x9F\xFE\x74\xA8") + encode({12}), out);
    static const std::string setup[] = {"create database fuzz", "database fuzz",
                                        "create table t ( a integer , b char ( 4 ) , c decimal ( 6 , 2 ) )"};
    for (const std::string &text : setup) {
        std::string command = encode({1, 0, static_cast<int>(text.size())}, text);
        if (text.size() % 2 != 0)
            command.push_back('\0');
        session->receive(command + encode({22, 7, 11, 12}), out);
    }
    return session;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    std::unique_ptr<ServerSession> session = readySession();
    const std::string input(reinterpret_cast<const char *>(data), size);
    // The first byte chooses the size of the pieces the bytes arrive in.
    const size_t piece = size > 0 ? 1 + static_cast<uint8_t>(input[0]) % 64 : 1;
    std::string out;
    for (size_t at = 1; at < input.size() && !session->ended(); at += piece)
        session->receive(std::string_view(input).substr(at, piece), out);
    session.reset();
    // Databases an input made do not pile up in the data folder.
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dataDir(), ec))
        if (entry.path().filename().string().rfind("fuzz.db", 0) != 0)
            std::filesystem::remove(entry.path(), ec);
    return 0;
}
