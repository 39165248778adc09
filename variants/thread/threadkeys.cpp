// The process-wide keys, mutexes and condition of the thread-safe runtime: made once, in a fixed order,
// before any thread uses its record; destroyed on request.
#include "genlib/thread/alltcb.h"

#include "sqli/connection/connection.h"

extern "C" {

tsnOS_key_t allkey = 0;
tsnOS_key_t initgls_key = 0;
tsnOS_mutex_t global_mutex = nullptr;
tsnOS_mutex_t ns_mutex = nullptr;
tsnOS_mutex_t ostcb_mutex = nullptr;
tsnOS_mutex_t env_mutex = nullptr;
tsnOS_mutex_t ldxtbl_mutex = nullptr;
tsnOS_mutex_t hashtbl_mutex = nullptr;
tsnOS_mutex_t dormant_mutex = nullptr;
tsnOS_mutex_t sleep_mutex = nullptr;
tsnOS_cond_t sleep_cond = nullptr;
tsnOS_mutex_t initgls_once = nullptr;
tsnOS_mutex_t rir_env_mutex = nullptr;
tsnOS_mutex_t init_once_block = nullptr;
int16_t KEYSCREATED = 0;

}  // extern "C"

namespace {

enum class Kind { key, mutex, recursive, condition };

struct Made {
    Kind kind;
    const char *name;
    int flavour;
};

// The objects in the order of their making; the handle of each is found by its place (handleOf).
constexpr Made kObjects[] = {
    {Kind::key, nullptr, 0},                     // allkey
    {Kind::mutex, nullptr, 1},                   // the connection list's
    {Kind::mutex, nullptr, 1},                   // global_mutex
    {Kind::mutex, nullptr, 1},                   // ns_mutex
    {Kind::mutex, nullptr, 1},                   // ostcb_mutex
    {Kind::recursive, nullptr, 1},               // env_mutex
    {Kind::mutex, nullptr, 1},                   // ldxtbl_mutex
    {Kind::mutex, nullptr, 1},                   // hashtbl_mutex
    {Kind::mutex, nullptr, 1},                   // dormant_mutex
    {Kind::mutex, nullptr, 1},                   // sleep_mutex
    {Kind::condition, "sleep condition", 0},     // sleep_cond
    {Kind::recursive, nullptr, 1},               // initgls_once
    {Kind::recursive, nullptr, 2},               // rir_env_mutex
    {Kind::key, nullptr, 0},                     // initgls_key
};

void *handleOf(size_t index)
{
    void *const handles[] = {&allkey,        &_sqconlist()->mutex, &global_mutex, &ns_mutex,
                             &ostcb_mutex,   &env_mutex,           &ldxtbl_mutex, &hashtbl_mutex,
                             &dormant_mutex, &sleep_mutex,         &sleep_cond,   &initgls_once,
                             &rir_env_mutex, &initgls_key};
    static_assert(sizeof handles / sizeof handles[0] == sizeof kObjects / sizeof kObjects[0]);
    return handles[index];
}

void allDestructor(void *record) { AllDestructor(record); }

int make(size_t index)
{
    const Made &object = kObjects[index];
    void *handle = handleOf(index);
    switch (object.kind) {
    case Kind::key:
        return tsnOS_th_keycreate(static_cast<tsnOS_key_t *>(handle),
                                  index == 0 ? allDestructor : InitglsDestructor);
    case Kind::mutex:
        return tsnOS_mutexInit(static_cast<tsnOS_mutex_t *>(handle), object.name, object.flavour);
    case Kind::recursive:
        return tsnOS_recursive_mutexInit(static_cast<tsnOS_mutex_t *>(handle), object.name, object.flavour);
    case Kind::condition:
        return tsnOS_condInit(static_cast<tsnOS_cond_t *>(handle), object.name);
    }
    return -1;
}

// Destroys what a handle holds; a handle that was never made (after a failed Init_keys) is left alone.
void destroy(tsnOS_mutex_t *handle, Kind kind)
{
    if (*handle == nullptr)
        return;
    if (kind == Kind::recursive)
        tsnOS_recursive_mutexDestroy(*handle);
    else if (kind == Kind::condition)
        tsnOS_condDestroy(*handle);
    else
        tsnOS_mutexDestroy(*handle);
    *handle = nullptr;
}

}  // namespace

extern "C" {

int Init_keys(void)
{
    KEYSCREATED = 0;
    for (size_t i = 0; i < sizeof kObjects / sizeof kObjects[0]; ++i) {
        if (make(i) != 0) {
            KEYSCREATED = 1;
            return -1;
        }
    }
    KEYSCREATED = 1;
    return 0;
}

void Destroy_keys(void)
{
    if (KEYSCREATED == 0)
        return;
    destroy(&_sqconlist()->mutex, Kind::mutex);
    destroy(&global_mutex, Kind::mutex);
    destroy(&ns_mutex, Kind::mutex);
    destroy(&ostcb_mutex, Kind::mutex);
    destroy(&env_mutex, Kind::recursive);
    destroy(&ldxtbl_mutex, Kind::mutex);
    destroy(&hashtbl_mutex, Kind::mutex);
    destroy(&dormant_mutex, Kind::mutex);
    destroy(&sleep_mutex, Kind::mutex);
    destroy(&sleep_cond, Kind::condition);
    destroy(&rir_env_mutex, Kind::recursive);
    destroy(&initgls_once, Kind::recursive);
    destroy(&init_once_block, Kind::mutex);
    KEYSCREATED = 0;
}

}  // extern "C"
