/*
 * Forwards each entry of the call table to its Windows function and, on top of one of them, writes
 * a whole byte string out. The lambdas capture nothing, so they become plain function pointers in
 * a constant table. WriteWhole writes only through the table it is handed, and asks GetLastError
 * itself when that write fails.
 */
#include "host/windows/system_call.h"

#include <cstddef>

namespace host {
namespace {

// Designated initializers must follow the order of SystemCalls' members; a member left out would
// be a null pointer.
constexpr SystemCalls kRealSystemCalls{
    .create_file =
        [](const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
           DWORD disposition, DWORD attributes) {
          return CreateFileW(path, access, share, security, disposition, attributes, nullptr);
        },
    .get_file_type = [](HANDLE file) { return GetFileType(file); },
    .get_file_information =
        [](HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
          return GetFileInformationByHandle(file, information);
        },
    .get_file_attributes = [](const wchar_t* path) { return GetFileAttributesW(path); },
    .read_file = [](HANDLE file, void* into, DWORD count,
                    DWORD* read) { return ReadFile(file, into, count, read, nullptr); },
    .write_file = [](HANDLE file, const void* bytes, DWORD count,
                     DWORD* written) { return WriteFile(file, bytes, count, written, nullptr); },
    .flush_file_buffers = [](HANDLE file) { return FlushFileBuffers(file); },
    .close_handle = [](HANDLE file) { return CloseHandle(file); },
    .move_file = [](const wchar_t* from, const wchar_t* to,
                    DWORD flags) { return MoveFileExW(from, to, flags); },
    .delete_file = [](const wchar_t* path) { return DeleteFileW(path); },
    .wait_for_objects =
        [](DWORD count, const HANDLE* handles, DWORD milliseconds) {
          // FALSE waits for one handle, not all. With several signalled the lowest index is
          // returned, so ReadKey, which lists the break event first, sees the break before input.
          return WaitForMultipleObjects(count, handles, FALSE, milliseconds);
        },
    .count_input_events = [](HANDLE input,
                             DWORD* count) { return GetNumberOfConsoleInputEvents(input, count); },
    .read_input = [](HANDLE input, INPUT_RECORD* into, DWORD length,
                     DWORD* read) { return ReadConsoleInputW(input, into, length, read); },
};

}  // namespace

const SystemCalls& RealSystemCalls() noexcept { return kRealSystemCalls; }

DWORD WriteWhole(HANDLE file, std::string_view bytes, const SystemCalls& calls) noexcept {
  // Checked before the loop, so a missing handle is reported even when there are no bytes to
  // write.
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  std::size_t written = 0;
  while (written < bytes.size()) {
    DWORD count = 0;
    if (!calls.write_file(file, bytes.data() + written, static_cast<DWORD>(bytes.size() - written),
                          &count)) {
      // A failure always has a number, so that it never reads as success.
      const DWORD error = GetLastError();
      return error != 0 ? error : ERROR_WRITE_FAULT;
    }
    // A write that takes no byte and reports no error would only do the same again.
    if (count == 0) return ERROR_WRITE_FAULT;
    // If 10 bytes are asked for and 6 go out, the next call starts at offset 6 and asks for 4.
    written += count;
  }
  return 0;
}

}  // namespace host
