// itfactory.h: the value-factory registry. Values are made only through it: it maps a server type name to
// the factory entry (MakeValue) of the value class that serves the type.
#ifndef TSN_IT_FACTORY_H
#define TSN_IT_FACTORY_H

struct ITMVDesc;
class ITValue;

// A value class's factory entry: the new value for the descriptor, or null.
typedef ITValue *(*ITMakeValue)(ITMVDesc *desc);

class ITFactoryList {
public:
    // Prepares the registry before any value is made; later calls change nothing.
    static void Init();
    // The factory entry for a type name (as the server spells it), or null when no class serves it.
    static ITMakeValue Find(const char *typeName);
    // The new value for the descriptor's type: the class of the type's name, else of its source type's,
    // else the raw-data value. Null when the class refuses the descriptor.
    static ITValue *DatumToValue(ITMVDesc &desc);
};

#endif // TSN_IT_FACTORY_H
