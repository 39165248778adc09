// glubridge.cpp: starting and stopping the Unicode plug-in: the decision, the libraries of dllregistry,
// the binding of the entry points, the services handed over and the plug-in's data.

#include "zodado/glu/glubridge.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "zodado/gllocale.h"
#include "zodado/glu/gluregistry.h"
#include "zodado/services/libsvc.h"

extern "C" {

// Starts and stops the Unicode plug-in and holds its shared state: the in-use flag, the declared
// capability, the two data handles, the library records and the entry point pointers. A start
// checks capability and environment, opens the libraries of the registry in order, binds the
// pointers from the last one, hands over the services, then loads the Unicode data and the map.
// Each step relies on the one before it, since the later ones call through the bound pointers. A
// non-null pMap marks a finished start. Stopping runs the other way: data first, then pointers,
// then libraries.
int unicode_collate = 0;
int glu_capable = 0;
glu_handle pMap = nullptr;
glu_handle glu_cudata_t = nullptr;
tsnm_dlhandle handleglu[GLU_MAX_LIBRARIES] = {};

#define GLU_DEFINE_POINTER(result, name, params) result(*fn_##name) params = nullptr;
GLU_ENTRY_LIST(GLU_DEFINE_POINTER)
#undef GLU_DEFINE_POINTER

} // extern "C"

namespace {

// Used for whatever the start needs and cannot find, from an unset RIRAVAROVIR to a missing entry
// point.
constexpr int kErrNotFound = 8;
constexpr int kNowGlobal = -99;
constexpr int kDataNameSize = 32;

struct EntryPoint {
    const char *name;
    void **slot;
};

// Each row pairs an entry point's name with the address of its pointer: glu_lc_open becomes
// {"glu_lc_open", &fn_glu_lc_open}. The table comes from the same list as the pointers, so the two
// cannot drift apart.
#define GLU_ENTRY_ROW(result, name, params) {#name, reinterpret_cast<void **>(&fn_##name)},
const EntryPoint kEntryPoints[] = {GLU_ENTRY_LIST(GLU_ENTRY_ROW)};
#undef GLU_ENTRY_ROW
// Adding or removing an entry in the list stops the build until this number is changed with it.
static_assert(std::size(kEntryPoints) == 79, "the plug-in offers 79 entry points");

void setError(gl_locale_obj *loc, int error)
{
    if (loc != nullptr)
        *_gl_ext_errno(loc) = error;
}

// Logs the message, stores the error and returns -1, so that a failing step can leave in one
// statement. With a null loc only the message and the -1 remain.
int fail(gl_locale_obj *loc, int error, const char *message)
{
    gl_message(message);
    setError(loc, error);
    return -1;
}

// The installation tree, or NULL. A set-user-id program ignores RIRAVAROVIR, as the file search does, so
// that a user cannot make it load code from a folder of the user's choice.
const char *installationTree()
{
    if (_gl_secure_environment())
        return nullptr;
    const char *root = _gl_ext_getenv("RIRAVAROVIR");
    // An empty value counts as unset; otherwise the paths built from it would start at "/rir/" in
    // the root of the file system.
    return root != nullptr && root[0] != '\0' ? root : nullptr;
}

// Root "/opt/x", folder "dll" and name "a.so" give "/opt/x/rir/dll/a.so".
std::string treePath(const char *root, const char *folder, const std::string &name)
{
    std::string path(root);
    path.append("/rir/").append(folder).append("/").append(name);
    return path;
}

// The decimal value of GL_USEGLU, unset counting as 0.
long useGluSetting()
{
    const char *value = _gl_ext_getenv("GL_USEGLU");
    // Text that does not start with a number also gives 0, while "2abc" gives 2.
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0;
}

bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Binds every entry point in the library; false when one is missing.
bool bindEntryPoints(tsnm_dlhandle *library)
{
    bool all = true;
    for (const EntryPoint &entry : kEntryPoints) {
        // The loop goes on after a miss, so each slot ends up either bound by this library or
        // null.
        if (tsnm_dlsym(library, entry.slot, entry.name) != 0) {
            *entry.slot = nullptr;
            all = false;
        }
    }
    return all;
}

void unbindEntryPoints()
{
    for (const EntryPoint &entry : kEntryPoints)
        *entry.slot = nullptr;
}

// Owns the registry's stream, so that it is closed on early returns and when an allocation throws
// while the libraries are opened. Copying is deleted because two owners would close the same
// stream twice.
class RegistryFile {
public:
    explicit RegistryFile(const std::string &path) : file_(std::fopen(path.c_str(), "r")) {}
    ~RegistryFile()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    RegistryFile(const RegistryFile &) = delete;
    RegistryFile &operator=(const RegistryFile &) = delete;
    FILE *get() const { return file_; }

private:
    FILE *file_;
};

// A directory found by the file search, released through the services that allocated it.
class FoundDirectory {
public:
    FoundDirectory(gl_locale_obj *loc, const char *name) : dir_(gl_path_search_rpath(nullptr, loc, name, "etc", "")) {}
    ~FoundDirectory() { _gl_free_ptr(dir_); }
    FoundDirectory(const FoundDirectory &) = delete;
    FoundDirectory &operator=(const FoundDirectory &) = delete;
    const char *get() const { return dir_; }

private:
    char *dir_;
};

// Calls through the pointers without testing them, so it may run only after bindEntryPoints has
// found them all.
void handOverServices()
{
    fn_glu_setMallocFunc(_gl_ext_malloc);
    fn_glu_setCallocFunc(_gl_ext_calloc);
    fn_glu_setReallocFunc(_gl_ext_realloc);
    fn_glu_setFreeFunc(_gl_ext_free);
    fn_glu_setFgetcFunc(_gl_ext_getc);
    fn_glu_setFseekFunc(_gl_ext_fseek);
    fn_glu_setFtellFunc(_gl_ext_ftell);
    fn_glu_setFerrorFunc(_gl_ext_ferror);
    fn_glu_setFeofFunc(_gl_ext_feof);
    gl_message("gl_init_glu: Loading ICU data:");
    fn_glu_setPrintMessageFunc(gl_message);
    fn_glu_setMessageLevel(0xFFFF);
    fn_glu_setMessageSubLevel(1);
}

int loadUnicodeData(gl_locale_obj *loc)
{
    // The data may already be there from a start that failed later, at the map; it is then kept
    // and not loaded a second time.
    if (glu_cudata_t != nullptr)
        return 0;
    std::array<char, kDataNameSize> name{};
    if (fn_glu_getIcuDataFileName(name.data(), kDataNameSize) != 0)
        return fail(loc, kErrNotFound, "gl_init_glu: End icudata not loaded, could not get icudata file name");
    // Ends the name inside the buffer even if the plug-in filled all 32 bytes.
    name.back() = '\0';
    FoundDirectory dir(loc, name.data());
    if (dir.get() == nullptr)
        return fail(loc, kErrNotFound, "gl_init_glu: End icudata not loaded, icudata file not found");
    int16_t status = 0;
    glu_cudata_t = fn_glu_loadIcuData(dir.get(), 0, &status);
    // Only a positive status is an error. The handle is cleared then, so that the next start tries
    // the load again.
    if (status > 0) {
        glu_cudata_t = nullptr;
        return fail(loc, status, "gl_init_glu: End icudata not loaded");
    }
    return 0;
}

int loadMap(gl_locale_obj *loc)
{
    gl_message("gl_init_glu: Loading Map data:");
    FoundDirectory dir(loc, "locmap");
    if (dir.get() == nullptr)
        return fail(loc, kErrNotFound, "gl_init_glu: End pMap not loaded locmap file not found");
    int16_t status = 0;
    glu_handle map = fn_glu_loadMapData(dir.get(), &status);
    if (status > 0)
        return fail(loc, status, "gl_init_glu: End pMap not loaded");
    // Set only after success, because gl_init_glu takes a non-null pMap as already started.
    pMap = map;
    return 0;
}

// Opens the libraries named by the registry into handleglu; the number opened, or -1.
int openLibraries(gl_locale_obj *loc, const char *root, FILE *registry, bool &tolerated)
{
    std::vector<std::string> names;
    // The whole list is read and checked before the first library is opened, so a refused name
    // means that none is loaded.
    if (!gl::readDllRegistry(registry, GLU_MAX_LIBRARIES, names))
        return fail(loc, kErrNotFound, "gl_init_glu_dll: dllregistry names a file outside rir/dll");
    int opened = 0;
    for (const std::string &name : names) {
        const std::string path = treePath(root, "dll", name);
        gl_message(("gl_init_glu_dll: Loading library: " + path).c_str());
        // The count is also the index of the next record and moves only after a successful open.
        // At most GLU_MAX_LIBRARIES names are read, which keeps it inside the array.
        tsnm_dlhandle *record = &handleglu[opened];
        if (tsnm_dlopen(record, path.c_str(), kNowGlobal) != 0) {
            gl_message("LoadLibraries: Error Loading SharedObject file");
            gl_message(path.c_str());
            gl_message(record->error_text != nullptr ? record->error_text : "");
            // Tolerance needs capability 2, GL_USEGLU 2 and a file that exists; a library missing
            // from the folder stays an error. Clearing glu_capable makes later starts decline the
            // plug-in until gl_useglu is called again.
            if (fileExists(path) && glu_capable == 2 && useGluSetting() == 2) {
                glu_capable = 0;
                unicode_collate = 0;
                gl_message("gl_init_glu_dll: Error Loading DLLs allowed");
                tolerated = true;
                return opened;
            }
            return fail(loc, kErrNotFound, "gl_init_glu_dll: cannot load a library of dllregistry");
        }
        ++opened;
    }
    return opened;
}

// The deciding and binding of gl_init_glu_dll.
int decideAndBind(gl_locale_obj *loc)
{
    gl_message("gl_init_glu_dll: Begin");
    if (glu_capable != 1 && glu_capable != 2) {
        unicode_collate = 0;
        gl_message("gl_init_glu_dll: No glu_capable");
        return 0;
    }
    gl_message("gl_init_glu_dll: glu_capable");
    const long setting = useGluSetting();
    unicode_collate = setting == 1 || setting == 2 ? 1 : 0;
    // A set-user-id program has no installation tree of its caller's choosing to load code from: it
    // works without the plug-in.
    if (unicode_collate == 1 && _gl_secure_environment()) {
        unicode_collate = 0;
        gl_message("gl_init_glu_dll: set-user-id program, plug-in not used");
    }
    const char *root = installationTree();
    if (unicode_collate != 1) {
        gl_message("gl_init_glu_dll: End");
        return 0;
    }
    gl_message("gl_init_glu_dll: Initializing");
    // A set-user-id program has already returned above, so null here means that the variable is
    // unset or empty.
    if (root == nullptr)
        return fail(loc, kErrNotFound, "gl_init_glu_dll: RIRAVAROVIR is not set");

    RegistryFile registry(treePath(root, "etc", "dllregistry"));
    if (registry.get() == nullptr)
        return fail(loc, kErrNotFound, "gl_init_glu_dll: cannot open dllregistry");
    bool tolerated = false;
    const int opened = openLibraries(loc, root, registry.get(), tolerated);
    // The flag is needed beside the count: 0 opened may be a tolerated failure of the first
    // library, which is a success, or an empty registry, which is an error below.
    if (opened < 0 || tolerated)
        return opened < 0 ? -1 : 0;

    gl_message("gl_init_glu_dll: Loading symbols:");
    // The last library offers every entry point; the ones before it were opened with global scope for it.
    // A registry without lines opens none, so nothing can be bound.
    if (opened == 0 || !bindEntryPoints(&handleglu[opened - 1]))
        return fail(loc, kErrNotFound, "gl_init_glu_dll: End icudata tsnm_dlsym error");
    gl_message("gl_init_glu_dll: End");
    return 0;
}

} // namespace

extern "C" {

// Stores the value unchecked; the start treats anything but 1 and 2 as not capable. While the
// bridge is started, gl_init_glu returns before looking at it.
void gl_useglu(int capability)
{
    gl_message("gl_useglu: Begin");
    glu_capable = capability;
    gl_message("gl_useglu: exit");
}

int gl_init_glu_dll(gl_locale_obj *loc)
{
    // The strings and the name list can throw; the exception is turned into an error here so that
    // it does not pass through the C interface.
    try {
        return decideAndBind(loc);
    } catch (const std::bad_alloc &) {
        return fail(loc, GL_ERR_NOMEM, "gl_init_glu_dll: memory allocation fails");
    }
}

int gl_init_glu(gl_locale_obj *loc)
{
    gl_message("gl_init_glu: Begin");
    if (pMap != nullptr)
        return 0;
    if (gl_init_glu_dll(loc) != 0) {
        gl_message("gl_init_glu: loading DLLs error");
        return -1;
    }
    // A 0 from the first half also covers a plug-in that is not wanted or was given up, so the
    // flag decides whether to go on.
    if (unicode_collate != 1) {
        gl_message("gl_init_glu: End");
        return 0;
    }
    try {
        // The plug-in gets its memory and file functions before it is asked to load anything.
        handOverServices();
        if (loadUnicodeData(loc) != 0 || loadMap(loc) != 0)
            return -1;
    } catch (const std::bad_alloc &) {
        return fail(loc, GL_ERR_NOMEM, "gl_init_glu: memory allocation fails");
    }
    gl_message("gl_init_glu: End");
    return 0;
}

int gl_unload_glu(void)
{
    if (pMap == nullptr)
        return 0;
    // Cleared first, so that the flag no longer announces a plug-in whose data is being released.
    unicode_collate = 0;
    // Both handles are released through entry points, so this must come before the pointers are
    // cleared and the libraries closed.
    if (glu_cudata_t != nullptr) {
        fn_glu_unloadIcuData(glu_cudata_t);
        glu_cudata_t = nullptr;
    }
    fn_glu_unloadMapData(pMap);
    pMap = nullptr;
    // The pointers would dangle once their library is closed.
    unbindEntryPoints();
    for (tsnm_dlhandle &record : handleglu) {
        // Records are filled from the front, so the first one without a library ends the list.
        if (record.library == nullptr)
            break;
        // Copied before the close, so that the error message does not depend on what the close
        // leaves in the record.
        const std::string path = record.path != nullptr ? record.path : "";
        if (tsnm_dlclose(&record) != 0) {
            std::fprintf(stderr, "%s\n", "UnLoadLibraries: Error UnLoading SharedObject file");
            std::fprintf(stderr, "%s\n", path.c_str());
            std::fprintf(stderr, "%s\n", record.error_text != nullptr ? record.error_text : "");
            return -1;
        }
    }
    return 0;
}

} // extern "C"
