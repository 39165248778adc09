// Included once by a fuzz target whose inputs allocate and free much (a database opened per input, a
// locale or registry read several times over): AddressSanitizer keeps freed memory out of reuse until
// 256 MB of it have piled up, so such a target touches fresh pages, and pays their faults, on every
// input. A 16 MB quarantine recycles memory sooner and still catches a use soon after the free, as within
// one input. Options given in ASAN_OPTIONS take precedence over these.
#ifndef TSN_TESTS_FUZZ_SHORT_QUARANTINE_H
#define TSN_TESTS_FUZZ_SHORT_QUARANTINE_H

extern "C" const char *__asan_default_options();

extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=16";
}

#endif // TSN_TESTS_FUZZ_SHORT_QUARANTINE_H
