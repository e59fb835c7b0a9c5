// StandardStreams: what every platform's process writes on standard output and standard error,
// composed once for all of them: the run-time error report on standard output, with its
// fallback to standard error where standard output refuses it, and the program's own one-line
// messages on standard error, "vigenere: <what>: <the system's words for the error>". A
// platform only writes bytes, names its errors and ends its lines; a web page, which has
// neither stream, shows both on the page.
#pragma once

#include <cstddef>
#include <string_view>

namespace host {

// An error as the platform numbers it (errno on POSIX, GetLastError's number on Windows); 0 is
// none. It never leaves host/: the layers above see run-time codes only.
using SystemError = unsigned long;

// One line of a message, cut short where it would not fit; room stays for the line end.
class MessageLine {
 public:
  static constexpr std::size_t kCapacity = 512;
  // The longest line end there is: CR LF.
  static constexpr std::size_t kLineEndRoom = 2;

  void Append(std::string_view text) {
    for (char character : text) {
      if (length_ + kLineEndRoom == kCapacity) return;
      text_[length_++] = character;
    }
  }
  void Append(unsigned long number) {
    char digits[24];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    while (count > 0) Append(std::string_view(&digits[--count], 1));
  }
  // The line with `line_end` (at most kLineEndRoom bytes), which always fits.
  [[nodiscard]] std::string_view Ended(std::string_view line_end) {
    for (char character : line_end.substr(0, kLineEndRoom)) text_[length_++] = character;
    return {text_, length_};
  }

 private:
  char text_[kCapacity];
  std::size_t length_ = 0;
};

class StandardStreams {
 public:
  // Writes the report to standard output. Where standard output refuses it (a full disk, a
  // closed pipe), standard error gets the line "vigenere: cannot write the report to standard
  // output: <the system's reason>" and then the report whole (standard output may hold a part
  // of it); the exit code stays the caller's.
  void WriteReport(std::string_view report) {
    const SystemError error = WriteToStandardOutput(report);
    if (error == 0) return;
    if (WriteMessage("cannot write the report to standard output", error)) {
      static_cast<void>(WriteToStandardError(report));
    }
  }

  // Writes "vigenere: <what>", ": <the system's words for `error`>" where there is an error,
  // and the line end to standard error. False when standard error refuses it.
  bool WriteMessage(std::string_view what, SystemError error) {
    MessageLine line;
    line.Append("vigenere: ");
    line.Append(what);
    if (error != 0) {
      line.Append(": ");
      AppendErrorWords(error, line);
    }
    return WriteToStandardError(line.Ended(LineEnd()));
  }

 protected:
  ~StandardStreams() = default;

  // Writes all of `bytes` to standard output: 0, or the error of the write that failed.
  [[nodiscard]] virtual SystemError WriteToStandardOutput(std::string_view bytes) = 0;
  // Writes all of `bytes` to standard error; false when it refuses them.
  [[nodiscard]] virtual bool WriteToStandardError(std::string_view bytes) = 0;
  // Appends the system's words for `error`.
  virtual void AppendErrorWords(SystemError error, MessageLine& line) = 0;
  // How the platform ends a line of text.
  [[nodiscard]] virtual std::string_view LineEnd() const = 0;
};

}  // namespace host
