// The run: the move prepared as the dialogue prepares it, then every file
// copied line by line through the chain into a temporary file of the output
// directory that gets its name only when it is complete.
#include "batch/run.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>

#include "rewrite/scenery_bounds.h"
#include "runtime/cp850.h"
#include "runtime/disk.h"
#include "runtime/disk_failures.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/program_end.h"
#include "runtime/terminal.h"

namespace tavrin::batch {

namespace {

namespace fs = std::filesystem;

constexpr int kMapChannel = 3;
// What marks the name of a temporary file: .NAME.tavrin-batch-PID
constexpr std::string_view kTemporaryMarker = ".tavrin-batch-";
// Files from this size on get a progress bar, at a terminal.
constexpr long long kLongFile = 4LL << 20;

std::string message(int number) { return cp850ToUtf8(messageText(number)); }

// Writes all of the bytes to a descriptor, as far as it takes them; false
// when it refuses them. Allocates nothing.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    DiskFailure failure = DiskFailure::none;
    const long written = diskWrite(fd, bytes.data(), bytes.size(), failure);
    if (written < 0 && failure == DiskFailure::interrupted) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The error number of a write that standard output refused.
int outputError(int error) {
  const DiskFailure failure = diskFailureOf(error);
  return failure == DiskFailure::full || failure == DiskFailure::tooLarge ? kDiskFull
                                                                          : kDeviceIoError;
}

// Standard output for the summaries, standard error for the rest; -q keeps
// only the errors. Standard error is gathered and written in large blocks
// (line by line at a terminal), as a large file may warn of every line; a
// line is added to it whole or not at all. An error is written at once,
// after what is gathered, without allocating, so that it can be reported
// when memory runs out.
struct Reports {
  bool quiet = false;
  bool barShown = false;
  bool toTerminal = false;
  bool outputRefused = false;  // standard output refused a write (reported once)
  std::string pending;         // for standard error

  void flushErrors() {
    writeAll(2, pending);  // nowhere to report a failure
    pending.clear();
  }
  void barEnded() {
    barShown = false;
    noteErrorRowOpen(false);
  }
  void clearBar() {
    if (!barShown) return;
    pending += "\r\033[K";
    barEnded();
  }
  void addLine(std::string& line) {
    line += '\n';
    clearBar();
    pending += line;
    if (toTerminal || pending.size() >= (1u << 16)) flushErrors();
  }
  // FILE:LINE: what, then a text of the file (code page 850) shown in UTF-8.
  void warningAt(std::string_view file, std::uint32_t line, std::string_view what,
                 std::string_view fileText) {
    if (quiet) return;
    std::string text;
    appendShown(text, file);
    text += ':';
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, line).ptr;
    text.append(digits, end);
    text += ": ";
    text += what;
    appendShownCp850(text, fileText);
    addLine(text);
  }
  // NAME: what, unless -q.
  void note(std::string_view name, std::string_view what) {
    if (quiet) return;
    std::string text = shown(name);
    text += ": ";
    text += what;
    addLine(text);
  }
  // NAME[:LINE]: what (UTF-8), at once, on a line of its own.
  void error(std::string_view name, std::uint32_t line, std::string_view what) {
    flushErrors();
    if (barShown) {
      writeAll(2, "\r\033[K");
      barEnded();
    }
    char text[512];
    std::size_t length = 0;
    const auto put = [&](std::string_view bytes) {
      for (const char c : bytes) {
        if (length == sizeof text) {
          writeAll(2, {text, length});
          length = 0;
        }
        text[length++] = c;
      }
    };
    for (const char c : name) {
      char shownAs[4];
      put({shownAs, shownByte(static_cast<unsigned char>(c), shownAs)});
    }
    if (line > 0) {
      char digits[16];
      const auto end = std::to_chars(digits, digits + sizeof digits, line).ptr;
      put(":");
      put({digits, static_cast<std::size_t>(end - digits)});
    }
    put(": ");
    put(what);
    put("\n");
    writeAll(2, {text, length});
  }
  void error(std::string_view name, std::uint32_t line, int number) {
    error(name, line, messageOf(number).view());
  }
  // A line on standard output (UTF-8, shown as it is); a refusal is
  // reported once on standard error.
  void output(std::string_view text) {
    flushErrors();  // a file's warnings come before its summary
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0)
      refusedOutput(errno);
  }
  void refusedOutput(int error) {
    if (outputRefused) return;
    outputRefused = true;
    this->error("Standardausgabe", 0, outputError(error));
  }
  void summary(std::string_view text) {
    flushErrors();  // a file's warnings come before its summary
    if (quiet) return;
    clearBar();
    flushErrors();
    output(text);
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

  // Shows the bar when its percentage changed, or when a report line took
  // its row (`again`), so that it stays in sight among the reports.
  void step(Reports& reports, bool again = false) {
    long long percent = size > 0 ? done * 100 / size : 100;
    if (percent > 99) percent = 99;  // the end is shown by the summary
    if (percent == shown && !again) return;
    shown = static_cast<int>(percent);
    char bar[41];
    const int filled = shown * 40 / 100;
    for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
    bar[40] = '\0';
    char text[64];
    std::snprintf(text, sizeof text, " [%s] %3d %%", bar, shown);
    std::string row = "\r";
    appendShown(row, name);
    row += text;
    reports.pending += row;
    // Open before its bytes go out, so that a signal meanwhile ends it too.
    noteErrorRowOpen(true);
    reports.barShown = true;
    reports.flushErrors();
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

// What a line -a takes pairs of is called: its statement word, but a line
// that starts with a coordinate is a line without a statement.
std::string_view lineWord(std::string_view line) {
  const std::string_view word = statementWord(line);
  const std::size_t after = static_cast<std::size_t>(word.data() - line.data()) + word.size();
  if (word.data() >= line.data() && word.data() < line.data() + line.size() &&
      after < line.size() && line[after] == ':')
    return "Zeile ohne Anweisung";
  return word;
}

// The first pair of a line as it stands there (pairText).
std::string pairTextOf(std::string_view line) {
  char text[kPairTextSize];
  pairText(line, text);
  return text;
}

// Whether a line's code starts with the word RefPoint, in any letter case.
bool startsWithRefPoint(std::string_view line) {
  constexpr std::string_view word = "refpoint";
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (line.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(line[i + k])) != word[k]) return false;
  if (i + word.size() == line.size()) return true;
  const unsigned char next = static_cast<unsigned char>(line[i + word.size()]);
  return !(std::isalnum(next) || next == '_');
}

// The scenery's own reference: the code (before a `;`) of the first RefPoint
// statement that holds a pair, in the files in the order given. A file that
// cannot be read is passed over here (its own run reports it). False when
// none has one. Throws std::bad_alloc, raises 7 or 14 when memory runs out.
struct SceneryReference {
  std::string text;
  std::string file;
  std::uint32_t line = 0;
};
bool findSceneryReference(const std::vector<std::string>& files, SceneryReference& found) {
  Text spill;
  for (const std::string& file : files) {
    try {
      openForProbing(file, kInputChannel);
      if (!holdsRegularFile(kInputChannel)) {
        closeChannel(kInputChannel);
        continue;
      }
      std::string_view line;
      std::uint32_t number = 0;
      while (readNextLine(kInputChannel, spill, line)) {
        ++number;
        if (!startsWithRefPoint(line)) continue;
        const std::string_view code = line.substr(0, line.find(';'));
        PairPlace place;
        if (!findPair(code, place)) continue;
        found = {std::string(code), file, number};
        closeChannel(kInputChannel);
        return true;
      }
      closeChannel(kInputChannel);
    } catch (const RunTimeError& error) {
      try {
        closeChannel(kInputChannel);
      } catch (const RunTimeError&) {
      }
      if (isMemoryError(error.number)) throw;
    }
  }
  return false;
}

// The reference run of the dialogue, with its faults as usage errors: a
// fault that the point brings on without any shift is the point's, any
// other the shift's (ShiftFault). A shortage of memory is raised as it is.
struct ShiftFault {
  std::string before;  // what was wrong, before the message
  std::string after;   // behind it
  UsageError of(int number) const { return UsageError{before + message(number) + after}; }
};
void runCheckedReferenceRun(RewriteChain& chain, const std::string& referenceText,
                            const ShiftFault& shiftFault) {
  const RewriteChain before = chain;
  LineFindings findings;
  chain.findings = &findings;
  try {
    runReferenceRun(chain, referenceText);
  } catch (const RunTimeError& error) {
    chain.findings = nullptr;
    if (isMemoryError(error.number)) throw;
    RewriteChain unshifted = before;
    unshifted.northShift = 0;
    unshifted.eastShift = 0;
    LineFindings ignored;
    unshifted.findings = &ignored;
    try {
      runReferenceRun(unshifted, referenceText);
    } catch (const RunTimeError& own) {
      if (isMemoryError(own.number)) throw;
      throw UsageError{"Referenzpunkt: " + message(error.number) + ": " + shownName(referenceText)};
    }
    throw shiftFault.of(error.number);
  }
  chain.findings = nullptr;
  if (findings.missingPairs > 0)
    throw UsageError{"Referenzpunkt ohne Koordinaten: " + shownName(referenceText)};
  // A latitude whose minutes come to less than 0 passes no shift: nothing is read.
  if (findings.shifted == 0)
    throw UsageError{"Referenzpunkt: Minuten der Breite unter 0: " + shownName(referenceText)};
}

// The absolute form of a path. The current directory is read into a
// buffer of its own, as the library's reading allocates, and a shortage of
// memory there must not pass for a missing directory.
fs::path absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char directory[kDiskPathLimit];
  DiskFailure failure = DiskFailure::none;
  if (!diskCurrentDirectory(directory, sizeof directory, failure))
    throw UsageError{shownName(path) + ": " + message(kPathNotFound)};
  return fs::path(directory) / path;
}

// A name the channels take; UsageError naming the option otherwise.
void checkedName(std::string_view option, const std::string& name) {
  try {
    checkFileName(name);
  } catch (const RunTimeError& error) {
    if (isMemoryError(error.number)) throw;
    throw UsageError{std::string(option) + ": " + message(error.number) + ": " + shownName(name)};
  }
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

// Opens a temporary file for DIRECTORY/NAME on a channel, in that directory:
// a name of its own for this process, another when one is left from an
// earlier run.
// The name is cut short where the whole would be too long for the file
// system, so that every name it takes for the output takes its temporary
// name as well.
void openTemporaryBeside(const std::string& directory, const std::string& name, int channel) {
  const std::string suffix = std::string(kTemporaryMarker) + std::to_string(diskProcessNumber());
  // Room for "-NN" of a further attempt.
  constexpr std::size_t kRoom = kDiskNameLimit - 3;
  std::string kept = name;
  if (1 + kept.size() + suffix.size() > kRoom)
    kept.resize(kRoom > 1 + suffix.size() ? kRoom - 1 - suffix.size() : 0);
  const std::string stem = joinPath(directory, "." + kept + suffix);
  for (int attempt = 0;; ++attempt) {
    try {
      openTemporaryForWriting(attempt == 0 ? stem : stem + "-" + std::to_string(attempt), channel);
      return;
    } catch (const RunTimeError& error) {
      if (error.number != kFileAlreadyExists || attempt >= 99) throw;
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
  std::string referenceSummary;  // without -r: where the reference point came from

  Run(const BatchOptions& o) : options(o) { reports.quiet = o.quiet; }

  void prepare();
  bool moveFile(const FileJob& job, std::uint32_t fileIndex);
  bool openJob(const FileJob& job, ProgressBar& bar, bool& output);
  void abandonJob(std::string_view name, std::uint32_t line, int number);
  void notePoint(const LineFindings& findings, std::uint32_t file);
  void listLine(std::vector<ListedLine>& list, std::uint64_t& count, std::uint32_t file,
                std::uint32_t line, const std::string& text) {
    ++count;
    if (list.size() < kMapListCapacity) list.push_back({file, line, text});
  }
  // A file not written: reported, and named on the map, whose points of it
  // stay as far as they were drawn. The report needs no memory; when the
  // map's note cannot be had, the map is not drawn.
  void failed(std::string_view name, std::uint32_t line, std::string_view what) {
    reports.error(name, line, what);
    if (!map) return;
    try {
      std::string note = utf8Name(name);
      if (line > 0) note += ":" + std::to_string(line);
      note += ": ";
      note += what;
      map->notWritten.push_back(std::move(note));
    } catch (const std::bad_alloc&) {
      map->lost = true;
    }
  }
  void failed(std::string_view name, std::uint32_t line, int number) {
    failed(name, line, messageOf(number).view());
  }
  void noteUntouched(std::string_view line, std::string_view word, std::uint32_t lineNumber,
                     std::uint32_t file);
  void widenBy(const HeaderBox& box);
  bool writeMap();
  // Removes what killed runs left in a directory, and says so.
  void removeLeftovers(const std::string& directory) {
    for (const std::string& name : removeLeftoverTemporaries(directory, kTemporaryMarker))
      reports.note(joinPath(directory, name), "übrig gebliebene temporäre Datei entfernt");
  }
};

}  // namespace

}  // namespace tavrin::batch

// What tavrin-batch keeps about the file being moved: the findings of its
// lines become its warnings, its counts, its progress and its map.
struct tavrin::ChainSeamState {
  batch::Run& run;
  const batch::FileJob& job;
  std::uint32_t fileIndex = 0;
  FileRun& fileRun;
  batch::ProgressBar& bar;
  RewriteChain& chain;  // the file's chain, as its last run left it
  RewriteChain& pairs;  // the chain of the pairs -a moves beyond the chain's own
  long long rewritten = 0;
  long long withoutPair = 0;
  long long leftBehind = 0;
  long long movedAlong = 0;  // lines -a moved beyond what the chain moves
  long long outside = 0;     // points outside the file's Header box, before or after
  std::string line = {};     // the line -a writes in place of the chain's
  // The file's Header box as read and as moved, once -a has moved one.
  bool boxKnown = false;
  SecondsPoint boxBefore[2] = {};  // north-east and south-west corners, signed seconds
  WholeSecondBox boxAfter = {};
};

namespace tavrin::batch {

namespace {

// A line no run touched, for the map: listed, and drawn when it is a
// Header with its box.
void Run::noteUntouched(std::string_view line, std::string_view word, std::uint32_t lineNumber,
                        std::uint32_t file) {
  listLine(map->leftBehind, map->leftBehindCount, file, lineNumber, cp850ToUtf8(word));
  HeaderBox box;
  if (!readHeaderBox(line, box)) return;
  box.line = lineNumber;
  box.file = file;
  map->headers.offer(box);
  widenBy(box);
}

// The map's extent widened to hold a box's corners, before the move.
void Run::widenBy(const HeaderBox& box) {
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
  std::string referenceText = options.reference && !options.reference->empty()
                                  ? *options.reference
                                  : std::string(kDefaultReference);
  if (!options.reference) {
    SceneryReference found;
    if (findSceneryReference(options.files, found)) {
      referenceText = found.text;
      referenceSummary = "Referenzpunkt: " + shown(found.file) + ":" + std::to_string(found.line) +
                         " " + cp850ToUtf8(pairTextOf(found.text));
    } else {
      referenceSummary = "Referenzpunkt: keine RefPoint-Anweisung in den Dateien, Vorgabe " +
                         std::string(kDefaultReference);
    }
  }
  // What a fault of the shift is blamed on: the target point, or the shifts.
  ShiftFault shiftFault;
  if (options.target) {
    const std::string target = shownName(*options.target);
    shiftFault = {"-t/--to: ", ": " + target};
    GeoPoint point;
    try {
      if (!readPoint(*options.target, point))
        throw UsageError{"-t/--to: keine Koordinaten: " + target};
    } catch (const RunTimeError& error) {
      if (isMemoryError(error.number)) throw;
      throw UsageError{"-t/--to: " + message(error.number) + ": " + target};
    }
    // Where the reference run puts the reference point, whatever the shift.
    RewriteChain probe = chain;
    runCheckedReferenceRun(probe, referenceText, shiftFault);
    const GeoPoint reference{probe.reference.referenceLatitude, probe.reference.referenceLongitude};
    try {
      const Shifts shifts = shiftsToLand(reference, point);
      chain.northShift = shifts.north;
      chain.eastShift = shifts.east;
    } catch (const RunTimeError& error) {
      if (isMemoryError(error.number)) throw;
      throw UsageError{"-t/--to: " + message(error.number) + ": " + target};
    }
  } else {
    chain.northShift = readShift("-n/--north", *options.north);
    chain.eastShift = readShift("-e/--east", *options.east);
    shiftFault = {
        "Verschiebung -n " + shownName(*options.north) + " -e " + shownName(*options.east) + ": ",
        ""};
  }

  runCheckedReferenceRun(chain, referenceText, shiftFault);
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
    // The reference run took the point: what fails now is its shift.
    if (isMemoryError(error.number)) throw;
    throw shiftFault.of(error.number);
  }

  move = moveFactsOf(chain, referenceText);
}

void Run::notePoint(const LineFindings& findings, std::uint32_t file) {
  MapPoint point;
  point.beforeX = static_cast<float>(findings.first.eastOffsetKm);
  point.beforeY = beforeYKm(move, findings.first.pointLatitude);
  point.afterX = afterXKm(findings.last);
  point.afterY = afterYKm(move, findings.last.shiftedLatitude);
  for (const float km : {point.beforeX, point.beforeY, point.afterX, point.afterY})
    if (std::fabs(km) > map->extentKm) map->extentKm = std::fabs(km);
  if (map->points.wantsNext()) {
    point.line = findings.line;
    point.file = file;
    point.kind = kindOfKeywords(findings.keywords);
    std::memcpy(point.before, findings.pairBefore, sizeof point.before);
    std::memcpy(point.after, findings.pairAfter, sizeof point.after);
  }
  map->points.offer(point);
}

// Opens the job's input, with the progress bar of a long file, and then its
// temporary output; `output` tells from where on an error is the output's.
// An input that is no regular file raises nothing and opens nothing: false.
bool Run::openJob(const FileJob& job, ProgressBar& bar, bool& output) {
  // A FIFO or a device might never end, or never open: only files are read.
  openForProbing(job.input, kInputChannel);
  if (!holdsRegularFile(kInputChannel)) {
    closeChannel(kInputChannel);
    return false;
  }
  if (progressPossible) {
    const long long size = fileSize(job.input);
    if (size >= kLongFile) {
      bar.active = true;
      bar.size = size;
      bar.name = job.name;
    }
  }
  output = true;
  if (nameTaken(job.output)) raiseError(kFileAlreadyExists);
  // A dry run tells what the run would meet, but writes nothing.
  if (!options.dryRun) openTemporaryBeside(job.directory, job.name, kOutputChannel);
  return true;
}

// A file not written: its channels closed, its temporary file removed, the
// failure reported by the message of error `number`, naming NAME[:LINE].
void Run::abandonJob(std::string_view name, std::uint32_t line, int number) {
  try {
    closeAllFiles();
  } catch (const RunTimeError&) {
  }
  removeTemporary();
  failed(name, line, number);
}

bool Run::moveFile(const FileJob& job, std::uint32_t fileIndex) {
  RewriteChain chain = start;
  FileRun fileRun{.input = kInputChannel, .output = options.dryRun ? 0 : kOutputChannel};
  ProgressBar bar;
  // The chain that moves what -a takes along, on its own: it notes nothing.
  RewriteChain pairs = start;
  pairs.findings = nullptr;
  pairs.keepPieces = false;
  ChainSeamState state{*this, job, fileIndex, fileRun, bar, chain, pairs};
  fileRun.seam = &state;
  // -a names the points outside the Header box by their texts.
  fileRun.wantPairTexts = options.all || (map != nullptr && map->points.wantsNext());
  // Before the file run: whether the output's name is being checked or made.
  bool opened = false, openingOutput = false;
  std::string summary;  // made before the output gets its name: nothing fails behind it
  try {
    if (!openJob(job, bar, openingOutput)) {
      failed(job.input, 0, "keine Datei");
      return false;
    }
    opened = true;
    runFile(chain, fileRun);
    summary = shown(job.input) + ": geändert " + std::to_string(state.rewritten) +
              ", ohne Koordinaten " + std::to_string(state.withoutPair) + ", unverändert " +
              std::to_string(state.leftBehind);
    if (options.all) summary += ", mitverschoben " + std::to_string(state.movedAlong);
    if (options.all && state.outside > 0)
      summary += ", außerhalb des Headers " + std::to_string(state.outside);
    summary += ", Ausgabe " + shown(job.output);
    if (options.dryRun)
      summary += " (Probelauf: nicht geschrieben)";
    else
      keepTemporaryAs(job.output);
  } catch (const RunTimeError& error) {
    if (opened ? fileRun.atOutput : openingOutput)
      abandonJob(job.output, 0, error.number);
    else
      abandonJob(job.input, fileRun.line, error.number);
    return false;
  } catch (const std::bad_alloc&) {
    abandonJob(job.input, 0, kOutOfMemory);
    return false;
  }
  reports.summary(summary);
  return true;
}

bool Run::writeMap() {
  const std::string& path = options.mapPath;
  std::string directory = ".";
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) directory = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  try {
    if (map->lost) raiseError(kOutOfMemory);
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
    reports.error(path, 0, error.number);
    return false;
  } catch (const std::bad_alloc&) {
    try {
      closeChannel(kMapChannel);
    } catch (const RunTimeError&) {
    }
    removeTemporary();
    reports.error(path, 0, kOutOfMemory);
    return false;
  }
  return true;
}

}  // namespace

MoveFacts moveFactsOf(const RewriteChain& chain, std::string_view referenceText) {
  MoveFacts move;
  move.earth = chain.earth;
  move.reference = chain.reference;
  move.referenceShift = chain.working;
  move.northShift = chain.northShift;
  move.eastShift = chain.eastShift;
  move.referenceBefore = cp850ToUtf8(pairTextOf(referenceText));
  move.referenceAfter = cp850ToUtf8(pairTextOf(chain.workLine));
  return move;
}

ShownMessage messageOf(int number) {
  ShownMessage shownMessage;
  for (const char c : messageText(number)) {
    char bytes[4];
    const std::size_t count = utf8Of(cp850ToUnicode(static_cast<unsigned char>(c)), bytes);
    if (shownMessage.length + count > sizeof shownMessage.bytes) break;
    std::memcpy(shownMessage.bytes + shownMessage.length, bytes, count);
    shownMessage.length += count;
  }
  return shownMessage;
}

namespace {

// The point a shift started from, in signed seconds, exactly as its text
// gives it: the same point as a box's corners read in whole seconds (the
// working degrees times 3600 can land a rounding beside a corner).
SecondsPoint secondsAsRead(const ShiftWorking& working) {
  return secondsOfPoint(PointRead{working.latitudeRead, working.longitudeRead,
                                  working.latitudeSouth == 1, working.longitudeWest == 1});
}

// A point -a moved, held against the file's Header box: reported when it
// lies outside the box as read before the move, or outside the moved box
// after it. `pairBefore` and `pairAfter` are its texts (code page 850).
void checkAgainstBox(ChainSeamState& state, std::uint32_t lineNumber, const SecondsPoint& before,
                     const SecondsPoint& after, std::string_view pairBefore,
                     std::string_view pairAfter) {
  if (!state.boxKnown) return;
  Reports& reports = state.run.reports;
  const SecondsPoint& northEast = state.boxBefore[0];
  const SecondsPoint& southWest = state.boxBefore[1];
  if (!(before.latitude <= northEast.latitude && before.latitude >= southWest.latitude &&
        before.longitude <= northEast.longitude && before.longitude >= southWest.longitude)) {
    ++state.outside;
    reports.warningAt(state.job.input, lineNumber, "außerhalb des Headers (vorher): ", pairBefore);
  }
  const WholeSecondBox& box = state.boxAfter;
  if (!(after.latitude <= static_cast<double>(box.north) &&
        after.latitude >= static_cast<double>(box.south) &&
        after.longitude <= static_cast<double>(box.east) &&
        after.longitude >= static_cast<double>(box.west))) {
    ++state.outside;
    reports.warningAt(state.job.input, lineNumber, "außerhalb des Headers (nachher): ", pairAfter);
  }
}

// What -a did with the pairs of a line beyond the chain's own.
struct RestMoved {
  int moved = 0;           // pairs moved
  int inComment = 0;       // pairs after the line's `;`, left alone
  int refused = 0;         // pairs from one the rewriter refused on, left alone
  int refusal = 0;         // the error number of that refusal
  bool unshifted = false;  // a pair whose latitude's minutes come to less than 0
};

// Moves, for -a, every pair of `text` from `from` on whose latitude lies
// before the line's comment into state.line: each by a rewriter run of its
// own on the rest of the line from the pair before it, so that it moves and
// is spelt as a statement's first pair. Every point moved is held against
// the file's Header box. Raises 7 or 14 when memory runs out; a run's other
// errors leave that pair and the ones behind it as they are.
RestMoved moveRest(ChainSeamState& state, std::string_view text, std::size_t from,
                   std::uint32_t lineNumber) {
  RestMoved result;
  std::string& out = state.line;
  out.assign(text);
  RewriteChain& pairs = state.pairs;
  std::size_t at = from;
  for (;;) {
    const std::string_view rest = std::string_view(out).substr(at);
    PairPlace place;
    if (!findPair(rest, place)) break;
    const std::size_t comment = out.find(';');
    if (comment != std::string::npos && comment < at + place.latitudeColon) {
      result.inComment = countPairs(rest);
      break;
    }
    try {
      const std::string textBefore = pairTextOf(rest);
      assignText(pairs.workLine, rest);
      runCoordinateRewriter(pairs);
      const std::string_view written = pairs.workLine;
      const std::size_t tail = pairs.tailBegin;
      if (pairs.working.shifted) {
        PointRead after;
        readLinePoint(written.substr(0, tail), after);
        checkAgainstBox(state, lineNumber, secondsAsRead(pairs.working), secondsOfPoint(after),
                        textBefore, pairTextOf(written));
        ++result.moved;
      } else {
        result.unshifted = true;
      }
      out.replace(at, std::string::npos, written);
      at += tail;
    } catch (const RunTimeError& error) {
      if (isMemoryError(error.number)) throw;
      result.refused = countPairs(rest);
      result.refusal = error.number;
      break;
    }
  }
  return result;
}

// "N Koordinatenpaare" of a count, "Koordinatenpaar" of one.
std::string pairsCounted(int count) {
  return count == 1 ? std::string("Koordinatenpaar") : std::to_string(count) + " Koordinatenpaare";
}

// The report of a line -a took pairs of: moved along, and what it left.
void reportRest(ChainSeamState& state, const LineFindings& findings, const RestMoved& rest,
                std::string_view word) {
  Run& run = state.run;
  const std::string_view file = state.job.input;
  if (rest.moved > 0) {
    ++state.movedAlong;
    state.fileRun.replacement = state.line;
    run.reports.warningAt(file, findings.line, "mitverschoben: ", word);
  }
  if (rest.inComment == 0 && rest.refused == 0 && !rest.unshifted) return;
  std::string reason;
  const auto add = [&reason](const std::string& part) {
    if (!reason.empty()) reason += "; ";
    reason += part;
  };
  if (rest.unshifted) add("Minuten der Breite unter 0");
  // A comment line is named as such, as without -a.
  if (rest.inComment > 0 && word != "Kommentar")
    add(pairsCounted(rest.inComment) + " im Kommentar");
  if (rest.refused > 0)
    add(pairsCounted(rest.refused) + " nicht verschiebbar (" +
        std::string(messageOf(rest.refusal).view()) + ")");
  if (!reason.empty()) reason += " in ";
  ++state.leftBehind;
  run.reports.warningAt(file, findings.line, "Koordinaten bleiben unverändert: " + reason, word);
  if (run.map)
    run.listLine(run.map->leftBehind, run.map->leftBehindCount, state.fileIndex, findings.line,
                 reason + cp850ToUtf8(word));
}

// A Header or LatRange line under -a: its box or band moved by its own rule,
// or left as it is and reported.
void moveBounds(ChainSeamState& state, const LineFindings& findings, const SceneryBounds& bounds) {
  Run& run = state.run;
  const std::string_view text = findings.text;
  const std::string_view word = statementWord(text);
  long long values[4] = {};
  std::size_t count = 0;
  std::string why;
  if (bounds.kind == BoundsKind::header) {
    WholeSecondBox box;
    try {
      if (moveHeaderBox(state.pairs, bounds, box)) {
        values[0] = box.north, values[1] = box.south, values[2] = box.east, values[3] = box.west;
        count = 4;
        const double north = bounds.word[0].seconds, south = bounds.word[1].seconds;
        const double east = bounds.word[2].seconds, west = bounds.word[3].seconds;
        state.boxKnown = true;
        state.boxBefore[0] = {std::fmax(north, south), std::fmax(east, west)};
        state.boxBefore[1] = {std::fmin(north, south), std::fmin(east, west)};
        state.boxAfter = {std::max(box.north, box.south), std::min(box.north, box.south),
                          std::max(box.east, box.west), std::min(box.east, box.west)};
      } else {
        why = "der verschobene Rahmen verließe den Globus";
      }
    } catch (const RunTimeError& error) {
      if (isMemoryError(error.number)) throw;
      why = "nicht verschiebbar (" + std::string(messageOf(error.number).view()) + ")";
    }
  } else if (bounds.kind == BoundsKind::latitudeBand) {
    long long bottom = 0, top = 0;
    if (moveLatitudeBand(bounds, state.pairs.northShift, bottom, top)) {
      values[0] = bottom, values[1] = top;
      count = 2;
    } else {
      why = "das verschobene Band verließe den Globus";
    }
  } else if (bounds.kind == BoundsKind::crossesDateLine) {
    why = "Rahmen über den 180. Längengrad (*)";
  } else {
    why = "Grenzen nicht lesbar";
  }
  const std::string_view file = state.job.input;
  if (count == 0) {
    ++state.leftBehind;
    run.reports.warningAt(file, findings.line, "Koordinaten bleiben unverändert: " + why + " in ",
                          word);
    if (run.map) run.noteUntouched(text, word, findings.line, state.fileIndex);
    return;
  }
  state.line = replaceBounds(text, bounds, values, count);
  state.fileRun.replacement = state.line;
  ++state.movedAlong;
  run.reports.warningAt(file, findings.line, "mitverschoben: ", word);
  if (run.map) {
    MovedBounds moved;
    moved.band = bounds.kind == BoundsKind::latitudeBand;
    const auto degrees = [](double seconds) { return seconds / 3600.0; };
    if (moved.band) {
      moved.before.south = degrees(bounds.word[0].seconds);
      moved.before.north = degrees(bounds.word[1].seconds);
      moved.after.south = degrees(static_cast<double>(values[0]));
      moved.after.north = degrees(static_cast<double>(values[1]));
    } else {
      moved.before.north = degrees(bounds.word[0].seconds);
      moved.before.south = degrees(bounds.word[1].seconds);
      moved.before.east = degrees(bounds.word[2].seconds);
      moved.before.west = degrees(bounds.word[3].seconds);
      moved.after.north = degrees(static_cast<double>(values[0]));
      moved.after.south = degrees(static_cast<double>(values[1]));
      moved.after.east = degrees(static_cast<double>(values[2]));
      moved.after.west = degrees(static_cast<double>(values[3]));
    }
    moved.before.line = moved.after.line = findings.line;
    moved.before.file = moved.after.file = state.fileIndex;
    run.map->moved.offer(moved);
    // The box's corners before the move widen the picture as a box that
    // stays does.
    if (!moved.band) run.widenBy(moved.before);
  }
}

// A line under -a: Header and LatRange by their own rule, every other pair
// that the chain leaves (but in a comment) by the rule of a statement's
// first pair.
void takeWholeLine(ChainSeamState& state, const LineFindings& findings) {
  Run& run = state.run;
  MapRecord* const map = run.map;
  const std::string_view file = state.job.input;
  const std::uint32_t lineNumber = findings.line;
  if (!findings.statement) {
    const SceneryBounds bounds = readSceneryBounds(findings.text);
    if (bounds.kind != BoundsKind::none) {
      moveBounds(state, findings, bounds);
      return;
    }
    if (findings.pairsLeft == 0) return;
    const RestMoved rest = moveRest(state, findings.text, 0, lineNumber);
    reportRest(state, findings, rest, lineWord(findings.text));
    return;
  }
  if (findings.missingPairs > 0) {
    ++state.withoutPair;
    run.reports.warningAt(file, lineNumber, "Anweisung ohne Koordinaten: ", findings.missingLine);
    if (map)
      run.listLine(map->missing, map->missingCount, state.fileIndex, lineNumber,
                   cp850ToUtf8(findings.missingLine));
  }
  if (findings.pairsRewritten == 0) return;
  ++state.rewritten;
  const std::string_view text = findings.text;
  const std::size_t tail = state.chain.tailBegin;
  if (findings.shifted > 0 && state.boxKnown) {
    PointRead after;
    try {
      if (readLinePoint(text.substr(0, tail), after)) {
        const SecondsPoint before = secondsAsRead(findings.first);
        char textBefore[kPairTextSize];
        std::memcpy(textBefore, findings.pairBefore, sizeof textBefore);
        checkAgainstBox(state, lineNumber, before, secondsOfPoint(after),
                        textBefore[0] != '\0' ? std::string_view(textBefore) : "",
                        pairTextOf(text));
      }
    } catch (const RunTimeError& error) {
      if (isMemoryError(error.number)) throw;
    }
  }
  if (findings.unshifted) {
    RestMoved unshifted;
    unshifted.unshifted = true;
    if (findings.pairsLeft == 0) reportRest(state, findings, unshifted, statementWord(text));
  }
  if (findings.pairsLeft > 0) {
    RestMoved rest = moveRest(state, text, tail, lineNumber);
    rest.unshifted = rest.unshifted || findings.unshifted;
    reportRest(state, findings, rest, statementWord(text));
  }
  if (map && findings.shifted > 0) run.notePoint(findings, state.fileIndex);
}

}  // namespace

static void takeFindingsOfLine(ChainSeamState& state, const LineFindings& findings);

void takeLineFindings(ChainSeamState& state, const LineFindings& findings) {
  takeFindingsOfLine(state, findings);
  // A report line at the terminal took the bar's row: the bar again below it.
  ProgressBar& bar = state.bar;
  Reports& reports = state.run.reports;
  if (bar.active && !reports.barShown && bar.shown >= 0) bar.step(reports, true);
}

static void takeFindingsOfLine(ChainSeamState& state, const LineFindings& findings) {
  Run& run = state.run;
  Reports& reports = run.reports;
  MapRecord* const map = run.map;
  const std::string_view file = state.job.input;
  const std::uint32_t lineNumber = findings.line;
  ProgressBar& bar = state.bar;
  if (bar.active) {
    bar.done += static_cast<long long>(findings.length) + 2;
    if ((lineNumber & 0xFFF) == 0) bar.step(reports);
  }
  if (run.options.all) {
    takeWholeLine(state, findings);
    return;
  }
  if (!findings.statement) {
    // No rewriter run touches the line: any pair in it stays.
    if (findings.pairsLeft > 0) {
      ++state.leftBehind;
      const std::string_view word = statementWord(findings.text);
      reports.warningAt(file, lineNumber, "Koordinaten bleiben unverändert: ", word);
      if (map) run.noteUntouched(findings.text, word, lineNumber, state.fileIndex);
    }
    return;
  }
  if (findings.missingPairs > 0) {
    ++state.withoutPair;
    reports.warningAt(file, lineNumber, "Anweisung ohne Koordinaten: ", findings.missingLine);
    if (map)
      run.listLine(map->missing, map->missingCount, state.fileIndex, lineNumber,
                   cp850ToUtf8(findings.missingLine));
  }
  if (findings.pairsRewritten > 0) {
    ++state.rewritten;
    const int more = findings.pairsLeft;
    if (findings.unshifted || more > 0) {
      ++state.leftBehind;
      std::string reason = "Koordinaten bleiben unverändert: ";
      if (findings.unshifted) reason += "Minuten der Breite unter 0";
      if (findings.unshifted && more > 0) reason += "; ";
      if (more == 1) reason += "zweites Koordinatenpaar";
      if (more > 1) reason += std::to_string(more) + " weitere Koordinatenpaare";
      reason += " in ";
      const std::string_view word = statementWord(findings.text);
      reports.warningAt(file, lineNumber, reason, word);
      if (map)
        run.listLine(map->leftBehind, map->leftBehindCount, state.fileIndex, lineNumber,
                     reason.substr(reason.find(": ") + 2) + cp850ToUtf8(word));
    }
    if (map && findings.shifted > 0) {
      run.notePoint(findings, state.fileIndex);
      state.fileRun.wantPairTexts = map->points.wantsNext();
    }
  }
}

namespace {

// The file jobs of the command line, each output DIR/NAME; UsageError for a
// file without a name and for two files of the same name.
std::vector<FileJob> fileJobs(const BatchOptions& options) {
  std::vector<FileJob> jobs;
  std::set<std::string> names;
  for (const std::string& input : options.files) {
    FileJob job;
    job.input = input;
    job.name = baseName(input);
    if (job.name.empty() || job.name == "." || job.name == ".." || job.name == "/")
      throw UsageError{"kein Dateiname: " + shownName(input)};
    if (!names.insert(job.name).second)
      throw UsageError{"zwei Dateien mit dem Namen " + shownName(job.name) +
                       ": ihre Ausgaben fielen zusammen"};
    job.directory = options.outputDirectory;
    job.output = joinPath(options.outputDirectory, job.name);
    jobs.push_back(job);
  }
  return jobs;
}

// The names the channels would refuse only once files were written: the
// output directory's and the map's; and the map's own place (a name not yet
// taken, none of the outputs, in a directory that is there or is the output
// directory, made later). UsageError for the first that fails.
void checkNames(const BatchOptions& options, const std::vector<FileJob>& jobs) {
  checkedName("-o/--output", options.outputDirectory);
  if (options.mapPath.empty()) return;
  checkedName("-m/--map", options.mapPath);
  if (nameTaken(options.mapPath))
    throw UsageError{"die Karte " + shownName(options.mapPath) + " gibt es schon"};
  const fs::path map = absolutePath(options.mapPath).lexically_normal();
  for (const FileJob& job : jobs)
    if (absolutePath(job.output).lexically_normal() == map)
      throw UsageError{"die Karte " + shownName(options.mapPath) + " wäre eine der Ausgaben"};
  const fs::path directory = map.parent_path();
  DiskStatus status;
  DiskFailure ignored = DiskFailure::none;
  const bool isDirectory =
      diskStatus(directory.string().c_str(), status, ignored) && status.isDirectory;
  if (!isDirectory &&
      (options.dryRun || (directory / "").lexically_normal() !=
                             (absolutePath(options.outputDirectory) / "").lexically_normal()))
    throw UsageError{"kein Verzeichnis für die Karte: " +
                     shownName(fs::path(options.mapPath).parent_path().string())};
}

// Where the reference point came from and, with -t, the shifts it gives,
// on standard output unless -q.
void showMove(Run& run) {
  const BatchOptions& options = run.options;
  if (!options.quiet && !run.referenceSummary.empty()) run.reports.output(run.referenceSummary);
  if (options.target && !options.quiet) {
    run.reports.output("Verschiebung nach Norden: " + shortestAnswerText(run.start.northShift) +
                       " Sekunden");
    run.reports.output("Verschiebung nach Osten: " + shortestAnswerText(run.start.eastShift) +
                       " Sekunden");
  }
}

// The output directory made (unless --dry-run) and the temporary files that
// killed runs left in it and in the map's directory removed. False when the
// directory cannot be made, reported.
bool prepareDirectories(Run& run) {
  const BatchOptions& options = run.options;
  if (!options.dryRun) {
    try {
      makeDirectories(options.outputDirectory);
    } catch (const RunTimeError& error) {
      run.reports.error(options.outputDirectory, 0, error.number);
      return false;
    }
    run.removeLeftovers(options.outputDirectory);
  }
  if (!options.mapPath.empty()) {
    const std::size_t slash = options.mapPath.rfind('/');
    const std::string mapDirectory = slash == std::string::npos ? "."
                                     : slash == 0               ? "/"
                                                                : options.mapPath.substr(0, slash);
    if (absolutePath(mapDirectory).lexically_normal() / "" !=
        absolutePath(options.outputDirectory).lexically_normal() / "")
      run.removeLeftovers(mapDirectory);
  }
  return true;
}

// Every file moved in turn, then the map written and standard output
// flushed; false when any output is missing or incomplete (reported).
bool moveFiles(Run& run, const std::vector<FileJob>& jobs) {
  bool allWritten = true;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    try {
      if (!run.moveFile(jobs[i], static_cast<std::uint32_t>(i))) allWritten = false;
    } catch (const std::bad_alloc&) {
      // Before the file was opened: nothing of it is left.
      run.failed(jobs[i].input, 0, kOutOfMemory);
      allWritten = false;
    }
  }
  if (run.map && !run.writeMap()) allWritten = false;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    run.reports.refusedOutput(errno);
    allWritten = false;
  }
  run.reports.flushErrors();
  return allWritten;
}

}  // namespace

int runBatch(const BatchOptions& options) {
  // Every output appears only whole, under its name at the end: its blocks
  // can be large, and so can the input's.
  for (const int channel : {kInputChannel, kOutputChannel, kMapChannel}) useLargeBlocks(channel);
  Run run(options);
  std::vector<FileJob> jobs;
  try {
    run.prepare();
    jobs = fileJobs(options);
    checkNames(options, jobs);
  } catch (const UsageError& usage) {
    std::fprintf(stderr, "tavrin-batch: %s\n", usage.reason.c_str());
    std::fputs("tavrin-batch --help zeigt den Aufruf.\n", stderr);
    return 2;
  }
  showMove(run);
  if (!prepareDirectories(run)) return 1;

  MapRecord map;
  if (!options.mapPath.empty()) {
    run.map = &map;
    for (const FileJob& job : jobs) map.fileNames.push_back(utf8Name(job.input));
  }
  run.progressPossible = !options.quiet && isTerminal(2);
  run.reports.toTerminal = isTerminal(2);
  return moveFiles(run, jobs) ? 0 : 1;
}

}  // namespace tavrin::batch
