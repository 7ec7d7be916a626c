// Texts written into one line of the plain-text report, or of a command-line
// error. A line there is one record (a diagnostic, an updated file, the
// run-level error, the usage error), and a reader splits the output at line
// breaks, so a path or message must never bring a line break or a terminal
// control sequence of its own: a file named "x<LF>fake.py:9:1: ..." would
// otherwise add a forged finding, an argument holding "<ESC>[2J" would clear
// the terminal that shows its error.
//
// Every control character is written escaped: tab, line feed and carriage
// return as "\t", "\n" and "\r", every other one (U+0000 to U+001F, U+007F,
// and U+0080 to U+009F, which some readers take as a line break or a control
// sequence) as "\x" and its code point in two lower-case hex digits. All
// other bytes, a backslash included, are written unchanged, so that a text
// without control characters is shown byte for byte as it is, at the price
// that a name holding a backslash and an "n" reads like one holding a line
// feed; what the escaping guarantees is the line structure.
#pragma once

#include <string>
#include <string_view>

namespace tvq {

// What a text is to its line. A message keeps its tabs, which are layout in
// prose and break no line; a path shows every control character it holds.
enum class LineField { path, message };

// Appends `text` to `out`, escaped as above.
void append_line_escaped(std::string& out, std::string_view text, LineField field);

}  // namespace tvq
