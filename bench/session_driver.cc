/*
 * Describes vigenere and the floor as a command plus the texts to wait for, runs them on a
 * pseudo-terminal and times what they draw. Vigenere has to run first, because the start screen it
 * draws becomes an argument of the floor. Waiting is a busy loop over the terminal's bytes, with
 * an offset that the caller keeps for each session and that moves past each text found. A bad
 * option, a failed start or a missing prompt ends the process through Fail, so no figure is
 * printed for it.
 */
#include "bench/session_driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/messages.h"

namespace bench {

const host::GlyphTable& Utf8Glyphs() {
  static const host::GlyphTable table = host::GlyphTable::Utf8();
  return table;
}

std::string Utf8Of(const text::ShortText& cp866) {
  std::string out;
  for (std::uint8_t byte : cp866) out += Utf8Glyphs()[byte];
  return out;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", kToolName, what.c_str());
  std::exit(2);
}

// Polls without sleeping, so no sleep interval is added to the measured time. An empty result
// means that the timeout passed.
std::optional<Clock::time_point> SpinUntil(posix_test::PtySession& session,
                                           const std::function<bool(const std::string&)>& done,
                                           std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::string& bytes = session.TerminalBytes();
    // The clock is read before `done` runs, so the time spent searching the bytes is not counted
    // in the returned moment.
    const auto now = Clock::now();
    // Tested ahead of the deadline: bytes that satisfy `done` count even when they are seen late,
    // and `done` runs at least once.
    if (done(bytes)) return now;
    if (now > deadline) return std::nullopt;
  }
}

std::optional<Clock::time_point> SpinForMarker(posix_test::PtySession& session,
                                               std::string_view marker, std::size_t& from) {
  std::size_t found = std::string::npos;
  const auto at = SpinUntil(session, [&](const std::string& bytes) {
    found = bytes.find(marker, from);
    return found != std::string::npos;
  });
  // Moving past the match lets the same marker be awaited again, as the menu prompt is: a 5-byte
  // marker found at 10 sets `from` to 15. After a timeout `from` stays as it was.
  if (at) from = found + marker.size();
  return at;
}

posix_test::PtyOptions SessionOptions(std::vector<std::string> command) {
  posix_test::PtyOptions pty;
  pty.command = std::move(command);
  pty.columns = 80;
  pty.rows = 25;
  return pty;
}

void CheckStarted(const posix_test::PtySession& session, const Target& target) {
  if (!session.started()) Fail(target.name + " did not start: " + session.StartError());
}

std::string Describe(posix_test::PtySession& session) {
  return "the terminal shows:\n" + session.ScreenPicture() +
         "bytes: " + posix_test::Escaped(session.TerminalBytes()) + "\nstderr: " + session.Stderr();
}

double StartToPrompt(const Target& target, std::string* drawn) {
  // Taken before the session is built, so the cost of starting the program is part of the figure.
  const auto start = Clock::now();
  posix_test::PtySession session(SessionOptions(target.command));
  CheckStarted(session, target);
  std::size_t from = 0;
  const auto at = SpinForMarker(session, target.start_marker, from);
  if (!at) Fail(target.name + ": no prompt. " + Describe(session));
  // Cut right after the marker, so a floor given these bytes ends its screen with the very prompt
  // that is awaited.
  if (drawn != nullptr) *drawn = session.TerminalBytes().substr(0, from);
  return Seconds(*at - start).count();
}

Target Vigenere(const Options& options) {
  Target target;
  target.name = "vigenere";
  target.command = {options.program};
  target.start_marker = Utf8Of(app::messages::kMenuPrompt);
  const std::string prompt = target.start_marker;
  // One marker for each line of kSession, in the same order; WholeSession pairs them by index and
  // does not wait for the last one.
  target.line_markers = {
      Utf8Of(app::messages::kKeyPrompt) + "\r\n",
      prompt,
      Utf8Of(app::messages::kPlaintextPrompt) + "\r\n",
      prompt,
      prompt,
      Utf8Of(app::messages::kClosing),
  };
  return target;
}

Target Floor(const Options& options, const std::string& start_screen, int enters) {
  Target target;
  target.name = "floor";
  target.command = {options.floor, start_screen, std::to_string(enters)};
  target.start_marker = Utf8Of(app::messages::kMenuPrompt);
  for (const ScriptLine& line : kSession) {
    // The floor answers a line only with its echo, and writes Enter as CR LF: the keys "abc\r" are
    // awaited as "abc\r\n".
    std::string echo(line.keys.substr(0, line.keys.size() - 1));
    target.line_markers.push_back(echo + "\r\n");
  }
  return target;
}

Options ParseOptions(int argc, char** argv, const char* usage) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value after " + std::string(argument));
      // Advances the loop's own `i`, so the value is not read as the next option.
      return argv[++i];
    };
    if (argument == "--program") {
      options.program = value();
    } else if (argument == "--floor") {
      options.floor = value();
    } else if (argument == "--runs") {
      // atoi gives 0 for text that is not a number, which the check for at least 1 below then
      // rejects.
      options.runs = std::atoi(value().c_str());
    } else if (argument == "--keys") {
      options.keys = std::atoi(value().c_str());
    } else if (argument == "--strace") {
      options.strace = value();
    } else if (argument == "--time") {
      options.time = value();
    } else if (argument == "--call-counter") {
      options.call_counter = value();
    } else if (argument == "--koi8r-locale-path") {
      options.koi8r_locale_path = value();
    } else if (argument == "--floor-variant") {
      options.floor_variant = value();
    } else if (argument == "--work-directory") {
      options.work_directory = value();
    } else {
      Fail("unknown argument " + std::string(argument) + "\nusage: " + usage);
    }
  }
  if (options.program.empty() || options.floor.empty()) Fail("--program and --floor are needed");
  // The programs start in scratch directories of their own, so their paths must be absolute.
  for (std::string* path :
       {&options.program, &options.floor, &options.call_counter, &options.floor_variant}) {
    // The optional paths may be absent; realpath would fail on an empty one.
    if (path->empty()) continue;
    char* absolute = realpath(path->c_str(), nullptr);
    if (absolute == nullptr) Fail("cannot find " + *path);
    *path = absolute;
    // Given a null buffer, realpath allocates the result, which is freed once it has been copied.
    std::free(absolute);
  }
  if (options.runs < 1 || options.keys < 1) Fail("--runs and --keys must be at least 1");
  return options;
}

}  // namespace bench
