// session_bench: runs the real vigenere on a pseudo-terminal many times, beside the floor program
// on the same terminal in the same run, and prints how long the user waits for each: (a) from
// the start until the prompt is fully drawn, (b) from a key until its echo is on the screen,
// (c) a whole scripted session (key, encryption, decryption, exit). Every figure comes with its
// ratio to the floor, taken pair by pair. With --economy it counts instead what one scripted
// session costs the terminal (writes and bytes, through strace), what start-up does (through a
// preloaded call counter), and the peak resident memory of both programs.
//
// The times are taken the moment the bytes reach the terminal's master side: the driver spins
// on the terminal without sleeping, so the program and the floor pay the same small overhead.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/menu.h"
#include "app/messages.h"
#include "host/posix/glyph_table.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_process.h"
#include "tests/fakes/fake_terminal.h"
#include "tests/support/posix/pty_session.h"
#include "textio/console.h"
#include "textio/text_file.h"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The scripted session: the lines typed, in order. Seven Enters in all.
struct ScriptLine {
  std::string_view keys;
};
constexpr ScriptLine kSession[] = {{"1\r"}, {"lemon\r"}, {"2\r"}, {"attack at dawn\r"},
                                   {"3\r"}, {"4\r"},     {"\r"}};
constexpr int kSessionEnters = 7;

// The start and a key's echo should cost the user no more than this many times the floor.
constexpr double kGoalRatio = 1.2;

const host::GlyphTable& Utf8Glyphs() {
  static const host::GlyphTable table = host::GlyphTable::Utf8();
  return table;
}

// A code page 866 text as a UTF-8 terminal shows it.
std::string Utf8Of(const ShortText& cp866) {
  std::string out;
  for (std::uint8_t byte : cp866) out += Utf8Glyphs()[byte];
  return out;
}

struct Options {
  std::string program;
  std::string floor;
  int runs = 21;
  int keys = 40;
  bool economy = false;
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

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "session_bench: %s\n", what.c_str());
  std::exit(2);
}

// Spins on the terminal until `done` holds for what it has received, or the deadline passes.
// Returns the moment it held.
std::optional<Clock::time_point> SpinUntil(
    posix_test::PtySession& session, const std::function<bool(const std::string&)>& done,
    std::chrono::milliseconds timeout = posix_test::kDefaultTimeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::string& bytes = session.TerminalBytes();
    const auto now = Clock::now();
    if (done(bytes)) return now;
    if (now > deadline) return std::nullopt;
  }
}

// Waits until `marker` has arrived after byte `from`, and moves `from` past it.
std::optional<Clock::time_point> SpinForMarker(posix_test::PtySession& session,
                                               std::string_view marker, std::size_t& from) {
  std::size_t found = std::string::npos;
  const auto at = SpinUntil(session, [&](const std::string& bytes) {
    found = bytes.find(marker, from);
    return found != std::string::npos;
  });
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

// (a) From the start (before the fork) until the first prompt is fully drawn.
double StartToPrompt(const Target& target, std::string* drawn = nullptr) {
  const auto start = Clock::now();
  posix_test::PtySession session(SessionOptions(target.command));
  CheckStarted(session, target);
  std::size_t from = 0;
  const auto at = SpinForMarker(session, target.start_marker, from);
  if (!at) Fail(target.name + ": no prompt. " + Describe(session));
  if (drawn != nullptr) *drawn = session.TerminalBytes().substr(0, from);
  return Seconds(*at - start).count();
}

// (b) Key after key at the first prompt, each timed from its write to the terminal until its
// echo has arrived. The keys are letters, 2 ms apart as quick typing would be; every 40 keys a
// Ctrl-A erases the line again (vigenere echoes the erasure, the floor ignores the key).
std::vector<double> KeyToEcho(const Options& options, const Target& target, bool echoes_erase) {
  posix_test::PtySession session(SessionOptions(target.command));
  CheckStarted(session, target);
  std::size_t from = 0;
  if (!SpinForMarker(session, target.start_marker, from)) {
    Fail(target.name + ": no prompt. " + Describe(session));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<double> times;
  int on_line = 0;
  for (int k = 0; k < options.keys; ++k) {
    if (on_line == 40) {
      session.Send("\x01");
      const std::size_t wanted = session.TerminalBytes().size() +
                                 (echoes_erase ? 3 * static_cast<std::size_t>(on_line) : 0);
      if (!SpinUntil(session, [&](const std::string& bytes) { return bytes.size() >= wanted; })) {
        Fail(target.name + ": the line was not erased. " + Describe(session));
      }
      on_line = 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const char letter = static_cast<char>('a' + k % 26);
    const std::size_t before = session.TerminalBytes().size();
    const auto sent = Clock::now();
    session.Send(std::string_view(&letter, 1));
    const auto echoed = SpinUntil(session, [&](const std::string& bytes) {
      return bytes.size() > before && bytes.find(letter, before) != std::string::npos;
    });
    if (!echoed) Fail(target.name + ": no echo of a key. " + Describe(session));
    times.push_back(Seconds(*echoed - sent).count());
    ++on_line;
  }
  return times;
}

// (c) The whole scripted session, from the start until the program has ended; each line is
// typed once the program waits for it.
double WholeSession(const Target& target) {
  const auto start = Clock::now();
  posix_test::PtySession session(SessionOptions(target.command));
  CheckStarted(session, target);
  std::size_t from = 0;
  if (!SpinForMarker(session, target.start_marker, from)) {
    Fail(target.name + ": no prompt. " + Describe(session));
  }
  for (std::size_t i = 0; i < std::size(kSession); ++i) {
    session.Send(kSession[i].keys);
    if (i + 1 < std::size(kSession) && !SpinForMarker(session, target.line_markers[i], from)) {
      Fail(target.name + ": line " + std::to_string(i + 1) + " was not answered. " +
           Describe(session));
    }
  }
  const posix_test::ProgramEnd end = session.WaitExit();
  const auto ended = Clock::now();
  if (!end.ExitedWith(0)) Fail(target.name + " " + end.Describe() + ". " + Describe(session));
  return Seconds(ended - start).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

struct Figure {
  std::string name;
  std::vector<double> program;
  std::vector<double> floor;
  std::vector<double> ratios;

  void Add(double program_seconds, double floor_seconds) {
    program.push_back(program_seconds);
    floor.push_back(floor_seconds);
    ratios.push_back(program_seconds / floor_seconds);
  }
};

void PrintFigures(const std::vector<Figure>& figures) {
  std::printf("%-36s %12s %12s %7s %15s %8s\n", "figure (medians)", "vigenere", "floor", "ratio",
              "ratio p25-p75", "pairs");
  for (const Figure& figure : figures) {
    std::printf("%-36s %9.0f us %9.0f us %7.2f %7.2f - %5.2f %8zu\n", figure.name.c_str(),
                Median(figure.program) * 1e6, Median(figure.floor) * 1e6, Median(figure.ratios),
                Quantile(figure.ratios, 0.25), Quantile(figure.ratios, 0.75), figure.ratios.size());
  }
}

Target Vigenere(const Options& options) {
  Target target;
  target.name = "vigenere";
  target.command = {options.program};
  target.start_marker = Utf8Of(app::messages::kMenuPrompt);
  const std::string prompt = target.start_marker;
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

// The floor draws what vigenere drew at start, so both draw the same bytes.
Target Floor(const Options& options, const std::string& start_screen, int enters) {
  Target target;
  target.name = "floor";
  target.command = {options.floor, start_screen, std::to_string(enters)};
  target.start_marker = Utf8Of(app::messages::kMenuPrompt);
  for (const ScriptLine& line : kSession) {
    std::string echo(line.keys.substr(0, line.keys.size() - 1));
    target.line_markers.push_back(echo + "\r\n");
  }
  return target;
}

int RunTimings(const Options& options) {
  const Target vigenere = Vigenere(options);
  // A first run warms the caches and tells what the start screen is.
  std::string start_screen;
  StartToPrompt(vigenere, &start_screen);
  const Target floor_for_keys = Floor(options, start_screen, 0);
  const Target floor_for_session = Floor(options, start_screen, kSessionEnters);
  StartToPrompt(floor_for_keys);

  Figure start{"(a) start until the prompt is drawn", {}, {}, {}};
  Figure key{"(b) a key until its echo is shown", {}, {}, {}};
  Figure session{"(c) a whole scripted session", {}, {}, {}};
  // Each figure is measured in a block of its own, the two programs back to back in every pair
  // and taking turns at going first. A start is short, so it gets three pairs per run.
  // A variant of the floor (built otherwise, say) is timed in the same pairs, against the same
  // floor runs, to show what one difference of build costs a start.
  Target variant = floor_for_keys;
  variant.command[0] = options.floor_variant;
  Figure variant_start{"(a) start, the floor variant", {}, {}, {}};
  for (int pair = 0; pair < 3 * options.runs; ++pair) {
    const bool floor_first = pair % 2 == 1;
    double floor_start = floor_first ? StartToPrompt(floor_for_keys) : 0;
    const double program_start = StartToPrompt(vigenere);
    if (!floor_first) floor_start = StartToPrompt(floor_for_keys);
    start.Add(program_start, floor_start);
    if (!options.floor_variant.empty()) variant_start.Add(StartToPrompt(variant), floor_start);
  }
  for (int pair = 0; pair < options.runs; ++pair) {
    const std::vector<double> program_keys = KeyToEcho(options, vigenere, true);
    const std::vector<double> floor_keys = KeyToEcho(options, floor_for_keys, false);
    for (std::size_t i = 0; i < program_keys.size(); ++i) key.Add(program_keys[i], floor_keys[i]);
  }
  for (int pair = 0; pair < options.runs; ++pair) {
    const bool floor_first = pair % 2 == 1;
    double floor_session = floor_first ? WholeSession(floor_for_session) : 0;
    const double program_session = WholeSession(vigenere);
    if (!floor_first) floor_session = WholeSession(floor_for_session);
    session.Add(program_session, floor_session);
  }
  PrintFigures({start, key, session});
  const auto verdict = [](const Figure& figure) {
    return Median(figure.ratios) <= kGoalRatio ? "met" : "not met";
  };
  std::printf("goal: (a) and (b) within %.1f times the floor: (a) %s, (b) %s\n", kGoalRatio,
              verdict(start), verdict(key));
  if (!options.floor_variant.empty()) {
    std::printf(
        "the floor variant %s: start until the prompt is drawn %.0f us, ratio %.2f to the "
        "floor\n",
        options.floor_variant.c_str(), Median(variant_start.program) * 1e6,
        Median(variant_start.ratios));
  }
  return 0;
}

// --- Economy ---

// The whole scripted session, or only the start and an answer of 4 at the first prompt.
enum class Script { kWholeSession, kStartAndExit };

// The session run once under `wrapper` (strace, time), the program last on its command line.
posix_test::ProgramEnd RunSessionOnce(const Target& target, const std::vector<std::string>& wrapper,
                                      int columns, std::vector<std::string> environment = {},
                                      std::string locale = "C.UTF-8",
                                      Script script = Script::kWholeSession) {
  std::vector<std::string> command = wrapper;
  command.insert(command.end(), target.command.begin(), target.command.end());
  posix_test::PtyOptions pty = SessionOptions(command);
  pty.columns = columns;
  pty.environment = std::move(environment);
  pty.locale = std::move(locale);
  posix_test::PtySession session(pty);
  CheckStarted(session, target);
  std::size_t from = 0;
  // In another character set the markers differ, and on a narrow terminal the wrap splits
  // them: then each line is typed once the terminal has gone quiet.
  const bool by_markers = columns == 80 && (pty.locale == "C.UTF-8" || pty.locale == "C") &&
                          script == Script::kWholeSession;
  const auto quiet = [&session] {
    const auto deadline = Clock::now() + posix_test::kDefaultTimeout;
    std::size_t size = session.TerminalBytes().size();
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      const std::size_t now = session.TerminalBytes().size();
      if (now == size) return;
      size = now;
    }
  };
  if (by_markers) {
    if (!SpinForMarker(session, target.start_marker, from)) {
      Fail(target.name + ": no prompt. " + Describe(session));
    }
  } else {
    quiet();
  }
  // The short script answers 4 at once and presses Enter for the closing text.
  const std::span<const ScriptLine> lines = script == Script::kWholeSession
                                                ? std::span<const ScriptLine>(kSession)
                                                : std::span<const ScriptLine>(kSession).subspan(5);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    session.Send(lines[i].keys);
    if (i + 1 == lines.size()) break;
    if (by_markers) {
      if (!SpinForMarker(session, target.line_markers[i], from)) {
        Fail(target.name + ": line " + std::to_string(i + 1) + " was not answered. " +
             Describe(session));
      }
    } else {
      quiet();
    }
  }
  const posix_test::ProgramEnd end = session.WaitExit();
  if (!end.ExitedWith(0)) Fail(target.name + " " + end.Describe() + ". " + Describe(session));
  return end;
}

// What the console itself does in the same session, run in-process against the fakes: each
// Write call of the console is one hand-over.
struct InProcessRun {
  std::size_t hand_overs = 0;
  std::size_t bytes = 0;
};

InProcessRun RunInProcess(int columns) {
  fakes::FakeTerminal terminal({columns, 25});
  for (const ScriptLine& line : kSession) terminal.Type(line.keys);
  fakes::FakeProcess process;
  fakes::FakeFileSystem file_system;
  textio::IoState io_state;
  textio::Console console(terminal, process, io_state);
  textio::TextFiles files(file_system, io_state);
  app::Io io{console, files};
  try {
    app::RunMenu(io);
  } catch (const fakes::ProgramExit& exit) {
    if (exit.code != 0) Fail("the in-process session ended with " + std::to_string(exit.code));
  }
  return {terminal.writes().size(), terminal.output().size()};
}

// The hand-overs that the dialogue makes by the console's rules: one at the end of every write
// call and one for the echo of every key, counted from the steps of the session.
constexpr int kDialogueHandOvers =
    // Start: the clearing, the seven lines of the banner and menu, the prompt.
    1 + 7 + 1 +
    // 1 Enter: two echoes; two lines; "lemon" and Enter echoed; the key line; the stored
    // message; the prompt.
    2 + 2 + 6 + 1 + 1 + 1 +
    // 2 Enter: two echoes; two lines; the plaintext and Enter echoed (15); the heading, the
    // ciphertext, the stored message; the prompt.
    2 + 2 + 15 + 3 + 1 +
    // 3 Enter: two echoes; four lines; the prompt.
    2 + 4 + 1 +
    // 4 Enter: two echoes; the closing text; the last Enter echoed.
    2 + 1 + 1;

// The fewest bytes that can show the session on a terminal `columns` wide: the clearing
// (ESC [ H ESC [ 2 J), every glyph in UTF-8, two bytes for each line end, and a CR LF for each
// wrap past the last column.
struct ByteBound {
  std::size_t glyph_bytes = 0;
  std::size_t line_ends = 0;
  std::size_t wraps = 0;
  [[nodiscard]] std::size_t total() const { return 7 + glyph_bytes + 2 * line_ends + 2 * wraps; }
};

ByteBound SessionByteBound(int columns) {
  ByteBound bound;
  int column = 0;
  const auto text = [&](const ShortText& cp866) {
    for (std::uint8_t byte : cp866) {
      bound.glyph_bytes += Utf8Glyphs()[byte].size();
      if (++column == columns) {
        ++bound.wraps;
        column = 0;
      }
    }
  };
  const auto line_end = [&] {
    ++bound.line_ends;
    column = 0;
  };
  const auto line = [&](const ShortText& cp866) {
    text(cp866);
    line_end();
  };
  const auto typed = [&](std::string_view keys) {  // the echo of a typed line and its Enter
    text(ShortText(keys.substr(0, keys.size() - 1)));
    line_end();
  };
  namespace m = app::messages;
  for (const ShortText& banner : m::kBanner) line(banner);
  text(m::kMenuPrompt);
  typed(kSession[0].keys);
  line(m::kKeyIntroduction);
  line(m::kKeyPrompt);
  typed(kSession[1].keys);
  text(m::kKeyLabel);
  line(ShortText("LEMON"));
  line(m::kKeyStored);
  text(m::kMenuPrompt);
  typed(kSession[2].keys);
  line(m::kKeyLoaded);
  line(m::kPlaintextPrompt);
  typed(kSession[3].keys);
  line(m::kEncrypted);
  line(ShortText("LXFOPVEFRNHR"));
  line(m::kCiphertextStored);
  text(m::kMenuPrompt);
  typed(kSession[4].keys);
  line(m::kKeyLoaded);
  line(m::kCiphertextLoaded);
  line(m::kDecrypted);
  line(ShortText("ATTACKATDAWN"));
  text(m::kMenuPrompt);
  typed(kSession[5].keys);
  text(m::kClosing);
  typed(kSession[6].keys);
  return bound;
}

struct TraceCounts {
  std::size_t terminal_writes = 0;
  std::size_t terminal_bytes = 0;
  std::size_t other_writes = 0;
  std::string summary;
};

// Reads strace's log of write calls (with -y, each descriptor shows its path) and its -c
// summary at the end.
TraceCounts ReadTrace(const std::string& path) {
  std::ifstream in(path);
  TraceCounts counts;
  std::string line;
  bool in_summary = false;
  while (std::getline(in, line)) {
    if (line.find("% time") != std::string::npos) in_summary = true;
    if (in_summary) {
      counts.summary += "    " + line + "\n";
      continue;
    }
    const bool write_call = line.rfind("write(", 0) == 0 || line.rfind("writev(", 0) == 0;
    if (!write_call) continue;
    const std::size_t equals = line.rfind("= ");
    const long result =
        equals == std::string::npos ? -1 : std::strtol(line.c_str() + equals + 2, nullptr, 10);
    const bool to_terminal =
        line.find("</dev/pts/") != std::string::npos || line.find("</dev/tty") != std::string::npos;
    if (to_terminal) {
      ++counts.terminal_writes;
      if (result > 0) counts.terminal_bytes += static_cast<std::size_t>(result);
    } else {
      ++counts.other_writes;
    }
  }
  return counts;
}

std::map<std::string, int> ReadCallCounts(const std::string& path) {
  std::map<std::string, int> counts;
  std::ifstream in(path);
  std::string name;
  while (std::getline(in, name)) ++counts[name];
  return counts;
}

long PeakResidentKib(const Options& options, const Target& target) {
  const std::string path =
      options.work_directory + "/session_bench_rss." + std::to_string(getpid());
  RunSessionOnce(target, {options.time, "-f", "%M", "-o", path}, 80);
  std::ifstream in(path);
  long kib = 0;
  in >> kib;
  unlink(path.c_str());
  return kib;
}

long FileSize(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

int RunEconomy(const Options& options) {
  const Target vigenere = Vigenere(options);
  std::string start_screen;
  StartToPrompt(vigenere, &start_screen);
  const Target floor = Floor(options, start_screen, kSessionEnters);

  std::printf("Economy of one scripted session (key, encryption, decryption, exit):\n");
  std::printf("  hand-overs by the dialogue's rules:       %d\n", kDialogueHandOvers);
  for (int columns : {80, 40}) {
    const std::string trace =
        options.work_directory + "/session_bench_trace." + std::to_string(getpid());
    RunSessionOnce(vigenere,
                   {options.strace, "-C", "-y", "-s", "0", "-e", "trace=write,writev", "-o", trace},
                   columns);
    const TraceCounts counts = ReadTrace(trace);
    unlink(trace.c_str());
    const InProcessRun in_process = RunInProcess(columns);
    const ByteBound bound = SessionByteBound(columns);
    std::printf("  on a terminal %d columns wide:\n", columns);
    std::printf("    hand-overs made by the console:         %zu\n", in_process.hand_overs);
    std::printf("    write(2) calls to the terminal:         %zu\n", counts.terminal_writes);
    std::printf("    other write(2) calls (the two files):   %zu\n", counts.other_writes);
    std::printf("    bytes to the terminal:                  %zu (in-process: %zu)\n",
                counts.terminal_bytes, in_process.bytes);
    std::printf(
        "    fewest bytes that show the session:     %zu (%zu of glyphs, %zu line ends, "
        "%zu wraps, 7 of clearing)\n",
        bound.total(), bound.glyph_bytes, bound.line_ends, bound.wraps);
    std::printf("    one write(2) per hand-over: %s; bytes within the fewest: %s\n",
                counts.terminal_writes == in_process.hand_overs ? "yes" : "NO",
                counts.terminal_bytes <= bound.total() ? "yes" : "NO");
    if (columns == 80) std::printf("    strace -c:\n%s", counts.summary.c_str());
  }

  if (!options.call_counter.empty()) {
    std::printf(
        "One-time jobs of the start-up (calls from the start to an exit at the first prompt):\n");
    struct LocaleRun {
      std::string name;
      std::string locale;
      std::vector<std::string> environment;
    };
    std::vector<LocaleRun> runs = {{"C.UTF-8", "C.UTF-8", {}}, {"C", "C", {}}};
    if (!options.koi8r_locale_path.empty()) {
      runs.push_back({"ru_RU.KOI8-R", "ru_RU.KOI8-R", {"LOCPATH=" + options.koi8r_locale_path}});
    }
    for (const LocaleRun& run : runs) {
      const std::string log =
          options.work_directory + "/session_bench_calls." + std::to_string(getpid());
      unlink(log.c_str());
      std::vector<std::string> environment = run.environment;
      environment.push_back("LD_PRELOAD=" + options.call_counter);
      environment.push_back("BENCH_CALL_LOG=" + log);
      RunSessionOnce(vigenere, {}, 80, environment, run.locale, Script::kStartAndExit);
      const std::map<std::string, int> counts = ReadCallCounts(log);
      unlink(log.c_str());
      std::printf("  %-14s", run.name.c_str());
      for (const char* name : {"setlocale", "nl_langinfo", "iconv_open", "iconv", "iconv_close"}) {
        const auto found = counts.find(name);
        std::printf("  %s %d", name, found == counts.end() ? 0 : found->second);
      }
      std::printf("\n");
    }
  }

  std::printf("Peak resident memory (one scripted session) and binary size (as built):\n");
  std::printf("  vigenere  %6ld KiB  %8ld bytes\n", PeakResidentKib(options, vigenere),
              FileSize(options.program));
  std::printf("  floor     %6ld KiB  %8ld bytes\n", PeakResidentKib(options, floor),
              FileSize(options.floor));
  return 0;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value after " + std::string(argument));
      return argv[++i];
    };
    if (argument == "--program") {
      options.program = value();
    } else if (argument == "--floor") {
      options.floor = value();
    } else if (argument == "--runs") {
      options.runs = std::atoi(value().c_str());
    } else if (argument == "--keys") {
      options.keys = std::atoi(value().c_str());
    } else if (argument == "--economy") {
      options.economy = true;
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
      Fail("unknown argument " + std::string(argument) +
           "\nusage: session_bench --program PATH --floor PATH [--runs N] [--keys N]\n"
           "                     [--floor-variant PATH]\n"
           "       session_bench --economy --program PATH --floor PATH [--strace PATH]\n"
           "                     [--time PATH] [--call-counter LIBRARY]"
           " [--koi8r-locale-path DIR]");
    }
  }
  if (options.program.empty() || options.floor.empty()) Fail("--program and --floor are needed");
  // The programs start in scratch directories of their own, so their paths must be absolute.
  for (std::string* path :
       {&options.program, &options.floor, &options.call_counter, &options.floor_variant}) {
    if (path->empty()) continue;
    char* absolute = realpath(path->c_str(), nullptr);
    if (absolute == nullptr) Fail("cannot find " + *path);
    *path = absolute;
    std::free(absolute);
  }
  if (options.runs < 1 || options.keys < 1) Fail("--runs and --keys must be at least 1");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  return options.economy ? RunEconomy(options) : RunTimings(options);
}
