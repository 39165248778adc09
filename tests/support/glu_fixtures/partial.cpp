// A plug-in that offers only its first entry point, so that binding the others fails.
#include <cstring>

extern "C" __attribute__((visibility("default"))) int glu_getIcuDataFileName(char *name, int size)
{
    if (size < 11)
        return -1;
    std::strcpy(name, "gluicu.dat");
    return 0;
}
