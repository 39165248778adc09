// The bridge to the Unicode plug-in: when it starts, which libraries of dllregistry it opens, how it fails,
// unloading, and the accessors. The plug-in is the project's ICU library from the staged tree, or small
// fixture libraries in a tree of the test's own.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zodado/gllocale.h"
#include "zodado/glu/glubridge.h"

namespace fs = std::filesystem;

namespace {

// Drives gl_init_glu() and gl_unload_glu() and checks the process-wide state they leave: the
// handleglu records, the fn_ pointers, pMap, glu_cudata_t, glu_capable and unicode_collate.
// resetBridge() clears that state around each test, and the tests that loop over a table also call
// it for each row. PluginTree builds a throwaway installation, useTree() points RIRAVAROVIR at it,
// and want() sets the capability and GL_USEGLU. These must all be in place before the start, whose
// return value, loc_->error and globals are then compared.
const fs::path kStage = std::getenv("RIRAVAROVIR") != nullptr ? std::getenv("RIRAVAROVIR") : "";
const fs::path kFixtures = TSN_GLU_FIXTURE_DIR;

// Puts the bridge back in its state at process start, closing what a failed start left open.
void resetBridge()
{
    // The bridge's own unload runs first; the loop then deals with records that still hold a
    // library, an error text or a path.
    gl_unload_glu();
    for (tsnm_dlhandle &record : handleglu) {
        if (record.library != nullptr)
            tsnm_dlclose(&record);
        std::free(record.error_text);
        std::free(record.path); // a failed open keeps the path it tried
        // Zeroing the record keeps the next reset from closing or freeing the same things again.
        record = tsnm_dlhandle{};
    }
// The list macro applies this to each entry point, so a new entry in GLU_ENTRY_LIST is cleared
// here without further edits.
#define GLU_CLEAR(result, name, params) fn_##name = nullptr;
    GLU_ENTRY_LIST(GLU_CLEAR)
#undef GLU_CLEAR
    glu_capable = 0;
    unicode_collate = 0;
}

// An installation tree of the test's own: rir/etc with the plug-in's data files and the given registry,
// rir/dll with the named libraries linked from where they were built.
class PluginTree {
public:
    PluginTree()
    {
        // mkdtemp() writes the final name into this array, so it cannot be a pointer to a string
        // literal.
        char pattern[] = "/tmp/glutreeXXXXXX";
        root_ = mkdtemp(pattern);
        fs::create_directories(root_ / "rir/etc");
        fs::create_directories(root_ / "rir/dll");
        // Both data files are needed for a start to succeed; tests that want one gone delete this
        // tree's copy with remove().
        for (const char *name : {"gluicu.dat", "locmap"})
            fs::copy_file(kStage / "rir/etc" / name, root_ / "rir/etc" / name);
    }
    // remove_all() deletes symbolic links without following them, so the built libraries they
    // point to stay.
    ~PluginTree() { fs::remove_all(root_); }
    PluginTree(const PluginTree &) = delete;
    PluginTree &operator=(const PluginTree &) = delete;

    // The text is written exactly as given, with no newline added. A second call replaces the
    // first registry, and the temporary stream is closed by the end of the statement, so a start
    // right after it reads the whole file.
    void registry(const std::string &text) const { std::ofstream(root_ / "rir/etc/dllregistry") << text; }
    // Creating a link that already exists throws, so a name can be linked only once per tree.
    void library(const std::string &name, const fs::path &built) const { fs::create_symlink(built, root_ / "rir/dll" / name); }
    void textFile(const std::string &relative, const std::string &text) const { std::ofstream(root_ / relative) << text; }
    void remove(const std::string &relative) const { fs::remove(root_ / relative); }
    const fs::path &root() const { return root_; }

private:
    fs::path root_;
};

class GluBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetBridge();
        ASSERT_EQ(gl_create_null_locale_4(&loc_), 0);
        unsetenv("GL_USEGLU");
        setenv("RIRAVAROVIR", kStage.c_str(), 1);
    }
    void TearDown() override
    {
        resetBridge();
        gl_lc_unload(loc_);
        // A PluginTree made in the test body is already deleted by now, so the variable must stop
        // naming its folder.
        setenv("RIRAVAROVIR", kStage.c_str(), 1);
        unsetenv("GL_USEGLU");
    }
    // Sets both switches the start looks at. The setting must not be null; the test with an unset
    // variable does that by hand.
    void want(int capability, const char *setting)
    {
        gl_useglu(capability);
        setenv("GL_USEGLU", setting, 1);
    }
    void useTree(const PluginTree &tree) { setenv("RIRAVAROVIR", tree.root().c_str(), 1); }
    int error() const { return loc_->error; }

    gl_locale_obj *loc_ = nullptr;
};

// A single null pointer among the entries makes the result false, and the list macro keeps the
// check in step with GLU_ENTRY_LIST.
bool everyEntryPointBound()
{
    bool all = true;
#define GLU_CHECK(result, name, params) all = all && fn_##name != nullptr;
    GLU_ENTRY_LIST(GLU_CHECK)
#undef GLU_CHECK
    return all;
}

TEST_F(GluBridge, StartsOnlyForACapableCallerAndGlUseGluOneOrTwo)
{
    struct Case {
        int capability;
        const char *setting; // nullptr: unset
        bool on;
    };
    // The plug-in comes on for capability 1 or 2 together with setting "1" or "2". Any other pair
    // leaves it off, which still counts as success: the start returns 0 and sets no error.
    const Case cases[] = {
        {0, "1", false}, {1, nullptr, false}, {1, "0", false}, {1, "3", false}, {1, "x", false},
        {1, "1", true},  {1, "2", true},      {2, "1", true},  {3, "1", false},
    };
    for (const Case &c : cases) {
        // Each row needs a fresh bridge, because a plug-in that is already running would be kept
        // and hide the row's own outcome.
        resetBridge();
        gl_useglu(c.capability);
        if (c.setting != nullptr)
            setenv("GL_USEGLU", c.setting, 1);
        else
            unsetenv("GL_USEGLU");
        SCOPED_TRACE(std::to_string(c.capability) + " " + (c.setting != nullptr ? c.setting : "unset"));
        loc_->error = 0;
        EXPECT_EQ(gl_init_glu(loc_), 0);
        EXPECT_EQ(loc_->error, 0);
        EXPECT_EQ(unicode_collate, c.on ? 1 : 0);
        EXPECT_EQ(pMap != nullptr, c.on);
        EXPECT_EQ(glu_cudata_t != nullptr, c.on);
        EXPECT_EQ(everyEntryPointBound(), c.on);
        EXPECT_EQ(glx_gluMap(), pMap);
    }
}

TEST_F(GluBridge, ASecondStartKeepsWhatTheFirstLoaded)
{
    want(1, "1");
    ASSERT_EQ(gl_init_glu(loc_), 0);
    // Equal pointers after the second start show that neither the data map nor the library was
    // replaced.
    void *map = pMap;
    void *library = handleglu[0].library;
    EXPECT_EQ(gl_init_glu(loc_), 0);
    EXPECT_EQ(pMap, map);
    EXPECT_EQ(handleglu[0].library, library);
}

TEST_F(GluBridge, FiveRegistryLinesOpenTheFirstFour)
{
    PluginTree tree;
    tree.library("libglu_probe_a.so", kFixtures / "libglu_probe_a.so");
    tree.library("libglu_probe_b.so", kFixtures / "libglu_probe_b.so");
    tree.library("libglu_probe_c.so", kFixtures / "libglu_probe_c.so");
    // The plug-in takes the last of the four slots on purpose: the table of failed starts shows
    // that a library without entry points listed after it makes the start fail.
    tree.library("libtsnglu.so", kStage / "rir/dll/libtsnglu.so");
    // The fifth names no file: reading or opening it would fail the start.
    tree.registry("libglu_probe_a.so\nlibglu_probe_b.so\nlibglu_probe_c.so\nlibtsnglu.so\nlibnot_there.so\n");
    useTree(tree);
    want(1, "1");
    ASSERT_EQ(gl_init_glu(loc_), 0) << error();
    // One name for each of the GLU_MAX_LIBRARIES slots, in registry order.
    const char *expected[] = {"libglu_probe_a.so", "libglu_probe_b.so", "libglu_probe_c.so", "libtsnglu.so"};
    for (int i = 0; i < GLU_MAX_LIBRARIES; ++i) {
        ASSERT_NE(handleglu[i].library, nullptr) << i;
        EXPECT_EQ(fs::path(handleglu[i].path), tree.root() / "rir/dll" / expected[i]);
    }
    EXPECT_TRUE(everyEntryPointBound());
    // The libraries before the last are opened with global scope, so the plug-in could use them.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "glu_probe_marker"), nullptr);
}

TEST_F(GluBridge, ALastLineWithoutNewlineIsALibrary)
{
    PluginTree tree;
    tree.library("libtsnglu.so", kStage / "rir/dll/libtsnglu.so");
    // The name ends at the end of the file instead of at a newline.
    tree.registry("libtsnglu.so");
    useTree(tree);
    want(1, "2");
    EXPECT_EQ(gl_init_glu(loc_), 0) << error();
    EXPECT_NE(pMap, nullptr);
}

TEST_F(GluBridge, FailedStartsSetErrorEight)
{
    struct Case {
        const char *name;
        const char *registry; // nullptr: no dllregistry
        const char *removed;  // a data file taken away, or nullptr
    };
    // A null registry leaves the file out, while an empty string creates an empty file; these are
    // separate cases. "../dll/libtsnglu.so" leads to a library that does exist in the tree, so
    // that row fails for the form of the name and not for want of a file. In the row with an empty
    // first line, the good second line does not rescue the start.
    const Case cases[] = {
        {"no dllregistry", nullptr, nullptr},
        {"empty dllregistry", "", nullptr},
        {"library missing", "libnot_there.so\n", nullptr},
        {"missing entry points", "libglu_partial.so\n", nullptr},
        {"plug-in before a library without entry points", "libtsnglu.so\nlibglu_probe_a.so\n", nullptr},
        {"name with a folder", "../dll/libtsnglu.so\n", nullptr},
        {"name climbing out", "..\n", nullptr},
        {"empty first line", "\nlibtsnglu.so\n", nullptr},
        {"absolute name", "/tmp/libtsnglu.so\n", nullptr},
        {"no Unicode data file", "libtsnglu.so\n", "rir/etc/gluicu.dat"},
        {"no locale map", "libtsnglu.so\n", "rir/etc/locmap"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetBridge();
        PluginTree tree;
        tree.library("libtsnglu.so", kStage / "rir/dll/libtsnglu.so");
        tree.library("libglu_partial.so", kFixtures / "libglu_partial.so");
        tree.library("libglu_probe_a.so", kFixtures / "libglu_probe_a.so");
        if (c.registry != nullptr)
            tree.registry(c.registry);
        if (c.removed != nullptr)
            tree.remove(c.removed);
        useTree(tree);
        want(1, "1");
        loc_->error = 0;
        EXPECT_EQ(gl_init_glu(loc_), -1);
        EXPECT_EQ(loc_->error, 8);
        // No data map may remain, even in the rows where the library itself is in order and only a
        // data file is gone.
        EXPECT_EQ(pMap, nullptr);
    }
}

TEST_F(GluBridge, AMissingEntryPointLeavesTheOthersBoundAndTheNextStartTriesAgain)
{
    PluginTree tree;
    tree.library("libglu_partial.so", kFixtures / "libglu_partial.so");
    tree.registry("libglu_partial.so\n");
    useTree(tree);
    want(1, "1");
    EXPECT_EQ(gl_init_glu(loc_), -1);
    EXPECT_EQ(error(), 8);
    // The partial library supplies the first of these functions but not the second, so the start
    // fails after some pointers are already set.
    EXPECT_NE(fn_glu_getIcuDataFileName, nullptr);
    EXPECT_EQ(fn_glu_mbscoll, nullptr);

    // There is no reset in between: the new start has to succeed on top of what the failed one
    // left behind.
    tree.library("libtsnglu.so", kStage / "rir/dll/libtsnglu.so");
    tree.registry("libtsnglu.so\n");
    EXPECT_EQ(gl_init_glu(loc_), 0);
    EXPECT_TRUE(everyEntryPointBound());
}

TEST_F(GluBridge, WithoutInstallationTreeTheStartFails)
{
    want(1, "1");
    unsetenv("RIRAVAROVIR");
    EXPECT_EQ(gl_init_glu(loc_), -1);
    EXPECT_EQ(error(), 8);
}

// A listed library that exists but does not load is tolerated only for capability 2 with GL_USEGLU 2.
TEST_F(GluBridge, UnloadableLibraryIsToleratedOnlyWhenBothSayTwo)
{
    struct Case {
        int capability;
        const char *setting;
        bool fileExists;
        int result;
    };
    // The first three rows use the same broken file and differ only in the two switches. The last
    // has both at 2 but no file, which is not tolerated.
    const Case cases[] = {
        {2, "2", true, 0},
        {2, "1", true, -1},
        {1, "2", true, -1},
        {2, "2", false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.capability) + c.setting + (c.fileExists ? " exists" : " missing"));
        resetBridge();
        PluginTree tree;
        if (c.fileExists)
            tree.textFile("rir/dll/libbroken.so", "not a shared library\n");
        tree.registry("libbroken.so\n");
        useTree(tree);
        want(c.capability, c.setting);
        loc_->error = 0;
        EXPECT_EQ(gl_init_glu(loc_), c.result);
        // After a failed start unicode_collate stays 1, so it does not show that the plug-in is
        // usable; a tolerated library sets it to 0.
        EXPECT_EQ(unicode_collate, c.result == 0 ? 0 : 1);
        if (c.result == 0) {
            // Toleration withdraws the capability, which is why the next call returns 0 without
            // trying the broken library again.
            EXPECT_EQ(glu_capable, 0);
            // The plug-in stays off until a capability is declared again.
            EXPECT_EQ(gl_init_glu(loc_), 0);
            EXPECT_EQ(unicode_collate, 0);
        } else {
            EXPECT_EQ(loc_->error, 8);
        }
    }
}

TEST_F(GluBridge, UnloadReturnsToTheOffStateAndAStartLoadsAgain)
{
    // Unloading with nothing loaded succeeds, so callers need not track whether a start took
    // place.
    EXPECT_EQ(gl_unload_glu(), 0); // never started

    want(1, "1");
    ASSERT_EQ(gl_init_glu(loc_), 0);
    EXPECT_EQ(gl_unload_glu(), 0);
    EXPECT_EQ(unicode_collate, 0);
    EXPECT_EQ(pMap, nullptr);
    EXPECT_EQ(glu_cudata_t, nullptr);
    EXPECT_EQ(handleglu[0].library, nullptr);
    EXPECT_EQ(fn_glu_mbscoll, nullptr);

    // want() is not repeated: the capability and the setting outlive the unload, so another start
    // is enough.
    ASSERT_EQ(gl_init_glu(loc_), 0);
    EXPECT_NE(pMap, nullptr);
    EXPECT_NE(glu_cudata_t, nullptr);
}

// The counter is global because the replacement is a plain function with no argument to carry
// state.
int pluginAllocations = 0;
void *countingMalloc(size_t size)
{
    ++pluginAllocations;
    return std::malloc(size);
}

TEST_F(GluBridge, ThePlugInAllocatesThroughTheLibrarysServices)
{
    ASSERT_EQ(gl_setextfunc(loc_, GL_EXT_MALLOC, reinterpret_cast<gl_ext_func>(countingMalloc)), 0);
    want(1, "1");
    ASSERT_EQ(gl_init_glu(loc_), 0);
    // Read after the start, so that only allocations made while opening the locale count.
    const int before = pluginAllocations;
    int16_t status = 0;
    glu_handle handle = fn_glu_lc_open(pMap, "en_US.57372", &status);
    ASSERT_NE(handle, nullptr);
    EXPECT_GT(pluginAllocations, before);
    fn_glu_lc_close(handle, &status);
    // The hook is taken out only after the handle is closed.
    EXPECT_EQ(gl_setextfunc(loc_, GL_EXT_MALLOC, nullptr), 0);
}

TEST_F(GluBridge, AccessorsReachTheBridgeAndThePlugIn)
{
    // Before any start the accessor returns 0 instead of calling into a plug-in that is not there.
    EXPECT_EQ(glx_getICULocName(nullptr, nullptr, 0, nullptr), 0);
    want(1, "1");
    ASSERT_EQ(gl_init_glu(loc_), 0);
    int16_t status = 0;
    glu_handle handle = glx_lc_open(glx_gluMap(), "ja_JP.57372", &status);
    ASSERT_NE(handle, nullptr);
    // The slots are indexed by category number minus 2. Only the GL_LC_CTYPE slot is filled, so
    // the collation slot reads as null, and GL_LC_ALL and 8 must give null as well.
    loc_->glu_locale[GL_LC_CTYPE - 2] = handle;
    EXPECT_EQ(glx_gluLoc(loc_, GL_LC_CTYPE), handle);
    EXPECT_EQ(glx_gluLoc(loc_, GL_LC_COLLATE), nullptr);
    EXPECT_EQ(glx_gluLoc(loc_, GL_LC_ALL), nullptr);
    EXPECT_EQ(glx_gluLoc(loc_, 8), nullptr);

    char name[32];
    // The returned length leaves out the terminator: "ja_JP" is 5.
    EXPECT_EQ(glx_getICULocName(handle, name, sizeof name, &status), 5);
    EXPECT_STREQ(name, "ja_JP");
    EXPECT_GT(glx_getICUCvtName(handle, name, sizeof name, &status), 0);
    EXPECT_STREQ(name, "UTF-8");
    EXPECT_STREQ(glx_icuErrorName(0), "U_ZERO_ERROR");

    // The length -1 makes the conversions run to the closing 0. Both characters take three bytes
    // in UTF-8, giving 6, and one unit each in UTF-16, giving 2.
    const glu_uc32 wide[] = {0x65E5, 0x672C, 0};
    char bytes[16];
    EXPECT_EQ(glx_ucs32tombs(handle, bytes, sizeof bytes, wide, -1, &status), 6);
    EXPECT_STREQ(bytes, "\xE6\x97\xA5\xE6\x9C\xAC");
    glu_uc16 units[4];
    EXPECT_EQ(glx_ucs32toucs(units, 4, wide, -1, &status), 2);
    EXPECT_EQ(units[1], 0x672C);

    // The slot is emptied before the handle is closed, so that the locale unloaded in TearDown()
    // no longer refers to it.
    loc_->glu_locale[GL_LC_CTYPE - 2] = nullptr;
    glx_lc_close(handle, &status);
    EXPECT_EQ(status, 0);
}

} // namespace
