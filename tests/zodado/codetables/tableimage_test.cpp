// Table images: the code tables a locale or conversion file's readers take from the image beside it equal
// the ones its text gives; an image that is damaged, cut short or made from other text is passed over for
// the text; the binary form of a table refuses every shortened copy of itself, and a compressed table's
// form one cut anywhere, leaving the table empty.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "zodado/codetables/codetable.h"
#include "zodado/codetables/codetable_internal.h"
#include "zodado/codetables/codetable_nodes.h"
#include "zodado/services/extfunc.h"
#include "zodado/conversion/cv_internal.h"
#include "zodado/gllocale.h"
#include "zodado/locale/lcoread.h"
#include "zodado/names/registry.h"
#include "zodado/codetables/tableimage.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRir = fs::path(std::getenv("RIRAVAROVIR") != nullptr ? std::getenv("RIRAVAROVIR") : "") / "rir";
const fs::path kLocale = kRir / "lc11" / "en_us" / "e01c.lco";
// The numbers of a locale file's hints: where each category's marker line ends, then the file's size.
constexpr size_t kHintNumbers = GL_LC_CATEGORIES + 2;
const fs::path kConversion = kRir / "cv9" / "e007e01c.cvo";

std::string contents(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void store(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A 64-bit number of an image's entries.
uint64_t number(const std::string &image, size_t at)
{
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(image[at + i])) << (8 * i);
    return value;
}

// Where the entry of the image's table number n (counted from 0) begins: the entry of its shared flag
// arrays, and entries of runs of numbers, whose binary forms start with their mark, are passed over.
size_t tableEntry(const std::string &image, int n)
{
    const uint64_t entries = number(image, 8) & 0xFFFFFFFF;
    for (uint64_t i = 0; i < entries; ++i) {
        const size_t entry = 12 + 48 * i;
        if (image.compare(number(image, entry + 24), 4, "RUN4") != 0 && number(image, entry) != gl::multi::kSharedFlagArraysEntry && n-- == 0)
            return entry;
    }
    ADD_FAILURE() << "no table " << n;
    return 12;
}

std::string textOf(gl_multi_table *table)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    _gl_fprintf_multi(out, table, gl_multi_put_u16);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// The text of LC_CTYPE's two tables as the reader built them from the stream, or "" when it failed.
std::string ctypeTables(FILE *file)
{
    gl_locale_obj *loc = nullptr;
    if (file == nullptr || gl_create_null_locale_4(&loc) != 0)
        return "";
    std::string text;
    if (read_one_category(loc, GL_LC_CTYPE, file) == 0)
        text = textOf(loc->ctype_multi) + textOf(loc->case_multi);
    std::fclose(file);
    gl_lc_unload(loc);
    return text;
}

std::string conversionTables(FILE *file)
{
    gl_cv_desc *cv = gl::cv::newDescriptor();
    std::string text;
    if (gl::cv::loadFile(cv, file) == 0)
        text = textOf(cv->forward);
    gl_cv_unload(cv);
    return text;
}

// The text of every table of a whole locale file (LC_CTYPE's two, LC_COLLATE's), or "" when it failed.
std::string localeTables(FILE *file)
{
    gl_locale_obj *loc = nullptr;
    if (file == nullptr || gl_create_null_locale_4(&loc) != 0)
        return "";
    std::string text;
    if (read_locale_file(file, loc) == 0)
        text = textOf(loc->ctype_multi) + textOf(loc->case_multi) + (loc->coll_multi != nullptr ? textOf(loc->coll_multi) : "");
    std::fclose(file);
    gl_lc_unload(loc);
    return text;
}

// Counts the tables an open of the file takes from its image (the recorder sees only text reads).
int textReads(const std::function<void()> &open)
{
    int reads = 0;
    gl::multi::setTableRecorder([](void *count, FILE *, long, long, const gl_multi_table *) { ++*static_cast<int *>(count); },
                                &reads);
    open();
    gl::multi::setTableRecorder(nullptr, nullptr);
    return reads;
}

class TableImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        int status = 0;
        gl_cache_registry(reinterpret_cast<gl_locale_obj *>(&status), "/nonexistent/registry");
        dir_ = fs::temp_directory_path() / ("tableimage_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        gl_free_registry_cache();
        fs::remove_all(dir_);
    }
    FILE *memoryStream(std::string &text) { return fmemopen(text.data(), text.size(), "r"); }
    fs::path dir_;
};

TEST_F(TableImage, TablesFromTheImageEqualTheTextsTables)
{
    ASSERT_TRUE(fs::exists(kLocale.string() + ".img")) << kLocale;
    ASSERT_TRUE(fs::exists(kConversion.string() + ".img")) << kConversion;
    std::string localeText = contents(kLocale);
    std::string conversionText = contents(kConversion);
    // A stream in memory has no image beside it.
    const std::string fromText = ctypeTables(memoryStream(localeText));
    ASSERT_FALSE(fromText.empty());
    EXPECT_EQ(ctypeTables(std::fopen(kLocale.c_str(), "r")), fromText);
    const std::string conversionFromText = conversionTables(memoryStream(conversionText));
    ASSERT_FALSE(conversionFromText.empty());
    EXPECT_EQ(conversionTables(std::fopen(kConversion.c_str(), "r")), conversionFromText);
}

// Every generated locale and conversion file with an image: its tables taken from the image equal its text's,
// read first (the process keeps them: their arrays stay in the image, equal leaves are one node), borrowed,
// and once the process's store is full (more distinct tables than it keeps), owning copies of their arrays.
TEST_F(TableImage, EveryGeneratedFilesTablesFromItsImageEqualItsTexts)
{
    int files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(kRir)) {
        const fs::path path = entry.path();
        const bool locale = path.extension() == ".lco";
        if (!entry.is_regular_file() || (!locale && path.extension() != ".cvo") || !fs::exists(path.string() + ".img"))
            continue;
        SCOPED_TRACE(path.string());
        const auto tables = locale ? localeTables : conversionTables;
        std::string text = contents(path);
        const std::string fromText = tables(memoryStream(text));
        ASSERT_FALSE(fromText.empty());
        std::string taken;
        EXPECT_EQ(textReads([&] { taken = tables(std::fopen(path.c_str(), "r")); }), 0);
        EXPECT_EQ(taken, fromText);
        EXPECT_EQ(tables(std::fopen(path.c_str(), "r")), fromText);
        ++files;
    }
    EXPECT_GT(files, 20);
}

TEST_F(TableImage, ConversionByCodeSetNameFindsTheImageOfTheFileItsLinkNames)
{
    const fs::path link = kRir / "cv9" / "sjis_utf8.cvo";
    ASSERT_TRUE(fs::is_symlink(link));
    std::string text = contents(link);
    const std::string fromText = conversionTables(memoryStream(text));
    std::string taken;
    EXPECT_EQ(textReads([&] { taken = conversionTables(std::fopen(link.c_str(), "r")); }), 0);
    EXPECT_EQ(taken, fromText);
}

// Each damaged image beside a copy of the locale file: the text's tables, read from the text.
TEST_F(TableImage, ADamagedOrForeignImageIsPassedOverForTheText)
{
    std::string text = contents(kLocale);
    const std::string image = contents(kLocale.string() + ".img");
    const std::string fromText = ctypeTables(memoryStream(text));
    ASSERT_GT(image.size(), 100u);
    const size_t first = tableEntry(image, 0);
    const size_t secondEntry = tableEntry(image, 1);
    std::string flippedHash = image;
    flippedHash[first + 16] = static_cast<char>(flippedHash[first + 16] ^ 1);
    std::string badBlobOffset = image;
    badBlobOffset[first + 24 + 7] = '\x7f';
    // The second table's binary form (LC_COLLATE's follow it): where it begins and its length.
    const uint64_t second = number(image, secondEntry + 24);
    const uint64_t secondLength = number(image, secondEntry + 32);
    ASSERT_LT(second + secondLength, image.size());
    std::string cutBlob = image.substr(0, second + secondLength / 2);
    std::string garbledBlob = image;
    for (uint64_t i = second + secondLength / 2; i < second + secondLength / 2 + 64; ++i)
        garbledBlob[i] = '\xff';
    // The tables read from text: both where the whole image is refused, else the one whose entry is.
    const struct {
        const char *name;
        std::string bytes;
        int textReads;
    } cases[] = {
        {"empty", "", 2},
        {"magic only", image.substr(0, 8), 2},
        {"other magic", "XSNTBI1\n" + image.substr(8), 2},
        {"an earlier layout's magic", "TSNTBI2\n" + image.substr(8), 2},
        {"the layout checked by one hash", "TSNTBI3\n" + image.substr(8), 2},
        {"the layout whose nodes were built at load", "TSNTBI4\n" + image.substr(8), 2},
        {"header cut inside the entries", image.substr(0, 30), 2},
        {"count beyond the size", image.substr(0, 8) + std::string("\xff\xff\xff\x7f", 4) + image.substr(12), 2},
        {"hash of other text", flippedHash, 1},
        {"table beyond the image", badBlobOffset, 1},
        {"table cut short", cutBlob, 1},
        {"table garbled", garbledBlob, 1},
        {"a conversion file's image", contents(kConversion.string() + ".img"), 2},
    };
    const fs::path copy = dir_ / "e01c.lco";
    store(copy, text);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store(copy.string() + ".img", c.bytes);
        std::string taken;
        EXPECT_EQ(textReads([&] { taken = ctypeTables(std::fopen(copy.c_str(), "r")); }), c.textReads);
        EXPECT_EQ(taken, fromText);
    }
    // And the intact image beside the copy is taken.
    store(copy.string() + ".img", image);
    std::string taken;
    EXPECT_EQ(textReads([&] { taken = ctypeTables(std::fopen(copy.c_str(), "r")); }), 0);
    EXPECT_EQ(taken, fromText);
}

TEST_F(TableImage, AFileChangedUnderItsImageIsReadFromItsText)
{
    std::string text = contents(kConversion);
    const std::string image = contents(kConversion.string() + ".img");
    // One target byte of the table changed: the entry's hash no longer matches that text.
    const size_t at = text.rfind("0000000\n");
    ASSERT_NE(at, std::string::npos);
    const size_t digit = text.find_last_of("0123456789abcdef", at - 2);
    text[digit] = text[digit] == '1' ? '2' : '1';
    const fs::path copy = dir_ / kConversion.filename();
    store(copy, text);
    store(copy.string() + ".img", image);
    const std::string fromText = conversionTables(memoryStream(text));
    std::string taken;
    EXPECT_EQ(textReads([&] { taken = conversionTables(std::fopen(copy.c_str(), "r")); }), 1);
    EXPECT_EQ(taken, fromText);
}

// A writer that changes a text through a shared mapping stamps the file only at its first store into a
// clean page: later stores into the same page, until the system writes it back, change the text and leave
// its times as they were. An image made between two such stores must still give the tables of the text as
// it now is.
TEST_F(TableImage, ATextChangedThroughASharedMappingIsReadFromItsText)
{
    std::string text = contents(kConversion);
    const std::string image = contents(kConversion.string() + ".img");
    // A digit of the first table's text whose change gives other tables.
    const std::string original = conversionTables(memoryStream(text));
    const size_t entry = tableEntry(image, 0);
    size_t digit = std::string::npos;
    for (size_t at = (number(image, entry) + number(image, entry + 8)) / 2; at < number(image, entry + 8); ++at) {
        if (std::isxdigit(static_cast<unsigned char>(text[at])) == 0)
            continue;
        std::string changed = text;
        changed[at] = changed[at] == '1' ? '2' : '1';
        const std::string tables = conversionTables(memoryStream(changed));
        if (!tables.empty() && tables != original) {
            digit = at;
            break;
        }
    }
    ASSERT_NE(digit, std::string::npos);
    const fs::path copy = dir_ / kConversion.filename();
    store(copy, text);
    const int fd = open(copy.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void *mapping = mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto *mapped = static_cast<char *>(mapping);
    mapped[digit] = text[digit]; // the first store, of the same byte: the page is dirty and the file stamped
    usleep(20000);               // the clock passes the change time
    store(copy.string() + ".img", image);
    text[digit] = text[digit] == '1' ? '2' : '1';
    mapped[digit] = text[digit];
    EXPECT_EQ(contents(copy), text);
    const std::string fromText = conversionTables(memoryStream(text));
    ASSERT_FALSE(fromText == original);
    std::string taken;
    EXPECT_EQ(textReads([&] { taken = conversionTables(std::fopen(copy.c_str(), "r")); }), 1);
    EXPECT_TRUE(taken == fromText) << "other tables than the text's";
    EXPECT_FALSE(taken == original) << "the tables of the text as it was before the store";
    munmap(mapping, text.size());
    close(fd);
}

// An image cut at every length or with any one byte damaged gives the tables of the text (from what is
// whole in it, or from the text), never other ones. The images are renamed into place, as the build writes
// them, so that a table kept from an earlier one keeps its bytes.
TEST_F(TableImage, AnImageCutOrDamagedAnywhereGivesTheTextsTables)
{
    const fs::path locale = kRir / "lc11" / "en_us" / "0333.lco";
    std::string text = contents(locale);
    const std::string fromText = ctypeTables(memoryStream(text));
    ASSERT_FALSE(fromText.empty());
    const fs::path copy = dir_ / "0333.lco";
    store(copy, text);
    const std::string image = contents(locale.string() + ".img");
    const auto place = [&](const std::string &bytes) {
        store(dir_ / "next.img", bytes);
        fs::rename(dir_ / "next.img", copy.string() + ".img");
    };
    place(image);
    std::string taken;
    EXPECT_EQ(textReads([&] { taken = ctypeTables(std::fopen(copy.c_str(), "r")); }), 0);
    EXPECT_EQ(taken, fromText);
    for (size_t length = 0; length < image.size(); ++length) {
        place(image.substr(0, length));
        ASSERT_EQ(ctypeTables(std::fopen(copy.c_str(), "r")), fromText) << "cut to " << length;
    }
    for (size_t at = 0; at < image.size(); ++at) {
        std::string damaged = image;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        place(damaged);
        ASSERT_EQ(ctypeTables(std::fopen(copy.c_str(), "r")), fromText) << "damaged at " << at;
    }
}

// Readers that wrap the standard ones: the first is declared to read files unchanged, the second is not.
int declaredReader(FILE *stream) { return fgetc_unlocked(stream); }
int undeclaredReader(FILE *stream) { return fgetc_unlocked(stream); }

// The image is taken while the byte reader is the default or a routine declared plain, and passed over for
// the text while it is any other routine.
TEST_F(TableImage, AReplacedFileReaderUsesTheImageOnlyWhenDeclaredPlain)
{
    ASSERT_EQ(_gl_declare_plain_reader(reinterpret_cast<gl_ext_func>(declaredReader)), 0);
    struct Case {
        int (*reader)(FILE *);
        int textReads;
    };
    const Case cases[] = {{nullptr, 0}, {declaredReader, 0}, {undeclaredReader, 1}};
    std::string text = contents(kConversion);
    const std::string fromText = conversionTables(memoryStream(text));
    const gl_ext_func before = _gl_get_ext_funcptr(GL_EXT_FGETC);
    for (const Case &c : cases) {
        _gl_set_ext_funcptr(GL_EXT_FGETC, reinterpret_cast<gl_ext_func>(c.reader));
        std::string taken;
        EXPECT_EQ(textReads([&] { taken = conversionTables(std::fopen(kConversion.c_str(), "r")); }), c.textReads);
        EXPECT_EQ(taken, fromText);
    }
    _gl_set_ext_funcptr(GL_EXT_FGETC, before);
}

// A locale object whose LC_CTYPE was read from the file, or nullptr.
gl_locale_obj *ctypeLoaded(const fs::path &path)
{
    gl_locale_obj *loc = nullptr;
    FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr || gl_create_null_locale_4(&loc) != 0 || read_one_category(loc, GL_LC_CTYPE, file) != 0) {
        if (loc != nullptr)
            gl_lc_unload(loc);
        loc = nullptr;
    }
    if (file != nullptr)
        std::fclose(file);
    return loc;
}

// Every read of the same table text from an image (the file itself, or a copy elsewhere) lends the tree the
// first read built; the tables that borrow it give the text's tables, outlive one another, and refuse to
// be changed.
TEST_F(TableImage, TheSameTableTextReadAgainBorrowsTheTreeReadFirst)
{
    std::string text = contents(kLocale);
    const std::string fromText = ctypeTables(memoryStream(text));
    const fs::path copy = dir_ / "e01c.lco";
    store(copy, text);
    store(copy.string() + ".img", contents(kLocale.string() + ".img"));
    gl_locale_obj *first = ctypeLoaded(kLocale);
    gl_locale_obj *again = ctypeLoaded(kLocale);
    gl_locale_obj *elsewhere = ctypeLoaded(copy);
    ASSERT_TRUE(first != nullptr && again != nullptr && elsewhere != nullptr);
    for (gl_locale_obj *loc : {again, elsewhere}) {
        EXPECT_EQ(loc->ctype_multi->borrowed, 1);
        EXPECT_EQ(loc->ctype_multi->root.flags, first->ctype_multi->root.flags);
        EXPECT_EQ(loc->case_multi->root.data, first->case_multi->root.data);
        EXPECT_NE(loc->ctype_multi->default_element, first->ctype_multi->default_element);
    }
    gl_lc_unload(first);
    EXPECT_EQ(textOf(again->ctype_multi) + textOf(again->case_multi), fromText);
    const gl_multi_key key{1, {'a'}};
    const uint16_t value = 7;
    EXPECT_EQ(_gl_insert_desc_multi(&key, &value, again->ctype_multi), -1);
    EXPECT_EQ(_gl_compress_multi(again->ctype_multi), again->ctype_multi->flags & GL_MULTI_COMPRESSED ? 0 : -1);
    gl_lc_unload(again);
    EXPECT_EQ(textOf(elsewhere->ctype_multi) + textOf(elsewhere->case_multi), fromText);
    gl_lc_unload(elsewhere);
    EXPECT_EQ(ctypeTables(std::fopen(kLocale.c_str(), "r")), fromText);
}

TEST_F(TableImage, TheBinaryFormRefusesEveryShortenedCopy)
{
    std::string text = contents(kRir / "cv9" / "0333e01c.cvo");
    gl_cv_desc *cv = gl::cv::newDescriptor();
    ASSERT_EQ(gl::cv::loadFile(cv, memoryStream(text)), 0);
    std::string form;
    gl::multi::appendTableImage(cv->forward, &form);
    const int elementSize = cv->forward->element_size;
    gl_cv_unload(cv);
    for (size_t size = 0; size <= form.size(); ++size) {
        gl_multi_table *table = _gl_create_multi(elementSize, 0, nullptr);
        const int result =
            gl::multi::readTableImage(reinterpret_cast<const unsigned char *>(form.data()), size, table, 4);
        if (size == form.size()) {
            EXPECT_EQ(result, 0);
        } else {
            EXPECT_EQ(result, -1) << size;
            EXPECT_EQ(_gl_multi_err(table), GL_MULTI_ERR_MALFORMED) << size;
        }
        _gl_free_multi(table);
    }
}

// A compressed table (UTF-8 to ISO-8859-1: thousands of nodes over shared arrays) read from its binary
// form is built in one block; cut in its header, its shared arrays or among its nodes, it is refused and
// left empty, and the whole form reads back as itself.
TEST_F(TableImage, ACompressedTableCutAnywhereIsRefusedAndLeftEmpty)
{
    std::string text = contents(kRir / "cv9" / "e01c0333.cvo");
    gl_cv_desc *cv = gl::cv::newDescriptor();
    ASSERT_EQ(gl::cv::loadFile(cv, memoryStream(text)), 0);
    ASSERT_NE(cv->forward->flags & GL_MULTI_COMPRESSED, 0u);
    std::string form;
    gl::multi::appendTableImage(cv->forward, &form);
    const int elementSize = cv->forward->element_size;
    gl_cv_unload(cv);
    ASSERT_GT(form.size(), 4096u);
    const unsigned char eAcute[] = {0xC3, 0xA9, 0};
    const size_t cuts[] = {0, 19, 30, 31, 1000, form.size() / 3, form.size() / 2, form.size() - 17, form.size() - 16,
                           form.size() - 1, form.size()};
    for (size_t size : cuts) {
        SCOPED_TRACE(size);
        gl_multi_table *table = _gl_create_multi(elementSize, 0, nullptr);
        const int result =
            gl::multi::readTableImage(reinterpret_cast<const unsigned char *>(form.data()), size, table, 4);
        int length = 0;
        int error = 0;
        const auto *element =
            static_cast<const unsigned char *>(_gl_retrieve_text_multi(eAcute, table, &length, &error));
        if (size == form.size()) {
            ASSERT_EQ(result, 0);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(length, 2);
            EXPECT_EQ(element[1], 0xE9);
            std::string again;
            gl::multi::appendTableImage(table, &again);
            EXPECT_EQ(again, form);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(_gl_multi_err(table), GL_MULTI_ERR_MALFORMED);
            EXPECT_EQ(element, nullptr);
            EXPECT_EQ(_gl_multi_max_length(table), 0);
        }
        _gl_free_multi(table);
    }
}

} // namespace

namespace {

// A compressed table's binary form and where the parts of its tree lie (after the element size, the
// lengths, the flags, the default element and the four counts: flag arrays, data arrays, records, links).
// A record is 56 bytes: child count, flag index, data index, a zero, then the distances from the record to
// its flag array, child index, data array and links, then its children's room and the mark of a record.
enum : size_t { kRecordBytes = 56, kLinkBytes = 8 };

struct CompressedForm {
    std::string bytes;
    int elementSize = 0;
    uint32_t flagArrays = 0;
    uint32_t records = 0;
    uint32_t links = 0;
    size_t countsAt = 0;
    size_t flagsAt = 0;
    size_t indexesAt = 0;
    size_t recordsAt = 0;
    size_t linksAt = 0;

    uint32_t at(size_t offset) const
    {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
        return value;
    }
    uint64_t at64(size_t offset) const { return at(offset) | static_cast<uint64_t>(at(offset + 4)) << 32; }
    static void put(std::string *to, size_t offset, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            (*to)[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    static void put64(std::string *to, size_t offset, uint64_t value)
    {
        put(to, offset, static_cast<uint32_t>(value));
        put(to, offset + 4, static_cast<uint32_t>(value >> 32));
    }
    size_t recordAt(uint32_t record) const { return recordsAt + kRecordBytes * record; }
    // The record a link names, from the record that holds it.
    uint32_t linkedRecord(size_t linkAt, uint32_t holder) const
    {
        return static_cast<uint32_t>((recordAt(holder) + at64(linkAt) - recordsAt) / kRecordBytes);
    }
};

CompressedForm compressedForm(const gl_multi_table *table)
{
    CompressedForm form;
    gl::multi::appendTableImage(table, &form.bytes);
    form.elementSize = table->element_size;
    form.countsAt = (16 + static_cast<size_t>(table->element_size) + 7) & ~size_t{7};
    form.flagArrays = form.at(form.countsAt);
    const uint32_t dataArrays = form.at(form.countsAt + 4);
    form.records = form.at(form.countsAt + 8);
    form.links = form.at(form.countsAt + 12);
    const uint32_t indexSlots = form.at(form.countsAt + 16);
    form.flagsAt = form.countsAt + 24;
    form.indexesAt = form.flagsAt + 256 * form.flagArrays + (static_cast<size_t>(256) << table->stride_shift) * dataArrays;
    form.recordsAt = form.indexesAt + 256 * static_cast<size_t>(indexSlots);
    form.linksAt = form.recordsAt + kRecordBytes * form.records;
    return form;
}

// The table a form reads into, kept (its arrays left in the form) or owned; nullptr when refused, after
// checking that a refused read leaves the table empty with the read error "malformed".
gl_multi_table *readForm(const std::string &bytes, size_t size, int elementSize, bool kept)
{
    gl_multi_table *table = _gl_create_multi(elementSize, 0, nullptr);
    if (gl::multi::readTableImage(reinterpret_cast<const unsigned char *>(bytes.data()), size, table, 4, kept) == 0)
        return table;
    EXPECT_EQ(_gl_multi_err(table), GL_MULTI_ERR_MALFORMED);
    EXPECT_EQ(_gl_multi_max_length(table), 0);
    _gl_free_multi(table);
    return nullptr;
}

struct CountsOfArrays {
    int data = 0;
    int flags = 0;
    int indexes = 0;
    bool operator==(const CountsOfArrays &) const = default;
};

CountsOfArrays countsOf(const gl_multi_table *table)
{
    CountsOfArrays counts;
    _gl_multi_node_count(table, &counts.data, &counts.flags, &counts.indexes);
    return counts;
}

} // namespace

namespace {

// A locale with LC_CTYPE read from the text of kLocale (nullptr if it cannot be), and the conversion of
// e01c0333 read from its text: tables built from their text, to compare the image's with.
gl_locale_obj *ctypeFromText()
{
    std::string locale = contents(kLocale);
    gl_locale_obj *loc = nullptr;
    if (gl_create_null_locale_4(&loc) != 0)
        return nullptr;
    FILE *localeText = fmemopen(locale.data(), locale.size(), "r");
    const int read = read_one_category(loc, GL_LC_CTYPE, localeText);
    std::fclose(localeText);
    if (read == 0)
        return loc;
    gl_lc_unload(loc);
    return nullptr;
}

gl_cv_desc *conversionFromText()
{
    std::string conversion = contents(kRir / "cv9" / "e01c0333.cvo");
    gl_cv_desc *cv = gl::cv::newDescriptor();
    if (gl::cv::loadFile(cv, fmemopen(conversion.data(), conversion.size(), "r")) == 0)
        return cv;
    gl_cv_unload(cv);
    return nullptr;
}

} // namespace

// The compressed tables of a locale and of conversions, read from their binary form kept or owned, equal
// the tables their text gives (text, lookups and counts of arrays), and write the same form again; the
// form keeps a repeated subtree once, so it has far fewer records than the tree has nodes.
TEST_F(TableImage, ACompressedTableReadFromItsFlatFormEqualsItsText)
{
    gl_locale_obj *loc = ctypeFromText();
    ASSERT_NE(loc, nullptr);
    gl_cv_desc *cv = conversionFromText();
    ASSERT_NE(cv, nullptr);
    const struct {
        const char *name;
        const gl_multi_table *table;
        const char *key;
    } cases[] = {
        {"UTF-8 classes", loc->ctype_multi, "\xe2\x82\xac"},
        {"UTF-8 case", loc->case_multi, "\xc3\xa9"},
        {"UTF-8 to ISO-8859-1", cv->forward, "\xc3\xa9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.table->flags & GL_MULTI_COMPRESSED, 0u);
        const CompressedForm form = compressedForm(c.table);
        int textLength = 0;
        int error = 0;
        const void *fromText = _gl_retrieve_text_multi(c.key, c.table, &textLength, &error);
        ASSERT_NE(fromText, nullptr);
        for (bool kept : {true, false}) {
            SCOPED_TRACE(kept ? "kept" : "owned");
            gl_multi_table *table = readForm(form.bytes, form.bytes.size(), form.elementSize, kept);
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(textOf(table), textOf(const_cast<gl_multi_table *>(c.table)));
            EXPECT_TRUE(countsOf(table) == countsOf(c.table));
            EXPECT_LT(form.records, static_cast<uint32_t>(countsOf(c.table).indexes) + form.links);
            int length = 0;
            const void *element = _gl_retrieve_text_multi(c.key, table, &length, &error);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(length, textLength);
            EXPECT_EQ(std::memcmp(element, fromText, static_cast<size_t>(form.elementSize)), 0);
            std::string again;
            gl::multi::appendTableImage(table, &again);
            EXPECT_EQ(again, form.bytes);
            _gl_free_multi(table);
        }
    }
    gl_cv_unload(cv);
    gl_lc_unload(loc);
}

namespace {

// Each byte after a prefix, looked up in both tables, which must give the same element (or none), length
// and error, and find the same characters by their number.
void expectSameLookups(const gl_multi_table *text, const gl_multi_table *image, const std::string &prefix)
{
    for (int b = 0; b < 256; ++b) {
        std::string key = prefix + static_cast<char>(b) + std::string(4, '\0');
        int textLength = 0;
        int imageLength = 0;
        int textError = 0;
        int imageError = 0;
        const auto *fromText = static_cast<const unsigned char *>(_gl_retrieve_text_multi(key.data(), text, &textLength, &textError));
        const auto *fromImage = static_cast<const unsigned char *>(_gl_retrieve_text_multi(key.data(), image, &imageLength, &imageError));
        ASSERT_EQ(fromText == nullptr, fromImage == nullptr) << testing::PrintToString(key.substr(0, prefix.size() + 1));
        ASSERT_EQ(textLength, imageLength);
        ASSERT_EQ(textError, imageError);
        if (fromText != nullptr) {
            ASSERT_EQ(std::memcmp(fromText, fromImage, static_cast<size_t>(text->element_size)), 0);
            gl_wchar wc = 0;
            for (int i = 0; i < textLength; ++i)
                wc = wc << 8 | static_cast<unsigned char>(key[static_cast<size_t>(i)]);
            int wcError = 0;
            EXPECT_EQ(_gl_retrieve_wchar_multi_nl(&wcError, wc, text) == nullptr, _gl_retrieve_wchar_multi_nl(&wcError, wc, image) == nullptr);
        }
    }
}

// Every byte sequence walked through the sequences a table continues.
void expectSameLookupsEverywhere(const gl_multi_table *text, const gl_multi_table *image, const std::string &prefix)
{
    expectSameLookups(text, image, prefix);
    for (int b = 0; b < 256 && prefix.size() + 1 < 4; ++b) {
        const std::string key = prefix + static_cast<char>(b);
        gl_multi_key k{static_cast<int>(key.size()), {}};
        std::memcpy(k.bytes, key.data(), key.size());
        EXPECT_EQ(_gl_retrieve_desc_multi(&k, text) == nullptr, _gl_retrieve_desc_multi(&k, image) == nullptr);
        int length = 0;
        int error = 0;
        std::string padded = key + std::string(4, '\0');
        // A prefix that continues a character: the walk goes on below it.
        if (_gl_retrieve_text_multi_limit(padded.data(), text, static_cast<int>(key.size()), &length, &error) == nullptr && error == 7)
            expectSameLookupsEverywhere(text, image, key);
    }
}

} // namespace

// A table read in place from its image form (its records the nodes where they lie) answers every byte
// sequence as the table read from its text: the locale's classes and case, and a conversion.
TEST_F(TableImage, ATableReadInPlaceAnswersEveryByteSequenceAsItsText)
{
    gl_locale_obj *loc = ctypeFromText();
    ASSERT_NE(loc, nullptr);
    gl_cv_desc *cv = conversionFromText();
    ASSERT_NE(cv, nullptr);
    const struct {
        const char *name;
        const gl_multi_table *table;
    } cases[] = {
        {"UTF-8 classes", loc->ctype_multi},
        {"UTF-8 case", loc->case_multi},
        {"UTF-8 to ISO-8859-1", cv->forward},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CompressedForm form = compressedForm(c.table);
        gl_multi_table *image = readForm(form.bytes, form.bytes.size(), form.elementSize, true);
        ASSERT_NE(image, nullptr);
        // Read in place: nothing below the root was built.
        EXPECT_NE(image->flags_in_place, nullptr);
        EXPECT_EQ(image->shared_flags, nullptr);
        expectSameLookupsEverywhere(c.table, image, "");
        EXPECT_EQ(textOf(image), textOf(const_cast<gl_multi_table *>(c.table)));
        _gl_free_multi(image);
    }
    gl_cv_unload(cv);
    gl_lc_unload(loc);
}

namespace {

// What the descriptor's converter makes of the first length bytes of text (the rest stays beside them):
// the return, the error word, the bytes written and how far it read and wrote.
std::string convertedBy(gl_cv_desc *cv, const std::string &text, int length, int room)
{
    std::string input = text;
    std::string output(static_cast<size_t>(room), '\0');
    char *in = input.data();
    char *out = output.data();
    int inleft = length;
    int outleft = room;
    int substituted = 0;
    cv->error = 0;
    const int result = cv->converter(cv, &in, &inleft, &out, &outleft, &substituted);
    return std::to_string(result) + "/" + std::to_string(cv->error) + "/" + std::to_string(inleft) + "/" +
           std::to_string(outleft) + "/" + std::to_string(substituted) + "/" + output.substr(0, static_cast<size_t>(room - outleft));
}

} // namespace

// A conversion whose forward table is read in place converts every text as the one read from its text,
// stops at the same place with the same error, in a short output too: the texts mix ASCII with
// characters of two and three bytes, hold one the target lacks, bytes that are no character and a
// character cut at the end, and random bytes.
TEST_F(TableImage, AConversionReadInPlaceConvertsEveryTextAsItsText)
{
    gl_cv_desc *cv = gl::cv::newDescriptor();
    std::string conversion = contents(kRir / "cv9" / "e01c0333.cvo");
    ASSERT_EQ(gl::cv::loadFile(cv, memoryStream(conversion)), 0);
    const gl_multi_table *fromText = cv->forward;
    const CompressedForm form = compressedForm(fromText);
    gl_multi_table *inPlace = readForm(form.bytes, form.bytes.size(), form.elementSize, true);
    ASSERT_NE(inPlace, nullptr);
    ASSERT_NE(inPlace->flags_in_place, nullptr);
    std::vector<std::string> texts = {
        "plain ASCII text",
        "caf\xC3\xA9 na\xC3\xAFve \xC3\x9F\xC3\xBF end",
        "euro \xE2\x82\xAC is not Latin-1",
        "bad \x80 byte",
        "bad lead \xC3( here",
        "cut at the end \xC3",
        "cut three \xE2\x82",
        "",
    };
    uint32_t seed = 12345;
    for (int i = 0; i < 200; ++i) {
        std::string text;
        for (int n = 0; n < 1 + i % 24; ++n) {
            seed = seed * 1103515245u + 12345u;
            const unsigned pick = seed >> 16;
            // Mostly Latin-1 characters in UTF-8, now and then any byte.
            if (pick % 5 == 0)
                text += static_cast<char>(pick >> 3);
            else if (pick % 2 == 0)
                text += static_cast<char>('a' + pick % 26);
            else
                text += std::string{static_cast<char>(0xC2 + (pick >> 4) % 2), static_cast<char>(0x80 + (pick >> 6) % 64)};
        }
        texts.push_back(text);
    }
    for (const std::string &text : texts) {
        // The whole text, and all but its last byte, which may cut a character the byte beside completes.
        for (const int length : {static_cast<int>(text.size()), std::max(0, static_cast<int>(text.size()) - 1)})
            for (const int room : {length * 4 + 4, length / 2}) {
                SCOPED_TRACE(testing::PrintToString(text) + " (" + std::to_string(length) + " bytes) into " + std::to_string(room));
                cv->forward = const_cast<gl_multi_table *>(fromText);
                const std::string expected = convertedBy(cv, text, length, room);
                cv->forward = inPlace;
                EXPECT_EQ(convertedBy(cv, text, length, room), expected);
            }
    }
    cv->forward = const_cast<gl_multi_table *>(fromText);
    _gl_free_multi(inPlace);
    gl_cv_unload(cv);
}

namespace {

// Characters of a conversion's source code set found by looking byte sequences up in its forward table:
// every one of two bytes, and those of three whose last byte is one of a few.
std::vector<std::string> sourceCharacters(const gl_multi_table *table)
{
    std::vector<std::string> found;
    for (int b0 = 0x80; b0 < 256; ++b0)
        for (int b1 = 0; b1 < 256; ++b1)
            for (const unsigned char b2 : {0x80, 0xA1, 0xBF}) {
                const unsigned char p[] = {static_cast<unsigned char>(b0), static_cast<unsigned char>(b1), b2};
                int length = 0;
                int error = 0;
                if (gl::cv::lookup(table, p, 3, &length, &error) != nullptr && length >= 2 && (length == 3 || b2 == 0x80))
                    found.emplace_back(reinterpret_cast<const char *>(p), static_cast<size_t>(length));
            }
    return found;
}

// Texts of a source code set: its characters among ASCII, now and then a byte that may be no character.
std::vector<std::string> sourceTexts(const std::vector<std::string> &characters, uint32_t seed)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 60; ++i) {
        std::string text;
        for (int n = 0; n < 1 + i % 30; ++n) {
            seed = seed * 1103515245u + 12345u;
            const unsigned pick = seed >> 8;
            if (pick % 7 == 0)
                text += static_cast<char>(0x80 | pick >> 5);
            else if (pick % 3 == 0 || characters.empty())
                text += static_cast<char>('a' + pick % 26);
            else
                text += characters[(pick >> 3) % characters.size()];
        }
        texts.push_back(text);
    }
    return texts;
}

struct ConversionPair {
    gl_cv_desc *cv;
    gl_multi_table *fromText;
    gl_multi_table *inPlace;
    std::vector<std::string> texts;
};

// The first text the descriptor converts otherwise through its table read in place than through its
// table read from text (whole or without its last byte, into a large and a short output), or "".
std::string firstDifference(ConversionPair &pair)
{
    for (const std::string &text : pair.texts)
        for (const int length : {static_cast<int>(text.size()), std::max(0, static_cast<int>(text.size()) - 1)})
            for (const int room : {length * 4 + 4, length / 2, 1}) {
                pair.cv->forward = pair.fromText;
                const std::string expected = convertedBy(pair.cv, text, length, room);
                pair.cv->forward = pair.inPlace;
                const std::string got = convertedBy(pair.cv, text, length, room);
                pair.cv->forward = pair.fromText;
                if (got != expected)
                    return testing::PrintToString(text) + " (" + std::to_string(length) + " bytes into " +
                           std::to_string(room) + "): " + got + " instead of " + expected;
            }
    return "";
}

} // namespace

// Conversions from code sets of two and three bytes whose forward tables are read in place convert as
// their tables read from text when one thread uses more of them by turns than it keeps, after tables are
// freed and others read in place where they were (in another order), and on threads of their own.
TEST_F(TableImage, ConversionsReadInPlaceUsedByTurnsConvertAsTheirTexts)
{
    // Tables whose elements of one, two or four bytes lie aligned in their forms, which alone are read in place.
    const std::vector<std::string> files = {"sjis_ujis.cvo", "utf8_ujis.cvo", "utf8_8859-5.cvo", "utf8_8859-7.cvo",
                                            "utf8_thai620.cvo", "utf8_cp1252.cvo"};
    std::vector<ConversionPair> pairs;
    // The forms the tables read in place lie in, which stay where they are while more are read.
    std::list<std::string> forms;
    for (const std::string &file : files) {
        std::string text = contents(kRir / "cv9" / file);
        ASSERT_FALSE(text.empty()) << file;
        gl_cv_desc *cv = gl::cv::newDescriptor();
        ASSERT_EQ(gl::cv::loadFile(cv, memoryStream(text)), 0) << file;
        ASSERT_NE(cv->forward, nullptr) << file;
        // Only a compressed table's form is read in place.
        ASSERT_EQ(_gl_compress_multi(cv->forward), 0) << file;
        const std::vector<std::string> characters = sourceCharacters(cv->forward);
        pairs.push_back({cv, cv->forward, nullptr, sourceTexts(characters, static_cast<uint32_t>(pairs.size() + 1))});
    }
    const auto readInPlace = [&](const std::vector<size_t> &order) {
        for (const size_t i : order) {
            const CompressedForm form = compressedForm(pairs[i].fromText);
            forms.push_back(form.bytes);
            pairs[i].inPlace = readForm(forms.back(), forms.back().size(), form.elementSize, true);
            ASSERT_NE(pairs[i].inPlace, nullptr) << files[i];
            ASSERT_NE(pairs[i].inPlace->flags_in_place, nullptr) << files[i];
        }
    };
    const auto allConvertAlike = [&](const char *when) {
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < pairs.size(); ++i)
                EXPECT_EQ(firstDifference(pairs[i]), "") << files[i] << ", " << when << ", round " << round;
    };
    std::vector<size_t> order(pairs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    readInPlace(order);
    allConvertAlike("by turns");
    // The table the thread converted with last is freed, and another conversion's table read in place
    // (mostly where it was, as the allocator hands back the block freed last), while the thread still
    // keeps what it knew of the freed one.
    _gl_free_multi(pairs.front().inPlace);
    _gl_free_multi(pairs.back().inPlace);
    readInPlace({0, pairs.size() - 1});
    allConvertAlike("read again where another was");
    for (ConversionPair &pair : pairs)
        _gl_free_multi(pair.inPlace);
    std::reverse(order.begin(), order.end());
    readInPlace(order);
    allConvertAlike("read again in another order");
    std::thread other([&] { allConvertAlike("on another thread"); });
    other.join();
    for (ConversionPair &pair : pairs) {
        _gl_free_multi(pair.inPlace);
        pair.cv->forward = pair.fromText;
        gl_cv_unload(pair.cv);
    }
}

// An image keeps the flag arrays that a locale's class and case tables share once, and each table read
// from its form naming them equals its text, kept or owned; a form naming them is refused without them,
// or when it names more than there are, and damaged shared arrays are not taken.
TEST_F(TableImage, TheFlagArraysTablesShareAreKeptOnceInTheImage)
{
    gl_locale_obj *loc = ctypeFromText();
    ASSERT_NE(loc, nullptr);
    const gl_multi_table *tables[] = {loc->ctype_multi, loc->case_multi};
    std::vector<gl::multi::ImageTable> recorded;
    for (const gl_multi_table *table : tables) {
        gl::multi::ImageTable entry;
        entry.textStart = 100 * recorded.size();
        entry.textEnd = entry.textStart + 10;
        gl::multi::appendTableImage(table, &entry.blob);
        recorded.push_back(entry);
    }
    ASSERT_EQ(tables[0]->shared_flag_count, tables[1]->shared_flag_count);
    const std::string image = gl::multi::imageFile(recorded);
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.data());
    gl::multi::ImageEntry shared;
    ASSERT_EQ(gl::multi::findImageEntry(bytes, image.size(), gl::multi::kSharedFlagArraysEntry, &shared), gl::multi::ImageLookup::Found);
    // The arrays once, with the child indexes of those with children, after their two counts.
    gl::multi::SharedFlagArrays arraysAlone;
    const uint64_t withChildren = (shared.blobLength - 8) / 256 - static_cast<uint64_t>(tables[0]->shared_flag_count);
    EXPECT_EQ(shared.blobLength, 8 + 256u * (static_cast<uint64_t>(tables[0]->shared_flag_count) + withChildren));
    EXPECT_LT(withChildren, static_cast<uint64_t>(tables[0]->shared_flag_count));
    gl::multi::SharedFlagArrays arrays;
    ASSERT_TRUE(gl::multi::sharedFlagArraysOf(bytes, image.size(), &arrays));
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        gl::multi::ImageEntry entry;
        ASSERT_EQ(gl::multi::findImageEntry(bytes, image.size(), recorded[i].textStart, &entry), gl::multi::ImageLookup::Found);
        // Each form holds neither the arrays nor their child indexes.
        EXPECT_EQ(entry.blobLength + shared.blobLength, recorded[i].blob.size() + 8);
        const unsigned char *blob = bytes + entry.blobOffset;
        for (bool kept : {true, false}) {
            gl_multi_table *table = _gl_create_multi(2, 0, nullptr);
            ASSERT_EQ(gl::multi::readTableImage(blob, entry.blobLength, table, 4, kept, &arrays), 0);
            EXPECT_EQ(textOf(table), textOf(const_cast<gl_multi_table *>(tables[i])));
            _gl_free_multi(table);
        }
        // Without the shared arrays, naming one more than there are, or holding child indexes of its own
        // beside them, the form is refused.
        std::string namingMore(reinterpret_cast<const char *>(blob), entry.blobLength);
        const size_t countsAt = 24;
        CompressedForm::put(&namingMore, countsAt + 20, 2U);
        std::string ownIndexes(reinterpret_cast<const char *>(blob), entry.blobLength);
        CompressedForm::put(&ownIndexes, countsAt + 16, 1U);
        for (const auto &[what, form, with] : {std::tuple{"no shared arrays", std::string(reinterpret_cast<const char *>(blob), entry.blobLength), false},
                                             std::tuple{"one array more than there are", namingMore, true},
                                             std::tuple{"child indexes of its own", ownIndexes, true}}) {
            SCOPED_TRACE(what);
            gl_multi_table *table = _gl_create_multi(2, 0, nullptr);
            EXPECT_EQ(gl::multi::readTableImage(reinterpret_cast<const unsigned char *>(form.data()), form.size(), table, 4, true,
                                                with ? &arrays : nullptr), -1);
            EXPECT_EQ(_gl_multi_err(table), GL_MULTI_ERR_MALFORMED);
            _gl_free_multi(table);
        }
    }
    std::string damaged = image;
    damaged[shared.blobOffset + 9] ^= 1;
    gl::multi::SharedFlagArrays notTaken;
    EXPECT_FALSE(gl::multi::sharedFlagArraysOf(reinterpret_cast<const unsigned char *>(damaged.data()), damaged.size(), &notTaken));
    // The arrays' own check refuses a child index other than the one its flags give, and counts that do not
    // fit their size.
    std::string arraysBytes = image.substr(shared.blobOffset, shared.blobLength);
    const auto *arraysAt = reinterpret_cast<const unsigned char *>(arraysBytes.data());
    ASSERT_TRUE(arraysAlone.take(arraysAt, arraysBytes.size()));
    arraysBytes[arraysBytes.size() - 256 + 255] ^= 1;
    EXPECT_FALSE(arraysAlone.take(arraysAt, arraysBytes.size()));
    arraysBytes[arraysBytes.size() - 256 + 255] ^= 1;
    EXPECT_FALSE(arraysAlone.take(arraysAt, arraysBytes.size() - 256));
    CompressedForm::put(&arraysBytes, 4, static_cast<uint32_t>(withChildren + 1));
    EXPECT_FALSE(arraysAlone.take(arraysAt, arraysBytes.size()));
    gl_lc_unload(loc);
}

// The flat form cut at every length, or with a part that does not fit the rest, is refused kept and
// owned alike, and leaves the table empty.
TEST_F(TableImage, AFlatFormCutOrDamagedAnywhereIsRefused)
{
    std::string text = contents(kRir / "cv9" / "e01c0333.cvo");
    gl_cv_desc *cv = gl::cv::newDescriptor();
    ASSERT_EQ(gl::cv::loadFile(cv, memoryStream(text)), 0);
    const CompressedForm form = compressedForm(cv->forward);
    gl_cv_unload(cv);
    ASSERT_GT(form.records, 2u);
    ASSERT_GT(form.links, 2u);
    for (size_t size = 0; size < form.bytes.size(); ++size) {
        for (bool kept : {true, false}) {
            gl_multi_table *table = readForm(form.bytes, size, form.elementSize, kept);
            ASSERT_EQ(table, nullptr) << size;
        }
    }
    const auto changed = [&](size_t offset, uint32_t value) {
        std::string bytes = form.bytes;
        CompressedForm::put(&bytes, offset, value);
        return bytes;
    };
    const auto changed64 = [&](size_t offset, uint64_t value) {
        std::string bytes = form.bytes;
        CompressedForm::put64(&bytes, offset, value);
        return bytes;
    };
    // The last record is a leaf (records follow the order the root reaches them in).
    const size_t leafAt = form.recordAt(form.records - 1);
    const uint32_t leafFlags = form.at(leafAt + 4);
    ASSERT_LT(leafFlags, form.flagArrays);
    ASSERT_EQ(form.at64(leafAt + 40), 0u);
    std::string leafContinues = form.bytes;
    leafContinues[form.flagsAt + 256 * leafFlags] = GL_MULTI_MORE;
    // A copy of the leaf after the last record, whole in itself (its distances moved with it, and every
    // record's distance to its links moved past it), that no link names.
    std::string unreachedRecord = changed(form.countsAt + 8, form.records + 1);
    for (uint32_t r = 0; r < form.records; ++r) {
        if (const uint64_t links = form.at64(form.recordAt(r) + 40); links != 0)
            CompressedForm::put64(&unreachedRecord, form.recordAt(r) + 40, links + kRecordBytes);
    }
    std::string copy = form.bytes.substr(leafAt, kRecordBytes);
    for (size_t field : {16, 32}) {
        if (const uint64_t distance = form.at64(leafAt + field); distance != 0)
            CompressedForm::put64(&copy, field, distance - kRecordBytes);
    }
    unreachedRecord.insert(form.linksAt, copy);
    std::string linkMissing = changed(form.countsAt + 12, form.links - 1);
    linkMissing.resize(linkMissing.size() - kLinkBytes);
    // The header's key lengths (after the element size) that the walk checks the records against.
    const uint32_t longest = form.at(4);
    const uint32_t shortest = form.at(8);
    ASSERT_LT(shortest, longest);
    const uint64_t firstLink = form.at64(form.linksAt);
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"flag arrays beyond the form", changed(form.countsAt, 0xFFFFFFFF)},
        {"no records", changed(form.countsAt + 8, 0)},
        {"more child indexes than flag arrays", changed(form.countsAt + 16, form.flagArrays + 1)},
        {"no zero after the counts", changed(form.countsAt + 20, 1)},
        {"a child index other than its flags give", changed(form.indexesAt, form.at(form.indexesAt) + 0x01010101U)},
        {"a record's flag array past the arrays", changed(form.recordsAt + 4, form.flagArrays)},
        {"a record's data array past the arrays", changed(form.recordsAt + 8, 0xFFFF)},
        {"a record's child count other than its flags give", changed(form.recordsAt, form.at(form.recordsAt) + 1)},
        {"a record's distance to its flags elsewhere", changed64(form.recordsAt + 16, form.at64(form.recordsAt + 16) + 256)},
        {"a record's distance to its data elsewhere", changed64(leafAt + 32, form.at64(leafAt + 32) + 8)},
        {"a record's distance to its links elsewhere", changed64(form.recordsAt + 40, form.at64(form.recordsAt + 40) + kLinkBytes)},
        {"a record not marked as one", changed(form.recordsAt + 52, 1)},
        {"a link past the last record", changed64(form.linksAt, form.recordAt(form.records) - form.recordAt(0))},
        {"a link into a record", changed64(form.linksAt, firstLink + 8)},
        {"a link back to the root", changed64(form.linksAt + kLinkBytes, 0)},
        {"a link before the records", changed64(form.linksAt, ~uint64_t{0} - 55)},
        {"a leaf's array continuing a byte", leafContinues},
        {"a record no link reaches", unreachedRecord},
        {"one link fewer than the children", linkMissing},
        {"children below the longest key", changed(4, longest - 1)},
        {"a complete key shorter than the shortest", changed(8, longest)},
        {"a byte beyond the form", form.bytes + std::string(1, '\0')},
    };
    ASSERT_EQ(form.linkedRecord(form.linksAt, 0), 1u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool kept : {true, false})
            EXPECT_EQ(readForm(c.bytes, c.bytes.size(), form.elementSize, kept), nullptr);
    }
}

// Records that unfold into more places than any code set has (256 children of 256 children of 256
// children) are refused however the form is read, instead of taking gigabytes.
TEST_F(TableImage, AFlatFormUnfoldingBeyondAnyCodeSetIsRefused)
{
    std::string bytes;
    const auto put = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto put64 = [&](uint64_t value) {
        put(static_cast<uint32_t>(value));
        put(static_cast<uint32_t>(value >> 32));
    };
    for (uint32_t header : {2U, 4U, 4U, static_cast<uint32_t>(GL_MULTI_COMPRESSED)})
        put(header);
    bytes.append(6, '\0');
    const size_t formAt = bytes.size();
    put(2);   // flag arrays: every byte continues; every byte completes
    put(0);   // data arrays
    put(4);   // records
    put(768); // links
    put(1);   // child indexes
    put(0);
    bytes.append(256, static_cast<char>(GL_MULTI_MORE));
    bytes.append(256, static_cast<char>(GL_MULTI_COMPLETE));
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    const size_t flagsAt = 24;
    const size_t indexAt = flagsAt + 512;
    const size_t recordsAt = indexAt + 256;
    const size_t linksAt = recordsAt + 4 * kRecordBytes;
    // Three records of 256 children each, each child the next record, and a leaf.
    for (uint32_t r = 0; r < 4; ++r) {
        const size_t at = recordsAt + kRecordBytes * r;
        const bool leaf = r == 3;
        put(leaf ? 0 : 256);
        put(leaf ? 1 : 0);
        put(0xFFFFFFFFU);
        put(0);
        put64(flagsAt + (leaf ? 256 : 0) - at);
        put64(leaf ? 0 : indexAt - at);
        put64(0);
        put64(leaf ? 0 : linksAt + kLinkBytes * 256 * r - at);
        put(leaf ? 0 : 256);
        put(2);
    }
    for (uint32_t r = 0; r < 3; ++r)
        for (int i = 0; i < 256; ++i)
            put64(kRecordBytes);
    ASSERT_EQ(bytes.size() - formAt, linksAt + kLinkBytes * 768);
    for (bool kept : {true, false})
        EXPECT_EQ(readForm(bytes, bytes.size(), 2, kept), nullptr);
}

namespace {

// LC_CTYPE's case pairs (count, then upper and lower of each) and the factor after them, as the reader
// read them from the stream, and how many runs of numbers it read from text (a scan's note of where the
// sections begin is a run of no text, and not counted).
struct CasePairs {
    std::vector<uint32_t> numbers;
    int runsFromText = 0;
};

CasePairs casePairsOf(FILE *file)
{
    CasePairs read;
    gl::multi::setRunRecorder(
        [](void *count, FILE *, long start, long end, const uint32_t *, size_t) {
            if (end > start)
                ++*static_cast<int *>(count);
        },
        &read.runsFromText);
    gl_locale_obj *loc = nullptr;
    if (file != nullptr && gl_create_null_locale_4(&loc) == 0 && read_one_category(loc, GL_LC_CTYPE, file) == 0) {
        read.numbers.push_back(static_cast<uint32_t>(loc->case_pair_count));
        for (int i = 1; i <= loc->case_pair_count; ++i) {
            read.numbers.push_back(loc->case_pairs[i].upper);
            read.numbers.push_back(loc->case_pairs[i].lower);
        }
        read.numbers.push_back(static_cast<uint32_t>(loc->case_conv_factor * 1000));
    }
    gl::multi::setRunRecorder(nullptr, nullptr);
    if (file != nullptr)
        std::fclose(file);
    if (loc != nullptr)
        gl_lc_unload(loc);
    return read;
}

} // namespace

// The case pairs come from the image beside the locale file, equal to their text; an image whose run of
// pairs is damaged, or made from other text, is passed over for the text, which gives the same pairs.
TEST_F(TableImage, CasePairsFromTheImageEqualTheirText)
{
    std::string text = contents(kLocale);
    const CasePairs fromText = casePairsOf(memoryStream(text));
    ASSERT_GT(fromText.numbers.size(), 1000u);
    EXPECT_EQ(fromText.runsFromText, 1);
    const std::string image = contents(kLocale.string() + ".img");
    // The run's entry: the one whose binary form starts with the run's mark and that has text (the hints
    // of where the sections begin have none).
    const uint64_t entries = number(image, 8) & 0xFFFFFFFF;
    size_t runEntry = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        const size_t entry = 12 + 48 * i;
        if (image.compare(number(image, entry + 24), 4, "RUN4") == 0 && number(image, entry + 8) > number(image, entry))
            runEntry = entry;
    }
    ASSERT_NE(runEntry, 0u);
    std::string garbledRun = image;
    garbledRun[number(image, runEntry + 24) + 9] ^= 0x01;
    std::string otherText = image;
    otherText[runEntry + 16] ^= 0x01;
    std::string otherCount = image;
    otherCount[runEntry + 32] = static_cast<char>(otherCount[runEntry + 32] - 8);
    const fs::path copy = dir_ / "e01c.lco";
    store(copy, text);
    const struct {
        const char *name;
        std::string image;
        int runsFromText;
    } cases[] = {
        {"intact", image, 0},
        {"the run's bytes damaged", garbledRun, 1},
        {"the run made from other text", otherText, 1},
        {"the run's entry cut short", otherCount, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store(copy.string() + ".img", c.image);
        const CasePairs read = casePairsOf(std::fopen(copy.c_str(), "r"));
        EXPECT_EQ(read.runsFromText, c.runsFromText);
        EXPECT_EQ(read.numbers, fromText.numbers);
    }
}

// Every generated locale's case table, kept from its image: whether its elements stay within a bound is
// answered alike with and without the walk over every place of its tree, at bounds on either side of each
// shared data array's largest element (where only the walk can tell) and at the ends of the 16-bit range.
TEST_F(TableImage, ACaseTablesBoundIsTheWalksWithoutTheWalk)
{
    int tables = 0;
    for (const auto &entry : fs::recursive_directory_iterator(kRir / "lc11")) {
        const fs::path path = entry.path();
        if (!entry.is_regular_file() || path.extension() != ".lco" || !fs::exists(path.string() + ".img"))
            continue;
        SCOPED_TRACE(path.string());
        gl_locale_obj *loc = nullptr;
        FILE *file = std::fopen(path.c_str(), "r");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(gl_create_null_locale_4(&loc), 0);
        if (read_one_category(loc, GL_LC_CTYPE, file) == 0 && loc->case_multi != nullptr && loc->case_multi->borrowed != 0) {
            const gl_multi_table *table = loc->case_multi;
            std::vector<unsigned> bounds{0, 1, 0xFFFE, 0xFFFF, 0x10000};
            for (int i = 0; i < table->shared_data_count; ++i) {
                uint16_t most = 0;
                for (int b = 0; b < 256; ++b) {
                    uint16_t value;
                    std::memcpy(&value, gl::multi::sharedDataArray(table, i) + 2 * b, sizeof value);
                    most = value > most ? value : most;
                }
                bounds.insert(bounds.end(), {most - 1U, most, most + 1U});
            }
            for (unsigned bound : bounds)
                ASSERT_EQ(gl::multi::elementsAtMost(table, bound), gl::multi::elementsAtMostEveryPlace(table, bound)) << bound;
            ++tables;
        }
        std::fclose(file);
        gl_lc_unload(loc);
    }
    EXPECT_GT(tables, 5);
}

// A run's binary form reads only whole, with its mark, and as many numbers as asked for; what it holds
// reads back as written.
TEST(TableImageRuns, ARunReadsOnlyWhole)
{
    const uint32_t numbers[] = {0x41, 0x61, 0x1D400, 0xFFFFFFFF, 0};
    const std::string form = gl::multi::runImage(numbers, 5);
    ASSERT_EQ(form.size(), 4u + 4 * 5);
    const auto read = [](const std::string &bytes, size_t count) {
        std::vector<uint32_t> out(count + 1, 7);
        const bool whole =
            gl::multi::readRunImage(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), out.data(), count);
        return std::make_pair(whole, out);
    };
    const auto [whole, out] = read(form, 5);
    EXPECT_TRUE(whole);
    EXPECT_EQ(out, (std::vector<uint32_t>{0x41, 0x61, 0x1D400, 0xFFFFFFFF, 0, 7}));
    for (size_t size = 0; size < form.size(); ++size)
        EXPECT_FALSE(read(form.substr(0, size), 5).first) << size;
    const struct {
        const char *name;
        std::string bytes;
        size_t count;
    } refused[] = {
        {"a byte more", form + '\0', 5},
        {"fewer numbers asked for", form, 4},
        {"more numbers asked for", form, 6},
        {"another mark", "RUN3" + form.substr(4), 5},
        {"a table's form", std::string("\x02\0\0\0", 4) + form.substr(4), 5},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(read(c.bytes, c.count).first) << c.name;
}

namespace {

// What loading each category of a locale file on its own gives (each from the file opened afresh), or ""
// when a category fails.
std::string categoriesLoaded(const fs::path &path)
{
    gl_locale_obj *loc = nullptr;
    if (gl_create_null_locale_4(&loc) != 0)
        return "";
    std::string loaded;
    for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category) {
        FILE *file = std::fopen(path.c_str(), "r");
        const int failed = file == nullptr || read_one_category(loc, category, file) != 0;
        if (file != nullptr)
            std::fclose(file);
        if (failed) {
            gl_lc_unload(loc);
            return "";
        }
    }
    for (const char *text : {loc->decimal_point, loc->thousands_sep, loc->int_curr_symbol, loc->msg1, loc->msg4})
        loaded += std::string(text != nullptr ? text : "(none)") + "|";
    loaded += std::to_string(loc->case_pair_count) + "|" + std::to_string(loc->coll_type);
    gl_lc_unload(loc);
    return loaded;
}

// The hints' entry of an image: a run of numbers of no text, where the search for the sections starts
// (in *start, 0 when there is none): where each category's marker line ends, then the file's size in two
// halves.
std::vector<uint32_t> hintsOf(const std::string &image, uint64_t *start)
{
    const uint64_t entries = number(image, 8) & 0xFFFFFFFF;
    std::vector<uint32_t> hints(kHintNumbers);
    for (uint64_t i = 0; i < entries; ++i) {
        const size_t entry = 12 + 48 * i;
        if (number(image, entry + 8) == number(image, entry) &&
            gl::multi::readRunImage(reinterpret_cast<const unsigned char *>(image.data()) + number(image, entry + 24),
                                    number(image, entry + 32), hints.data(), hints.size()))
            *start = number(image, entry);
    }
    return hints;
}

} // namespace

// The image's hints of where the sections begin are checked against the file before they are taken: a
// wrong hint (off by a byte, beyond the file, another section's, none) costs a scan of the file and no
// category is read from the wrong place.
TEST_F(TableImage, HintsOfWhereSectionsBeginAreCheckedAgainstTheFile)
{
    const std::string text = contents(kLocale);
    const std::string image = contents(kLocale.string() + ".img");
    uint64_t start = 0;
    std::vector<uint32_t> hints = hintsOf(image, &start);
    ASSERT_GT(start, 0u);
    const fs::path original = dir_ / "original.lco";
    store(original, text);
    const std::string fromText = categoriesLoaded(original);
    ASSERT_NE(fromText, "");
    const auto withHints = [&](std::vector<uint32_t> numbers) {
        gl::multi::ImageTable entry;
        entry.textStart = start;
        entry.textEnd = start;
        entry.textHash = gl::multi::textHash(reinterpret_cast<const unsigned char *>(text.data()), 0);
        entry.blob = gl::multi::runImage(numbers.data(), numbers.size());
        return gl::multi::imageFile({entry});
    };
    ASSERT_EQ(hints[GL_LC_CATEGORIES], text.size());
    ASSERT_EQ(hints[GL_LC_CATEGORIES + 1], 0u);
    const auto withSize = [&](std::vector<uint32_t> markers) {
        markers.insert(markers.end(), hints.begin() + GL_LC_CATEGORIES, hints.end());
        return markers;
    };
    const std::vector<uint32_t> markers(hints.begin(), hints.begin() + GL_LC_CATEGORIES);
    std::vector<uint32_t> offByOne = markers;
    for (uint32_t &hint : offByOne)
        ++hint;
    std::vector<uint32_t> swapped = markers;
    std::swap(swapped[0], swapped[1]);
    std::swap(swapped[3], swapped[5]);
    std::vector<uint32_t> otherSize = hints;
    ++otherSize[GL_LC_CATEGORIES];
    const struct {
        const char *name;
        std::string image;
    } cases[] = {
        {"right", withHints(hints)},
        {"off by a byte", withHints(withSize(offByOne))},
        {"beyond the file", withHints(withSize(std::vector<uint32_t>(GL_LC_CATEGORIES, static_cast<uint32_t>(text.size() + 100))))},
        {"another section's", withHints(withSize(swapped))},
        {"none", withHints(withSize(std::vector<uint32_t>(GL_LC_CATEGORIES, 0xFFFFFFFF)))},
        {"too few", withHints(std::vector<uint32_t>(hints.begin(), hints.begin() + 3))},
        {"of a file of another size", withHints(otherSize)},
        {"without the size", withHints(markers)},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own for each case: where the sections begin is remembered per file.
        const fs::path copy = dir_ / ("hinted" + std::to_string(n++) + ".lco");
        store(copy, text);
        store(copy.string() + ".img", c.image);
        EXPECT_EQ(categoriesLoaded(copy), fromText);
    }
}

// A hint is the place of a marker line, but not every marker line is where the search for the section
// stops: the search from the header takes the first line of the category's marker, so a later line of the
// same marker (a section repeated at the file's end) is never read. An image that hints at the later line
// (made from the file before the first section moved, or from another file) must not change which section
// a category is read from.
TEST_F(TableImage, AHintAtALaterMarkerLineReadsNoOtherSectionThanTheSearch)
{
    const std::string text = contents(kLocale);
    const std::string image = contents(kLocale.string() + ".img");
    uint64_t start = 0;
    std::vector<uint32_t> hints = hintsOf(image, &start);
    ASSERT_GT(start, 0u);
    // The numeric section again at the file's end, with its point and separator swapped.
    const std::string marker = category_markers[GL_LC_NUMERIC];
    const size_t first = text.find(marker);
    ASSERT_NE(first, std::string::npos);
    const size_t next = text.find("###", first + marker.size());
    ASSERT_NE(next, std::string::npos);
    std::string section = text.substr(first, next - first);
    const size_t point = section.find("1 2e\n1 2c\n");
    ASSERT_NE(point, std::string::npos) << section;
    section.replace(point, 10, "1 2c\n1 2e\n");
    const std::string repeated = text + (text.back() == '\n' ? "" : "\n") + section;
    const fs::path plain = dir_ / "repeated.lco";
    store(plain, repeated);
    const std::string fromText = categoriesLoaded(plain);
    ASSERT_NE(fromText, "");
    ASSERT_EQ(fromText, categoriesLoaded([&] {
        const fs::path original = dir_ / "unrepeated.lco";
        store(original, text);
        return original;
    }()));

    std::vector<uint32_t> later = hints;
    later[GL_LC_NUMERIC - GL_LC_CTYPE] = static_cast<uint32_t>(repeated.size() - section.size() + marker.size());
    gl::multi::ImageTable entry;
    entry.textStart = start;
    entry.textEnd = start;
    entry.textHash = gl::multi::textHash(reinterpret_cast<const unsigned char *>(repeated.data()), 0);
    entry.blob = gl::multi::runImage(later.data(), later.size());
    const fs::path hinted = dir_ / "repeatedhinted.lco";
    store(hinted, repeated);
    store(hinted.string() + ".img", gl::multi::imageFile({entry}));
    EXPECT_EQ(categoriesLoaded(hinted), fromText);
}
