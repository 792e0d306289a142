// The documentation must not drift from the tool: every console message the
// sources can print is explained in the stats file guide, the guide's column
// tables follow the field catalogue, the README lists every build, and the
// manual page renders cleanly.
//
// Messages are found by reading the sources: every string literal inside a
// Console print or printf call, and, in a file that prints a message that is
// not a literal (a message table), every literal of its constexpr variables.
// A message is matched line by line: each visible line that holds a letter
// must appear in the guide, where a printf conversion (%s, %d) stands for a
// placeholder written in angle brackets, such as <path>.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editing/change_list.h"
#include "editing/changes_file.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "statsfile/patch_messages.h"
#include "statsfile/stats_layout.h"
#include "support/synthetic_game.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

// The build must define TORVANE_SOURCE_DIR as a string. The docs, src, web and README paths below
// all start from this one root.
fs::path sourceDir() { return fs::path(TORVANE_SOURCE_DIR); }

// One byte becomes one char, so a character outside ASCII, such as the minus sign in
// widthAndRange, spans several chars and is compared byte by byte.
std::string readText(const fs::path& path) {
  std::vector<uint8_t> bytes = testing::readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// ---- A small C++ lexer: enough to find string literals and calls ----

struct Token {
  // Other stands for numbers and character literals and has empty text. They stay in the token
  // list so that they still separate two strings and still count as an argument of a print call.
  enum Kind { Identifier, String, Punctuation, Other } kind;
  std::string text;  // a string literal's value, escapes resolved
};

// Plain ASCII ranges, so the result depends neither on the locale nor on whether char is signed.
bool isIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }
bool isOctal(char c) { return c >= '0' && c <= '7'; }
// The -1 for anything but a hex digit is what ends the \x loop in readQuoted.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the body of a quoted literal starting after its opening quote; leaves
// `at` after the closing quote.
std::string readQuoted(std::string_view source, size_t& at, char quote) {
  std::string value;
  while (at < source.size() && source[at] != quote) {
    char c = source[at++];
    // A backslash that is the last character of the source has nothing to escape and is kept as it
    // stands.
    if (c != '\\' || at >= source.size()) {
      value += c;
      continue;
    }
    char e = source[at++];
    switch (e) {
      case 'n': value += '\n'; break;
      case 't': value += '\t'; break;
      case 'r': value += '\r'; break;
      case 'a': value += '\a'; break;
      case 'b': value += '\b'; break;
      case 'f': value += '\f'; break;
      case 'v': value += '\v'; break;
      case 'x': {
        // As in C++, \x takes as many hex digits as follow, and the cast keeps the low byte. For
        // \x41 the value goes 4, then 4 * 16 + 1 = 65, which is 'A'.
        int byte = 0;
        while (at < source.size() && hexValue(source[at]) >= 0)
          byte = byte * 16 + hexValue(source[at++]);
        value += static_cast<char>(byte);
        break;
      }
      default:
        // An octal escape has at most three digits. The first is already in `e`, so the loop takes
        // up to two more: \1012 gives 1, 8, 65, which is 'A', and the 2 stays an ordinary
        // character.
        if (isOctal(e)) {
          int byte = e - '0';
          for (int digits = 1; digits < 3 && at < source.size() && isOctal(source[at]); ++digits)
            byte = byte * 8 + (source[at++] - '0');
          value += static_cast<char>(byte);
        } else {
          value += e;  // \\ \" \' \?
        }
    }
  }
  // Steps over the closing quote. If the source ended before one came, `at` is now one past its
  // size, which still ends the loop in tokenize.
  ++at;
  return value;
}

// Adjacent literals are joined into one token, as the compiler joins them.
std::vector<Token> tokenize(std::string_view source) {
  std::vector<Token> tokens;
  size_t at = 0;
  // True until something other than blanks is met on the line, so a '#' counts as a directive only
  // at the start of a line.
  bool lineStart = true;
  auto addString = [&tokens](std::string value) {
    // Line breaks and comments leave no token, so literals split over lines, or with a comment
    // between them, are still neighbours here and become one message.
    if (!tokens.empty() && tokens.back().kind == Token::String)
      tokens.back().text += value;
    else
      tokens.push_back({Token::String, std::move(value)});
  };
  while (at < source.size()) {
    char c = source[at];
    if (c == '\n') {
      lineStart = true;
      ++at;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
      continue;
    }
    // Skipping directives keeps an include path from being taken for a string. The loop stops on
    // the line feed itself, so the next round sees it and sets lineStart again.
    if (lineStart && c == '#') {  // a preprocessor line, continuations included
      while (at < source.size() && !(source[at] == '\n' && at > 0 && source[at - 1] != '\\')) ++at;
      continue;
    }
    lineStart = false;
    // Comments must be dropped before quotes are looked at, or an apostrophe in a comment would
    // open a literal and swallow the code after it.
    if (source.substr(at, 2) == "//") {
      while (at < source.size() && source[at] != '\n') ++at;
      continue;
    }
    if (source.substr(at, 2) == "/*") {
      size_t end = source.find("*/", at + 2);
      // A comment without an end takes the rest of the source with it.
      at = end == std::string_view::npos ? source.size() : end + 2;
      continue;
    }
    if (isIdentifierStart(c)) {
      size_t start = at;
      while (at < source.size() && isIdentifierChar(source[at])) ++at;
      std::string word(source.substr(start, at - start));
      // An encoding prefix is only a prefix when a quote follows directly; otherwise the word is
      // an ordinary identifier.
      bool prefix = word == "u8" || word == "u" || word == "U" || word == "L";
      bool rawPrefix = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
      if (at < source.size() && source[at] == '"' && rawPrefix) {
        size_t open = source.find('(', at);
        // The end mark of a raw string repeats its delimiter: for R"src( the text between the
        // quote and the bracket is src, so the literal runs to )src".
        std::string close = ")" + std::string(source.substr(at + 1, open - at - 1)) + "\"";
        size_t end = source.find(close, open);
        // Raw strings go in unchanged, since a backslash in them is no escape.
        addString(std::string(source.substr(open + 1, end - open - 1)));
        at = end + close.size();
        continue;
      }
      // The prefix is dropped without a token and `at` stays on the quote, so the next round reads
      // a plain literal. A token here would stand between two adjacent literals and stop them from
      // joining.
      if (at < source.size() && (source[at] == '"' || source[at] == '\'') && prefix) continue;
      tokens.push_back({Token::Identifier, std::move(word)});
      continue;
    }
    // The apostrophe in 1'000 must be consumed with the number, or it would open a character
    // literal and hide the code that follows.
    if (c >= '0' && c <= '9') {  // numbers, digit separators included
      while (at < source.size() &&
             (isIdentifierChar(source[at]) || source[at] == '.' || source[at] == '\''))
        ++at;
      tokens.push_back({Token::Other, ""});
      continue;
    }
    ++at;
    if (c == '"') {
      addString(readQuoted(source, at, '"'));
    } else if (c == '\'') {
      // The value is thrown away, but the literal has to be read to its end: the quote in '"'
      // would otherwise open a string.
      readQuoted(source, at, '\'');
      tokens.push_back({Token::Other, ""});
    } else {
      // Punctuation is one character per token, so "->" becomes '-' and '>'. That is why
      // extractMessages looks for a '>' before the name.
      tokens.push_back({Token::Punctuation, std::string(1, c)});
    }
  }
  return tokens;
}

// The kind is tested first, so a string literal such as "(" does not count as a bracket.
bool isPunctuation(const Token& token, char c) {
  return token.kind == Token::Punctuation && token.text[0] == c;
}

// Index one past the bracket that closes the one at `open`.
size_t pastClosingBracket(const std::vector<Token>& tokens, size_t open) {
  // One counter serves the three kinds of bracket, which relies on the source being balanced.
  // `open` must be the index of an opening bracket. For the tokens ( a { b } ) the depth goes 1,
  // 2, 1, 0 and the result is 6.
  int depth = 0;
  for (size_t i = open; i < tokens.size(); ++i) {
    if (isPunctuation(tokens[i], '(') || isPunctuation(tokens[i], '{') ||
        isPunctuation(tokens[i], '['))
      ++depth;
    if (isPunctuation(tokens[i], ')') || isPunctuation(tokens[i], '}') ||
        isPunctuation(tokens[i], ']'))
      if (--depth == 0) return i + 1;
  }
  // With no closing bracket the range runs to the end of the tokens, so callers still get an index
  // they can loop up to.
  return tokens.size();
}

// What one file yields by itself. The names are pooled over the files by messagesOfTheSources,
// which then looks for their declarations.
struct Extraction {
  // Literals of print calls come first, in source order, then those of constexpr variables.
  // Repeats are kept.
  std::vector<std::string> messages;
  // Identifiers that a print call takes its message from ("kMessages",
  // "notANumber"): their literals may stand in another file.
  std::set<std::string> messageNames;
};

// The messages of one source file (see the comment at the top).
Extraction extractMessages(std::string_view source) {
  std::vector<Token> tokens = tokenize(source);
  Extraction found;
  bool printsFromTables = false;
  // The bound leaves room to read tokens[i + 1]. It is written as an addition because size() - 1
  // would wrap round on an empty list.
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    const Token& name = tokens[i];
    if (name.kind != Token::Identifier || (name.text != "print" && name.text != "printf")) continue;
    // Calls on a console only ("console.print(", "out->printf("), not declarations.
    if (i == 0 || !(isPunctuation(tokens[i - 1], '.') || isPunctuation(tokens[i - 1], '>')))
      continue;
    if (!isPunctuation(tokens[i + 1], '(')) continue;
    size_t end = pastClosingBracket(tokens, i + 1);
    // tokens[end - 1] is the closing bracket, so the first test asks for at least one argument. If
    // that argument does not begin with a literal, the message comes from a variable.
    if (i + 2 < end - 1 && tokens[i + 2].kind != Token::String) {
      printsFromTables = true;
      // Only the first argument names the message; names after the first comma are values to be
      // printed. For kMessages.cannotOpen both identifiers are kept, because either may lead to
      // the declaration.
      for (size_t j = i + 2; j < end - 1 && !isPunctuation(tokens[j], ','); ++j)
        if (tokens[j].kind == Token::Identifier) found.messageNames.insert(tokens[j].text);
    }
    // Every literal within the brackets counts, also one passed as a value, so the guide has to
    // show that text too.
    for (size_t j = i + 2; j < end; ++j)
      if (tokens[j].kind == Token::String) found.messages.push_back(tokens[j].text);
  }
  // Where print calls are given only literals, constexpr strings are keywords or other data and
  // must not be demanded of the guide.
  if (!printsFromTables) return found;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Token::Identifier || tokens[i].text != "constexpr") continue;
    // A variable has its initializer before any bracket; a function does not.
    size_t j = i + 1;
    // The first of these four marks decides what the declaration is: '=' or '{' starts an
    // initializer, '(' means a function, and ';' means there is no value.
    while (j < tokens.size() && !isPunctuation(tokens[j], '=') && !isPunctuation(tokens[j], '{') &&
           !isPunctuation(tokens[j], '(') && !isPunctuation(tokens[j], ';'))
      ++j;
    if (j >= tokens.size() || isPunctuation(tokens[j], '(') || isPunctuation(tokens[j], ';'))
      continue;
    // Semicolons inside nested brackets do not end the declaration; only one at depth 0 does.
    // Tables within tables are therefore read whole.
    int depth = 0;
    for (; j < tokens.size(); ++j) {
      if (isPunctuation(tokens[j], '{') || isPunctuation(tokens[j], '(')) ++depth;
      if (isPunctuation(tokens[j], '}') || isPunctuation(tokens[j], ')')) --depth;
      if (depth == 0 && isPunctuation(tokens[j], ';')) break;
      if (tokens[j].kind == Token::String) found.messages.push_back(tokens[j].text);
    }
    // Goes on after the declaration just read, so its tokens are not scanned a second time.
    i = j;
  }
  return found;
}

// The types of the objects that `names` declares, as in
// `constexpr PatchMessages kPatchMessages{};`: their members hold messages.
std::set<std::string> typesOfNamed(std::string_view source, const std::set<std::string>& names) {
  std::vector<Token> tokens = tokenize(source);
  std::set<std::string> types;
  // Starts at 1 because the token before the name is looked at below.
  for (size_t i = 1; i + 1 < tokens.size(); ++i) {
    if (tokens[i].kind != Token::Identifier || !names.contains(tokens[i].text)) continue;
    // What follows the name tells a declaration from a use: in kMessages.cannotOpen a '.' follows
    // kMessages, so that mention adds no type.
    bool declaration = isPunctuation(tokens[i + 1], '{') || isPunctuation(tokens[i + 1], '=') ||
                       isPunctuation(tokens[i + 1], ';');
    // The token before the name has to be an identifier. In `const char* cannotOpen = ...` it is
    // '*', so a pointer member adds no type, while `Messages kMessages{}` adds Messages.
    if (declaration && tokens[i - 1].kind == Token::Identifier) types.insert(tokens[i - 1].text);
  }
  return types;
}

// The literals that a declaration of one of `names` is given:
// `name = "..."`, `name[] = "..."` or `name = {"...", ...}`, and every literal
// of the body of `struct name { ... }`.
std::vector<std::string> literalsNamed(std::string_view source,
                                       const std::set<std::string>& names) {
  std::vector<Token> tokens = tokenize(source);
  std::vector<std::string> literals;
  for (size_t i = 0; i + 2 < tokens.size(); ++i) {
    size_t j = i + 1;
    size_t end = j;
    bool aggregate = tokens[i].kind == Token::Identifier &&
                     (tokens[i].text == "struct" || tokens[i].text == "class");
    // The brace has to follow the name directly, so a forward declaration or a type with a base
    // class is not matched.
    if (aggregate && tokens[j].kind == Token::Identifier && names.contains(tokens[j].text) &&
        isPunctuation(tokens[j + 1], '{')) {
      end = pastClosingBracket(tokens, j + 1);
    } else {
      if (tokens[i].kind != Token::Identifier || !names.contains(tokens[i].text)) continue;
      // Jumps over the array brackets, so that `name[] =` and `name =` continue alike.
      if (isPunctuation(tokens[j], '[')) j = pastClosingBracket(tokens, j);
      if (j + 1 >= tokens.size() || !isPunctuation(tokens[j], '=')) continue;
      ++j;
      // Without braces the value is taken to be one token, which is enough because tokenize has
      // already joined adjacent literals.
      end = isPunctuation(tokens[j], '{') ? pastClosingBracket(tokens, j) : j + 1;
    }
    for (; j < end; ++j)
      if (tokens[j].kind == Token::String) literals.push_back(tokens[j].text);
    // Resumes at the last token read. Without this, a member whose own name is also in `names`
    // would be collected again inside its struct.
    i = end - 1;
  }
  return literals;
}

// ---- Matching a message against the guide ----

// The pieces of one visible line between its printf conversions.
std::vector<std::string> piecesOf(std::string_view line) {
  // Starts with one empty piece, so a line with n conversions gives n + 1 pieces: "Can't open %s!"
  // becomes "Can't open " and "!". An empty first piece means that the line begins with a
  // conversion.
  std::vector<std::string> pieces(1);
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] != '%') {
      pieces.back() += line[at];
      continue;
    }
    // A doubled percent sign prints one and takes no value, so it belongs to the text of the
    // piece.
    if (at + 1 < line.size() && line[at + 1] == '%') {
      pieces.back() += '%';
      ++at;
      continue;
    }
    ++at;
    // Skips flags, width, precision and length: for %-5ld it passes "-5l" and stops on the 'd',
    // which the outer loop then steps over.
    while (at < line.size() &&
           std::string_view("-+ #0123456789.*hlLzjt").find(line[at]) != std::string_view::npos)
      ++at;
    pieces.emplace_back();  // `at` is on the conversion letter
  }
  return pieces;
}

// Removes spaces only, not tabs. The result is a view into the caller's text and must not outlive
// it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The letter of a conversion does not count, since piecesOf has dropped it: "%d" gives two empty
// pieces and has nothing to look up.
bool holdsLetter(const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces)
    for (char c : piece)
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}

// Whether the pieces occur in order in `guide`, each conversion between them
// written as "<...>" on the same line.
bool guideShows(std::string_view guide, const std::vector<std::string>& pieces) {
  // Tries each place where the first piece occurs, since an early one may continue differently. An
  // empty first piece matches at every position, and the search ends once start + 1 lies beyond
  // the guide. Nothing ties a match to the start or end of a guide line.
  for (size_t start = guide.find(pieces[0]); start != std::string_view::npos;
       start = guide.find(pieces[0], start + 1)) {
    size_t at = start + pieces[0].size();
    bool matched = true;
    for (size_t k = 1; k < pieces.size() && matched; ++k) {
      // Whichever comes first, '>' or a line feed, decides: a placeholder has to close on its own
      // line. In "Version <label> found" the '<' is at 8 and the '>' at 14, so the piece " found"
      // is compared from 15.
      size_t close = guide.find_first_of(">\n", at);
      matched = at < guide.size() && guide[at] == '<' && close != std::string_view::npos &&
                guide[close] == '>' && guide.substr(close + 1, pieces[k].size()) == pieces[k];
      // After a failed match this value means nothing, and may have wrapped if `close` was npos;
      // the loop condition then ends the loop before it is used.
      at = close + 1 + pieces[k].size();
    }
    if (matched) return true;
  }
  return false;
}

// The lines of `message` that the guide does not show.
std::vector<std::string> linesMissingFromGuide(std::string_view guide, std::string_view message) {
  std::vector<std::string> missing;
  size_t begin = 0;
  // The test is <= so that a message without a final line feed and one with it both end properly.
  // "Done!\n" has size 6: the second round sees an empty line at 6, then begin is 7 and the loop
  // stops.
  while (begin <= message.size()) {
    size_t end = message.find('\n', begin);
    if (end == std::string_view::npos) end = message.size();
    // Indentation and trailing spaces of a message are ignored, while spaces inside the line must
    // agree with the guide exactly.
    std::string_view line = trimmed(message.substr(begin, end - begin));
    std::vector<std::string> pieces = piecesOf(line);
    if (holdsLetter(pieces) && !guideShows(guide, pieces)) missing.emplace_back(line);
    begin = end + 1;
  }
  return missing;
}

struct SourceMessage {
  std::string file;  // relative to the source folder
  // Escapes are resolved, but printf conversions remain as written.
  std::string text;
};

// Works in passes over the same texts: first the messages of each file and the names they are
// printed from, then the types of those names, and last the literals declared under either. The
// names must be complete before the later passes, since a file may print from a header that sorts
// after it.
std::vector<SourceMessage> messagesOfTheSources() {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sourceDir() / "src")) {
    std::string name = entry.path().filename().string();
    bool code = name.ends_with(".cpp") || name.ends_with(".h");
    // Unit tests beside the sources are left out, because their strings are not output of the
    // tool.
    if (entry.is_regular_file() && code && !name.ends_with("_test.cpp"))
      files.push_back(entry.path());
  }
  // The order of a directory walk is unspecified; sorting makes the failures come out in the same
  // order on each run.
  std::sort(files.begin(), files.end());
  std::vector<std::pair<std::string, std::string>> sources;  // relative path, text
  for (const fs::path& file : files)
    sources.emplace_back(fs::relative(file, sourceDir()).generic_string(), readText(file));

  std::vector<SourceMessage> all;
  std::set<std::string> messageNames;
  for (const auto& [file, text] : sources) {
    Extraction found = extractMessages(text);
    for (std::string& message : found.messages) all.push_back({file, std::move(message)});
    // merge moves the new names over from this file's set, which is not used again.
    messageNames.merge(found.messageNames);
  }
  std::set<std::string> types;
  for (const auto& [file, text] : sources) types.merge(typesOfNamed(text, messageNames));
  // Types are added only after the loop over the files, so one step is followed, from a name to
  // its type, and not on to the types of that type's members.
  messageNames.merge(types);
  for (const auto& [file, text] : sources)
    for (std::string& message : literalsNamed(text, messageNames))
      all.push_back({file, std::move(message)});
  // The same text can be listed more than once, for example when both a print scan and a named
  // declaration find it. A missing line is then reported for each.
  return all;
}

// ---- The extractor and matcher themselves ----

TEST(DocumentationCheck, ExtractsLiteralsOfPrintCallsJoinedAndUnescaped) {
  // Puts the traps of the lexer in one source: a quoted include path, both kinds of comment, a
  // character literal holding a quote, and a string passed to a call that does not print.
  std::string_view source = R"src(
#include "not/a/message.h"
// console.print("a comment");
/* console.print("another"); */
void f(Console& console, const char* path) {
  char quote = '"';
  console.print("\nFirst \"quoted\"\t...");
  console.printf("Can't open %s!\n"
                 "Second line %d\n", path, 3);
  write("not a message");
}
)src";
  std::vector<std::string> expected = {"\nFirst \"quoted\"\t...",
                                       "Can't open %s!\nSecond line %d\n"};
  EXPECT_EQ(extractMessages(source).messages, expected);
}

TEST(DocumentationCheck, ReadsMessageTablesOnlyInFilesThatPrintFromThem) {
  std::string_view table = R"src(
struct Role { const char* missing; };
constexpr Role kRole = {"Missing %s file.\n"};
constexpr int size() { return sizeof "not a table"; }
void f(Console& console, const Role& role) { console.printf(role.missing, "x"); }
)src";
  // "x" is listed first because literals of print calls are collected before tables. "not a table"
  // is absent because size is followed by '(' and so is taken for a function.
  std::vector<std::string> expected = {"x", "Missing %s file.\n"};
  EXPECT_EQ(extractMessages(table).messages, expected);

  std::string_view noTable = R"src(
constexpr const char kKeyword[] = "Attach";
void f(Console& console) { console.print("\nDone!\n"); }
)src";
  // The keyword is constexpr too, but the file prints a literal only, so its tables are not read.
  EXPECT_EQ(extractMessages(noTable).messages, std::vector<std::string>{"\nDone!\n"});
}

TEST(DocumentationCheck, FollowsANamedMessageToTheDeclarationThatHoldsIt) {
  std::string_view reader = R"src(
void f(Console& console, const char* path) { console.printf(kMessages.cannotOpen, path); }
)src";
  Extraction found = extractMessages(reader);
  // `path` is missing from the set because it comes after the first comma.
  EXPECT_EQ(found.messageNames, (std::set<std::string>{"kMessages", "cannotOpen"}));

  std::string_view header = R"src(
struct Messages {
  const char* cannotOpen = "Unable to read %s!\n";
  const char* other = "Printed through a variable";
};
struct Unrelated { const char* label = "Not a message"; };
inline constexpr Messages kMessages{};
inline constexpr const char* kList[] = {kMessages.cannotOpen};
)src";
  std::set<std::string> types = typesOfNamed(header, found.messageNames);
  EXPECT_EQ(types, std::set<std::string>{"Messages"});
  // By member name only cannotOpen is found. Its mention in kList is followed by '}' and not by
  // '=', so it adds nothing.
  EXPECT_EQ(literalsNamed(header, found.messageNames),
            std::vector<std::string>{"Unable to read %s!\n"});
  // By type the whole struct body is read, which also brings in the member that is printed through
  // a variable.
  EXPECT_EQ(literalsNamed(header, types),
            (std::vector<std::string>{"Unable to read %s!\n", "Printed through a variable"}));
  EXPECT_EQ(literalsNamed("constexpr const char cannotOpen[] = \"Gone\";", found.messageNames),
            std::vector<std::string>{"Gone"});
  EXPECT_EQ(literalsNamed("constexpr Messages kMessages = {\"A\", \"B\"};", found.messageNames),
            (std::vector<std::string>{"A", "B"}));
}

TEST(DocumentationCheck, MatchesConversionsToBracketedPlaceholdersLineByLine) {
  // The two spaces before the bracket matter: one case below writes a single space there and must
  // be reported.
  std::string_view guide =
      "```\nCan't open <executable>!\nError while parsing!  (<tabs> Headings)\n```\n"
      "Version <label> found";
  struct Case {
    const char* message;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {"Can't open %s!\n", {}},
      {"\n\nError while parsing!  (%d Headings)\n", {}},
      {"%s found", {}},  // a line may begin with one
      // One space where the guide shows two.
      {"Error while parsing! (%d Headings)\n", {"Error while parsing! (%d Headings)"}},
      {"Can't open %s\n", {}},                       // a prefix of a guide line
      {"Can't open %d!%s\n", {"Can't open %d!%s"}},  // a placeholder too many
      {"\t%d\n%s\n", {}},                            // no letter: nothing to match
      {"Saving...\nCan't open %s!", {"Saving..."}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(linesMissingFromGuide(guide, c.message), c.missing) << c.message;
}

// ---- The documents ----

TEST(Documentation, GuideExplainsEveryMessageTheToolPrints) {
  std::string guide = readText(sourceDir() / "docs" / "stats-file.md");
  // An empty guide would report each message as missing, so the test stops here instead.
  ASSERT_FALSE(guide.empty());
  std::vector<SourceMessage> messages = messagesOfTheSources();

  // The extractor must keep finding the messages it is known to find: plain
  // calls, calls split over lines, and message tables.
  auto found = [&messages](std::string_view text) {
    for (const SourceMessage& message : messages)
      if (message.text == text) return true;
    return false;
  };
  // Without these samples, an extractor that found nothing would let the loop over the messages
  // pass with nothing checked.
  EXPECT_TRUE(found("Unrecognized version of executable.\n"));
  EXPECT_TRUE(
      found("\n\nWARNING:  You have %d too many weapon attachments.\nThe maximum limit is "
            "%d.  The extra attachments have been ignored.\n"));
  EXPECT_TRUE(found("Error reading item descriptions.\nYou must have the %s file installed.\n"));
  EXPECT_TRUE(found(kPatchMessages.columnEmpty));
  // The patch reader's list is its promise of every message it prints.
  for (const char* text : kAllPatchMessages)
    EXPECT_TRUE(found(text)) << "the sources no longer show where this is printed: " << text;

  // ADD_FAILURE does not stop the test, so one run lists all the missing lines.
  for (const SourceMessage& message : messages)
    for (const std::string& line : linesMissingFromGuide(guide, message.text))
      ADD_FAILURE() << message.file << " prints a line that docs/stats-file.md does not show: \""
                    << line << "\" (write each %s or %d as a placeholder such as <path>)";
  // The check report is put together as text before it is printed, so its
  // lines are not found as print calls: its own list holds them all.
  const ChangeMessages& report = kChangeMessages;
  const char* reportLines[] = {
      report.heading,           report.itemField,         report.itemText,
      report.tableEntry,
      report.ammoName,          report.soundString,       report.attachmentAdded,
      report.attachmentRemoved, report.attachmentsReordered, report.noChange,
      report.oneChange,         report.changeCount,
  };
  // The sizes agree only while each member is one pointer with one entry in the list. Adding a
  // format to the struct breaks the build until it is listed here and so checked against the
  // guide.
  static_assert(sizeof reportLines == sizeof(ChangeMessages), "every format of the report is listed");
  for (const char* text : reportLines)
    for (const std::string& line : linesMissingFromGuide(guide, text))
      ADD_FAILURE() << "the check report has a line that docs/stats-file.md does not show: \""
                    << line << "\"";
  // So are the conflict texts of a changes file, which its warnings then print.
  const ChangesFileMessages& c = kChangesFileMessages;
  const char* changesFileLines[] = {
      c.noChangeList, c.madeOn,   c.lineCounts,     c.noChangeLines, c.conflict,
      c.oneConflict,  c.conflictCount, c.holds,     c.unknownKeyword, c.unreadable,
      c.wrongHeading, c.noSuchRow, c.refused,       c.noAttachmentKind, c.setTwice,
      c.notInCodePage, c.reportCut, c.countDiffers, c.tooLarge, c.sharedBytes,
  };
  // Works like the assertion for the report: a new member has to be added to the list before this
  // compiles.
  static_assert(sizeof changesFileLines == sizeof(ChangesFileMessages),
                "every message of a changes file is listed");
  for (const char* text : changesFileLines)
    for (const std::string& line : linesMissingFromGuide(guide, text))
      ADD_FAILURE() << "reading a changes file prints a line that docs/stats-file.md does not "
                       "show: \""
                    << line << "\"";
}

// Column letters count from 1 and have no zero, hence the - 1 in both steps. For 28, 27 % 26 = 1
// gives 'B', then 27 / 26 = 1 leaves column 1, which gives 'A' in front: "AB". For 26 the result
// is "Z", as 25 / 26 ends the loop.
std::string spreadsheetColumn(int column) {
  std::string letters;
  for (; column > 0; column = (column - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  return letters;
}

// The text covers two table cells, with the bar between them. The signed ranges use the
// typographic minus sign and not a hyphen, so the guide has to use the same character.
std::string widthAndRange(FieldType type) {
  switch (type) {
    case FieldType::Unsigned8: return "8-bit | 0 to 255";
    case FieldType::Unsigned16: return "16-bit | 0 to 65535";
    case FieldType::Signed8: return "8-bit signed | −128 to 127";
    case FieldType::Signed16: return "16-bit signed | −32768 to 32767";
    case FieldType::None: break;
  }
  return "?";
}

TEST(Documentation, GuideColumnTablesFollowTheHeadingLineAndFieldTypes) {
  std::string guide = readText(sourceDir() / "docs" / "stats-file.md");
  std::string headings = columnHeadings();
  // Starts with one empty name and adds one per tab, so n tabs give n + 1 headings.
  std::vector<std::string> names(1);
  for (char c : headings) {
    if (c == '\t')
      names.emplace_back();
    else
      names.back() += c;
  }
  // Has to be an ASSERT, because the loop below indexes `names` up to kHeadingCount.
  ASSERT_EQ(names.size(), static_cast<size_t>(kHeadingCount));
  for (int column = 1; column <= kHeadingCount; ++column) {
    std::string row = "| " + std::to_string(column) + " | " + spreadsheetColumn(column) + " | " +
                      names[static_cast<size_t>(column - 1)] + " |";
    // Columns count from 1 and fields from 0: the first column after the fixed ones,
    // kFixedHeadingCount + 1, gives field 0.
    int field = column - 1 - kFixedHeadingCount;
    // The other columns have no field type to compare, so only their number, letters and heading
    // are checked.
    if (field >= 0 && field < kUsedSlotCount) {
      FieldRef ref = kFieldWalk[static_cast<size_t>(field)];
      row += " " + widthAndRange(ref.fieldSlot().type) + " |";
    }
    // The row built here is only the beginning of the guide's row, so further cells may follow it.
    EXPECT_NE(guide.find(row), std::string::npos) << "docs/stats-file.md lacks the row " << row;
  }
  std::vector<std::string> keywords = {kItemKeyword, kAmmoNameKeyword, kAmmoTypeKeyword,
                                       kSoundKeyword, kBurstKeyword};
  for (const TableRowKind& kind : kTableRowKinds) keywords.emplace_back(kind.keyword);
  // The backquotes are part of the search: the guide has to show each keyword as code, not merely
  // use the word.
  for (const std::string& keyword : keywords)
    EXPECT_NE(guide.find("`" + keyword + "`"), std::string::npos) << keyword;
}

// The page's heading tooltips say what a value does in words taken from the
// guide: its table `meanings` in web/src/editor/columns.ts, one entry a line
// as `<column>: '<text>',` (or in double quotes), and the note it shows for
// the columns headed "Unknown".
struct PageMeanings {
  // Kept in file order with repeats, so that the test can report a column that has two meanings.
  std::vector<std::pair<int, std::string>> byColumn;
  // Empty when the note is absent or cannot be read whole.
  std::string unknownNote;
  std::vector<std::string> unreadLines;  // lines of the table in no form read here
};

// A TypeScript string literal at the start of `text`, quoted in ' or ";
// `rest` gets what follows it. False when `text` holds no whole literal.
bool readScriptString(std::string_view text, std::string& value, std::string_view& rest) {
  // On failure `rest` is left as it was and `value` may hold part of the text, so callers must not
  // use either.
  if (text.empty() || (text[0] != '\'' && text[0] != '"')) return false;
  char quote = text[0];
  value.clear();
  for (size_t at = 1; at < text.size(); ++at) {
    char c = text[at];
    if (c == quote) {
      rest = text.substr(at + 1);
      return true;
    }
    if (c == '\\') {
      // A backslash at the very end has nothing after it, so the literal cannot be whole.
      if (++at == text.size()) return false;
      c = text[at];
      if (c != '\\' && c != '\'' && c != '"') return false;  // no other escape is read here
    }
    value += c;
  }
  return false;
}

PageMeanings pageMeanings(std::string_view source) {
  PageMeanings page;
  // The declaration has to match this text exactly, line feed included. If it is written another
  // way, the table counts as absent and byColumn stays empty.
  std::string_view start = "const meanings: Record<number, string> = {\n";
  size_t begin = source.find(start);
  // The search starts at `begin` so that the end of an earlier object is not taken. `end` is the
  // line feed before the closing brace, so the last entry comes without one.
  size_t end = begin == std::string_view::npos ? begin : source.find("\n};", begin);
  if (end != std::string_view::npos) {
    std::string_view body = source.substr(begin + start.size(), end - begin - start.size());
    while (!body.empty()) {
      size_t lineEnd = body.find('\n');
      std::string_view line = body.substr(0, lineEnd);
      body = lineEnd == std::string_view::npos ? std::string_view() : body.substr(lineEnd + 1);
      std::string_view at = line;
      while (!at.empty() && at.front() == ' ') at.remove_prefix(1);
      int column = 0;
      size_t digits = 0;
      // Four digits at most keep `column` far from overflow. After a fifth digit the ": " test
      // below fails and the line is reported as unread.
      while (digits < at.size() && digits < 4 && at[digits] >= '0' && at[digits] <= '9')
        column = column * 10 + (at[digits++] - '0');
      std::string text;
      std::string_view rest;
      // After the literal there may be one comma and nothing more. A blank line or an entry
      // followed by a comment goes to unreadLines, so that no meaning is dropped in silence.
      if (digits > 0 && at.substr(digits, 2) == ": " &&
          readScriptString(at.substr(digits + 2), text, rest) && rest == ",")
        page.byColumn.emplace_back(column, text);
      else
        page.unreadLines.emplace_back(line);
    }
  }
  std::string_view note = "export const unknownNote = ";
  size_t at = source.find(note);
  std::string_view rest;
  // The literal has to be whole and directly followed by a semicolon. Otherwise the part already
  // read is cleared, so that it is not mistaken for the note.
  if (at != std::string_view::npos &&
      (!readScriptString(source.substr(at + note.size()), page.unknownNote, rest) ||
       rest.substr(0, 1) != ";"))
    page.unknownNote.clear();
  return page;
}

TEST(DocumentationCheck, ReadsThePagesMeaningsInEitherQuote) {
  PageMeanings page = pageMeanings(
      "const meanings: Record<number, string> = {\n"
      "  9: 'Which ammunition the weapon fires.',\n"
      "  18: \"How many rounds the weapon's magazine holds.\",\n"
      "  40: 'What it\\'s worth: \\\\ and \\\".',\n"
      "  41: `A template`,\n"
      "};\n"
      "export const unknownNote = 'purpose unknown; change with care.';\n");
  std::vector<std::pair<int, std::string>> expected = {
      {9, "Which ammunition the weapon fires."},
      {18, "How many rounds the weapon's magazine holds."},
      {40, "What it's worth: \\ and \"."},
  };
  EXPECT_EQ(page.byColumn, expected);
  // The line is kept with its indentation, as it stands in the file, because it is shown in the
  // failure message.
  EXPECT_EQ(page.unreadLines, std::vector<std::string>{"  41: `A template`,"});
  EXPECT_EQ(page.unknownNote, "purpose unknown; change with care.");
  // Without the type in the declaration the start text does not match, so the well-formed entry is
  // not read.
  EXPECT_TRUE(pageMeanings("const meanings = {\n  9: 'x',\n};\n").byColumn.empty());
}

TEST(Documentation, GuideGivesEachColumnTheMeaningThePageShows) {
  std::string guide = readText(sourceDir() / "docs" / "stats-file.md");
  PageMeanings page = pageMeanings(readText(sourceDir() / "web" / "src" / "editor" / "columns.ts"));
  EXPECT_TRUE(page.unreadLines.empty())
      << "web/src/editor/columns.ts: a line of `meanings` is not `<column>: '<text>',`: "
      << (page.unreadLines.empty() ? "" : page.unreadLines.front());
  // A minimum count catches a table that was read only in part; an empty one would otherwise agree
  // with a guide that has empty cells.
  ASSERT_GE(page.byColumn.size(), 20u) << "web/src/editor/columns.ts: no table `meanings` read";
  ASSERT_FALSE(page.unknownNote.empty()) << "web/src/editor/columns.ts: no unknownNote read";

  std::string headings = columnHeadings();
  std::vector<std::string> names(1);
  for (char c : headings) {
    if (c == '\t')
      names.emplace_back();
    else
      names.back() += c;
  }
  ASSERT_EQ(names.size(), static_cast<size_t>(kHeadingCount));
  // Both bounds are column numbers counted from 1: the statistics begin right after the fixed
  // headings.
  const int first = kFixedHeadingCount + 1;
  const int last = kFixedHeadingCount + kUsedSlotCount;
  std::set<int> seen;
  for (const auto& [column, text] : page.byColumn) {
    // insert reports false for a number already in the set, which is how a repeated column shows.
    EXPECT_TRUE(seen.insert(column).second) << "column " << column << " has two meanings";
    EXPECT_TRUE(column >= first && column <= last)
        << "column " << column << " is no statistic, so the guide has no meaning beside it";
  }
  for (int column = first; column <= last; ++column) {
    const std::string& heading = names[static_cast<size_t>(column - 1)];
    FieldRef ref = kFieldWalk[static_cast<size_t>(column - first)];
    // The leading line feed ties the row to the start of a line, so a match cannot begin inside
    // another row.
    std::string row = "\n| " + std::to_string(column) + " | " + spreadsheetColumn(column) + " | " +
                      heading + " | " + widthAndRange(ref.fieldSlot().type) + " |";
    std::string expected;
    for (const auto& [meaningColumn, text] : page.byColumn)
      if (meaningColumn == column) expected = text;
    // A meaning of the column's own comes first; the common note only fills in for "Unknown"
    // headings without one.
    if (expected.empty() && heading.starts_with("Unknown")) expected = page.unknownNote;
    std::string cell;  // a bar inside a cell of a Markdown table is written \|
    for (char c : expected) cell += c == '|' ? std::string("\\|") : std::string(1, c);
    // The closing line feed makes this the whole row, so extra words in the guide fail as well.
    // With no meaning, " |" is still added, and the guide must show an empty last cell: "... | 0
    // to 255 | |".
    std::string wanted = row + (cell.empty() ? "" : " " + cell) + " |\n";
    // Looks for the row without its meaning, so the failure can tell a missing row from one with
    // other words and can quote what the guide has.
    size_t at = guide.find(row);
    std::string found = at == std::string::npos
                            ? std::string("no such row")
                            : guide.substr(at + 1, guide.find('\n', at + 1) - at - 1);
    EXPECT_NE(guide.find(wanted), std::string::npos)
        << "docs/stats-file.md must give column " << column << " the meaning the page shows: "
        << wanted.substr(1, wanted.size() - 2) << "\n  it has: " << found;
  }
}

TEST(Documentation, GuideTableRowCountsFollowTheCatalogue) {
  std::string guide = readText(sourceDir() / "docs" / "stats-file.md");
  for (const VersionRecord& record : kVersionCatalogue) {
    // The cells come in the order of kTableRowKinds, with the count of ammo name table B last. A
    // new kind therefore needs its column in the guide at the same position.
    std::string row = "| " + std::string(record.label) + " |";
    for (const TableRowKind& kind : kTableRowKinds)
      row += " " + std::to_string(chainedTableBounds(record, kind.table).entryCount()) + " |";
    row += " " + std::to_string(ammoNameRowCount(record, AmmoNameTable::B)) + " |";
    EXPECT_NE(guide.find(row), std::string::npos) << "docs/stats-file.md lacks the row " << row;
  }
}

// The guide names the editions' builds where the item ranges differ.
TEST(Documentation, GuideNamesTheBuildsOfEachEdition) {
  std::string guide = readText(sourceDir() / "docs" / "stats-file.md");
  // Counts the catalogue's records that are not Unfinished Business; the guide gives this number
  // as a figure in two of the phrases below.
  int base = 0;
  std::string ubLabels;
  for (const VersionRecord& record : kVersionCatalogue) {
    if (!record.isUnfinishedBusiness()) {
      ++base;
      continue;
    }
    // The labels are quoted and joined by ", " in catalogue order, so the guide has to name them
    // in that order.
    ubLabels += (ubLabels.empty() ? "\"" : ", \"") + std::string(record.label) + "\"";
  }
  for (const std::string& words :
       {std::to_string(base) + " base builds", "\"UB\" builds (" + ubLabels + ")",
        "| Items, " + std::to_string(base) + " base builds |"}) {
    // The guide wraps its lines, so a phrase may be split by a line feed. Turning each into a
    // space lets the search match across the break.
    std::string flat = guide;
    for (char& c : flat)
      if (c == '\n') c = ' ';
    EXPECT_NE(flat.find(words), std::string::npos) << "docs/stats-file.md lacks: " << words;
  }
}

TEST(Documentation, ReadmeListsEveryBuildWithItsFileSize) {
  std::string readme = readText(sourceDir() / "README.md");
  for (const VersionRecord& record : kVersionCatalogue) {
    // The size is compared as plain digits, so the README must not write it with separators.
    std::string row =
        "| " + std::string(record.label) + " | " + std::to_string(record.fileSize) + " |";
    EXPECT_NE(readme.find(row), std::string::npos) << "README.md lacks the row " << row;
  }
  // The four spaces in front ask for a Markdown code line, and the space behind asks for a gap
  // after the command's name.
  for (const char* command : {"    scripts/demo ", "    scripts/test "})
    EXPECT_NE(readme.find(command), std::string::npos) << command;
}

// The Node.js versions the page's build takes stand in web/package.json's
// "engines" (which scripts/ensure-node reads); the README says them in words:
// "^20.19.0" as "20.19 or a later 20", ">=22.12.0" as "22.12 or later".
TEST(Documentation, ReadmeGivesTheNodeVersionsOfThePackages) {
  std::string package = readText(sourceDir() / "web" / "package.json");
  std::string key = "\"node\": \"";
  size_t at = package.find(key);
  ASSERT_NE(at, std::string::npos) << "web/package.json has no engines.node";
  // The length is the place of the closing quote less the place where the value starts.
  std::string range = package.substr(at + key.size(), package.find('"', at + key.size()) -
                                                          at - key.size());
  std::string words;
  size_t from = 0;
  // For "^20.19.0 || >=22.12.0" the first round cuts off "^20.19.0" and gives "20.19 or a later
  // 20"; the second gives "22.12 or later". Joined, the README must say "20.19 or a later 20, or
  // 22.12 or later".
  while (from <= range.size()) {
    size_t bar = range.find("||", from);
    std::string part = range.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
    bool caret = part.starts_with("^");
    // Only these two forms have a wording here; another kind of range stops the test and shows the
    // range.
    ASSERT_TRUE(caret || part.starts_with(">=")) << range;
    std::string version = part.substr(caret ? 1 : 2);
    // The README leaves out the last number, which loses nothing only when it is 0.
    ASSERT_TRUE(version.ends_with(".0")) << range;
    version.resize(version.size() - 2);
    // A caret range stays within its major version, so the words have to name it; ">=" has no such
    // limit.
    std::string major = version.substr(0, version.find('.'));
    words += (words.empty() ? "" : ", or ") + version +
             (caret ? " or a later " + major : std::string(" or later"));
    if (bar == std::string::npos) break;
    from = bar + 2;
  }
  std::string readme = readText(sourceDir() / "README.md");
  for (char& c : readme)
    if (c == '\n') c = ' ';
  EXPECT_NE(readme.find("Node.js " + words), std::string::npos)
      << "README.md lacks \"Node.js " << words << "\" (web/package.json: " << range << ")";
}

TEST(Documentation, ManualPageRendersWithoutWarnings) {
  // Probes for groff through the shell, so a machine without it skips the test and does not fail
  // it.
  if (std::system("command -v groff >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
  testing::TempFolder temp;
  fs::path page = sourceDir() / "docs" / "torvane.1";
  fs::path warnings = temp.path() / "warnings";
  // -z suppresses the rendered page and -ww turns on all warnings, so what reaches the file is
  // what groff complains about. The quotes keep paths with spaces in one piece.
  std::string command =
      "groff -man -Tutf8 -ww -z '" + page.string() + "' 2>'" + warnings.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  // The exit status is not enough, since groff can warn and still return 0; the file must also be
  // empty. A failure prints the text of the warnings.
  EXPECT_EQ(readText(warnings), "") << command;
}

}  // namespace
}  // namespace torvane
