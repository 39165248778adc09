// Operations on a borrowed connection: lending and giving back, the chain of errors while an operation
// runs, null value objects by type, and value objects bound as parameters.
#include "errnums.h"
#include "objif/statements/connectedimpl.h"
#include "objif/connection/connimpl.h"
#include "objif/public/itfactory.h"

ITConnectedImpl::ITConnectedImpl(const ITConnection &c) : connection(c), stamp(c.GetStamp())
{
    SetActive(0);
}

ITConnectedImpl::~ITConnectedImpl() = default;

ITErrorManagerImpl *ITConnectedImpl::ConnectionManager()
{
    return static_cast<ITErrorManagerImpl *>(ITImpl::GetImpl(connection));
}

ITCallbackResult ITConnectedImpl::GotEvent(int event, void *data)
{
    if (event == MI_EVENT_ERROR || event == MI_EVENT_WARNING || event == kOwnErrorEvent)
        return ITErrorManagerImpl::GotEvent(event, data);
    return 0;
}

mi_connection *ITConnectedImpl::setupConn()
{
    if (!ConnectionOpen()) {
        DispatchOwnError(*this, errnum::kObjNotOpen);
        return nullptr;
    }
    mi_connection *conn = connection.CheckOutConn();
    if (conn == nullptr) {
        DispatchOwnError(*this, errnum::kObjConnectionBusy);
        return nullptr;
    }
    AddErrorManager(ConnectionManager());
    SetActive(1);
    return conn;
}

void ITConnectedImpl::cleanupConn()
{
    RemoveErrorManager(ConnectionManager());
    SetActive(0);
    // Whether or not the operation gave the connection back already, it ends up not lent.
    connection.CheckOutConn();
    connection.CheckInConn();
}

ITValue *ITConnectedImpl::makeNullValue(const ITTypeInfo &type, ITEssential **outer)
{
    ITMVDesc desc{};
    desc.vf_datalen = 0;
    desc.vf_connection = &connection;
    desc.vf_libmivaluetype = MI_NULL_VALUE;
    desc.vf_datum = nullptr;
    desc.vf_typedesc = &type;
    desc.vf_outerunknown = outer != nullptr ? *outer : nullptr;
    desc.vf_preservedata = nullptr;
    ITValue *value = ITFactoryList::DatumToValue(desc);
    if (value != nullptr && outer != nullptr)
        *outer = desc.vf_outerunknown;
    return value;
}

bool ITConnectedImpl::bindValues(ITValue *const *values, int count, bool formatNChar)
{
    ITParamBinding &binding = paramBinding;
    if (!binding.Allocate(count)) {
        DispatchOwnError(*this, errnum::kObjBindArrays);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!binding.Bind(values[i], formatNChar))
            return false;
    }
    return true;
}
