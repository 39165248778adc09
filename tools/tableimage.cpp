// tableimage: writes the table image ("<file>.img") beside each locale object (.lco) and conversion
// object (.cvo) file named on the command line. The file is read with the locale library's own readers
// (LC_CTYPE and LC_COLLATE of a locale file, the tables of a conversion file) and every code table they
// read from text is recorded with where its text lies, so the image holds exactly what the readers
// would build, and so is the run of LC_CTYPE's case pairs and the hints of where a locale file's sections
// begin. A file whose sections cannot be read gets an image without tables.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "zodado/codetables/codetable.h"
#include "zodado/conversion/cv_internal.h"
#include "zodado/gllocale.h"
#include "zodado/locale/lcoread.h"
#include "zodado/names/registry.h"
#include "zodado/codetables/tableimage.h"

namespace {

struct Recording {
    std::string text;
    std::vector<gl::multi::ImageTable> tables;
};

// An entry for the text between start and end, tied to it by its hash.
gl::multi::ImageTable entryOf(const Recording &recording, long start, long end)
{
    gl::multi::ImageTable entry;
    entry.textStart = static_cast<uint64_t>(start);
    entry.textEnd = static_cast<uint64_t>(end);
    entry.textHash = gl::multi::textHash(reinterpret_cast<const unsigned char *>(recording.text.data()) + start,
                                         static_cast<size_t>(end - start));
    return entry;
}

void record(void *context, FILE *, long start, long end, const gl_multi_table *table)
{
    auto *recording = static_cast<Recording *>(context);
    if (start < 0 || end <= start || static_cast<size_t>(end) > recording->text.size())
        return;
    gl::multi::ImageTable entry = entryOf(*recording, start, end);
    gl::multi::appendTableImage(table, &entry.blob);
    recording->tables.push_back(std::move(entry));
}

// A run of numbers, or hints (a run of no text, start == end).
void recordRun(void *context, FILE *, long start, long end, const uint32_t *numbers, size_t count)
{
    auto *recording = static_cast<Recording *>(context);
    if (start < 0 || end < start || static_cast<size_t>(end) > recording->text.size())
        return;
    gl::multi::ImageTable entry = entryOf(*recording, start, end);
    entry.blob = gl::multi::runImage(numbers, count);
    recording->tables.push_back(std::move(entry));
}

bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void readLocaleTables(const std::string &path)
{
    gl_locale_obj *loc = nullptr;
    if (gl_create_null_locale_4(&loc) != 0)
        return;
    for (int category : {GL_LC_CTYPE, GL_LC_COLLATE}) {
        FILE *file = std::fopen(path.c_str(), "r");
        if (file == nullptr)
            break;
        const int failed = read_one_category(loc, category, file);
        std::fclose(file);
        if (failed != 0)
            break;
    }
    gl_lc_unload(loc);
}

void readConversionTables(const std::string &path)
{
    gl_cv_desc *cv = gl::cv::newDescriptor();
    if (cv == nullptr)
        return;
    gl::cv::loadFile(cv, std::fopen(path.c_str(), "r"));
    gl_cv_unload(cv);
}

bool writeImage(const std::string &path)
{
    Recording recording;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "tableimage: cannot read " << path << "\n";
        return false;
    }
    recording.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    gl::multi::useTableImages(false);
    gl::multi::setTableRecorder(record, &recording);
    gl::multi::setRunRecorder(recordRun, &recording);
    if (endsWith(path, ".cvo"))
        readConversionTables(path);
    else
        readLocaleTables(path);
    gl::multi::setTableRecorder(nullptr, nullptr);
    gl::multi::setRunRecorder(nullptr, nullptr);
    const std::string image = gl::multi::imageFile(recording.tables);
    // Written beside and renamed over the old image: a process reading tables from the old one keeps it
    // mapped, and must never see its bytes change or shrink.
    const std::string target = path + ".img";
    const std::string scratch = target + ".new";
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        out.close();
        if (!out) {
            std::cerr << "tableimage: cannot write " << scratch << "\n";
            std::remove(scratch.c_str());
            return false;
        }
    }
    if (std::rename(scratch.c_str(), target.c_str()) != 0) {
        std::cerr << "tableimage: cannot replace " << target << "\n";
        std::remove(scratch.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Code-set names are checked against the built-in registry only.
    int status = 0;
    gl_cache_registry(reinterpret_cast<gl_locale_obj *>(&status), "/nonexistent/registry");
    bool ok = true;
    for (int i = 1; i < argc; ++i)
        ok = writeImage(argv[i]) && ok;
    gl_free_registry_cache();
    return ok ? 0 : 1;
}
