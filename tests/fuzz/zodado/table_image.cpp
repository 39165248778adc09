// Fuzz target of the table image reader: the input is searched as an image file for the entry of each
// text offset its entries name and for its shared flag arrays, and each entry's binary form (naming those
// arrays; the whole input as one, naming none, and again where each form of a fixed image the target makes
// at its start lies, naming its shared arrays, so that a changed form naming shared arrays is read without
// passing an entry's check) is read as a run of numbers and as a table of 2-byte and of
// 5-byte elements, built whole and read in place (a compressed table's tree, in its flat form, then read
// where its records lie in the input, or built once per place). Any input must give a table or an error,
// never a crash or a read beyond the input, alike both ways, and the two must give the same lookups; a
// table or run that reads must read back from the binary form it writes as the same; and the input's hash
// by the processor's CRC32C instruction must be the one the table computes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "zodado/codetables/codetable.h"
#include "zodado/codetables/laneshash.h"
#include "zodado/codetables/tableimage.h"

namespace {

std::string formOf(const gl_multi_table *table)
{
    std::string form;
    if (table != nullptr)
        gl::multi::appendTableImage(table, &form);
    return form;
}

// The binary form of the table read back from a form the writer made, which must read.
std::string formReadBack(const std::string &form, int elementSize)
{
    const unsigned char zero[8] = {};
    gl_multi_table *table = _gl_create_multi(elementSize, 0, zero);
    if (table == nullptr ||
        gl::multi::readTableImage(reinterpret_cast<const unsigned char *>(form.data()), form.size(), table, 4) != 0)
        std::abort();
    std::string again = formOf(table);
    _gl_free_multi(table);
    return again;
}

// A run of numbers: what reads writes back as the same bytes.
void readRun(const uint8_t *blob, size_t size)
{
    const size_t count = size < 4 ? 0 : (size - 4) / 4;
    std::vector<uint32_t> numbers(count + 1);
    if (gl::multi::readRunImage(blob, size, numbers.data(), count) &&
        gl::multi::runImage(numbers.data(), count) != std::string(reinterpret_cast<const char *>(blob), size))
        std::abort();
}

void readBlob(const uint8_t *blob, size_t size, const gl::multi::SharedFlagArrays *shared)
{
    readRun(blob, size);
    for (int elementSize : {2, 5}) {
        const unsigned char zero[8] = {};
        gl_multi_table *table = _gl_create_multi(elementSize, 0, zero);
        gl_multi_table *lent = _gl_create_multi(elementSize, 0, zero);
        if (table == nullptr || lent == nullptr) {
            _gl_free_multi(table);
            _gl_free_multi(lent);
            return;
        }
        const int read = gl::multi::readTableImage(blob, size, table, 4, false, shared);
        // The same form read with its arrays left in place (as for a table the process keeps) reads alike.
        if (gl::multi::readTableImage(blob, size, lent, 4, true, shared) != read || (read == 0 && formOf(lent) != formOf(table)))
            std::abort();
        if (read == 0) {
            unsigned char key[8] = {};
            std::memcpy(key, blob, size < 4 ? size : 4);
            int length = 0;
            int error = 0;
            _gl_retrieve_text_multi(key, table, &length, &error);
            _gl_retrieve_text_multi(key, lent, &length, &error);
            // The tree read in place walks as the one built: the same element (or none), length and error
            // for every first byte before the input's next bytes.
            for (int first = 0; first < 256; ++first) {
                key[0] = static_cast<unsigned char>(first);
                int builtLength = 0;
                int builtError = 0;
                int inPlaceLength = 0;
                int inPlaceError = 0;
                const auto *built = static_cast<const unsigned char *>(_gl_retrieve_text_multi(key, table, &builtLength, &builtError));
                const auto *inPlace = static_cast<const unsigned char *>(_gl_retrieve_text_multi(key, lent, &inPlaceLength, &inPlaceError));
                if ((built == nullptr) != (inPlace == nullptr) || builtLength != inPlaceLength || builtError != inPlaceError ||
                    (built != nullptr && std::memcmp(built, inPlace, static_cast<size_t>(elementSize)) != 0))
                    std::abort();
            }
            if (formReadBack(formOf(table), elementSize) != formOf(table))
                std::abort();
        }
        _gl_free_multi(lent);
        _gl_free_multi(table);
    }
}

// An image of two compressed tables, of 2- and of 5-byte elements, over a code set of one-, two- and
// three-byte characters whose subtrees repeat their flags with other elements, and where its shared flag
// arrays and its tables' forms lie. Its tables' forms are seeds of the corpus.
struct FixedImage {
    std::string bytes;
    gl::multi::ImageEntry sharedArrays;
    std::vector<uint64_t> formPlaces;
};

FixedImage makeFixedImage()
{
    std::vector<gl::multi::ImageTable> recorded;
    for (int elementSize : {2, 5}) {
        const unsigned char zero[8] = {};
        gl_multi_table *table = _gl_create_multi(elementSize, 0, zero);
        if (table == nullptr)
            std::abort();
        const auto insert = [&](std::initializer_list<unsigned char> bytes) {
            gl_multi_key key{static_cast<int>(bytes.size()), {}};
            std::copy(bytes.begin(), bytes.end(), key.bytes);
            unsigned char element[5] = {};
            for (int i = 0; i < key.length; ++i)
                element[i % elementSize] = static_cast<unsigned char>(element[i % elementSize] * 31 + key.bytes[i]);
            if (_gl_insert_desc_multi(&key, element, table) != 0)
                std::abort();
        };
        for (int b = 0x01; b < 0x80; ++b)
            insert({static_cast<unsigned char>(b)});
        for (int lead = 0xC2; lead < 0xC6; ++lead) {
            for (int b = 0x80; b < 0xC0; ++b)
                insert({static_cast<unsigned char>(lead), static_cast<unsigned char>(b)});
        }
        for (int second = 0xA0; second < 0xA3; ++second) {
            for (int b = 0x80; b < 0x90; ++b)
                insert({0xE0, static_cast<unsigned char>(second), static_cast<unsigned char>(b)});
        }
        if (_gl_compress_multi(table) != 0)
            std::abort();
        gl::multi::ImageTable entry;
        entry.textStart = 100 * recorded.size();
        entry.textEnd = entry.textStart + 10;
        gl::multi::appendTableImage(table, &entry.blob);
        recorded.push_back(entry);
        _gl_free_multi(table);
    }
    FixedImage image{gl::multi::imageFile(recorded), {}, {}};
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.bytes.data());
    if (gl::multi::findImageEntry(bytes, image.bytes.size(), gl::multi::kSharedFlagArraysEntry, &image.sharedArrays) !=
        gl::multi::ImageLookup::Found)
        std::abort();
    for (const gl::multi::ImageTable &table : recorded) {
        gl::multi::ImageEntry entry;
        if (gl::multi::findImageEntry(bytes, image.bytes.size(), table.textStart, &entry) != gl::multi::ImageLookup::Found)
            std::abort();
        image.formPlaces.push_back(entry.blobOffset);
    }
    return image;
}

// The input read as a form where each of the fixed image's tables' forms lies, after the image's bytes
// before it: a form names the shared flag arrays by its records' distances to them, so it reads only at its
// own place.
void readInFixedImage(const uint8_t *data, size_t size)
{
    static const FixedImage image = makeFixedImage();
    for (uint64_t place : image.formPlaces) {
        std::string bytes = image.bytes.substr(0, place);
        bytes.append(reinterpret_cast<const char *>(data), size);
        const auto *at = reinterpret_cast<const unsigned char *>(bytes.data());
        gl::multi::SharedFlagArrays shared;
        if (!shared.take(at + image.sharedArrays.blobOffset, image.sharedArrays.blobLength))
            std::abort();
        readBlob(at + place, size, &shared);
    }
}

uint64_t littleEndian(const uint8_t *bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (gl::multi::lanesHash(data, size) != gl::multi::lanesHashByTable(data, size))
        std::abort();
    readBlob(data, size, nullptr);
    readInFixedImage(data, size);
    // The image's shared flag arrays, which its tables' forms may name.
    gl::multi::SharedFlagArrays shared;
    const bool sharing = gl::multi::sharedFlagArraysOf(data, size, &shared);
    // Entries begin after the 8-byte magic and the 4-byte count, 48 bytes each, the text offset first.
    for (size_t at = 12; at + 48 <= size && at < 12 + 48 * 8; at += 48) {
        gl::multi::ImageEntry entry;
        if (gl::multi::findImageEntry(data, size, littleEndian(data + at), &entry) == gl::multi::ImageLookup::Found)
            readBlob(data + entry.blobOffset, static_cast<size_t>(entry.blobLength), sharing ? &shared : nullptr);
    }
    return 0;
}
