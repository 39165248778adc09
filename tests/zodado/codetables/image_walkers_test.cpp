// The walkers of the code tables (the text lookup, the multibyte step and the character reader of a locale
// object, the weight rows of collation also through the lead tables, the conversion lookup) over tables taken from the image beside a
// file answer every byte sequence the tables hold as they do over the same tables read from the file's
// text: code sets of one to four bytes, a locale's tables naming the flag arrays they share in the image,
// and conversions whose elements are kept in place or copied; so do tables taken on many threads whose
// mappings are replaced at every file. A form naming the image's shared flag arrays refuses any changed
// byte of its records and links, and read while allocations fail gives its table or an empty one.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "zodado/codetables/codetable.h"
#include "zodado/codetables/tableimage.h"
#include "zodado/collation/collate_internal.h"
#include "zodado/conversion/cv_internal.h"
#include "zodado/gllocale.h"
#include "zodado/locale/lcoread.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/multibyte/mbwalk.h"
#include "zodado/names/registry.h"
#include "zodado/services/extfunc.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRir = fs::path(std::getenv("RIRAVAROVIR") != nullptr ? std::getenv("RIRAVAROVIR") : "") / "rir";

std::string contents(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What every walker gives for one byte sequence (padded with zeros), in one comparable record.
struct Answer {
    bool found = false;
    int length = 0;
    int error = 0;
    std::string element;
    bool operator==(const Answer &) const = default;
};

Answer textLookup(const gl_multi_table *table, const std::string &key, int limit)
{
    Answer a;
    const auto *element = static_cast<const unsigned char *>(_gl_retrieve_text_multi_limit(key.data(), table, limit, &a.length, &a.error));
    a.found = element != nullptr;
    if (element != nullptr)
        a.element.assign(reinterpret_cast<const char *>(element), static_cast<size_t>(table->element_size));
    return a;
}

Answer stepOf(const gl_multi_table *table, const std::string &key, int limit)
{
    Answer a;
    gl_wchar value = 0;
    a.length = gl::mb::step(table, reinterpret_cast<const unsigned char *>(key.data()), limit, &value);
    a.found = a.length > 0;
    if (a.found)
        a.element = std::to_string(value);
    return a;
}

Answer conversionLookup(const gl_multi_table *table, const std::string &key, int limit)
{
    Answer a;
    const unsigned char *element = gl::cv::lookup(table, reinterpret_cast<const unsigned char *>(key.data()), limit, &a.length, &a.error);
    a.found = element != nullptr;
    if (element != nullptr)
        a.element.assign(reinterpret_cast<const char *>(element), static_cast<size_t>(table->element_size));
    else
        a.length = 0;
    return a;
}

// The weight row element of the character whose number is the key's first limit bytes.
Answer rowOf(const gl_multi_table *table, const std::string &key, int limit)
{
    Answer a;
    gl_wchar c = 0;
    for (int i = 0; i < limit; ++i)
        c = c << 8 | static_cast<unsigned char>(key[static_cast<size_t>(i)]);
    const unsigned char *element = gl::coll::rowElement(table, c);
    a.found = element != nullptr;
    if (element != nullptr)
        a.element.assign(reinterpret_cast<const char *>(element), static_cast<size_t>(table->element_size));
    return a;
}

// Every byte after the prefix, at the limit of its own length and of four bytes, through the walker, on
// both tables; then below every prefix that the text's table continues. Stops at the first difference.
template <class Walker>
::testing::AssertionResult sameEverywhere(const gl_multi_table *text, const gl_multi_table *image, Walker walker,
                                          const std::string &prefix = "")
{
    for (int b = 0; b < 256; ++b) {
        const std::string key = prefix + static_cast<char>(b);
        const std::string padded = key + std::string(4, '\0');
        for (int limit : {static_cast<int>(key.size()), 4}) {
            if (!(walker(text, padded, limit) == walker(image, padded, limit))) {
                std::string hex;
                for (char c : key) {
                    char two[4];
                    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
                    hex += two;
                }
                return ::testing::AssertionFailure() << "differs at " << hex << " limit " << limit;
            }
        }
        int length = 0;
        int error = 0;
        if (key.size() < 4 && _gl_retrieve_text_multi_limit(padded.data(), text, static_cast<int>(key.size()), &length, &error) == nullptr &&
            error == 7) {
            if (auto below = sameEverywhere(text, image, walker, key); !below)
                return below;
        }
    }
    return ::testing::AssertionSuccess();
}

// A locale object with LC_CTYPE (or the whole file) read from the stream (closed here), or nullptr.
gl_locale_obj *ctypeOf(FILE *file, bool whole = false)
{
    gl_locale_obj *loc = nullptr;
    if (file == nullptr)
        return nullptr;
    if (gl_create_null_locale_4(&loc) != 0 || (whole ? read_locale_file(file, loc) : read_one_category(loc, GL_LC_CTYPE, file)) != 0) {
        if (loc != nullptr)
            gl_lc_unload(loc);
        loc = nullptr;
    }
    std::fclose(file);
    return loc;
}

class ImageWalkers : public ::testing::Test {
protected:
    void SetUp() override
    {
        int status = 0;
        gl_cache_registry(reinterpret_cast<gl_locale_obj *>(&status), "/nonexistent/registry");
    }
    void TearDown() override { gl_free_registry_cache(); }
};

TEST_F(ImageWalkers, ALocalesTablesFromItsImageWalkAsItsText)
{
    const char *files[] = {"en_us/e01c.lco", "ja_jp/e006.lco", "ja_jp/e007.lco", "ko_kr/e00c.lco", "zh_cn/e00d.lco", "zh_tw/e008.lco",
                           "ru_ru/0393.lco"};
    for (const char *name : files) {
        const fs::path path = kRir / "lc11" / name;
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(path.string() + ".img"));
        std::string text = contents(path);
        gl_locale_obj *fromText = ctypeOf(fmemopen(text.data(), text.size(), "r"), true);
        gl_locale_obj *fromImage = ctypeOf(std::fopen(path.c_str(), "r"), true);
        ASSERT_TRUE(fromText != nullptr && fromImage != nullptr);
        for (const auto &[what, textTable, imageTable] :
             {std::tuple{"classes", fromText->ctype_multi, fromImage->ctype_multi}, std::tuple{"case", fromText->case_multi, fromImage->case_multi},
              std::tuple{"collation", fromText->coll_multi, fromImage->coll_multi}}) {
            SCOPED_TRACE(what);
            if (textTable == nullptr || imageTable == nullptr) {
                EXPECT_EQ(textTable == nullptr, imageTable == nullptr);
                continue;
            }
            // A compressed table from the image is read where its records lie.
            EXPECT_TRUE((imageTable->flags & GL_MULTI_COMPRESSED) == 0 || imageTable->flags_in_place != nullptr);
            EXPECT_TRUE(sameEverywhere(textTable, imageTable, textLookup));
            EXPECT_TRUE(sameEverywhere(textTable, imageTable, stepOf));
            EXPECT_TRUE(sameEverywhere(textTable, imageTable, rowOf));
        }
        // The character reader of the objects, through their lead tables.
        const auto reader = [&](const gl_multi_table *table, const std::string &key, int limit) {
            gl_locale_obj *loc = table == fromText->ctype_multi ? fromText : fromImage;
            Answer a;
            gl_wchar wc = 0;
            *_gl_ext_errno(loc) = 0;
            a.length = _tsn_gl_full_mbtowc(loc, &wc, key.data(), limit);
            a.error = *_gl_ext_errno(loc);
            a.element = std::to_string(a.length > 0 ? wc : 0);
            return a;
        };
        EXPECT_TRUE(sameEverywhere(fromText->ctype_multi, fromImage->ctype_multi, reader));
        // The character and its weight row through the lead tables of the byte tree and the collation
        // table, in one dispatch and, where the block check passes the bytes, without a branch on the
        // character's length.
        const auto rowByLead = [&](const gl_multi_table *table, const std::string &key, int) {
            gl_locale_obj *loc = table == fromText->ctype_multi ? fromText : fromImage;
            Answer a;
            alignas(64) unsigned char p[64] = {};
            std::memcpy(p, key.data(), key.size());
            if (p[0] == 0 || loc->coll_multi == nullptr)
                return a;
            const gl::mb::LeadTable &leads = gl::mb::leadTable(loc->ctype_multi, loc->coll_multi);
            gl_wchar c = 0;
            uint16_t row = 0;
            a.length = gl::coll::charAndRow(loc, leads, p, &c, &row, &a.found);
            a.element = std::to_string(c) + " " + std::to_string(a.found ? row : 0);
            if (a.length > 0 && gl::mb::surelyValid(leads.utf8, p)) {
                bool known = false;
                row = 0;
                a.error = gl::coll::shapedCharAndRow(loc, leads, p, gl::mb::headOf(p), &c, &row, &known);
                a.element += " shaped " + std::to_string(c) + " " + std::to_string(known ? row : 0);
            }
            return a;
        };
        EXPECT_TRUE(sameEverywhere(fromText->ctype_multi, fromImage->ctype_multi, rowByLead));
        gl_lc_unload(fromImage);
        gl_lc_unload(fromText);
    }
}

TEST_F(ImageWalkers, AConversionsTableFromItsImageWalksAsItsText)
{
    // Targets of one byte (elements kept in the image), of two and of up to four bytes (elements copied).
    const char *files[] = {"e01c0333.cvo", "e006e01c.cvo", "e01ce006.cvo", "e006e007.cvo", "e00de01c.cvo", "e01ce00d.cvo"};
    for (const char *name : files) {
        const fs::path path = kRir / "cv9" / name;
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(path.string() + ".img"));
        std::string text = contents(path);
        gl_cv_desc *fromText = gl::cv::newDescriptor();
        gl_cv_desc *fromImage = gl::cv::newDescriptor();
        ASSERT_EQ(gl::cv::loadFile(fromText, fmemopen(text.data(), text.size(), "r")), 0);
        ASSERT_EQ(gl::cv::loadFile(fromImage, std::fopen(path.c_str(), "r")), 0);
        EXPECT_TRUE(sameEverywhere(fromText->forward, fromImage->forward, conversionLookup));
        EXPECT_TRUE(sameEverywhere(fromText->forward, fromImage->forward, textLookup));
        gl_cv_unload(fromImage);
        gl_cv_unload(fromText);
    }
}

// The text of the tables a file gives (a locale's LC_CTYPE tables, a conversion's forward table), or "".
std::string textOf(gl_multi_table *table)
{
    if (table == nullptr)
        return "-";
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    _gl_fprintf_multi(out, table, gl_multi_put_u16);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::string tablesOf(const fs::path &path, FILE *file)
{
    std::string text;
    if (path.extension() == ".lco") {
        if (gl_locale_obj *loc = ctypeOf(file); loc != nullptr) {
            text = textOf(loc->ctype_multi) + textOf(loc->case_multi);
            gl_lc_unload(loc);
        }
        return text;
    }
    gl_cv_desc *cv = gl::cv::newDescriptor();
    if (gl::cv::loadFile(cv, file) == 0)
        text = textOf(cv->forward);
    gl_cv_unload(cv);
    return text;
}

// Threads that each go through every file with an image in their own order, so that each thread's
// mapping of the image it last looked in is replaced at every file and the process's store of tables
// fills up on the way (the later tables are then read into tables of their own): every table equals the
// one the file's text gives.
TEST_F(ImageWalkers, TablesFromImagesRemappedOnManyThreadsEqualTheirTexts)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(kRir)) {
        const fs::path &path = entry.path();
        if (entry.is_regular_file() && (path.extension() == ".lco" || path.extension() == ".cvo") && fs::exists(path.string() + ".img"))
            files.push_back(path);
    }
    ASSERT_GT(files.size(), 20u);
    std::vector<std::string> fromText;
    for (const fs::path &path : files) {
        std::string text = contents(path);
        fromText.push_back(tablesOf(path, fmemopen(text.data(), text.size(), "r")));
        ASSERT_FALSE(fromText.back().empty()) << path;
    }
    constexpr int kThreads = 4;
    std::vector<std::vector<std::string>> differing(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                for (size_t k = 0; k < files.size(); ++k) {
                    const size_t i = (k * static_cast<size_t>(2 * t + 1) + static_cast<size_t>(t)) % files.size();
                    if (tablesOf(files[i], std::fopen(files[i].c_str(), "r")) != fromText[i])
                        differing[static_cast<size_t>(t)].push_back(files[i].string());
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(differing[static_cast<size_t>(t)].empty()) << "thread " << t << ": " << differing[static_cast<size_t>(t)].front();
}

uint32_t little32(const std::string &bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// A locale's class and case tables in one image, their forms naming the image's shared flag arrays: any
// one byte of a form's counts, records or links changed (its entry's check aside, which a changed image
// could carry again) is refused, read in place and built alike, whatever arrays the form names.
TEST_F(ImageWalkers, AFormNamingSharedFlagArraysRefusesEveryChangedRecordByte)
{
    const fs::path path = kRir / "lc11" / "en_us" / "e01c.lco";
    std::string text = contents(path);
    gl_locale_obj *loc = ctypeOf(fmemopen(text.data(), text.size(), "r"));
    ASSERT_NE(loc, nullptr);
    std::vector<gl::multi::ImageTable> recorded;
    for (const gl_multi_table *table : {loc->ctype_multi, loc->case_multi}) {
        gl::multi::ImageTable entry;
        entry.textStart = 100 * recorded.size();
        entry.textEnd = entry.textStart + 10;
        gl::multi::appendTableImage(table, &entry.blob);
        recorded.push_back(entry);
    }
    const std::string image = gl::multi::imageFile(recorded);
    gl_lc_unload(loc);
    // The image in memory aligned as a mapping is.
    std::vector<uint64_t> aligned((image.size() + 7) / 8);
    auto *bytes = reinterpret_cast<unsigned char *>(aligned.data());
    std::memcpy(bytes, image.data(), image.size());
    gl::multi::SharedFlagArrays shared;
    ASSERT_TRUE(gl::multi::sharedFlagArraysOf(bytes, image.size(), &shared));
    for (const gl::multi::ImageTable &table : recorded) {
        SCOPED_TRACE(table.textStart);
        gl::multi::ImageEntry entry;
        ASSERT_EQ(gl::multi::findImageEntry(bytes, image.size(), table.textStart, &entry), gl::multi::ImageLookup::Found);
        unsigned char *form = bytes + entry.blobOffset;
        const std::string whole(reinterpret_cast<const char *>(form), entry.blobLength);
        // The flat form after the header (element size 2: 16 + 2 bytes, up to eight), and where its records begin.
        const size_t countsAt = 24;
        ASSERT_NE(little32(whole, countsAt + 20), 0u) << "the form names the shared arrays";
        const size_t recordsAt = countsAt + 24 + 512 * static_cast<size_t>(little32(whole, countsAt + 4));
        for (bool inPlace : {true, false}) {
            gl_multi_table *intact = _gl_create_multi(2, 0, nullptr);
            ASSERT_EQ(gl::multi::readTableImage(form, entry.blobLength, intact, 4, inPlace, &shared), 0);
            EXPECT_EQ(intact->flags_in_place != nullptr, inPlace);
            _gl_free_multi(intact);
        }
        std::vector<size_t> accepted;
        for (size_t at = countsAt; at < entry.blobLength; at = at + 1 == countsAt + 24 ? recordsAt : at + 1) {
            for (unsigned char change : {0x01, 0x80}) {
                form[at] ^= change;
                for (bool inPlace : {true, false}) {
                    gl_multi_table *damaged = _gl_create_multi(2, 0, nullptr);
                    if (gl::multi::readTableImage(form, entry.blobLength, damaged, 4, inPlace, &shared) == 0)
                        accepted.push_back(at);
                    _gl_free_multi(damaged);
                }
                form[at] ^= change;
            }
        }
        EXPECT_TRUE(accepted.empty()) << accepted.size() << " changes accepted, the first at " << accepted.front();
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(form), entry.blobLength), whole);
    }
}

// Allocations the library asks for from now on fail after this many succeed (negative: none fails).
int allocationsLeft = -1;
void *failingMalloc(size_t size)
{
    if (allocationsLeft == 0)
        return nullptr;
    if (allocationsLeft > 0)
        --allocationsLeft;
    return std::malloc(size);
}

// A compressed table's form naming the image's shared flag arrays, read in place and built, with every
// allocation of the read failing in turn: the read fails with the table left empty, or gives the table
// the read without failures gives; nothing is lost or read wrongly (the sanitizers' build sees to that).
TEST_F(ImageWalkers, AFormReadWhileAllocationsFailGivesTheTableOrAnEmptyOne)
{
    const fs::path path = kRir / "lc11" / "en_us" / "e01c.lco";
    std::string text = contents(path);
    gl_locale_obj *loc = ctypeOf(fmemopen(text.data(), text.size(), "r"));
    ASSERT_NE(loc, nullptr);
    std::vector<gl::multi::ImageTable> recorded(1);
    gl::multi::appendTableImage(loc->ctype_multi, &recorded[0].blob);
    recorded[0].textEnd = 10;
    const std::string expected = textOf(loc->ctype_multi);
    gl_lc_unload(loc);
    const std::string image = gl::multi::imageFile(recorded);
    std::vector<uint64_t> aligned((image.size() + 7) / 8);
    auto *bytes = reinterpret_cast<unsigned char *>(aligned.data());
    std::memcpy(bytes, image.data(), image.size());
    gl::multi::SharedFlagArrays shared;
    ASSERT_TRUE(gl::multi::sharedFlagArraysOf(bytes, image.size(), &shared));
    gl::multi::ImageEntry entry;
    ASSERT_EQ(gl::multi::findImageEntry(bytes, image.size(), 0, &entry), gl::multi::ImageLookup::Found);
    const gl_ext_func before = _gl_get_ext_funcptr(GL_EXT_MALLOC);
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "built");
        bool whole = false;
        for (int left = 0; !whole && left < 64; ++left) {
            SCOPED_TRACE(left);
            gl_multi_table *table = _gl_create_multi(2, 0, nullptr);
            ASSERT_NE(table, nullptr);
            allocationsLeft = left;
            _gl_set_ext_funcptr(GL_EXT_MALLOC, reinterpret_cast<gl_ext_func>(failingMalloc));
            const int read = gl::multi::readTableImage(bytes + entry.blobOffset, entry.blobLength, table, 4, inPlace, &shared);
            whole = allocationsLeft > 0;
            _gl_set_ext_funcptr(GL_EXT_MALLOC, before);
            allocationsLeft = -1;
            if (read == 0) {
                EXPECT_EQ(textOf(table), expected);
            } else {
                EXPECT_EQ(_gl_multi_max_length(table), 0);
                int length = 0;
                int error = 0;
                EXPECT_EQ(_gl_retrieve_text_multi("a", table, &length, &error), nullptr);
            }
            _gl_free_multi(table);
        }
        EXPECT_TRUE(whole);
    }
}

} // namespace
