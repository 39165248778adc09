// Loading modules into contexts: the csm option, libraries that break the contract, the stored failure
// that later connections get at once, and cascades (which a connection cannot use).

#include <gtest/gtest.h>

#include <string>

#include "css/cssint.h"
#include "css_fixture.h"

using csstest::Library;

namespace {

// The code is read from st after any abort, because create hands css_abort_context the same status
// record; rc is the return of css_create_context alone.
struct Attempt {
    int rc;
    css_status st;
};

// Tries one client context with the given option and gives it up at once, so the caller has
// nothing to release. The test on ctx, not on rc, decides the abort, so a context left behind by a
// failed call is released too.
Attempt create(Library &lib, const char *option)
{
    Attempt a{};
    cssctx *ctx = nullptr;
    int flags = 0;
    a.rc = css_create_context(&ctx, lib.ctx, nullptr, nullptr, option, 0, &flags, &a.st);
    if (ctx != nullptr)
        css_abort_context(&ctx, nullptr, &a.st);
    return a;
}

// One configuration line: entry("XOR", "/m.so", "1") gives XOR("/m.so", "1"). The closing newline
// lets a test join several entries with +. Nothing is escaped, so a double quote in an argument
// goes into the line as it is.
std::string entry(const char *name, const char *path, const char *global)
{
    return std::string(name) + "(\"" + path + "\", \"" + global + "\")\n";
}

TEST(CssModules, BrokenModulesGiveTheirCodes)
{
    struct Case {
        const char *global;
        int code;
        const char *text;
    } cases[] = {
        {"v2", CSS_E_VERSION, "2: BROKEN"},
        {"fail", -5006, "cannot start"},
        {"early", CSS_E_EARLYINPUT, ""},
        {"badresult", CSS_E_RESULT, "BROKEN : 9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.global);
        // Each case needs its own library context: every entry is called BROKEN, and a stored
        // start failure would otherwise answer for the next case.
        Library lib(entry("BROKEN", TSN_CSM_BROKEN, c.global));
        ASSERT_EQ(lib.code, 0);
        Attempt first = create(lib, "BROKEN");
        EXPECT_EQ(first.rc, -1);
        EXPECT_EQ(first.st.code, c.code);
        EXPECT_STREQ(first.st.text, c.text);
        // A module that failed to start fails every later connection at once with the same code; a
        // failed csm_init gives its own code alone, without its module code and text.
        if (c.code == CSS_E_VERSION || c.code == -5006) {
            Attempt again = create(lib, "BROKEN");
            EXPECT_EQ(again.st.code, c.code);
            EXPECT_EQ(again.st.modcode, c.code == -5006 ? 0 : first.st.modcode);
            EXPECT_STREQ(again.st.text, c.code == -5006 ? "" : c.text);
        }
    }
}

// The module starts normally here and fails only when a message is processed. Its own -5020
// survives in modcode, while code holds the general CSM_E_OTHER.
TEST(CssModules, ModuleCodeOutsideItsRangeIsReportedAsOther)
{
    Library lib(entry("BROKEN", TSN_CSM_BROKEN, "badcode"));
    ASSERT_EQ(lib.code, 0);
    cssctx *ctx = nullptr;
    css_status st{};
    int flags = 0;
    ASSERT_EQ(css_create_context(&ctx, lib.ctx, nullptr, nullptr, "BROKEN", 0, &flags, &st), 0);
    char text[] = "x";
    csm_buffer in{text, 1};
    csm_buffer *out = nullptr;
    EXPECT_EQ(css_process_out_message(ctx, &in, &out, &st), -1);
    EXPECT_EQ(st.code, CSM_E_OTHER);
    EXPECT_EQ(st.modcode, -5020);
    css_abort_context(&ctx, nullptr, &st);
}

TEST(CssModules, LibrariesThatCannotServe)
{
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {TSN_CSM_NOINIT, CSS_E_NOINIT},
        {"/nonexistent/csm.so", CSS_E_LOADLIB},
        {"lib/nonexistent-csm.so", CSS_E_LOADLIB},
        {"lib/../../../tmp/csm.so", CSS_E_LOADLIB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Library lib(entry("M", c.path.c_str(), ""));
        // The configuration is accepted even for a path that cannot be loaded; the failure shows
        // only when a connection asks for the module.
        ASSERT_EQ(lib.code, 0);
        Attempt a = create(lib, "M");
        EXPECT_EQ(a.st.code, c.code);
        // The text names the library as the configuration does, also one inside the installation.
        EXPECT_EQ(std::string(a.st.text), c.path);
    }
}

TEST(CssModules, LoaderEntryPoints)
{
    csm_init_fn init = nullptr;
    css_status st{};
    EXPECT_EQ(css_load_library(TSN_CSM_XOR, &init, &st), 0);
    EXPECT_NE(init, nullptr);
    char text[512] = "";
    // Unlike css_load_library, which returned 0 with a status record, this one returns the error
    // code itself and puts the library's name in the caller's buffer.
    EXPECT_EQ(sys_load_library(TSN_CSM_NOINIT, &init, text, sizeof text), CSS_E_NOINIT);
    EXPECT_STREQ(text, TSN_CSM_NOINIT);
    EXPECT_EQ(sys_load_library(nullptr, &init, text, sizeof text), CSS_E_NOLIBRARY);

    Library lib(entry("XOR", TSN_CSM_XOR, "1") + entry("CK", TSN_CSM_CKSUM, ""));
    ASSERT_EQ(lib.code, 0);
    // No module is linked into the program.
    EXPECT_EQ(css_csm_static_link(css_find_csm_descr(lib.ctx, "XOR")), -1);
    cssctx *ctx = nullptr;
    int flags = 0;
    ASSERT_EQ(css_create_context(&ctx, lib.ctx, nullptr, nullptr, "XOR", 0, &flags, &st), 0);
    const char *option = "\"params\"";
    // The context already runs XOR, so adding CK to it would make a cascade of two modules.
    EXPECT_EQ(css_load_csm(ctx, css_find_csm_descr(lib.ctx, "CK"), &option, &st), -1);
    EXPECT_EQ(st.code, CSS_E_CASCADE);
    css_abort_context(&ctx, nullptr, &st);
}

TEST(CssModules, OptionTexts)
{
    // Defining the cascade BOTH is no error; the refusal comes when a connection names it, as the
    // last case shows.
    Library lib(entry("XOR", TSN_CSM_XOR, "1") + entry("CK", TSN_CSM_CKSUM, "") + "BOTH XOR, CK\n");
    ASSERT_EQ(lib.code, 0);
    // Lower-case xor finds the entry XOR. An empty option and one holding only a quoted string
    // both lack a name, yet give different codes.
    struct Case {
        const char *option;
        int code;
    } cases[] = {
        {"XOR", 0},
        {"xor \"conn\"", 0},
        {"XOR, \"conn\"", 0},
        {"XOR NAME", CSS_E_CONNPARAM},
        {"", CSS_E_NONAME},
        {"\"x\"", CSS_E_NOMEM},
        {"NOSUCH", CSS_E_NOCSM},
        {"BOTH", CSS_E_CASCADE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        Attempt a = create(lib, c.option);
        EXPECT_EQ(a.rc, c.code == 0 ? 0 : -1);
        EXPECT_EQ(a.st.code, c.code);
    }
    EXPECT_STREQ(create(lib, "NOSUCH").st.text, "NOSUCH");
}

TEST(CssModules, ConnectionParametersFromTheOption)
{
    // A string right after the name is the module's; a comma after the name ends the option's part, so
    // the descriptor's own parameters serve.
    Library lib(std::string("XOR(\"") + TSN_CSM_XOR + "\", \"1\", \"own\")\n");
    ASSERT_EQ(lib.code, 0);
    struct Case {
        const char *option;
        const char *params;
    } cases[] = {
        {"XOR \"given\"", "given"},
        {"XOR", "own"},
        {"XOR, \"given\"", "own"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        cssctx *ctx = nullptr;
        css_status st{};
        int flags = 0;
        ASSERT_EQ(css_create_context(&ctx, lib.ctx, nullptr, nullptr, c.option, 0, &flags, &st), 0) << st.code;
        // The module sits in the middle of a chain of three. The size must be asserted before
        // chain[1] is read, since an index past the end is undefined.
        ASSERT_EQ(ctx->chain.size(), 3u);
        EXPECT_EQ(ctx->chain[1]->connParams, c.params);
        css_abort_context(&ctx, nullptr, &st);
    }
}

TEST(CssModules, ContextNeedsALibraryAndServerNeedsIo)
{
    cssctx *ctx = nullptr;
    css_status st{};
    int flags = 0;
    // X is defined nowhere, but the missing library context is what gets reported.
    EXPECT_EQ(css_create_context(&ctx, nullptr, nullptr, nullptr, "X", 0, &flags, &st), -1);
    EXPECT_EQ(st.code, CSS_E_NOLIBCTX);
    Library lib(entry("XOR", TSN_CSM_XOR, "1"));
    // XOR is a good entry, and css_create_context takes the same two null arguments in the tests
    // above; accepting is what needs I/O.
    EXPECT_EQ(css_accept_context(&ctx, lib.ctx, nullptr, nullptr, "XOR", &flags, &st), -1);
    EXPECT_EQ(st.code, CSS_E_NOIO);
    EXPECT_EQ(css_process_out_message(nullptr, nullptr, nullptr, &st), -1);
    EXPECT_EQ(st.code, CSS_E_NOCONTEXT);
}

TEST(CssModules, BufferMethods)
{
    const csm_buffer_methods *m = css_services()->buffers;
    csm_buffer *b = m->csm_buffer_new_alloc(16);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size, 16u);
    // A request for zero bytes returns null and leaves the buffer's earlier 16 bytes in place, as
    // the unchanged size shows.
    EXPECT_EQ(m->csm_buffer_alloc(b, 0), nullptr);
    EXPECT_EQ(b->size, 16u);
    // Frees the data but not the csm_buffer itself, so its fields can still be read and
    // csm_buffer_delete must still follow.
    m->csm_buffer_free(b);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->size, 0u);
    m->csm_buffer_delete(b);
    EXPECT_EQ(css_services()->services->css_free(nullptr), -1);
    int x = 0;
    EXPECT_EQ(css_services()->services->css_surrender(&x), &x);
}

}  // namespace
