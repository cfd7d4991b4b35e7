// Micro-benchmarks of the rewriting chain on lines like those of a scenery
// file: the statement lines and the other lines of bench/make_corpus's kind,
// many different ones in turn, so that no branch learns a single line. Each
// stage alone (the keyword tests, the locator, the number reading, the
// shift, the number texts) and the whole rewrite of a statement line; and a
// file run through the channels.
//
// Only calls that every revision of the chain has are used, so that the
// same benchmarks can be built against an older revision (bench/micro_ab).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "rewrite/rewrite.h"
// Revisions from before the rewriter ran on the line itself have no places
// of a pair; the benchmark of those first steps is left out for them.
#if __has_include("rewrite/pair_places.h")
#include "rewrite/pair_places.h"
#define TAVRIN_HAS_PAIR_PLACES 1
#endif
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "tests/support/chain_seam_double.h"
// The stages one by one; revisions from before they left the program have
// them in rewrite/rewrite.h.
#if __has_include("tests/support/step_chain.h")
#include "tests/support/step_chain.h"
#endif

namespace tavrin {
namespace {

// Lines as make_corpus writes them: about one in three a statement.
struct Lines {
  std::vector<std::string> statements;
  std::vector<std::string> all;
};

Lines makeLines() {
  std::mt19937_64 random(20011503);
  auto uniform = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto pair = [&] {
    char text[80];
    const int lonDegrees = uniform(1, 179);
    std::snprintf(text, sizeof text, "%c%02d:%02d:%02d.%04d %c%0*d:%02d:%02d.%04d",
                  uniform(0, 4) == 0 ? 'S' : 'N', uniform(1, 69), uniform(0, 59), uniform(0, 59),
                  uniform(0, 9999), uniform(0, 2) == 0 ? 'W' : 'E',
                  lonDegrees > 99 || uniform(0, 1) ? 3 : 2, lonDegrees, uniform(0, 59),
                  uniform(0, 59), uniform(0, 9999));
    return std::string(text);
  };
  Lines lines;
  char text[200];
  for (int i = 0; i < 4096; ++i) {
    switch (uniform(0, 3)) {
      case 0:
        std::snprintf(text, sizeof text, "Area( 5 %s 22 )", pair().c_str());
        break;
      case 1:
        std::snprintf(text, sizeof text, "RefPoint( 7 :L%d 0.5 %s v1= 2000 )", i % 1000,
                      pair().c_str());
        break;
      case 2:
        std::snprintf(text, sizeof text, "RunwayData( %s 2 %d.0 %d 148 26 )", pair().c_str(),
                      uniform(0, 359), uniform(1000, 4000));
        break;
      default:
        std::snprintf(text, sizeof text, "Macro( runway.api %s 0 %d 2800 45 )", pair().c_str(),
                      uniform(0, 359));
        break;
    }
    lines.statements.push_back(text);
    lines.all.push_back(text);
    for (int other = 0; other < 2; ++other) {
      switch (uniform(0, 5)) {
        case 0:
          std::snprintf(text, sizeof text, "Points( %d %d %d %d %d %d %d )", i % 500,
                        uniform(-900, 900), uniform(0, 30), uniform(-900, 900), uniform(-900, 900),
                        uniform(0, 30), uniform(-900, 900));
          break;
        case 1:
          std::snprintf(text, sizeof text, "Poly( m %d %d %d %d %d )", uniform(0, 9),
                        uniform(0, 99), uniform(0, 99), uniform(0, 99), uniform(0, 99));
          break;
        case 2:
          std::snprintf(text, sizeof text, "; taxiway %c%d to the apron, lights every %d m",
                        'A' + uniform(0, 7), uniform(1, 9), uniform(10, 60));
          break;
        case 3:
          text[0] = '\0';
          break;
        case 4:
          std::snprintf(text, sizeof text, "AreaMX( %s 10 10 )", pair().c_str());
          break;
        default:
          std::snprintf(text, sizeof text, "    ShadowCall( :S%d )", i % 100);
          break;
      }
      lines.all.push_back(text);
    }
  }
  return lines;
}

const Lines& corpus() {
  static const Lines lines = makeLines();
  return lines;
}

// A job shifted 3600 seconds north and 1800 west of the default reference.
RewriteChain shiftedJob() {
  RewriteChain job;
  setUpEarthModel(job.earth);
  job.northShift = 3600;
  job.eastShift = -1800;
  job.workLine = "N48:14:17.0900  E011:33:09.8316";
  job.referenceRun = 1;
  runCoordinateRewriter(job);
  job.referenceRun = 0;
  return job;
}

// The statements cut into their pieces, and as the codec reads them.
struct CutStatement {
  CoordinatePieces cut;      // as the locator cuts them
  CoordinatePieces decoded;  // as decodePieces leaves them
  DmsValue latitude, longitude;
};

const std::vector<CutStatement>& cutStatements() {
  static const std::vector<CutStatement> cut = [] {
    std::vector<CutStatement> all;
    RewriteChain job = shiftedJob();
    for (const std::string& line : corpus().statements) {
      job.workLine = line;
      locatePieces(job);
      CutStatement statement;
      statement.cut = job.pieces;
      decodePieces(job);
      statement.decoded = job.pieces;
      statement.latitude = job.latitude;
      statement.longitude = job.longitude;
      all.push_back(statement);
    }
    return all;
  }();
  return cut;
}

void statementsDone(benchmark::State& state, std::size_t perRound) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(perRound));
}

// The whole rewrite of a statement line: keyword tests, locator, reading,
// shift and writing, as the file run makes it (the line's store kept).
void BM_RewriteStatementLines(benchmark::State& state) {
  RewriteChain job = shiftedJob();
  const std::vector<std::string>& lines = corpus().statements;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      job.workLine.assign(line);
      rewriteStatementLine(job);
      benchmark::DoNotOptimize(job.workLine.data());
    }
    testing::seamRecord().shown.clear();  // the dots
  }
  statementsDone(state, lines.size());
}
BENCHMARK(BM_RewriteStatementLines);

// The keyword tests of every line of the file, statements or not.
void BM_KeywordTestsOfFileLines(benchmark::State& state) {
  const std::vector<std::string>& lines = corpus().all;
  for (auto _ : state)
    for (const std::string& line : lines) benchmark::DoNotOptimize(keywordsIn(line));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_KeywordTestsOfFileLines);

// The locator's search and its seven cuts.
void BM_LocatePairs(benchmark::State& state) {
  RewriteChain job = shiftedJob();
  const std::vector<std::string>& lines = corpus().statements;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      job.workLine.assign(line);
      benchmark::DoNotOptimize(locatePieces(job));
    }
  }
  statementsDone(state, lines.size());
}
BENCHMARK(BM_LocatePairs);

#ifdef TAVRIN_HAS_PAIR_PLACES
// A rewriter run's first steps on the line itself: the pair's places found,
// then its numbers read where they stand (the longitude's three degree
// characters as one piece).
void BM_LocateAndReadInLine(benchmark::State& state) {
  std::vector<std::string> lines = corpus().statements;
  for (std::string& line : lines)
    if (line.empty() || line.back() != ' ') line += ' ';
  for (auto _ : state) {
    for (const std::string& line : lines) {
      PairPlaces places;
      if (!locatePair(line, places)) continue;
      auto read = [&line](LineSpan span) {
        benchmark::DoNotOptimize(readSingleInLine(line, span.begin, span.end));
      };
      const std::size_t latEnd = places.latPrefix.end;
      read({latEnd - std::min<std::size_t>(latEnd, 2), latEnd});
      read(places.latMinutes);
      read(places.latSeconds);
      const LineSpan lon = places.lonPrefix;
      read({lon.end - std::min<std::size_t>(lon.end - lon.begin, 3), lon.end});
      read(places.lonMinutes);
      read(places.lonSeconds);
    }
  }
  statementsDone(state, lines.size());
}
BENCHMARK(BM_LocateAndReadInLine);
#endif

// The six numbers of a statement read from their texts and stored.
void BM_ReadSixNumbers(benchmark::State& state) {
  const std::vector<CutStatement>& statements = cutStatements();
  for (auto _ : state) {
    for (const CutStatement& s : statements) {
      const CoordinatePieces& p = s.cut;
      benchmark::DoNotOptimize(storeSingle(textToNumber(rightView(p.latPrefix, 2))));
      benchmark::DoNotOptimize(storeSingle(textToNumber(p.latMinutesText)));
      benchmark::DoNotOptimize(storeSingle(textToNumber(p.latSecondsText)));
      benchmark::DoNotOptimize(storeSingle(textToNumber(p.lonMinutesText)));
      benchmark::DoNotOptimize(storeSingle(textToNumber(p.lonSecondsText)));
      benchmark::DoNotOptimize(storeSingle(textToNumber(rightView(s.decoded.lonPrefix, 3))));
    }
  }
  statementsDone(state, statements.size());
}
BENCHMARK(BM_ReadSixNumbers);

// The shift of a statement's numbers as the codec read them: the Earth
// model with its two cosines, the totals and the splits.
void BM_ShiftPairs(benchmark::State& state) {
  RewriteChain job = shiftedJob();
  const std::vector<CutStatement>& statements = cutStatements();
  for (auto _ : state) {
    for (const CutStatement& s : statements) {
      job.latitude = s.latitude;
      job.longitude = s.longitude;
      job.pieces.latPrefix.assign(s.decoded.latPrefix);
      job.pieces.lonPrefix.assign(s.decoded.lonPrefix);
      shiftPosition(job);
      benchmark::DoNotOptimize(job.longitude);
    }
  }
  statementsDone(state, statements.size());
}
BENCHMARK(BM_ShiftPairs);

// The six numbers of a shifted statement as texts.
void BM_FormatSixNumbers(benchmark::State& state) {
  std::vector<DmsValue> shifted;
  RewriteChain job = shiftedJob();
  for (const CutStatement& s : cutStatements()) {
    job.latitude = s.latitude;
    job.longitude = s.longitude;
    job.pieces.latPrefix = s.decoded.latPrefix;
    job.pieces.lonPrefix = s.decoded.lonPrefix;
    shiftPosition(job);
    shifted.push_back(job.latitude);
    shifted.push_back(job.longitude);
  }
  char text[kSingleTextSize];
  for (auto _ : state) {
    for (const DmsValue& value : shifted) {
      benchmark::DoNotOptimize(singleToChars(value.degrees, text));
      benchmark::DoNotOptimize(singleToChars(value.minutes, text));
      benchmark::DoNotOptimize(singleToChars(value.seconds, text));
      benchmark::ClobberMemory();
    }
  }
  statementsDone(state, shifted.size() / 2);
}
BENCHMARK(BM_FormatSixNumbers);

// A whole file run: about 4 MB of those lines copied through the channels,
// the statement lines rewritten.
void BM_FileRun(benchmark::State& state) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("tavrin_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const std::string input = (directory / "IN.SCA").string();
  const std::string output = (directory / "OUT.SCA").string();
  std::int64_t lines = 0, statements = 0, bytes = 0;
  {
    std::ofstream file(input, std::ios::binary);
    while (bytes < (4 << 20)) {
      for (const std::string& line : corpus().all) {
        file << line << "\r\n";
        bytes += static_cast<std::int64_t>(line.size()) + 2;
        ++lines;
      }
      statements += static_cast<std::int64_t>(corpus().statements.size());
    }
  }
  RewriteChain job = shiftedJob();
  for (auto _ : state) {
    openForReading(input, kInputChannel);
    openForWriting(output, kOutputChannel);
    FileRun run{.input = kInputChannel, .output = kOutputChannel};
    runFile(job, run);
    testing::seamRecord().shown.clear();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * lines),
                                                 benchmark::Counter::kIsRate);
  state.counters["statements/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * statements), benchmark::Counter::kIsRate);
  std::filesystem::remove_all(directory);
}
BENCHMARK(BM_FileRun)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
