// The session driver that session_bench and economy_bench share: the scripted session, the two
// programs under measurement (vigenere, and the floor drawing the same start screen), their runs
// on a pseudo-terminal through the end-to-end harness, and the options both take.
//
// The times are taken the moment the bytes reach the terminal's master side: the driver spins
// on the terminal without sleeping, so the program and the floor pay the same small overhead.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/vt/glyph_table.h"
#include "tests/support/posix/pty_session.h"
#include "text/short_text.h"

namespace bench {

// The executable's name, for its messages.
extern const char* const kToolName;

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The scripted session: the lines typed, in order. Seven Enters in all.
struct ScriptLine {
  std::string_view keys;
};
constexpr ScriptLine kSession[] = {{"1\r"}, {"lemon\r"}, {"2\r"}, {"attack at dawn\r"},
                                   {"3\r"}, {"4\r"},     {"\r"}};
constexpr int kSessionEnters = 7;

const host::GlyphTable& Utf8Glyphs();
// A code page 866 text as a UTF-8 terminal shows it.
std::string Utf8Of(const text::ShortText& cp866);

struct Options {
  std::string program;
  std::string floor;
  int runs = 21;
  int keys = 40;
  std::string strace = "/usr/bin/strace";
  std::string time = "/usr/bin/time";
  std::string call_counter;
  std::string koi8r_locale_path;  // a LOCPATH holding ru_RU.KOI8-R, if one was made
  std::string work_directory = "/tmp";
  // A second build of the floor, timed at start beside the floor itself.
  std::string floor_variant;
};

// One program under measurement: vigenere, or the floor drawing the same start screen.
struct Target {
  std::string name;
  std::vector<std::string> command;
  // What the terminal shows once the program waits at its first prompt.
  std::string start_marker;
  // What each script line brings to the terminal before the program waits again.
  std::vector<std::string> line_markers;
};

[[noreturn]] void Fail(const std::string& what);

// Spins on the terminal until `done` holds for what it has received, or the deadline passes.
// Returns the moment it held.
std::optional<Clock::time_point> SpinUntil(
    posix_test::PtySession& session, const std::function<bool(const std::string&)>& done,
    std::chrono::milliseconds timeout = posix_test::kDefaultTimeout);
// Waits until `marker` has arrived after byte `from`, and moves `from` past it.
std::optional<Clock::time_point> SpinForMarker(posix_test::PtySession& session,
                                               std::string_view marker, std::size_t& from);
posix_test::PtyOptions SessionOptions(std::vector<std::string> command);
void CheckStarted(const posix_test::PtySession& session, const Target& target);
std::string Describe(posix_test::PtySession& session);

// (a) From the start (before the fork) until the first prompt is fully drawn; `drawn`, when
// given, receives the bytes drawn until then.
double StartToPrompt(const Target& target, std::string* drawn = nullptr);

Target Vigenere(const Options& options);
// The floor draws what vigenere drew at start, so both draw the same bytes.
Target Floor(const Options& options, const std::string& start_screen, int enters);

// The options; `usage` is shown with an unknown one.
Options ParseOptions(int argc, char** argv, const char* usage);

}  // namespace bench
