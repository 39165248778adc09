// The in-process runtime of the end-to-end tests (see inprocess_runtime.h).
#include "e2e/support/inprocess_runtime.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "envtable.h"
#include "sqlca.h"
#include "sqlconnect.h"

namespace e2e {

InProcessRuntime::InProcessRuntime()
{
    const char *stage = std::getenv("RIRAVAROVIR");
    if (stage == nullptr || !std::filesystem::exists(std::string(stage) + "/lib/tsnengine"))
        return;
    std::string pattern = (std::filesystem::temp_directory_path() / "tsn_e2e_types_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return;
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/data");
    std::ofstream(root_ + "/zavevozu") << "engine feipcpip &local tsnengine\n";
    // The runtime reads its settings at its first call, and the engine it starts inherits them.
    const std::pair<const char *, std::string> settings[] = {{"HOME", root_},
                                                             {"TSN_ENGINE_DATA", root_ + "/data"},
                                                             {"TESSARANZAVEVOZU", root_ + "/zavevozu"},
                                                             {"TESSARANSERVER", "engine"}};
    for (const auto &[name, value] : settings) {
        const char *before = std::getenv(name);
        saved_.push_back({name, before != nullptr, before != nullptr ? before : ""});
        setenv(name, value.c_str(), 1);
    }
    ready_ = true;
}

InProcessRuntime::~InProcessRuntime()
{
    if (root_.empty())
        return;
    sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ORDERLY, 0);
    for (const SavedVariable &variable : saved_) {
        if (variable.had)
            setenv(variable.name, variable.value.c_str(), 1);
        else
            unsetenv(variable.name);
    }
    // The settings table read while the variables pointed here would still give the scratch folder's
    // values to names the process no longer sets: it is read again at the next lookup.
    gFreeEVars();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

int InProcessRuntime::statement(const std::string &text, std::vector<sqlvar_struct> inputs)
{
    sqstmt &record = records_.emplace_back();
    std::string copy = text;
    char *texts[] = {copy.data(), nullptr};
    sqli_stmt(1, &record, texts, static_cast<int>(inputs.size()), inputs.empty() ? nullptr : inputs.data(), nullptr,
              nullptr, nullptr, nullptr, -1, 0, 0);
    return sqlca.sqlcode;
}

sqcursor *InProcessRuntime::openCursor(const std::string &name, const std::string &text, int options)
{
    sqcursor *cursor = sqli_curs_locate(0, name.c_str(), SQLI_LOCATE_CURSOR);
    if (cursor == nullptr)
        return nullptr;
    std::string copy = text;
    char *texts[] = {copy.data(), nullptr};
    if (sqli_curs_decl_stat(0, cursor, name.c_str(), texts, nullptr, nullptr, options, nullptr, nullptr, 0, 0, 0) != 0)
        return nullptr;
    if (sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0) != 0)
        return nullptr;
    return cursor;
}

} // namespace e2e
