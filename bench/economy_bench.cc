// economy_bench: counts what one scripted session of the real vigenere (key, encryption,
// decryption, exit) costs the terminal: its write calls and bytes through strace, beside the
// hand-overs the console makes in the same dialogue run in-process against the test fakes and
// the fewest bytes that can show it; what start-up does, through a preloaded call counter; and
// the peak resident memory of vigenere and of the floor program.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/menu.h"
#include "app/messages.h"
#include "bench/session_driver.h"
#include "tests/support/fake_program.h"
#include "tests/support/posix/pty_session.h"

const char* const bench::kToolName = "economy_bench";

namespace bench {
namespace {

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
  fakes::FakeProgram program({columns, 25});
  for (const ScriptLine& line : kSession) program.terminal.Type(line.keys);
  app::Io io{program.console, program.faults, program.io};
  const std::optional<int> code = program.Run([&] { app::RunMenu(io); });
  if (code != 0) Fail("the in-process session ended with " + std::to_string(code.value_or(-1)));
  return {program.terminal.writes().size(), program.terminal.output().size()};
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
  const auto text = [&](const text::ShortText& cp866) {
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
  const auto line = [&](const text::ShortText& cp866) {
    text(cp866);
    line_end();
  };
  const auto typed = [&](std::string_view keys) {  // the echo of a typed line and its Enter
    text(text::ShortText(keys.substr(0, keys.size() - 1)));
    line_end();
  };
  namespace m = app::messages;
  for (const text::ShortText& banner : m::kBanner) line(banner);
  text(m::kMenuPrompt);
  typed(kSession[0].keys);
  line(m::kKeyIntroduction);
  line(m::kKeyPrompt);
  typed(kSession[1].keys);
  text(m::kKeyLabel);
  line(text::ShortText("LEMON"));
  line(m::kKeyStored);
  text(m::kMenuPrompt);
  typed(kSession[2].keys);
  line(m::kKeyLoaded);
  line(m::kPlaintextPrompt);
  typed(kSession[3].keys);
  line(m::kEncrypted);
  line(text::ShortText("LXFOPVEFRNHR"));
  line(m::kCiphertextStored);
  text(m::kMenuPrompt);
  typed(kSession[4].keys);
  line(m::kKeyLoaded);
  line(m::kCiphertextLoaded);
  line(m::kDecrypted);
  line(text::ShortText("ATTACKATDAWN"));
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

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(
      argc, argv,
      "economy_bench --program PATH --floor PATH [--strace PATH] [--time PATH]\n"
      "                     [--call-counter LIBRARY] [--koi8r-locale-path DIR]");
  return bench::RunEconomy(options);
}
