// Fixture of the message-file tests: a private installation tree in a temporary folder, with the
// library's message state and the message settings of the environment reset around every test.
#ifndef TSN_TESTS_GENLIB_MSG_FIXTURE_H
#define TSN_TESTS_GENLIB_MSG_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "genlib/control/gentcb.h"
#include "genlib/messages/msgformat.h"
#include "msgfile.h"

class MessageFileTest : public ::testing::Test {
protected:
    static constexpr const char *kEnglishDir = "msg/en_us/0333";

    void SetUp() override {
        for (const char *name : kSettings) {
            const char *value = std::getenv(name);
            saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        char pattern[] = "/tmp/tsn_msgtest_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The private tree takes the locale files of the installation under test: the library loads
        // the client locale before it looks for a message.
        if (saved_[0]) {
            std::error_code ec;
            std::filesystem::create_directory_symlink(std::filesystem::path(*saved_[0]) / "rir", root_ / "rir", ec);
        }
        setenv("RIRAVAROVIR", root_.c_str(), 1);
        resetLibrary();
    }

    void TearDown() override {
        resetLibrary();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        for (size_t i = 0; i < std::size(kSettings); ++i) {
            if (saved_[i]) {
                setenv(kSettings[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kSettings[i]);
            }
        }
    }

    // Forgets everything the library keeps between lookups, the installation directory included.
    static void resetLibrary() {
        rclosemsg();
        _setmsgfile("");
        gen_resetMessageFindFile('c');
        gentcb *tcb = CheckGenInit();
        ASSERT_NE(tcb, nullptr);
        free(tcb->tessaran_dir);
        tcb->tessaran_dir = nullptr;
    }

    std::filesystem::path path(const std::string &relative) const { return root_ / relative; }

    void writeBytes(const std::string &relative, const std::string &bytes) const {
        const std::filesystem::path file = path(relative);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << file;
    }

    static std::string encode(const std::vector<tsn::msg::Message> &messages, bool wide = false) {
        std::string bytes;
        EXPECT_TRUE(tsn::msg::encodeMessageFile(messages, bytes, wide));
        return bytes;
    }

    void writeMessages(const std::string &relative, const std::vector<tsn::msg::Message> &messages,
                       bool wide = false) const {
        writeBytes(relative, encode(messages, wide));
    }

    // The text of number through rgetlmsg with a roomy buffer, and its result.
    struct Lookup {
        int rc;
        std::string text;
        int length;
    };
    static Lookup lookup(int number) {
        char buffer[512] = {};
        int length = -1;
        const int rc = rgetlmsg(number, buffer, sizeof buffer, &length);
        return {rc, buffer, length};
    }

    std::filesystem::path root_;

private:
    static constexpr const char *kSettings[] = {"RIRAVAROVIR", "DBLANG", "LANG", "DBNLS", "CLIENT_LOCALE",
                                                "TSN_FREE_FD"};
    std::vector<std::optional<std::string>> saved_;
};

#endif // TSN_TESTS_GENLIB_MSG_FIXTURE_H
