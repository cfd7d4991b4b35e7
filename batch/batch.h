// tavrin-batch: moves the files of a scenery in one command with the
// dialogue's own rewriting chain, tells what the move leaves behind, and
// draws the move. Its own texts are German and written in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rewrite/rewrite.h"
#include "runtime/arguments.h"
#include "runtime/errors.h"
#include "runtime/text.h"

namespace tavrin::batch {

// --- The command line ---

// A command line that cannot be carried out, with its reason (UTF-8).
struct UsageError {
  std::string reason;
};

struct BatchOptions {
  enum class Action { move, help, version };
  Action action = Action::move;
  std::optional<std::string> reference;  // -r; missing: the scenery's first RefPoint
  std::optional<std::string> north;      // -n, the text as given
  std::optional<std::string> east;       // -e
  std::optional<std::string> target;     // -t
  std::string outputDirectory = "moved";
  std::string mapPath;  // empty: no map
  bool quiet = false;
  bool all = false;     // -a: Header, LatRange and every pair move too
  bool dryRun = false;  // --dry-run: no output written
  std::vector<std::string> files;
};

// Reads the command line (the program's arguments, its name first) by
// getopt_long. A file argument that is a pattern of names
// (ProgramArgument::namePattern, Windows only) gives the names it matches
// (namesOfArgument); options and their values are taken as typed. Throws
// UsageError for an unknown option, a missing value, a missing or doubled
// shift, no file, an empty name or standard input ("-") as a file.
BatchOptions parseOptions(const std::vector<ProgramArgument>& arguments);
// The texts of --help and --version (UTF-8), each ending in a line end.
std::string helpText();
std::string versionText();

// A shift as the dialogue reads a number answer (readNumberAnswer). Throws
// UsageError naming the option when it is no number or beyond the Single
// range.
float readShift(std::string_view option, std::string_view text);

// The shortest decimal text that readNumberAnswer reads back to the very
// bits of `value` (0 for both zeros): what to type into the dialogue; NAN
// and INF, with a minus when the sign is set, for what no answer reads.
// Raises only when memory is exhausted.
std::string shortestAnswerText(float value);
// `value` with `decimals` digits behind the point, from its exact decimal
// rounded half to even at the cut, with a minus for every negative value:
// what printf's "%.*f" writes in the default rounding mode, by the program's
// own digits, so that every C library gives the same text. Raises nothing.
std::string fixedText(float value, int decimals);

// --- Points and shifts ---

// A point in signed degrees (south and west negative).
struct GeoPoint {
  double latitude = 0;
  double longitude = 0;
};

// The first pair of a text in the dialogue's form, read by the chain's
// readPoint, in signed degrees. False when the text holds no pair; raises
// what readPoint raises.
bool readPoint(std::string_view text, GeoPoint& point);

// The signed total arc seconds the reference run gives a point at `degrees`
// (signed) shifted by `shift`: the Single the shift stores, whatever the
// hemisphere. Raises 6.
float landedSeconds(double degrees, float shift);

// The shifts that take `reference` as close to `target` as the Single
// totals allow: of the Singles next to the plain difference, the one whose
// landing lies nearest the target. Raises 6.
struct Shifts {
  float north = 0;
  float east = 0;
};
Shifts shiftsToLand(const GeoPoint& reference, const GeoPoint& target);

// --- Even samples ---

// Keeps every step-th of the items offered, at most `capacity`: when the
// store is full every other item goes and the step doubles, so what is kept
// stays evenly spread over everything offered and the store never grows.
template <typename Item>
struct EvenSample {
  std::size_t capacity = 0;
  std::uint64_t step = 1;
  std::uint64_t offered = 0;
  std::vector<Item> kept;

  explicit EvenSample(std::size_t capacityOfStore) : capacity(capacityOfStore) {}
  // Whether the next item offered will be kept, so that it need only be
  // made in full then.
  bool wantsNext() const { return offered % step == 0; }
  void offer(const Item& item) {
    const bool keep = wantsNext();
    ++offered;
    if (!keep) return;
    kept.push_back(item);
    if (kept.size() < capacity) return;
    // Items kept stand at the offers 0, step, 2 step, ...: keep the even ones.
    std::size_t to = 0;
    for (std::size_t from = 0; from < kept.size(); from += 2) kept[to++] = kept[from];
    kept.resize(to);
    step *= 2;
  }
};

// --- The map ---

// The statement words that rewrite a line, in the order of kStatementKeywords.
enum class PointKind : std::uint8_t { refPoint, area, runwayData, macro };
// The kind a statement line is drawn as: the row of kStatementKeywords that
// rewrites it, by its place among the rows that rewrite.
PointKind kindOfKeywords(unsigned keywordMask);

// One rewritten statement as drawn: kilometres from the reference point
// before and from the shifted reference point after, and its tooltip.
struct MapPoint {
  float beforeX = 0, beforeY = 0, afterX = 0, afterY = 0;
  std::uint32_t line = 0;
  std::uint32_t file = 0;
  PointKind kind = PointKind::area;
  char before[48] = {};  // the pair as read
  char after[48] = {};   // the pair as written
};

// A Header's bounding box, signed degrees.
struct HeaderBox {
  double north = 0, south = 0, east = 0, west = 0;
  std::uint32_t line = 0;
  std::uint32_t file = 0;
};
// The box of a Header statement in signed degrees, as the whole scenery's
// move reads it (readSceneryBounds): false for any line whose four bounds
// cannot be read, or whose box crosses the 180th meridian. Raises nothing.
bool readHeaderBox(std::string_view line, HeaderBox& box);

// A line listed under the panels.
struct ListedLine {
  std::uint32_t file = 0;
  std::uint32_t line = 0;
  std::string text;  // UTF-8
};

inline constexpr std::size_t kMapPointCapacity = 20000;
inline constexpr std::size_t kMapHeaderCapacity = 500;
inline constexpr std::size_t kMapListCapacity = 100;

// Everything the map shows, gathered while the files run.
// A Header's box or a LatRange's band that -a moved: where it lay and where
// it goes, in signed degrees (a band's east and west are unused). The map
// widens its panels for them itself: they need not count in extentKm.
struct MovedBounds {
  bool band = false;  // a LatRange band rather than a Header box
  HeaderBox before;   // its line and file name the statement
  HeaderBox after;
};

struct MapRecord {
  std::vector<std::string> fileNames;  // UTF-8, as listed
  EvenSample<MapPoint> points{kMapPointCapacity};
  EvenSample<HeaderBox> headers{kMapHeaderCapacity};  // the boxes that stay behind
  EvenSample<MovedBounds> moved{kMapHeaderCapacity};  // the boxes and bands -a moved
  double extentKm = 0;  // the largest distance of any point (and box) from the centre
  std::vector<ListedLine> missing;
  std::uint64_t missingCount = 0;
  std::vector<ListedLine> leftBehind;
  std::uint64_t leftBehindCount = 0;
  std::vector<std::string> notWritten;  // "FILE: message" of every file that failed
  bool lost = false;  // a failure could not be noted for lack of memory: no map then
};

// The move as the reference run made it, for the map.
struct MoveFacts {
  EarthModel earth;
  ReferencePoint reference;     // signed degrees
  ShiftWorking referenceShift;  // the reference run's working values
  float northShift = 0;
  float eastShift = 0;
  std::string referenceBefore;  // the reference pair as given (UTF-8)
  std::string referenceAfter;   // as the reference run wrote it
};
// The move the reference run of `chain` made on `referenceText`: the
// chain's Earth model, reference, working values and shifts, and the pair
// texts before (of referenceText) and after (of chain.workLine) in UTF-8.
// Raises nothing but std::bad_alloc.
MoveFacts moveFactsOf(const RewriteChain& chain, std::string_view referenceText);

// Kilometres of a point on the panels, by the chain's own formulas: east
// offset and meridian arc before; new longitude offset on the shifted
// latitude's circle and meridian arc after. Raise nothing.
float beforeYKm(const MoveFacts& move, double latitude);
float afterXKm(const ShiftWorking& shift);
float afterYKm(const MoveFacts& move, double shiftedLatitude);

// The text for XML character data and attribute values: & < > " escaped,
// bytes that are no valid UTF-8 taken as code page 850, control characters
// (but tab and line end) as U+FFFD.
std::string xmlText(std::string_view text);
// A name as given on the command line, for a UTF-8 text: valid UTF-8 as it
// is, otherwise read as code page 850.
std::string utf8Name(std::string_view name);

// Text as tavrin-batch shows it on standard output and error: control bytes
// other than TAB, and DEL, as \xHH and a backslash as \\, so that nothing
// of a file or a name reaches a terminal as a command and a line can still
// be found in its file; every other byte as it is.
void appendShown(std::string& out, std::string_view text);
// One byte as it is shown: the byte, or its 2 or 4 characters; the count.
// Allocates nothing.
std::size_t shownByte(unsigned char byte, char (&shownAs)[4]);
std::string shown(std::string_view text);
// The same for a text of a file (code page 850), shown in UTF-8.
void appendShownCp850(std::string& out, std::string_view text);
// A name for a message: utf8Name, shown.
std::string shownName(std::string_view name);

// The message of an error number in UTF-8, made without allocating, for
// the reports of memory that ran out.
struct ShownMessage {
  char bytes[256];
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
};
ShownMessage messageOf(int number);
// Whether an error number is a shortage of memory (7, or 14 for texts):
// never a fault of the command line.
inline bool isMemoryError(int number) {
  return number == kOutOfMemory || number == kOutOfStringSpace;
}

// The whole SVG picture of the record, about the move's reference point
// before and after: two panels at one scale (wide enough for the points,
// the boxes that stay and the boxes and bands in `moved`, before in the
// first and after in the second), each file's points by a mark of its own,
// the RefPoints' marks on top, the labels placed clear of each other and of
// the boxes' lines; a legend; the globe and the region of the move; the
// lines listed. When the record holds nothing to draw in the panels, the
// reason instead of them. Its numbers are written digit by digit, the same
// in every locale and C library. Raises what parallelRadius raises, which
// latitudes within the globe never do; throws std::bad_alloc.
std::string renderMap(const MapRecord& record, const MoveFacts& move);

}  // namespace tavrin::batch
