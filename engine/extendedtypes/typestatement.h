/*
 * What the statements that name and drop types (CREATE ROW TYPE, CREATE DISTINCT TYPE, DROP ROW TYPE,
 * DROP TYPE) share: no rows, no inputs, and a run that changes the schema inside a savepoint of its own,
 * so a failure leaves the database as it was.
 */
#ifndef TSN_ENGINE_TYPESTATEMENT_H
#define TSN_ENGINE_TYPESTATEMENT_H

#include <string>
#include <vector>

#include "engine/session/sqlsession.h"

namespace tsn::engine {

// Whether a word names a built-in type, which no named type may take.
bool isBuiltInTypeName(const Token &name);

class TypeStatement : public EngineStatement {
public:
    TypeStatement(Session::Impl &session, int type) : session_(session), type_(type) {}

    int type() const override { return type_; }
    const std::vector<ColumnInfo> &columns() const override { return noColumns_; }
    const std::vector<InputInfo> &inputs() const override { return noInputs_; }
    Status bind(size_t, const Value &) override;
    Status fetch(std::vector<Value> &, bool &more) override;
    void close() override {}
    void detach() override { detached_ = true; }
    Status execute(ExecResult &result) override;

protected:
    // The type's name at the cursor, kept in name_: -201 for a word that is no name or a built-in type's.
    Status readName(TokenCursor &cursor);
    // What may follow the name of a dropped type: RESTRICT, then nothing (-201 for anything else).
    static Status dropEnd(TokenCursor &cursor);
    // The change itself, on session_.db inside the savepoint.
    virtual Status change() = 0;

    Session::Impl &session_;
    std::string name_;

private:
    int type_;
    bool detached_ = false;
    std::vector<ColumnInfo> noColumns_;
    std::vector<InputInfo> noInputs_;
};

} // namespace tsn::engine

#endif // TSN_ENGINE_TYPESTATEMENT_H
