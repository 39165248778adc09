// The routine-manager handle: each operation goes to the routine manager it shares.
#include "objif/public/itroutine.h"
#include "objif/statements/routinemgrimpl.h"

namespace {

ITRoutineManagerImpl *managerOf(ITImpl *impl)
{
    // Unchecked as well: the constructor from a connection is what puts an ITRoutineManagerImpl
    // here.
    return static_cast<ITRoutineManagerImpl *>(impl);
}

} // namespace

ITRoutineManager::ITRoutineManager(ITConnection &connection) : ITErrorManager(new ITRoutineManagerImpl(connection)) {}
ITRoutineManager::ITRoutineManager(const ITRoutineManager &other) : ITErrorManager(static_cast<const ITErrorManager &>(other)) {}
ITRoutineManager &ITRoutineManager::operator=(const ITRoutineManager &other)
{
    ITErrorManager::operator=(other);
    return *this;
}
ITRoutineManager::~ITRoutineManager() = default;

// The previous routine is forgotten before the lookup, even if that fails, so pointers got earlier
// from ParamType or ResultType must not be used afterwards.
int ITRoutineManager::GetRoutine(const ITString &signature) { return managerOf(impl)->GetRoutine(signature); }
const ITTypeInfo *ITRoutineManager::ResultType() const { return managerOf(impl)->ResultType(); }
// Gives -1 while no routine is held, so 0 means a routine without parameters.
int ITRoutineManager::NumParams() const { return managerOf(impl)->NumParams(); }
const ITTypeInfo *ITRoutineManager::ParamType(int i) const { return managerOf(impl)->ParamType(i); }
ITValue *ITRoutineManager::Param(int i) const { return managerOf(impl)->Param(i); }
// The manager takes its own reference on the value and releases the one it replaces; the caller's
// reference stays the caller's.
int ITRoutineManager::SetParam(int i, ITDatum *value) { return managerOf(impl)->SetParam(i, value); }
ITValue *ITRoutineManager::ExecForValue(ITEssential **outer) { return managerOf(impl)->ExecForValue(outer); }
