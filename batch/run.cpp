// The run: the move prepared as the dialogue prepares it, then every file
// copied line by line through the chain into a temporary file of the output
// directory that gets its name only when it is complete.
#include "batch/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>

#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/number_text.h"

namespace tavrin::batch {

namespace {

namespace fs = std::filesystem;

constexpr int kMapChannel = 3;
// Files from this size on get a progress bar, at a terminal.
constexpr long long kLongFile = 4LL << 20;

std::string message(int number) { return cp850ToUtf8(messageText(number)); }

// Standard output for the summaries, standard error for the rest; -q keeps
// only the errors. Standard error is gathered and written in large blocks
// (line by line at a terminal), as a large file may warn of every line.
struct Reports {
  bool quiet = false;
  bool barShown = false;
  bool toTerminal = false;
  std::string pending;  // for standard error

  void flushErrors() {
    std::size_t at = 0;
    while (at < pending.size()) {
      const ssize_t written = ::write(2, pending.data() + at, pending.size() - at);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;  // nowhere to report it
      at += static_cast<std::size_t>(written);
    }
    pending.clear();
  }
  void clearBar() {
    if (!barShown) return;
    pending += "\r\033[K";
    barShown = false;
  }
  void endMessage() {
    pending += '\n';
    if (toTerminal || pending.size() >= (1u << 16)) flushErrors();
  }
  // FILE:LINE: what, then a text of the file (code page 850) shown in UTF-8.
  void warningAt(std::string_view file, std::uint32_t line, std::string_view what,
                 std::string_view fileText) {
    if (quiet) return;
    clearBar();
    pending += file;
    pending += ':';
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, line).ptr;
    pending.append(digits, end);
    pending += ": ";
    pending += what;
    for (const char c : fileText) appendUtf8OfCp850(pending, static_cast<unsigned char>(c));
    endMessage();
  }
  void error(const std::string& text) {
    clearBar();
    pending += text;
    endMessage();
    flushErrors();
  }
  void summary(const std::string& text) {
    flushErrors();  // a file's warnings come before its summary
    if (quiet) return;
    clearBar();
    flushErrors();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
};

// The bar of a long file at a terminal: how far the lines read have come,
// by their bytes with a line end of two.
struct ProgressBar {
  bool active = false;
  long long size = 0;
  long long done = 0;
  int shown = -1;
  std::string name;

  void step(Reports& reports) {
    long long percent = size > 0 ? done * 100 / size : 100;
    if (percent > 99) percent = 99;  // the end is shown by the summary
    if (percent == shown) return;
    shown = static_cast<int>(percent);
    char bar[41];
    const int filled = shown * 40 / 100;
    for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
    bar[40] = '\0';
    char text[64];
    std::snprintf(text, sizeof text, " [%s] %3d %%", bar, shown);
    reports.pending += '\r';
    reports.pending += name;
    reports.pending += text;
    reports.flushErrors();
    reports.barShown = true;
  }
};

// What a line left behind is called: its statement word, or what it is.
std::string_view statementWord(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == ';') return "Kommentar";
  const std::size_t start = i;
  while (i < line.size()) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (!(std::isalnum(c) || c == '_')) break;
    ++i;
  }
  if (i == start) return "Zeile ohne Anweisung";
  return line.substr(start, i - start);
}

// Whether a line's statement word is the one that gives a box.
bool isHeaderWord(std::string_view word) {
  const std::string_view header = keywordOf(kHeader).lowered;
  if (word.size() != header.size()) return false;
  for (std::size_t i = 0; i < header.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != header[i]) return false;
  return true;
}

// The pair as it stands in a line: from its latitude mark (or degrees) to
// the end of its longitude seconds, cut to the store of a map point.
void copyPairText(std::string_view line, char (&out)[48]) {
  out[0] = '\0';
  PairPlace place;
  if (!findPair(line, place)) return;
  std::size_t start = place.latitudeColon;
  int digits = 0;
  while (start > 0 && digits < 3 && std::isdigit(static_cast<unsigned char>(line[start - 1]))) {
    --start;
    ++digits;
  }
  if (start > 0 && std::strchr("NSns+-", line[start - 1]) != nullptr) --start;
  std::size_t length = place.tailStart - start;
  if (length > sizeof out - 1) length = sizeof out - 1;
  std::memcpy(out, line.data() + start, length);
  out[length] = '\0';
}

std::string pairTextOf(std::string_view line) {
  char text[48];
  copyPairText(line, text);
  return text;
}

// The reference run of the dialogue, with its faults as usage errors.
void runCheckedReferenceRun(RewriteChain& chain, const std::string& referenceText) {
  resetLineNotes();
  try {
    runReferenceRun(chain, referenceText);
  } catch (const RunTimeError& error) {
    throw UsageError{"Referenzpunkt: " + message(error.number) + ": " + utf8Name(referenceText)};
  }
  const LineNotes& notes = lineNotes();
  if (notes.missingPairs > 0)
    throw UsageError{"Referenzpunkt ohne Koordinaten: " + utf8Name(referenceText)};
  if (!notes.referenceRead)
    throw UsageError{"Referenzpunkt: Minuten der Breite unter 0: " + utf8Name(referenceText)};
}

// A file of the command line and where it goes.
struct FileJob {
  std::string input;   // as given
  std::string output;  // DIR/NAME
  std::string directory;
  std::string name;
};

std::string baseName(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end - 1);
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, end - start);
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool pathExists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

int directoryError(int error) {
  switch (error) {
    case ENOENT:
      return 76;
    case EACCES:
    case EPERM:
    case ENOTDIR:
    case EEXIST:
      return 75;
    case EROFS:
      return 70;
    case ENOSPC:
    case EDQUOT:
      return 61;
    default:
      return 57;
  }
}

// Makes the output directory and any missing directory above it; gives the
// error number, 0 when it is there.
int makeDirectory(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? 0 : 75;
  const std::size_t slash = path.find_last_not_of('/');
  const std::size_t parentEnd =
      slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
  if (parentEnd != std::string::npos && parentEnd > 0) {
    const int parent = makeDirectory(path.substr(0, parentEnd));
    if (parent != 0) return parent;
  }
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return 0;
    return 75;
  }
  return directoryError(errno);
}

// Opens a temporary file for DIRECTORY/NAME on a channel, in that directory:
// a name of its own for this process, another when one is left from an
// earlier run.
void openTemporaryBeside(const std::string& directory, const std::string& name, int channel) {
  const std::string stem = joinPath(
      directory, "." + name + ".tavrin-batch-" + std::to_string(static_cast<long>(::getpid())));
  for (int attempt = 0;; ++attempt) {
    try {
      openTemporaryForWriting(attempt == 0 ? stem : stem + "-" + std::to_string(attempt), channel);
      return;
    } catch (const RunTimeError& error) {
      if (error.number != 58 || attempt >= 99) throw;
    }
  }
}

struct Run {
  const BatchOptions& options;
  Reports reports;
  MoveFacts move;
  RewriteChain start;  // the chain after the reference run: where every file begins
  MapRecord* map = nullptr;
  bool progressPossible = false;

  Run(const BatchOptions& o) : options(o) { reports.quiet = o.quiet; }

  void prepare();
  bool moveFile(const FileJob& job, std::uint32_t fileIndex);
  void notePoint(RewriteChain& chain, const Text& asRead, unsigned keywords, std::uint32_t line,
                 std::uint32_t file);
  void listLine(std::vector<ListedLine>& list, std::uint64_t& count, std::uint32_t file,
                std::uint32_t line, const std::string& text) {
    ++count;
    if (list.size() < kMapListCapacity) list.push_back({file, line, text});
  }
  // A file not written: reported, and named on the map, whose points of it
  // stay as far as they were drawn.
  void failed(const std::string& report) {
    reports.error(report);
    if (map) map->notWritten.push_back(utf8Name(report));
  }
  void noteUntouched(std::string_view line, std::string_view word, std::uint32_t lineNumber,
                     std::uint32_t file);
  bool writeMap();
};

// A line no run touched, for the map: listed, and drawn when it is a
// Header with its box.
void Run::noteUntouched(std::string_view line, std::string_view word, std::uint32_t lineNumber,
                        std::uint32_t file) {
  listLine(map->leftBehind, map->leftBehindCount, file, lineNumber, cp850ToUtf8(word));
  HeaderBox box;
  if (!isHeaderWord(word) || !readHeaderBox(line, box)) return;
  box.line = lineNumber;
  box.file = file;
  map->headers.offer(box);
  const double corners[][2] = {
      {box.north, box.east}, {box.north, box.west}, {box.south, box.east}, {box.south, box.west}};
  for (const auto& corner : corners) {
    const double y = beforeYKm(move, corner[0]);
    const double x = PI * (corner[1] - move.reference.referenceLongitude) *
                     parallelRadius(move.earth, move.reference.referenceLatitude, corner[0]) /
                     180.0;
    map->extentKm = std::fmax(map->extentKm, std::fmax(std::fabs(x), std::fabs(y)));
  }
}

void Run::prepare() {
  RewriteChain& chain = start;
  setUpEarthModel(chain.earth);
  const std::string referenceText = options.reference && !options.reference->empty()
                                        ? *options.reference
                                        : std::string(kDefaultReference);
  if (options.target) {
    GeoPoint target;
    try {
      if (!readPoint(*options.target, target))
        throw UsageError{"-t/--to: keine Koordinaten: " + utf8Name(*options.target)};
    } catch (const RunTimeError& error) {
      throw UsageError{"-t/--to: " + message(error.number) + ": " + utf8Name(*options.target)};
    }
    // Where the reference run puts the reference point, whatever the shift.
    RewriteChain probe = chain;
    runCheckedReferenceRun(probe, referenceText);
    const GeoPoint reference{probe.reference.referenceLatitude, probe.reference.referenceLongitude};
    try {
      const Shifts shifts = shiftsToLand(reference, target);
      chain.northShift = shifts.north;
      chain.eastShift = shifts.east;
    } catch (const RunTimeError& error) {
      throw UsageError{"-t/--to: " + message(error.number) + ": " + utf8Name(*options.target)};
    }
  } else {
    chain.northShift = readShift("-n/--north", *options.north);
    chain.eastShift = readShift("-e/--east", *options.east);
  }

  runCheckedReferenceRun(chain, referenceText);
  try {
    const float testLatitude =
        shiftedReferenceDegrees(chain.referenceLatitudeRead, chain.northShift);
    const float testLongitude =
        shiftedReferenceDegrees(chain.referenceLongitudeRead, chain.eastShift);
    const ReferenceLimit limit = brokenReferenceLimit(testLatitude, testLongitude);
    if (limit != ReferenceLimit::within) {
      std::string reason = cp850ToUtf8(referenceLimitMessage(limit));
      if (options.target)
        reason += " (-n " + shortestAnswerText(chain.northShift) + " -e " +
                  shortestAnswerText(chain.eastShift) + ")";
      throw UsageError{reason};
    }
  } catch (const RunTimeError& error) {
    throw UsageError{"Referenzpunkt: " + message(error.number)};
  }

  move.earth = chain.earth;
  move.reference = chain.reference;
  move.referenceShift = chain.working;
  move.northShift = chain.northShift;
  move.eastShift = chain.eastShift;
  move.referenceBefore = cp850ToUtf8(pairTextOf(referenceText));
  move.referenceAfter = cp850ToUtf8(pairTextOf(chain.workLine));
}

void Run::notePoint(RewriteChain& chain, const Text& asRead, unsigned keywords, std::uint32_t line,
                    std::uint32_t file) {
  const LineNotes& notes = lineNotes();
  MapPoint point;
  point.beforeX = static_cast<float>(notes.first.eastOffsetKm);
  point.beforeY = beforeYKm(move, notes.first.pointLatitude);
  point.afterX = afterXKm(notes.last);
  point.afterY = afterYKm(move, notes.last.shiftedLatitude);
  for (const float km : {point.beforeX, point.beforeY, point.afterX, point.afterY})
    if (std::fabs(km) > map->extentKm) map->extentKm = std::fabs(km);
  if (map->points.wantsNext()) {
    point.line = line;
    point.file = file;
    point.kind = kindOfKeywords(keywords);
    copyPairText(asRead, point.before);
    copyPairText(chain.workLine, point.after);
  }
  map->points.offer(point);
}

bool Run::moveFile(const FileJob& job, std::uint32_t fileIndex) {
  RewriteChain chain = start;
  // The loop looks at no piece of a run, only where its tail lies.
  chain.keepPieces = false;
  LineNotes& notes = lineNotes();
  notes.keepWorking = map != nullptr;
  enum class Side { input, output } side = Side::input;
  std::uint32_t lineNumber = 0;
  long long rewritten = 0, withoutPair = 0, leftBehind = 0;
  Text asRead;  // the line before the chain rewrote it, for the map
  ProgressBar bar;

  try {
    openForReading(job.input, kInputChannel);
    if (progressPossible) {
      struct stat status;
      if (::stat(job.input.c_str(), &status) == 0 && status.st_size >= kLongFile) {
        bar.active = true;
        bar.size = status.st_size;
        bar.name = job.name;
      }
    }
    side = Side::output;
    if (pathExists(job.output)) raiseError(58);
    openTemporaryBeside(job.directory, job.name, kOutputChannel);

    Text& line = chain.workLine;
    const std::string_view file = job.input;
    std::string_view read;
    for (;;) {
      side = Side::input;
      // As the dialogue's file run: a line is read where it lies in the
      // input's buffer when it can be, and one that holds no statement goes
      // out from there.
      if (!readNextLine(kInputChannel, line, read)) break;
      ++lineNumber;
      if (bar.active) {
        bar.done += static_cast<long long>(read.size()) + 2;
        if ((lineNumber & 0xFFF) == 0) bar.step(reports);
      }
      const unsigned keywords = keywordsIn(read);
      if (!holdsStatement(keywords)) {
        // No rewriter run touches the line: any pair in it stays.
        if (countPairs(read) > 0) {
          ++leftBehind;
          const std::string_view word = statementWord(read);
          reports.warningAt(file, lineNumber, "Koordinaten bleiben unverändert: ", word);
          if (map) noteUntouched(read, word, lineNumber, fileIndex);
        }
        side = Side::output;
        writeLine(kOutputChannel, read);
        continue;
      }
      takeStatementLine(chain, read);
      if (map) asRead = line;
      resetLineNotes();
      rewriteStatementLine(chain, keywords);

      if (notes.missingPairs > 0) {
        ++withoutPair;
        reports.warningAt(file, lineNumber, "Anweisung ohne Koordinaten: ", notes.missingLine);
        if (map)
          listLine(map->missing, map->missingCount, fileIndex, lineNumber,
                   cp850ToUtf8(notes.missingLine));
      }
      if (notes.pairsFound > 0) {
        ++rewritten;
        // The tail of the pair the runs rewrote is the line's own rest.
        const int more = countPairs(
            std::string_view(line).substr(chain.tailBegin, chain.tailEnd - chain.tailBegin));
        if (notes.unshifted || more > 0) {
          ++leftBehind;
          std::string reason = "Koordinaten bleiben unverändert: ";
          if (notes.unshifted) reason += "Minuten der Breite unter 0";
          if (notes.unshifted && more > 0) reason += "; ";
          if (more == 1) reason += "zweites Koordinatenpaar";
          if (more > 1) reason += std::to_string(more) + " weitere Koordinatenpaare";
          reason += " in ";
          const std::string_view word = statementWord(line);
          reports.warningAt(file, lineNumber, reason, word);
          if (map)
            listLine(map->leftBehind, map->leftBehindCount, fileIndex, lineNumber,
                     reason.substr(reason.find(": ") + 2) + cp850ToUtf8(word));
        }
        if (map && notes.shifted > 0) notePoint(chain, asRead, keywords, lineNumber, fileIndex);
      }

      side = Side::output;
      writeLine(kOutputChannel, line);
    }
    side = Side::output;
    closeAllFiles();
    keepTemporaryAs(job.output);
  } catch (const RunTimeError& error) {
    try {
      closeAllFiles();
    } catch (const RunTimeError&) {
    }
    removeTemporary();
    std::string where;
    if (side == Side::output)
      where = job.output;
    else if (lineNumber > 0)
      where = job.input + ":" + std::to_string(lineNumber);
    else
      where = job.input;
    failed(where + ": " + message(error.number));
    return false;
  } catch (const std::bad_alloc&) {
    try {
      closeAllFiles();
    } catch (const RunTimeError&) {
    }
    removeTemporary();
    failed(job.input + ": " + message(7));
    return false;
  }
  reports.summary(job.input + ": geändert " + std::to_string(rewritten) + ", ohne Koordinaten " +
                  std::to_string(withoutPair) + ", unverändert " + std::to_string(leftBehind) +
                  ", Ausgabe " + job.output);
  return true;
}

bool Run::writeMap() {
  const std::string& path = options.mapPath;
  std::string directory = ".";
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) directory = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  try {
    const std::string svg = renderMap(*map, move);
    openTemporaryBeside(directory, name, kMapChannel);
    std::size_t at = 0;
    while (at < svg.size()) {
      std::size_t end = svg.find('\n', at);
      if (end == std::string::npos) end = svg.size();
      writeLine(kMapChannel, std::string_view(svg).substr(at, end - at));
      at = end + 1;
    }
    closeChannel(kMapChannel);
    keepTemporaryAs(path);
  } catch (const RunTimeError& error) {
    try {
      closeChannel(kMapChannel);
    } catch (const RunTimeError&) {
    }
    removeTemporary();
    reports.error(path + ": " + message(error.number));
    return false;
  } catch (const std::bad_alloc&) {
    removeTemporary();
    reports.error(path + ": " + message(7));
    return false;
  }
  return true;
}

}  // namespace

namespace {
LineNotes gLineNotes;  // of the one line being rewritten
}  // namespace

LineNotes& lineNotes() { return gLineNotes; }

void resetLineNotes() {
  LineNotes& notes = lineNotes();
  notes.runs = 0;
  notes.missingPairs = 0;
  notes.pairsFound = 0;
  notes.shifted = 0;
  notes.unshifted = false;
  notes.referenceRead = false;
  notes.missingThisRun = false;
}

int runBatch(const BatchOptions& options) {
  Run run(options);
  std::vector<FileJob> jobs;
  try {
    run.prepare();
    std::set<std::string> names;
    for (const std::string& input : options.files) {
      FileJob job;
      job.input = input;
      job.name = baseName(input);
      if (job.name.empty() || job.name == "." || job.name == ".." || job.name == "/")
        throw UsageError{"kein Dateiname: " + utf8Name(input)};
      if (!names.insert(job.name).second)
        throw UsageError{"zwei Dateien mit dem Namen " + utf8Name(job.name) +
                         ": ihre Ausgaben fielen zusammen"};
      job.directory = options.outputDirectory;
      job.output = joinPath(options.outputDirectory, job.name);
      jobs.push_back(job);
    }
    if (!options.mapPath.empty()) {
      if (pathExists(options.mapPath))
        throw UsageError{"die Karte " + utf8Name(options.mapPath) + " gibt es schon"};
      const fs::path map = fs::absolute(options.mapPath).lexically_normal();
      for (const FileJob& job : jobs)
        if (fs::absolute(job.output).lexically_normal() == map)
          throw UsageError{"die Karte " + utf8Name(options.mapPath) + " wäre eine der Ausgaben"};
      // Its directory is there, or is the output directory, made below.
      const fs::path directory = map.parent_path();
      std::error_code ignored;
      if (!fs::is_directory(directory, ignored) &&
          (directory / "").lexically_normal() !=
              (fs::absolute(options.outputDirectory) / "").lexically_normal())
        throw UsageError{"kein Verzeichnis für die Karte: " +
                         utf8Name(fs::path(options.mapPath).parent_path().string())};
    }
  } catch (const UsageError& usage) {
    std::fprintf(stderr, "tavrin-batch: %s\n", usage.reason.c_str());
    std::fputs("tavrin-batch --help zeigt den Aufruf.\n", stderr);
    return 2;
  }

  if (options.target && !options.quiet) {
    std::printf("Verschiebung nach Norden: %s Sekunden\n",
                shortestAnswerText(run.start.northShift).c_str());
    std::printf("Verschiebung nach Osten: %s Sekunden\n",
                shortestAnswerText(run.start.eastShift).c_str());
    std::fflush(stdout);
  }

  const int directory = makeDirectory(options.outputDirectory);
  if (directory != 0) {
    run.reports.error(options.outputDirectory + ": " + message(directory));
    return 1;
  }

  MapRecord map;
  if (!options.mapPath.empty()) {
    run.map = &map;
    for (const FileJob& job : jobs) map.fileNames.push_back(utf8Name(job.input));
  }
  run.progressPossible = !options.quiet && ::isatty(2) == 1;
  run.reports.toTerminal = ::isatty(2) == 1;

  bool allWritten = true;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (!run.moveFile(jobs[i], static_cast<std::uint32_t>(i))) allWritten = false;
  if (run.map && !run.writeMap()) allWritten = false;
  if (std::fflush(stdout) != 0) {
    run.reports.error("Standardausgabe: " + message(57));
    allWritten = false;
  }
  run.reports.flushErrors();
  return allWritten ? 0 : 1;
}

}  // namespace tavrin::batch
