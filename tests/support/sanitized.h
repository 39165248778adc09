// Whether this test program runs under a sanitizer: programs that must run alone under valgrind or a
// memory limit skip themselves there, since the sanitizer's own runtime takes both.
#ifndef TSN_TESTS_SUPPORT_SANITIZED_H
#define TSN_TESTS_SUPPORT_SANITIZED_H

namespace tsntest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace tsntest

#endif
