// Throughput of the two halves of the tool that depend on the stats file's
// size, on data in memory so that no disk or page cache shows in the figures:
// rendering the dump, and reading a stats file back into the image; and a
// changes file of a thousand lines applied against the whole stats file that
// makes the same edits.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "editing/changes_file.h"
#include "editing/stats_cells.h"
#include "editing/stats_editor.h"
#include "image/version_catalogue.h"
#include "run_state.h"
#include "statsfile/dump.h"
#include "statsfile/patch_reader.h"
#include "support/synthetic_game.h"

namespace {

using torvane::Console;
using torvane::ParseOutcome;
using torvane::RunState;

// The largest build and a UB build, whose dumps differ in shape (shop strings,
// one more weapon, more attachment rows).
constexpr const char* kBenchmarkBuilds[] = {"V0.95 Beta German", "UB V1.01"};

int versionRow(const char* label) {
  for (int row = 0; row < torvane::kVersionCount; ++row)
    if (std::string_view(torvane::kVersionCatalogue[row].label) == label) return row;
  std::fprintf(stderr, "No build labelled %s\n", label);
  std::abort();
}

// The stats file as `make` writes it to disk: CR LF line ends.
std::string statsFileText(const RunState& state) {
  std::string text;
  torvane::renderStatsFile(state, text);
  std::string withCarriageReturns;
  withCarriageReturns.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') withCarriageReturns += '\r';
    withCarriageReturns += c;
  }
  return withCarriageReturns;
}

// The heading line followed by the dump's rows again and again, so that the
// text is far larger than the processor's caches.
std::string repeatedStatsFileText(const RunState& state, size_t atLeast) {
  std::string dump = statsFileText(state);
  size_t headingEnd = dump.find('\n') + 1;
  std::string_view rows = std::string_view(dump).substr(headingEnd);
  std::string text = dump.substr(0, headingEnd);
  text.reserve(atLeast + dump.size());
  while (text.size() < atLeast) {
    text += rows;
    text += "\r\n";
  }
  return text;
}

void renderDump(benchmark::State& bench, const char* build) {
  RunState state;
  torvane::testing::loadSyntheticRunState(state, versionRow(build));
  std::string out;
  for (auto _ : bench) {
    out.clear();
    torvane::renderStatsFile(state, out);
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) *
                          static_cast<int64_t>(out.size()));
  bench.counters["text_bytes"] = static_cast<double>(out.size());
}

void readStatsText(benchmark::State& bench, const char* build, size_t repeatedTo) {
  RunState state;
  torvane::testing::loadSyntheticRunState(state, versionRow(build));
  std::string text =
      repeatedTo == 0 ? statsFileText(state) : repeatedStatsFileText(state, repeatedTo);
  Console console;
  for (auto _ : bench) {
    // Attachment pairs are collected, not overwritten: start every pass empty,
    // as a run does. The other values are the same on every pass.
    state.buckets = {};
    console.clearCaptured();
    if (torvane::parseStatsText(text, state, console) != ParseOutcome::Completed) {
      bench.SkipWithError("the stats file did not parse");
      break;
    }
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) *
                          static_cast<int64_t>(text.size()));
  bench.counters["text_bytes"] = static_cast<double>(text.size());
}

// A thousand item values edited: the stats file of the edits and the changes
// file of the same edits, as check would write it.
struct ThousandEdits {
  std::string statsText;
  std::string changesText;
};
ThousandEdits thousandEdits(const RunState& state) {
  const torvane::StatsSheet sheet =
      torvane::readStatsSheet(state.version, state.image.bytes(), state.descriptions);
  std::vector<torvane::CellEdit> edits;
  for (int32_t row = 0; row < torvane::kItemCount && edits.size() < 1000; ++row)
    for (int32_t column = torvane::kFirstClassColumn;
         column < torvane::kFirstFlagColumn && edits.size() < 1000; ++column) {
      torvane::CellType type = torvane::cellType(sheet, row, column);
      if (!type.editable()) continue;
      const std::string& cell = sheet.rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column - 1)];
      edits.push_back({row, column, cell == "1" ? "2" : "1"});
    }
  ThousandEdits made;
  made.statsText = torvane::statsTextWithEdits(sheet, edits);
  RunState edited;
  torvane::testing::loadSyntheticRunState(edited, state.version);
  Console console;
  torvane::applyStatsText(made.statsText, edited, console);
  made.changesText = torvane::changesFileText(
      state.record(), torvane::listChanges(state.version, state.image.bytes(), edited.image.bytes()));
  return made;
}

// Both from the opened image to the rebuilt one, as patch does before its save.
void applyThousandEdits(benchmark::State& bench, const char* build, bool asChangesFile) {
  RunState opened;
  torvane::testing::loadSyntheticRunState(opened, versionRow(build));
  const ThousandEdits edits = thousandEdits(opened);
  RunState state;
  torvane::testing::loadSyntheticRunState(state, versionRow(build));
  Console console;
  for (auto _ : bench) {
    torvane::copyImage(opened.image, state.image);
    state.buckets = {};
    console.clearCaptured();
    bool applied =
        asChangesFile
            ? torvane::applyChangesText(edits.changesText, state, console).outcome ==
                  torvane::ChangesOutcome::Applied
            : torvane::applyStatsText(edits.statsText, state, console);
    if (!applied) {
      bench.SkipWithError("the edits were not applied");
      break;
    }
    benchmark::ClobberMemory();
  }
  const std::string& text = asChangesFile ? edits.changesText : edits.statsText;
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) *
                          static_cast<int64_t>(text.size()));
  bench.counters["text_bytes"] = static_cast<double>(text.size());
}

void registerBenchmarks() {
  for (const char* build : kBenchmarkBuilds) {
    std::string name(build);
    benchmark::RegisterBenchmark(("renderStatsFile/" + name).c_str(), renderDump, build)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("parseStatsText/" + name).c_str(), readStatsText, build,
                                 size_t{0})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("parseStatsText/" + name + "/rows repeated to 32 MB").c_str(),
                                 readStatsText, build, size_t{32} << 20)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("applyThousandEdits/" + name + "/stats file").c_str(),
                                 applyThousandEdits, build, false)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("applyThousandEdits/" + name + "/changes file").c_str(),
                                 applyThousandEdits, build, true)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
