// routinemgrimpl.h: the implementation behind ITRoutineManager: a routine of the client API found by its
// signature, the types of its parameters and result, a value object per parameter, and its call on the
// borrowed connection into a value kept alive by a saved copy of the result row.
#ifndef TSN_OBJIF_ROUTINEMGRIMPL_H
#define TSN_OBJIF_ROUTINEMGRIMPL_H

#include <memory>
#include <vector>

#include "mi.h"
#include "objif/statements/connectedimpl.h"
#include "objif/rows/savedrow.h"

class ITRoutineManagerImpl : public ITConnectedImpl {
public:
    explicit ITRoutineManagerImpl(ITConnection &c);
    ~ITRoutineManagerImpl() override;

    int GetRoutine(const ITString &signature);
    const ITTypeInfo *ResultType() const { return resultType.get(); }
    int NumParams() const { return routine != nullptr ? static_cast<int>(params.size()) : -1; }
    const ITTypeInfo *ParamType(int i) const;
    ITValue *Param(int i) const;
    int SetParam(int i, ITDatum *value);
    ITValue *ExecForValue(ITEssential **outer);

private:
    mi_routine *routine = nullptr;
    std::vector<ITTypeInfo> paramTypes;
    std::vector<ITValue *> params;
    mi_row_desc *results = nullptr;
    std::unique_ptr<ITTypeInfo> resultType;
    ITSaveSet *saveSet = nullptr;

    void Forget();
    bool Describe();
    // The value of a saved result row: its one column, or the row of several.
    ITValue *ResultValue(ITSavedRow *saved, ITEssential **outer);
};

#endif // TSN_OBJIF_ROUTINEMGRIMPL_H
