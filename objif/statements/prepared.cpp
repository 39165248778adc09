// Prepared texts: preparing on the borrowed connection, one parameter value per placeholder made by the
// value factories, and dropping.
#include <new>

#include "errnums.h"
#include "objif/connection/connimpl.h"
#include "objif/public/ittypeinfo.h"
#include "objif/statements/preparedimpl.h"

namespace {

// A placeholder whose type nobody names takes text: the longest VARCHAR the server has.
constexpr char kDefaultParamType[] = "varchar(255)";

} // namespace

ITPreparedImpl::ITPreparedImpl(const ITConnection &c) : ITConnectedImpl(c) {}

ITPreparedImpl::~ITPreparedImpl() = default;

ITValue *ITPreparedImpl::makeParam(const ITString &type, ITEssential **outer, int precision, int scale, int qualifier)
{
    return makeNullValue(ITTypeInfo(connection, type, precision, scale, qualifier), outer);
}

int ITPreparedImpl::Prepare(const ITString &text, int count, const ITString *types, ITEssential **outers)
{
    if (Drop() == 0)
        return 0;
    mi_connection *conn = setupConn();
    if (conn == nullptr)
        return 0;
    queryText = text;
    statement = text.Data() != nullptr ? mi_prepare(conn, text.Data(), nullptr) : nullptr;
    if (statement == nullptr) {
        cleanupConn();
        return 0;
    }
    connection.CheckInConn();
    command = mi_statement_command_name(statement);
    paramCount = itCountQuestionMarks(queryText.Data());
    if (count != 0 && count != paramCount) {
        DispatchOwnError(*this, errnum::kObjPlaceholderCount);
        Drop();
        cleanupConn();
        return 0;
    }
    params = new (std::nothrow) ITValue *[static_cast<size_t>(paramCount > 0 ? paramCount : 1)]();
    if (params == nullptr) {
        DispatchOwnError(*this, errnum::kObjBindArrays);
        Drop();
        cleanupConn();
        return 0;
    }
    int precision = -1;
    int scale = -1;
    int qualifier = -1;
    const bool isInsert = command.EqualNoCase("INSERT") != 0;
    for (int i = 0; i < paramCount; ++i) {
        ITString type;
        if (types != nullptr) {
            type = types[i];
        } else if (isInsert) {
            type = mi_parameter_type_name(statement, i);
            precision = mi_parameter_precision(statement, i);
            scale = mi_parameter_scale(statement, i);
            qualifier = mi_parameter_qualifier(statement, i);
        }
        if (type.Data() == nullptr)
            type = kDefaultParamType;
        params[i] = makeParam(type, outers != nullptr ? &outers[i] : nullptr, precision, scale, qualifier);
        if (params[i] == nullptr) {
            Drop();
            cleanupConn();
            return 0;
        }
    }
    cleanupConn();
    return 1;
}

int ITPreparedImpl::Drop()
{
    // On a closed connection the client API only frees its record of the statement; the server is not
    // reached.
    if (statement != nullptr)
        mi_drop_prepared_statement(statement);
    if (params != nullptr) {
        for (int i = 0; i < paramCount; ++i) {
            if (params[i] != nullptr)
                params[i]->Release();
        }
        delete[] params;
        params = nullptr;
    }
    command = ITString::Null;
    queryText = ITString::Null;
    statement = nullptr;
    paramCount = -1;
    return 1;
}

ITValue *ITPreparedImpl::Param(int i)
{
    if (params == nullptr || i < 0 || i >= paramCount || params[i] == nullptr)
        return nullptr;
    params[i]->AddRef();
    return params[i];
}

int ITPreparedImpl::SetParam(int i, ITDatum *value)
{
    // A parameter is never empty: a NULL is a value object holding NULL.
    if (params == nullptr || i < 0 || i >= paramCount || params[i] == nullptr || value == nullptr)
        return 0;
    value->AddRef();
    params[i]->Release();
    params[i] = value;
    return 1;
}
