// vela-drive's script: the commands and their arguments, and the reading of a whole
// script into lines, which checks every line before the first one runs.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vela_drive.h"

namespace vela::drive {

namespace {

// What a command takes: one letter per argument (n: integer, b: 0 or 1, s: text),
// a '[' before the optional ones, '*' for the raw rest of the line.
struct CommandForm {
  const char* name;
  const char* args;
};

// Looked up by exact name in CommandArgs; wait- commands are not listed here but derived from
// their expect- twins.
const CommandForm kCommands[] = {
    {"window", "ss[n"},
    {"window-containing", "ss[n"},
    {"messagebox", "s[n"},
    {"expect-message", "s"},
    {"expect-no-window", "ss[n"},
    {"scope", "s"},
    {"wait-gone", "[n"},
    {"expect-text", "ns"},
    {"set-text", "ns"},
    {"click", "n"},
    {"command", "n"},
    {"key", "ns"},
    {"expect-visible", "nb"},
    {"expect-enabled", "nb"},
    {"combo-select", "nn"},
    {"expect-combo-items", "ns"},
    {"expect-combo-selection", "nn"},
    {"expect-rows", "ns"},
    {"check", "nnb"},
    {"expect-checks", "ns"},
    {"expect-tips", "ns"},
    {"expect-progress", "nnn"},
    {"capture", "s"},
    {"capture-window", "s"},
    {"dump", ""},
    {"run", "s"},
    {"wait-exit", "[n"},
    {"expect-exit", "n[n"},
    {"timeout", "n"},
    {"sleep", "n"},
    {"echo", "*"},
};

// The checks that have a wait- twin.
const char* const kWaitable[] = {"expect-text",  "expect-visible",     "expect-enabled",
                                 "expect-combo-items", "expect-combo-selection", "expect-rows",
                                 "expect-checks", "expect-tips", "expect-progress"};

}  // namespace

// Lets CommandArgs and Execute accept wait-NAME only where expect-NAME is listed here, so
// expect-message, expect-no-window and expect-exit have no wait- twin and wait-message is reported
// as an unknown command.
bool IsWaitable(const std::string& check) {
  for (const char* name : kWaitable)
    if (check == name) return true;
  return false;
}

// Returns the argument form of a command, or nullptr for an unknown one. A wait- twin's form is
// built in storage: wait-rows gives "ns" + "[n" = "ns[n", the added optional number being its
// time-out. That pointer is valid only while storage lives and stays unchanged, so callers keep
// storage in scope while they read the form.
const char* CommandArgs(const std::string& name, std::string& storage) {
  for (const CommandForm& form : kCommands)
    if (name == form.name) return form.args;
  if (name.compare(0, 5, "wait-") == 0) {
    std::string check = "expect-" + name.substr(5);
    if (IsWaitable(check)) {
      // The recursive call finds expect-NAME in the table and returns before touching storage, so
      // storage is read and then assigned here.
      storage = std::string(CommandArgs(check, storage)) + "[n";
      return storage.c_str();
    }
  }
  return nullptr;
}

// Base 0 accepts decimal, 0x hexadecimal and leading-0 octal: "16" and "0x10" both give 16, "010"
// gives 8. Out-of-range values set errno and fail, as does any trailing character ("12ms").
bool ParseInteger(const std::string& text, long long& value) {
  // strtoll on "" converts nothing and leaves end on the terminator, which would pass the check
  // below.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno only on error, so it is cleared first.
  errno = 0;
  value = strtoll(text.c_str(), &end, 0);
  return errno == 0 && *end == '\0';
}

namespace {

// Gives 0 to 15 for a hexadecimal digit and -1 for any other character; used by the \x escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits a line into words and quoted strings; returns an error text or "".
std::string Tokenize(const std::string& line, std::vector<std::string>& words) {
  // Words are appended as they are read, so after an error words holds those before the fault; the
  // caller uses them only when "" comes back.
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return "";
    std::string word;
    if (line[i] == '\'') {
      // Single quotes take the text as it is: Windows paths need no doubled backslashes.
      size_t close = line.find('\'', i + 1);
      // Single-quoted text has no escapes, so it cannot contain a single quote.
      if (close == std::string::npos) return "a quoted string is not closed";
      words.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      // A closing quote must be followed by a blank or the end of the line: 'a'b is an error, not
      // one word.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') return "a quoted string runs into the next word";
      continue;
    }
    if (line[i] != '"') {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
      words.push_back(word);
      continue;
    }
    ++i;
    bool closed = false;
    while (i < line.size()) {
      char c = line[i++];
      if (c == '"') {
        closed = true;
        break;
      }
      if (c != '\\') {
        word += c;
        continue;
      }
      // A backslash needs one more character to escape.
      if (i >= line.size()) return "a backslash ends the line";
      char e = line[i++];
      switch (e) {
        case '"': word += '"'; break;
        case '\\': word += '\\'; break;
        case 'n': word += '\n'; break;
        case 't': word += '\t'; break;
        // \| becomes kEscapedBar instead of '|', so List does not split there; Text and List turn
        // it back into '|'.
        case '|': word += kEscapedBar; break;
        case 'x': {
          int high = i < line.size() ? HexDigit(line[i]) : -1;
          int low = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
          if (high < 0 || low < 0) return "\\x needs two hexadecimal digits";
          // \x41 gives 4 * 16 + 1 = 65, one byte inserted whatever the script's encoding.
          word += static_cast<char>(high * 16 + low);
          i += 2;
          break;
        }
        default: return Format("unknown escape \\%c", e);
      }
    }
    // Reached when the line ends inside double quotes.
    if (!closed) return "a quoted string is not closed";
    if (i < line.size() && line[i] != ' ' && line[i] != '\t') return "a quoted string runs into the next word";
    words.push_back(word);
  }
}

// Checks the arguments of a line against its command; returns an error text or "".
std::string CheckArgs(const ScriptLine& line) {
  // Holds a wait- form built by CommandArgs; form points into it, so it must outlive the loop
  // below.
  std::string storage;
  const char* form = CommandArgs(line.command, storage);
  if (!form) return "unknown command " + Quoted(line.command);
  // echo's form takes the raw rest of the line, so its words are neither counted nor checked.
  if (std::strcmp(form, "*") == 0) return "";
  size_t required = 0, allowed = 0;
  bool optional = false;
  std::string kinds;
  // For "ns[n": kinds "nsn", required 2, allowed 3; two or three arguments pass, one or four fail.
  for (const char* p = form; *p; ++p) {
    if (*p == '[') {
      optional = true;
      continue;
    }
    kinds += *p;
    ++allowed;
    if (!optional) ++required;
  }
  if (line.args.size() < required || line.args.size() > allowed) {
    if (required == allowed) return Format("%s takes %zu argument(s), found %zu", line.command.c_str(), required, line.args.size());
    return Format("%s takes %zu to %zu arguments, found %zu", line.command.c_str(), required, allowed, line.args.size());
  }
  // Only n and b are checked; s takes any text, "" included. kinds has an entry for each argument,
  // as the count was checked above.
  for (size_t i = 0; i < line.args.size(); ++i) {
    long long value = 0;
    if (kinds[i] == 'n' && !ParseInteger(line.args[i], value))
      return Format("argument %zu of %s must be a number, found %s", i + 1, line.command.c_str(), Quoted(line.args[i]).c_str());
    if (kinds[i] == 'b' && line.args[i] != "0" && line.args[i] != "1")
      return Format("argument %zu of %s must be 0 or 1, found %s", i + 1, line.command.c_str(), Quoted(line.args[i]).c_str());
  }
  // args[0] exists here, because scope's form requires one argument.
  if (line.command == "scope" && line.args[0] != "started" && line.args[0] != "all")
    return "scope takes started or all";
  return "";
}

// Reads one line that is neither empty nor a comment (its first word starts at
// first); returns an error text or "".
std::string ParseLine(const std::string& raw, size_t first, ScriptLine& line) {
  std::vector<std::string> words;
  std::string error = Tokenize(raw, words);
  if (error.empty()) {
    // words is not empty: Load passes only lines with a non-blank character.
    line.command = words[0];
    line.args.assign(words.begin() + 1, words.end());
    // rest is the raw text after the command word, quotes and escapes unresolved; Run logs it and
    // echo writes it.
    size_t restStart = raw.find_first_not_of(" \t", first + line.command.size());
    if (restStart != std::string::npos) line.rest = raw.substr(restStart);
    return CheckArgs(line);
  }
  // echo takes its line as it is, quotes and all.
  size_t space = raw.find_first_of(" \t", first);
  // With no blank, space is npos and the compare covers the rest of the line.
  if (raw.compare(first, space - first, "echo") == 0) {
    line.command = "echo";
    size_t restStart = space == std::string::npos ? std::string::npos : raw.find_first_not_of(" \t", space);
    if (restStart != std::string::npos) line.rest = raw.substr(restStart);
    error.clear();
  }
  return error;
}

}  // namespace

// Keeps going after a bad line, so one pass reports each one; returns false if any was bad. number
// counts every line, blank and comment ones too, so reports match the script file's line numbers.
bool Driver::Load(const std::string& text) {
  bool good = true;
  int number = 0;
  size_t position = 0;
  // A final '\n' adds no empty line, since position then equals text.size().
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(position, end - position);
    position = end + 1;
    ++number;
    // Drops the CR of a CRLF ending so it does not end up in the last word.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // Only with --utf8 is each line checked; a line that is not UTF-8 is not parsed.
    if (utf8_ && !IsUtf8(raw)) {
      Report(number, "the line is not UTF-8");
      good = false;
      continue;
    }
    size_t first = raw.find_first_not_of(" \t");
    // Skips blank lines and lines whose first non-blank character is '#'; a '#' later in a line
    // belongs to it.
    if (first == std::string::npos || raw[first] == '#') continue;
    ScriptLine line;
    line.number = number;
    std::string error = ParseLine(raw, first, line);
    if (!error.empty()) {
      Report(number, error);
      good = false;
      continue;
    }
    lines_.push_back(line);
  }
  return good;
}

}  // namespace vela::drive
