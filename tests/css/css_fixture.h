// css_fixture.h - what the tests of the communication support services share: concsm.cfg files in a
// scratch folder, and the paths of the test modules.
#ifndef TSN_TESTS_CSS_FIXTURE_H
#define TSN_TESTS_CSS_FIXTURE_H

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "css/css.h"

namespace csstest {

// Writes text as a concsm.cfg in a scratch folder; the file goes with the object.
class ConfigFile {
public:
    explicit ConfigFile(const std::string &text)
    {
        char pattern[] = "/tmp/tsn_css_XXXXXX";
        dir_ = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        path_ = dir_ + "/concsm.cfg";
        std::ofstream(path_) << text;
    }
    ~ConfigFile()
    {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    const std::string &path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

// A library context read from text; code is 0 or the status code of css_init.
struct Library {
    csslibctx *ctx = nullptr;
    css_status st{};
    int code = 0;

    explicit Library(const std::string &text)
    {
        ConfigFile file(text);
        code = css_init(&ctx, file.path().c_str(), &st) == 0 ? 0 : st.code;
    }
    ~Library()
    {
        css_status scratch{};
        css_terminate(&ctx, &scratch);
    }
};

// The number of buffers a test module has handed out and not had back.
inline int outstanding(const char *modulePath)
{
    void *handle = dlopen(modulePath, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return 0;
    auto count = reinterpret_cast<int (*)()>(dlsym(handle, "csm_test_outstanding"));
    const int n = count != nullptr ? count() : -1;
    dlclose(handle);
    return n;
}

}  // namespace csstest

#endif
