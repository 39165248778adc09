// itroutine.h: server routines. An ITRoutineManager looks a routine of the server up by its signature
// ("function name(type, ...)", "procedure name(...)" or a bare name), tells its parameters' and result's
// types, keeps a value object for each parameter that the application sets like any other value, and runs
// the routine for its result value. Its errors reach its callbacks before the connection's.
#ifndef TSN_IT_ROUTINE_H
#define TSN_IT_ROUTINE_H

#include "itconnection.h"
#include "iterrmgr.h"
#include "itstring.h"
#include "ittypeinfo.h"
#include "itvalue.h"

class ITRoutineManager : public ITErrorManager {
public:
    explicit ITRoutineManager(ITConnection &connection);
    ITRoutineManager(const ITRoutineManager &other);
    ITRoutineManager &operator=(const ITRoutineManager &other);
    ~ITRoutineManager() override;

    // Looks the routine up and gives each parameter a NULL value of its type: 1, or 0 with no routine.
    int GetRoutine(const ITString &signature);
    // The result's type; the row of the results for a routine that gives several; null for one that gives
    // none or before a routine is found.
    const ITTypeInfo *ResultType() const;
    // The number of parameters, -1 before a routine is found.
    int NumParams() const;
    const ITTypeInfo *ParamType(int i) const;
    // Parameter i with one reference for the caller, or null.
    ITValue *Param(int i) const;
    // Makes value parameter i (the server converts it to the parameter's type when the routine runs): 1, or
    // 0 outside the parameters.
    int SetParam(int i, ITDatum *value);
    // Runs the routine with the parameters' current values: its result (the row of the results when it
    // gives several) with one reference for the caller; null when it failed or gives no result.
    ITValue *ExecForValue(ITEssential **outer = nullptr);
};

#endif // TSN_IT_ROUTINE_H
