// namelistimpl.h: the implementation objects of the name lists (see itnamelist.h for the handles).
#ifndef TSN_OBJIF_NAMELISTIMPL_H
#define TSN_OBJIF_NAMELISTIMPL_H

#include <string>
#include <vector>

#include "mi.h"
#include "objif/errors/errmgrimpl.h"

class ITConnection;

// The walked array of names both lists share.
class ITNameListBase : public ITErrorManagerImpl {
public:
    ITNameListBase() = default;
    // The names are shared texts; a list that is not valid copies none.
    ITNameListBase(const ITNameListBase &other);
    ~ITNameListBase() override;
    ITNameListBase &operator=(const ITNameListBase &) = delete;

    const ITString &Next();
    const ITString &Previous();
    void Reset() { position = 0; }

protected:
    ITString *names = nullptr;
    int count = 0;
    int valid = 0;
    int position = 0;

    // Replaces the names: 1, or 0 (the list not valid) when there is no memory for them.
    int Keep(const std::vector<std::string> &found);
};

class ITDBNameListImpl : public ITNameListBase {
public:
    int Create();
    int Create(const ITString &system);
    int Create(ITConnection &connection);
    int IsDBName(const ITString &name) const;

private:
    mi_connection_info block{};

    // The names of conn's server (null: the default server), this list hearing the errors: 1, or 0.
    int Fill(mi_connection *conn);
};

class ITSystemNameListImpl : public ITNameListBase {
public:
    int Create();
    int IsSystemName(const ITString &name) const;
};

#endif // TSN_OBJIF_NAMELISTIMPL_H
