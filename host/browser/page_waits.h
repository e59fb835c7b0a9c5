// The page's waits: every call of the program into the page that gives the page its thread back
// until the page answers, here and nowhere else. Each is an import of the program's module that
// the page's run-time suspends the program in (host/browser/CMakeLists.txt names them), so a
// build that suspends by other means wraps these and no others.
#pragma once

#include <cstdint>
#include <span>

namespace host::page {

// Gives the page its thread back until it holds a key event, its break is raised, or `timeout`
// milliseconds have passed (never, when negative).
void WaitForKeyEvent(double timeout);

// Stores `bytes` as the file `name` in the page's storage, or removes the file `name` from it,
// and waits until the storage holds the change or has refused it: the page's answer, as
// StoreAnswer numbers it.
[[nodiscard]] int PutFile(const char* name, std::span<const std::uint8_t> bytes);
[[nodiscard]] int RemoveFile(const char* name);

}  // namespace host::page
