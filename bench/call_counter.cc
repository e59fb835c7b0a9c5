// call_counter: a library preloaded into vigenere by the economy benchmark. It passes every call
// of the locale and character-set jobs of the start-up (setlocale, nl_langinfo, iconv_open,
// iconv, iconv_close) on to the C library and logs its name, one line per call, to the file
// named by BENCH_CALL_LOG. Each line is written at once, so the log is whole however the
// program ends.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

int LogFile() {
  static const int fd = [] {
    const char* path = std::getenv("BENCH_CALL_LOG");
    return path == nullptr ? -1 : open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }();
  return fd;
}

void Log(const char* name) {
  const int fd = LogFile();
  if (fd < 0) return;
  char line[32];
  const std::size_t length = std::strlen(name);
  std::memcpy(line, name, length);
  line[length] = '\n';
  [[maybe_unused]] const ssize_t written = write(fd, line, length + 1);
}

// The next definition of `name` after this library: the C library's.
template <typename Function>
Function Next(const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

}  // namespace

extern "C" {

char* setlocale(int category, const char* locale) {
  using Function = char* (*)(int, const char*);
  static const Function next = Next<Function>("setlocale");
  Log("setlocale");
  return next(category, locale);
}

char* nl_langinfo(int item) {
  using Function = char* (*)(int);
  static const Function next = Next<Function>("nl_langinfo");
  Log("nl_langinfo");
  return next(item);
}

void* iconv_open(const char* to, const char* from) {
  using Function = void* (*)(const char*, const char*);
  static const Function next = Next<Function>("iconv_open");
  Log("iconv_open");
  return next(to, from);
}

std::size_t iconv(void* converter, char** in, std::size_t* in_left, char** out,
                  std::size_t* out_left) {
  using Function = std::size_t (*)(void*, char**, std::size_t*, char**, std::size_t*);
  static const Function next = Next<Function>("iconv");
  Log("iconv");
  return next(converter, in, in_left, out, out_left);
}

int iconv_close(void* converter) {
  using Function = int (*)(void*);
  static const Function next = Next<Function>("iconv_close");
  Log("iconv_close");
  return next(converter);
}

}  // extern "C"
