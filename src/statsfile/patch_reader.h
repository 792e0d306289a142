// The patch command: reads an edited stats file into the image and saves it.
#pragma once

#include <string_view>

#include "base/console.h"
#include "run_state.h"
#include "statsfile/text_source.h"

namespace torvane {

enum class ParseOutcome {
  Completed,  // the whole text was read; the caller rebuilds and saves
  Failed,     // a message was printed; nothing may be saved
};

// Reads stats file text, the heading line and then every row, into the image,
// the description tables and the buckets, writing each value as it is read.
// Prints the heading-line warnings and errors, every row warning, a read
// error (naming `textPath`) and, once the text was read to its end,
// "\nDescriptions not saved..." (not with --names, whose save tells what it
// does with them). Does not rebuild or save.
ParseOutcome readStatsText(TextSource& source, const char* textPath, RunState& state,
                           Console& console);

// The same over text in memory (CR LF or LF line ends).
ParseOutcome parseStatsText(std::string_view text, RunState& state, Console& console);

// The patch in memory, up to the save: prints "\nConverting text file...",
// reads the stats file's bytes as they are (CR LF or LF line ends) into the
// state, and rebuilds the weapon attachment table, with every message
// `patch` prints on the way. The caller saves state.image; false when the
// text was not read to its end, and nothing may be saved then.
bool applyStatsText(std::string_view text, RunState& state, Console& console);

// The same for a text file's bytes in any encoding it may come in: a file
// that is not in the game's code page (UTF-8 or UTF-16) is converted first,
// with a note, as `patch` reads a file.
// Bytes past a limit end it with its error.
bool applyStatsFileBytes(std::string_view bytes, RunState& state, Console& console,
                         const TextLimits& limits = kTextLimits);

// Everything the patch does before its save: opens `textPath`, reads it (in
// the game's code page, or converted from UTF-8 or UTF-16) and rebuilds the
// weapon attachment table, with all the messages of those steps.
// The file is only read, within the limits of a text file's size (a line or
// the file past them ends it with an error). False when the patch would end
// there with an error.
bool readStatsFile(const char* textPath, RunState& state, Console& console,
                   const TextLimits& limits = kTextLimits);

// A limit of a text file's size ended its reading: tells which, of
// `textPath` ("" for a text handed on as bytes), and answers true; false when
// none was passed.
bool tellLimitPassed(TextLimit passed, const TextLimits& limits, const char* textPath,
                     Console& console);

// The whole patch: readStatsFile, then the image saved over `executablePath`
// (with --names, and the description files: saveImageAndNames). False on any
// failure.
bool applyStatsFile(const char* textPath, const char* executablePath, RunState& state,
                    Console& console);

}  // namespace torvane
