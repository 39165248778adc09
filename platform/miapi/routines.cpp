// Server routines: a routine looked up by its signature through the runtime's fast path, its parameters
// and results described by the server's reply, and its call with argument values into a row of results.
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "errnums.h"
#include "fastpath.h"
#include "platform/miapi/connection.h"
#include "platform/miapi/events.h"
#include "platform/miapi/params.h"
#include "platform/miapi/results.h"
#include "platform/miapi/types.h"
#include "sqlca.h"
#include "sqltypes.h"

struct mi_routine {
    int32_t id = 0;                          // the server's routine id
    std::vector<const mi_type_desc *> params;
    std::shared_ptr<miapi::ResultRows> results; // the descriptor of the results and the row they come into
};

namespace {

std::set<const mi_routine *> &routines()
{
    static std::set<const mi_routine *> all;
    return all;
}

bool known(const mi_routine *routine)
{
    return routine != nullptr && routines().count(routine) != 0;
}

// The descriptor of each item of a description list; false, with the error raised, for a type that has
// no host form here or that the library does not pass (a collection or row, whose whole type the
// description does not carry).
bool describe(mi_connection *conn, const fproutine_item *items, int count, std::vector<const mi_type_desc *> &out)
{
    for (int i = 0; i < count; ++i) {
        const mi_type_desc *type = miapi::typeDescriptor(items[i].type, items[i].length);
        if (SQLT_ISCOLLORROW(type->id->code) || miapi::hostForm(type->id->code, type->lengthWord).hostType == 0) {
            miapi::raiseError(conn, errnum::kClientApiColumnType, type->name.c_str());
            return false;
        }
        out.push_back(type);
    }
    return true;
}

void freeLists(fproutine_desc &desc)
{
    std::free(desc.first_items);
    std::free(desc.first_flags);
    std::free(desc.second_items);
    std::free(desc.second_flags);
}

// A routine record from the server's description: nullptr with the error raised.
mi_routine *fromDescription(mi_connection *conn, int32_t id, const fproutine_desc &desc)
{
    auto routine = std::make_unique<mi_routine>();
    routine->id = id;
    auto results = std::make_shared<mi_row_desc>();
    if (!describe(conn, desc.first_items, desc.first_count, routine->params) ||
        !describe(conn, desc.second_items, desc.second_count, results->types))
        return nullptr;
    results->names.assign(results->types.size(), std::string());
    routine->results = miapi::rowsOf(conn, std::move(results));
    return routine->results ? routine.release() : nullptr;
}

} // namespace

extern "C" {

mi_routine *mi_routine_get(mi_connection *conn, const char *signature)
{
    if (miapi::refused("mi_routine_get", conn) || !miapi::enter(conn, "mi_routine_get"))
        return nullptr;
    if (signature == nullptr) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_routine_get");
        return nullptr;
    }
    fproutine_desc desc{};
    int32_t id = 0;
    if (_sqgetroutine(signature, &desc, &id, nullptr) != 0) {
        miapi::raiseRuntimeOutcome(conn);
        return nullptr;
    }
    mi_routine *routine = fromDescription(conn, id, desc);
    freeLists(desc);
    if (routine != nullptr)
        routines().insert(routine);
    return routine;
}

int mi_routine_end(mi_routine *routine)
{
    if (!known(routine)) {
        miapi::raiseError(nullptr, errnum::kClientApiBadArgument, "mi_routine_end");
        return -1;
    }
    routines().erase(routine);
    delete routine;
    return 0;
}

int mi_routine_param_count(mi_routine *routine)
{
    return known(routine) ? static_cast<int>(routine->params.size()) : -1;
}

mi_type_desc *mi_routine_param_type(mi_routine *routine, int i)
{
    if (!known(routine) || i < 0 || static_cast<size_t>(i) >= routine->params.size())
        return nullptr;
    return const_cast<mi_type_desc *>(routine->params[static_cast<size_t>(i)]);
}

mi_row_desc *mi_routine_result_desc(mi_routine *routine)
{
    return known(routine) ? routine->results->desc.get() : nullptr;
}

mi_row *mi_routine_exec(mi_connection *conn, mi_routine *routine, int binary, int count, MI_DATUM *values,
                        int *lengths, int *nulls, char **types, int *error)
{
    int ignored = 0;
    int &failed = error != nullptr ? *error : ignored;
    failed = -1;
    if (miapi::refused("mi_routine_exec", conn) || !miapi::enter(conn, "mi_routine_exec"))
        return nullptr;
    if (!known(routine)) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_routine_exec");
        return nullptr;
    }
    miapi::ParamItems args;
    if (!args.build(conn, binary, count, values, lengths, nulls, types)) {
        miapi::raiseError(conn, args.refusalError, args.refusal.c_str());
        return nullptr;
    }
    miapi::ResultRows &results = *routine->results;
    if (!results.items.empty() && !miapi::ownTarget(conn, results))
        return nullptr;
    const int code = _sqfastpath(routine->id, args.in(), results.items.empty() ? nullptr : &results.out, nullptr, nullptr);
    if (miapi::raiseRuntimeOutcome(conn) || code != 0)
        return nullptr;
    if (!results.items.empty() && !miapi::settleText(results.current)) {
        miapi::raiseError(conn, errnum::kNoMemory, nullptr);
        return nullptr;
    }
    failed = 0;
    return results.items.empty() ? nullptr : results.current;
}

} // extern "C"
