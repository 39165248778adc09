// textidentity.cpp: a text file's identity (textidentity.h) from the system's description of the file,
// and as the numbers of its run in an image.

#include "zodado/codetables/textidentity.h"

namespace gl::multi {

// Turns a file's stat result into seven 64-bit fields, splits those into 32-bit halves for an
// image, and joins them back; all three functions must keep one field order.
TextIdentity identityOf(const struct stat &st)
{
    // Filled by position: every member is a uint64_t, so a swapped pair would still compile.
    return TextIdentity{static_cast<uint64_t>(st.st_dev),          static_cast<uint64_t>(st.st_ino),
                        static_cast<uint64_t>(st.st_size),         static_cast<uint64_t>(st.st_mtim.tv_sec),
                        static_cast<uint64_t>(st.st_mtim.tv_nsec), static_cast<uint64_t>(st.st_ctim.tv_sec),
                        static_cast<uint64_t>(st.st_ctim.tv_nsec)};
}

void identityNumbers(const TextIdentity &identity, uint32_t (&numbers)[kIdentityNumbers])
{
    const uint64_t fields[] = {identity.device,          identity.inode,          identity.size,
                               identity.modifiedSeconds, identity.modifiedNanoseconds, identity.changedSeconds,
                               identity.changedNanoseconds};
    for (size_t i = 0; i < kIdentityNumbers / 2; ++i) {
        // Low half first: a size of 0x100000002 gives numbers[4] = 2 and numbers[5] = 1.
        numbers[2 * i] = static_cast<uint32_t>(fields[i]);
        numbers[2 * i + 1] = static_cast<uint32_t>(fields[i] >> 32);
    }
}

TextIdentity identityFromNumbers(const uint32_t (&numbers)[kIdentityNumbers])
{
    uint64_t fields[kIdentityNumbers / 2];
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    for (size_t i = 0; i < kIdentityNumbers / 2; ++i)
        fields[i] = numbers[2 * i] | static_cast<uint64_t>(numbers[2 * i + 1]) << 32;
    return TextIdentity{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
}

} // namespace gl::multi
