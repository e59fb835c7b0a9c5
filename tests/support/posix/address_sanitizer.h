// Whether this build runs under AddressSanitizer, for the tests that cannot: a limit on the
// address space means nothing to a process whose sanitizer maps its own memory past it, and
// valgrind cannot run a program built with it. GCC says so by a macro, clang by a feature.
#pragma once

namespace posix_test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace posix_test
