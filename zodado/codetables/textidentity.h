// textidentity.h: the identity of the text file an image was made from, recorded in the image, so that a
// load whose text file still has it takes the image's entries without hashing their texts (hundreds of
// kilobytes of a locale file) again.
//
// The identity is what the system gives the file: its device and inode, its size, and its modification
// and change times to the nanosecond. A file written to, truncated, renamed over or made anew gets another
// change time (which no program can set back), so a text file with the recorded identity holds the text
// the image was made from, provided no change fell in the same tick of the file system's clock as the
// last one before the recording: tools/tableimage records the identity only when the file system's clock
// had passed the text's change time before it began reading the text (the time it stamps on a file it
// writes beside the text is later than the text's change time), and the text's identity after the reading
// is the one before it. Without a recorded identity, or with another one, the texts are hashed as always.
//
// In an image: an entry of no text at the position no text has (kIdentityAt), whose binary form is a run
// (tableimage.h) of fourteen 32-bit numbers: the seven 64-bit fields in order, low half first.
#ifndef TSN_ZODADO_CODETABLES_TEXTIDENTITY_H
#define TSN_ZODADO_CODETABLES_TEXTIDENTITY_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

namespace gl::multi {

struct TextIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    uint64_t modifiedSeconds = 0;
    uint64_t modifiedNanoseconds = 0;
    uint64_t changedSeconds = 0;
    uint64_t changedNanoseconds = 0;

    bool operator==(const TextIdentity &) const = default;
};

// Where the identity's entry stands among an image's entries: no text begins there.
constexpr uint64_t kIdentityAt = UINT64_MAX;
constexpr size_t kIdentityNumbers = 14;

TextIdentity identityOf(const struct stat &st);
// The identity as the numbers of its run, and back.
void identityNumbers(const TextIdentity &identity, uint32_t (&numbers)[kIdentityNumbers]);
TextIdentity identityFromNumbers(const uint32_t (&numbers)[kIdentityNumbers]);

} // namespace gl::multi

#endif // TSN_ZODADO_CODETABLES_TEXTIDENTITY_H
