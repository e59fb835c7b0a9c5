// The system calls host/windows/ makes for its files, for the writes that must arrive whole and
// for the console's input:
// the calls as a table, so that a test can make one of them fail or write short a set number of
// times, and a write that must arrive whole finished across short writes. Windows repeats no
// call itself: a failure is final, a short write is finished or reported.
#pragma once

#include <windows.h>

#include <string_view>

namespace host {

// The calls of the file system, of the writes that must arrive whole and of the key wait. Each
// returns what the Windows call returns and leaves its error for GetLastError.
struct SystemCalls {
  HANDLE(*create_file)
  (const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
   DWORD attributes);
  DWORD (*get_file_type)(HANDLE file);
  BOOL (*get_file_information)(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
  DWORD (*get_file_attributes)(const wchar_t* path);
  BOOL (*read_file)(HANDLE file, void* into, DWORD count, DWORD* read);
  BOOL (*write_file)(HANDLE file, const void* bytes, DWORD count, DWORD* written);
  BOOL (*flush_file_buffers)(HANDLE file);
  BOOL (*close_handle)(HANDLE file);
  BOOL (*move_file)(const wchar_t* from, const wchar_t* to, DWORD flags);
  BOOL (*delete_file)(const wchar_t* path);
  // The console's input, as the key wait reads it.
  DWORD (*wait_for_objects)(DWORD count, const HANDLE* handles, DWORD milliseconds);
  BOOL (*count_input_events)(HANDLE input, DWORD* count);
  BOOL (*read_input)(HANDLE input, INPUT_RECORD* into, DWORD length, DWORD* read);
};

// The real calls: a table made when the program is loaded, so that the control handler's thread
// and the crash filter may use it too.
[[nodiscard]] const SystemCalls& RealSystemCalls() noexcept;

// Writes every byte of `bytes` to `file`, across short writes. Gives 0 when all of them went
// out, or the Windows error of the write that failed (ERROR_INVALID_HANDLE for no handle at
// all, ERROR_WRITE_FAULT for a write that stored nothing or failed without a number). Callable
// from any thread.
[[nodiscard]] DWORD WriteWhole(HANDLE file, std::string_view bytes,
                               const SystemCalls& calls = RealSystemCalls()) noexcept;

}  // namespace host
