// Routines: the lookup by signature with a NULL value object per parameter, the types, and the call with
// the parameters' values into a result value.
#include "errnums.h"
#include "objif/connection/connimpl.h"
#include "objif/public/itfactory.h"
#include "objif/statements/routinemgrimpl.h"
#include "objif/rows/rowvalimpl.h"

namespace {

// The value code of a row the client API hands out: not NULL.
constexpr int kNotNull = 2;
// What a row value's descriptor gives as its length: a pointer's size.
constexpr long kRowLength = 8;

} // namespace

ITRoutineManagerImpl::ITRoutineManagerImpl(ITConnection &c) : ITConnectedImpl(c) {}

ITRoutineManagerImpl::~ITRoutineManagerImpl()
{
    Forget();
    if (saveSet != nullptr)
        saveSet->Release();
}

void ITRoutineManagerImpl::Forget()
{
    for (ITValue *p : params) {
        if (p != nullptr)
            p->Release();
    }
    params.clear();
    paramTypes.clear();
    resultType.reset();
    results = nullptr;
    if (routine != nullptr)
        mi_routine_end(routine);
    routine = nullptr;
}

bool ITRoutineManagerImpl::Describe()
{
    const int count = mi_routine_param_count(routine);
    paramTypes.reserve(static_cast<size_t>(count));
    params.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        paramTypes.emplace_back(connection, mi_routine_param_type(routine, i));
        params.push_back(makeNullValue(paramTypes.back(), nullptr));
        if (params.back() == nullptr)
            return false;
    }
    results = mi_routine_result_desc(routine);
    const int resultCount = mi_column_count(results);
    if (resultCount == 1)
        resultType = std::make_unique<ITTypeInfo>(connection, mi_column_typedesc(results, 0));
    else if (resultCount > 1)
        resultType = std::make_unique<ITTypeInfo>(connection, results);
    return true;
}

int ITRoutineManagerImpl::GetRoutine(const ITString &signature)
{
    Forget();
    mi_connection *conn = setupConn();
    if (conn == nullptr)
        return 0;
    routine = mi_routine_get(conn, signature.Data());
    // The values are made with the connection not lent, as any value is.
    connection.CheckInConn();
    if (routine == nullptr || !Describe()) {
        Forget();
        cleanupConn();
        return 0;
    }
    cleanupConn();
    return 1;
}

const ITTypeInfo *ITRoutineManagerImpl::ParamType(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < paramTypes.size() ? &paramTypes[static_cast<size_t>(i)] : nullptr;
}

ITValue *ITRoutineManagerImpl::Param(int i) const
{
    if (i < 0 || static_cast<size_t>(i) >= params.size())
        return nullptr;
    ITValue *p = params[static_cast<size_t>(i)];
    p->AddRef();
    return p;
}

int ITRoutineManagerImpl::SetParam(int i, ITDatum *value)
{
    // A parameter is never empty: a NULL is a value object holding NULL.
    if (i < 0 || static_cast<size_t>(i) >= params.size() || value == nullptr)
        return 0;
    value->AddRef();
    params[static_cast<size_t>(i)]->Release();
    params[static_cast<size_t>(i)] = value;
    return 1;
}

ITValue *ITRoutineManagerImpl::ResultValue(ITSavedRow *saved, ITEssential **outer)
{
    ITMVDesc desc{};
    desc.vf_connection = &connection;
    desc.vf_typedesc = resultType.get();
    desc.vf_outerunknown = outer != nullptr ? *outer : nullptr;
    desc.vf_preservedata = saved;
    if (mi_column_count(results) > 1) {
        desc.vf_datalen = kRowLength;
        desc.vf_libmivaluetype = kNotNull;
        desc.vf_datum = saved->Copy();
        // As the factory does for a single value: outer, when given, receives the row's own ITEssential.
        auto *made = new ITRowValImpl(&desc, results);
        if (outer != nullptr)
            made->QueryInterface(ITEssentialIID, reinterpret_cast<void **>(outer));
        void *row = nullptr;
        made->QueryInterface(ITRowIID, &row);
        made->Release();
        ITValue *value = nullptr;
        if (static_cast<ITRow *>(row)->QueryInterface(ITValueIID, reinterpret_cast<void **>(&value)) == 0)
            value = nullptr;
        static_cast<ITRow *>(row)->Release();
        return value;
    }
    int length = 0;
    const int kind = mi_value(saved->Copy(), 0, &desc.vf_datum, &length);
    if (kind == MI_ERROR)
        return nullptr;
    desc.vf_libmivaluetype = kind;
    desc.vf_datalen = length;
    ITValue *value = ITFactoryList::DatumToValue(desc);
    if (value != nullptr && outer != nullptr)
        *outer = desc.vf_outerunknown;
    return value;
}

ITValue *ITRoutineManagerImpl::ExecForValue(ITEssential **outer)
{
    mi_connection *conn = setupConn();
    if (conn == nullptr)
        return nullptr;
    if (routine == nullptr) {
        DispatchOwnError(*this, errnum::kObjNoRoutine);
        cleanupConn();
        return nullptr;
    }
    ITValue *result = nullptr;
    if (bindValues(params.data(), static_cast<int>(params.size()), true)) {
        ITParamBinding &binding = paramBinding;
        int error = 0;
        mi_row *row = mi_routine_exec(conn, routine, 1, binding.Count(), binding.Values(), binding.Lengths(),
                                      binding.Nulls(), binding.Types(), &error);
        if (row != nullptr) {
            // The save set borrows the connection itself.
            connection.CheckInConn();
            if (saveSet == nullptr)
                saveSet = new ITSaveSet(connection);
            auto *saved = new ITSavedRow(row, saveSet);
            if (saved->Copy() != nullptr)
                result = ResultValue(saved, outer);
            saved->Release();
        }
    }
    cleanupConn();
    return result;
}
