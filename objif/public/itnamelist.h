// itnamelist.h: lists to offer choices from. ITDBNameList holds the databases of a server as
// "database@server" entries; ITSystemNameList the servers the client API knows. A list is filled by
// Create and walked both ways: the position lies between names, so Next, Next, Previous gives the second
// name twice. Copies of a handle share the list and its position.
#ifndef TSN_IT_NAMELIST_H
#define TSN_IT_NAMELIST_H

#include "iterrmgr.h"
#include "itstring.h"

class ITConnection;

class ITDBNameList : public ITErrorManager {
public:
    ITDBNameList();
    ITDBNameList(const ITDBNameList &other);
    ITDBNameList &operator=(const ITDBNameList &other);

    // From the default server, from the named server, or over the open connection: 1, or 0.
    int Create();
    int Create(const ITString &system);
    int Create(ITConnection &connection);
    // ITString::Null past either end or before a successful Create.
    const ITString &NextDBName();
    const ITString &PreviousDBName();
    // A name with "@" matches a whole entry; a plain one the database part of an entry (case ignored).
    int IsDBName(const ITString &name);
    void Reset();
};

class ITSystemNameList : public ITErrorManager {
public:
    ITSystemNameList();
    ITSystemNameList(const ITSystemNameList &other);
    ITSystemNameList &operator=(const ITSystemNameList &other);

    // 1 when at least one server is known.
    int Create();
    const ITString &NextSystemName();
    const ITString &PreviousSystemName();
    // Case ignored.
    int IsSystemName(const ITString &name);
    void Reset();
};

#endif // TSN_IT_NAMELIST_H
