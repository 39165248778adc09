/*
 * Locators of the four kinds (memory, named file, open file descriptor, functions of the program) set up
 * to send given bytes or to receive a value, and the bytes a receiving locator ended with.
 */
#ifndef TSN_TESTS_E2E_SUPPORT_BLOB_LOCATORS_H
#define TSN_TESTS_E2E_SUPPORT_BLOB_LOCATORS_H

#include <optional>
#include <string>

#include "locator.h"

namespace e2e {

enum class LocatorKind { Memory, NamedFile, OpenFile, Functions };
constexpr LocatorKind kLocatorKinds[] = {LocatorKind::Memory, LocatorKind::NamedFile, LocatorKind::OpenFile,
                                         LocatorKind::Functions};
const char *nameOf(LocatorKind kind);

// One locator and what it needs around it (file, descriptor, the functions' source or sink). Not
// movable: the locator's user data points back at the object.
class BlobLocator {
public:
    // A locator that sends bytes (nullopt: a NULL value); files are made in folder.
    static void forSending(BlobLocator &out, LocatorKind kind, const std::optional<std::string> &bytes, bool text,
                           const std::string &folder, const std::string &tag);
    // A locator that receives a value; files are made in folder.
    static void forReceiving(BlobLocator &out, LocatorKind kind, const std::string &folder, const std::string &tag);

    BlobLocator() = default;
    ~BlobLocator();
    BlobLocator(const BlobLocator &) = delete;
    BlobLocator &operator=(const BlobLocator &) = delete;

    loc_t *locator() { return &locator_; }
    // The value a receiving locator holds: nullopt for NULL (indicator -1).
    std::optional<std::string> received();
    // For the named-file kind: the file exists (a NULL value leaves an empty one).
    bool fileExists() const;

    LocatorKind kind = LocatorKind::Memory;
    // Calls of the program's open and close functions.
    int opens = 0;
    int closes = 0;

private:
    static int openFn(loc_t *locator, int mode, int size);
    static int closeFn(loc_t *locator);
    static int readFn(loc_t *locator, char *buffer, int length);
    static int writeFn(loc_t *locator, char *buffer, int length);
    void reset();
    // Makes the locator the functions kind, its calls landing on this object's functions.
    void useFunctions();

    loc_t locator_{};
    std::string path_;
    std::string bytes_;    // the memory kind's buffer when sending; the functions' source or sink
    size_t position_ = 0;  // the functions' read position
    int fd_ = -1;
};

} // namespace e2e

#endif // TSN_TESTS_E2E_SUPPORT_BLOB_LOCATORS_H
