// Micro-benchmarks of the rewriting chain: one coordinate rewriter run on a
// typical statement line, and the scanner's keyword tests on a mix of lines
// like those of a scenery file, folded and, for comparison, by lowering a
// copy of every line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rewrite/rewrite.h"
#include "runtime/files.h"
#include "tests/support/chain_seam_double.h"

namespace tavrin {
namespace {

// A job shifted 3600 seconds north and 60 east of the default reference.
RewriteChain shiftedJob() {
  RewriteChain job;
  setUpEarthModel(job.earth);
  job.northShift = 3600;
  job.eastShift = 60;
  job.workLine = "N48:14:17.0900  E011:33:09.8316";
  job.referenceRun = 1;
  runCoordinateRewriter(job);
  job.referenceRun = 0;
  return job;
}

void rewriteLine(benchmark::State& state, const char* line) {
  RewriteChain job = shiftedJob();
  testing::resetSeamRecord();
  for (auto _ : state) {
    job.workLine = line;
    runCoordinateRewriter(job);
    benchmark::DoNotOptimize(job.workLine.data());
    testing::seamRecord().shown.clear();  // the dot
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RewriterRefPointLine(benchmark::State& state) {
  rewriteLine(state, "RefPoint( 7 :L412 0.5 N48:14:17.0900 E011:33:58.4316 v1= 2000 )");
}
BENCHMARK(BM_RewriterRefPointLine);

void BM_RewriterAreaLine(benchmark::State& state) {
  rewriteLine(state, "Area( 5 S09:03:00.5012 W072:41:19.0031 22 )");
}
BENCHMARK(BM_RewriterAreaLine);

// The arithmetic of one statement alone: the shift of a pair already read,
// without locating, reading or writing its texts. Its floor is set by the
// extended-precision operations it must perform, above all two cosines.
void BM_ShiftPositionOnly(benchmark::State& state) {
  RewriteChain job = shiftedJob();
  const DmsValue latitude{48, 14, 17.09f};
  const DmsValue longitude{11, 33, 58.43f};
  for (auto _ : state) {
    job.latitude = latitude;
    job.longitude = longitude;
    job.pieces.latPrefix = "N48";
    job.pieces.lonPrefix = " E0";
    shiftPosition(job);
    benchmark::DoNotOptimize(job.longitude);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShiftPositionOnly);

// The extended cosine the shift takes twice per statement, at latitudes
// spread over 1 to 69 degrees as in the benchmark corpus; above 45 degrees
// the angle needs the library's long argument reduction.
void BM_ExtendedCosineOfLatitudes(benchmark::State& state) {
  std::vector<long double> angles;
  for (int i = 0; i < 1024; ++i)
    angles.push_back(static_cast<long double>(PI) * (1.0L + 68.0L * i / 1023.0L) / 180.0L);
  std::size_t i = 0;
  for (auto _ : state) {
    long double angle = angles[i];
    benchmark::DoNotOptimize(angle);
    benchmark::DoNotOptimize(std::cos(angle));
    i = (i + 1) % angles.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExtendedCosineOfLatitudes);

// Lines as a scenery file has them: about one in three a statement.
const std::vector<std::string>& fileLines() {
  static const std::vector<std::string> lines = {
      "; airport 1207",
      "Header( 1 N48:14:17.0900 E011:33:09.8316 )",
      "Area( 5 N48:14:17.0900 E011:33:09.8316 22 )",
      "Points( 207 -120 3 450 -300 12 88 )",
      "Poly( m 3 10 11 12 13 )",
      "RefPoint( 7 :L412 0.5 N48:14:17.0900 E011:33:58.4316 v1= 2000 )",
      "; taxiway C4 to the apron, lights every 30 m",
      "",
      "RunwayData( N48:14:17.0900 E011:33:09.8316 2 264.0 2800 148 26 )",
      "AreaMX( N48:14:17.0900 E011:33:09.8316 10 10 )",
      "    ShadowCall( :S12 )",
      "Macro( runway.api N48:14:17.0900 E011:33:09.8316 0 264 2800 45 )",
  };
  return lines;
}

void BM_KeywordTestsFolded(benchmark::State& state) {
  const std::vector<std::string>& lines = fileLines();
  for (auto _ : state) {
    for (const std::string& line : lines) benchmark::DoNotOptimize(keywordsIn(line));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_KeywordTestsFolded);

void BM_KeywordTestsByLowering(benchmark::State& state) {
  const std::vector<std::string>& lines = fileLines();
  for (auto _ : state) {
    for (const std::string& line : lines) {
      const Text lowered = lowerText(line);
      unsigned found = 0;
      if (findText(lowered, "refpoint") > 0) found |= kRefPoint;
      if (findText(lowered, "areamx") > 0) found |= kAreaMx;
      if (findText(lowered, "area") > 0) found |= kArea;
      if (findText(lowered, "runwaydata") > 0) found |= kRunwayData;
      if (findText(lowered, "macro") > 0) found |= kMacro;
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_KeywordTestsByLowering);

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
      for (const std::string& line : fileLines()) {
        file << line << "\r\n";
        bytes += static_cast<std::int64_t>(line.size()) + 2;
        ++lines;
        const unsigned found = keywordsIn(line);
        if (found & kRefPoint) ++statements;
        if (!(found & kAreaMx))
          statements +=
              (found & kArea ? 1 : 0) + (found & kRunwayData ? 1 : 0) + (found & kMacro ? 1 : 0);
      }
    }
  }
  RewriteChain job = shiftedJob();
  for (auto _ : state) {
    openForReading(input, kInputChannel);
    openForWriting(output, kOutputChannel);
    runFile(job);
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
