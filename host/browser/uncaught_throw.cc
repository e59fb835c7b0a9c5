// The page's program never catches a C++ exception: its run-time is built with catching off, so
// a throw (the standard library's, when memory runs out) has always ended the program. Ending it
// here, as an abort the page reports, spares the page the run-time's support for throwing,
// about a quarter of the program's code.
#include <cstddef>
#include <cstdlib>

extern "C" {

void* __cxa_allocate_exception(std::size_t) noexcept { std::abort(); }

[[noreturn]] void __cxa_throw(void*, void*, void (*)(void*)) { std::abort(); }

}  // extern "C"
