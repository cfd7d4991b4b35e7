// Statement rewriting: the line scanner, the coordinate locator, the
// coordinate text codec and the position shift with its Earth model, as one
// chain that works on its own record (one rewriter run on the line itself),
// and the file loop of every program.
// What the chain shows or asks, and what it finds in a file's lines, goes
// through the functions of rewrite/chain_seam.h, which every program that
// runs the chain defines for itself.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rewrite/chain_seam.h"
#include "rewrite/keywords.h"
#include "runtime/text.h"

namespace tavrin {

// Degrees, minutes and seconds.
struct DmsValue {
  float degrees = 0;
  float minutes = 0;
  float seconds = 0;
};

// The seven texts of a located coordinate pair.
struct CoordinatePieces {
  Text latPrefix;  // text before the pair, the hemisphere mark, the latitude degrees
  Text latMinutesText;
  Text latSecondsText;
  Text lonPrefix;  // blanks, the hemisphere mark, the longitude degrees
  Text lonMinutesText;
  Text lonSecondsText;
  Text tail;  // from the blank after the longitude to the end of the line
};

// The reference point of the last reference run that passed the filter, in
// signed degrees (south and west negative).
struct ReferencePoint {
  double referenceLatitude = 0;
  double referenceLongitude = 0;
};

// The radii of the Earth model, in kilometres.
struct EarthModel {
  double equatorialRadius = 0;
  double meridianRadius = 0;
};

// The Single pi, deliberately not a better one: every distance depends on it.
inline constexpr float PI = std::bit_cast<float>(std::uint32_t{0x40490FDB});

// The working values of one shift: what a picture of the move
// and the tests look at.
struct ShiftWorking {
  // The pair's numbers as read, before the shift, each of them unsigned:
  // the point exactly as its text gives it, for whoever holds it against
  // a box in whole seconds.
  DmsValue latitudeRead;
  DmsValue longitudeRead;
  double pointLatitude = 0;   // signed degrees, south negative
  double pointLongitude = 0;  // signed degrees, west negative
  float latitudeSouth = 0;
  float longitudeWest = 0;
  double radiusAtPoint = 0;
  double longitudeDifference = 0;
  double eastOffsetKm = 0;
  double shiftedLatitude = 0;
  double radiusAtShiftedLatitude = 0;
  double newLongitudeOffset = 0;
  float latitudeTotalSeconds = 0;
  float longitudeTotalSeconds = 0;
  bool shifted = false;  // false when the filter left the pair alone
};

struct LineFindings;

// The chain's record: the move to make, the line being rewritten and what
// a rewriter run found in it. A program holds one for its whole run.
struct RewriteChain {
  float northShift = 0;    // arc seconds, negative to the south
  float eastShift = 0;     // arc seconds, negative to the west
  Text workLine;           // the line the coordinate rewriter works on
  float referenceRun = 0;  // 1 while the rewriter runs on the reference text
  DmsValue latitude;
  DmsValue longitude;
  // The numbers the last reference run read, before its shift.
  DmsValue referenceLatitudeRead;
  DmsValue referenceLongitudeRead;
  CoordinatePieces pieces;  // of the last rewriter run that found a pair
  // Whether a rewriter run leaves its pieces in `pieces`. runFile, which has
  // no use for them, turns this off for its lines.
  bool keepPieces = true;
  // Where the tail of the last rewriter run that found a pair lies in
  // workLine, [tailBegin, tailEnd): what pieces.tail holds, kept or not.
  std::size_t tailBegin = 0;
  std::size_t tailEnd = 0;
  ReferencePoint reference;  // recorded by reference runs
  EarthModel earth;          // set up once at the start
  ShiftWorking working;      // of the last shift
  float rewriteCount = 0;    // rewriter runs, pair found or not
  Text spareLine;            // the store a rewriter run builds the line's new part in
  // Where the rewriter runs note what they find: set by runFile for the
  // lines of a run whose caller wants to know (FileRun::seam), else null.
  LineFindings* findings = nullptr;
};

// --- Position shift ---

// Sets the two radii from the Single pi. Raises nothing; touches only `earth`.
void setUpEarthModel(EarthModel& earth);
// The radius of the latitude circle at `cosineLatitude` (degrees), the radii
// interpolated by `interpolationLatitude`. Raises 5 (an angle the cosine
// refuses) or 6 (a result beyond the Double range).
double parallelRadius(const EarthModel& earth, double interpolationLatitude, double cosineLatitude);
// A total of arc seconds split into degrees, minutes and seconds by the
// biased floors and the normalisation loops. Raises 6 when a loop could
// never end (the total is beyond the range of the split).
DmsValue splitSeconds(float total);
// The same split with every step in the extended type: the rule
// splitSeconds equals, which takes whole-number division for totals from
// 0 to 2^25 and this for all others. Raises 6 as splitSeconds.
DmsValue splitSecondsExtended(float total);
// The hemisphere mark of a prefix turned to the other side (N/S, E/W, a
// minus dropped or added); the latitude's degree characters
// (latitudeDegreeWidth) stay. Raises 5 (text limits).
void flipLatitudeMark(Text& latPrefix);
void flipLongitudeMark(Text& lonPrefix);
// The middle of the shift: carries the point's east-west distance to the
// shifted latitude (working.radiusAtPoint to working.newLongitudeOffset);
// records chain.reference and calls confirmReferenceRead in a reference run.
// Raises 5, 6 or 11 as parallelRadius and the stores do.
void transferEastOffset(RewriteChain& chain, ShiftWorking& working);

// --- Coordinate text codec ---

// Whether a prefix ends in exactly one digit (the character before it, if
// any, is none): its degrees are then that digit. Raises nothing.
constexpr bool endsInOneDigit(std::string_view prefix) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::size_t n = prefix.size();
  return n >= 1 && digit(prefix[n - 1]) && (n == 1 || !digit(prefix[n - 2]));
}
// How many characters at the end of the latitude's prefix hold its degrees
// and give way to the new ones: the one digit of a prefix that ends in
// exactly one, else the last two. Raises nothing.
constexpr std::size_t latitudeDegreeWidth(std::string_view latPrefix) {
  return endsInOneDigit(latPrefix) ? 1 : 2;
}
// The longitude's seconds as read from their text: the number read from the
// text up to its first TAB that follows a character other than a blank or
// a TAB, and where the text the reading did not take begins (the text's
// size when it took it all); that kept text stays in the line after the new
// seconds. Raises 6, 13 (number reading) or 6 (store).
struct SecondsReading {
  float value = 0;
  std::size_t keptFrom = 0;
};
SecondsReading readLongitudeSeconds(std::string_view secondsText);

// --- Where a line holds pairs ---

// The place of a coordinate pair in a line, 0-based: the latitude's first
// colon, and the place where the tail begins (the blank behind the
// longitude's seconds, or the end of the line when the locator would append
// that blank).
struct PairPlace {
  std::size_t latitudeColon = 0;
  std::size_t tailStart = 0;
};
// Whether a rewriter run's locator would cut a pair from `line` without an
// error, and where: its own search of the colons and blanks and its one
// pattern test, judged on the line with the blank a run appends, without
// copying or changing it. Raises nothing; touches no record.
bool findPair(std::string_view line, PairPlace& place);
// How many pairs follow each other in `line`: the first by findPair, every
// further one by findPair on the tail the previous one leaves. Raises nothing.
int countPairs(std::string_view line);

// --- One point ---

// A point as the chain reads it from its text: its six numbers and its
// hemispheres by the shift's rule (an S or - among the last five characters
// before the latitude's first colon, a W or - before the longitude's
// degrees).
struct PointRead {
  DmsValue latitude;
  DmsValue longitude;
  bool south = false;
  bool west = false;
};
// Reads the first pair of `text` by a rewriter run's own steps: the
// locator's rule (locatePair), the reading where the numbers stand
// (readPairNumbers, readLongitudePrefix); the hemisphere marks S, W and '-'
// count in either letter case. False when the text holds none. Raises what
// the reading raises: 5, 6, 13, 14.
bool readPoint(std::string_view text, PointRead& point);
// readPoint with the hemispheres as the rewriter run takes a file line's
// marks (capitals S, W and '-'): for a pair of a line the chain rewrites.
bool readLinePoint(std::string_view text, PointRead& point);
// A point's latitude and longitude in signed degrees, as the shift sums
// them: (seconds / 60 + minutes) / 60 + degrees, negative in the south and
// the west, stored as a Double. Raise 6.
double signedLatitude(const PointRead& point);
double signedLongitude(const PointRead& point);
// The point after the chain's move, as a rewriter run shifts a pair (the
// same steps): chain.northShift and chain.eastShift in arc seconds, the
// point's east-west distance from chain.reference's meridian kept on
// chain.earth. Gives its new numbers and hemispheres and fills `working`;
// a point whose latitude has no minutes and seconds stays as it is
// (working.shifted false). Never a reference run: nothing is shown or
// recorded. Raises 5, 6 or 11 as the shift does.
PointRead shiftPoint(const RewriteChain& chain, const PointRead& point, ShiftWorking& working);

// --- The chain ---

// One run of the coordinate rewriter on chain.workLine: the trailing blank
// appended when missing, the first pair located, its numbers read, shifted
// (chain.working) and written back; without a pair, showMissingPair
// instead. Then showStatementDone and one more chain.rewriteCount. Raises 5
// (text limits, the cosine), 6 (number reading, overflow), 11, 13 or 14.
// Works on the line itself: the numbers are read where they stand and the
// changed part of the line is written in one pass; chain.pieces are then
// taken from the new line only while chain.keepPieces is set, and
// tailBegin/tailEnd always. A reference run records chain.reference and
// referenceLatitudeRead/referenceLongitudeRead. The rule it equals is the
// stages one by one (locate, decode, shift, encode) of the step chain in
// tests/support, which the tests hold it against.
void runCoordinateRewriter(RewriteChain& chain);

// Which of the words the chain acts on (kSoughtKeywords) the lowered line
// holds, found without lowering it (the same as searching lowerText(line)
// for each). Raises nothing.
unsigned keywordsIn(std::string_view line);

// --- The reference run and its limit test ---

// The reference point taken when none is given: the dialogue's default.
inline constexpr std::string_view kDefaultReference = "N48:14:17.0900  E011:33:09.8316";

// Runs the coordinate rewriter once on `referenceText` as a reference run
// (chain.workLine, chain.referenceRun set and put back to 0): records
// chain.reference and chain.referenceLatitudeRead/referenceLongitudeRead,
// counts the run. Shows and raises what runCoordinateRewriter does.
void runReferenceRun(RewriteChain& chain, std::string_view referenceText);
// The reference point after the shift, in degrees, from the numbers the last
// reference run read: ((seconds + shift) / 60 + minutes) / 60 + degrees,
// stored as a Single. Raises 6.
float shiftedReferenceDegrees(const DmsValue& read, float shift);
// The limits of the usable globe, the first one broken: latitude beyond
// ±89 degrees, then longitude beyond ±359; the limits themselves pass.
enum class ReferenceLimit { within, north, south, east, west };
ReferenceLimit brokenReferenceLimit(float testLatitude, float testLongitude);
// The message of a broken limit (code page 850); empty for `within`.
std::string_view referenceLimitMessage(ReferenceLimit limit);

// --- Line scanner ---

// Runs the coordinate rewriter on chain.workLine once when the line holds a
// statement (holdsStatement of keywordsIn): a line's first pair is rewritten
// at most once. Raises what the rewriter raises.
void rewriteStatementLine(RewriteChain& chain);
// Whether a line with these keywords gets a rewriter run at all: the first
// row of kStatementKeywords found that the chain acts on rewrites. Raises
// nothing.
bool holdsStatement(unsigned keywords);
// Puts a line as the file loop read it (where it lies in the input's buffer,
// or already in chain.workLine) into chain.workLine, for the rewriter runs
// to work on. Raises 14 when the memory for it runs out; shows nothing.
void takeStatementLine(RewriteChain& chain, std::string_view read);
// The longest pair text LineFindings holds, with its closing zero.
inline constexpr std::size_t kPairTextSize = 48;

// What the chain found in one line of a file run: what a program that tells
// what a move leaves behind reports and draws (the chain's seam hands it over
// in takeLineFindings).
struct LineFindings {
  std::uint32_t line = 0;  // its number in the file, from 1
  std::size_t length = 0;  // its bytes as read, without the line end
  // The line: as read when no run took it, else as the runs left it; valid
  // only while it is handed over.
  std::string_view text;
  unsigned keywords = 0;   // keywordsIn of the line as read
  bool statement = false;  // holdsStatement: the line got rewriter runs
  int runs = 0;            // rewriter runs on the line
  int missingPairs = 0;    // runs that found no pair
  int pairsRewritten = 0;  // runs that found one and rewrote it
  int shifted = 0;         // runs whose shift passed the filter
  bool unshifted = false;  // a pair was found that the filter left alone
  // The pairs no run touches, by the locator's rule: every pair of a line
  // without a statement, else those behind the pair the last run rewrote.
  int pairsLeft = 0;
  Text missingLine;    // the line as the first run without a pair left it
  ShiftWorking first;  // of the first run that shifted
  ShiftWorking last;   // of the last
  // With FileRun::wantPairTexts: the first pair rewritten as it was read and
  // the last as it was written, from the latitude's mark (or degrees) to the
  // longitude's seconds, cut to kPairTextSize - 1 bytes; else empty.
  char pairBefore[kPairTextSize] = {};
  char pairAfter[kPairTextSize] = {};
};

// A file run: its channels, where it stands, and whether its caller wants to
// know what the chain finds. The caller sets the first four fields; an error
// leaves `line` and `atOutput` telling where it came.
struct FileRun {
  int input = 0;   // a channel open for reading
  int output = 0;  // a channel open for writing; 0: the lines go nowhere (a dry run)
  // Not null: every line's LineFindings go to takeLineFindings with it.
  ChainSeamState* seam = nullptr;
  // The pair texts of the findings wanted (the hook may change it for the
  // lines to come).
  bool wantPairTexts = false;
  std::uint32_t line = 0;  // the number of the line being handled, from 1
  bool atOutput = false;   // the operation under way writes or closes the output
  // Set by takeLineFindings for the line it was given: the line to write in
  // place of the one the chain left (a program that moves more than the
  // chain does); runFile writes it and clears it. Null data: the chain's line.
  std::string_view replacement = {};
};

// The first pair of `line` by the locator's rule, as LineFindings holds its
// pair texts; empty when the line holds none. Raises nothing.
void pairText(std::string_view line, char (&out)[kPairTextSize]);

// Copies the run's input channel to its output channel line by line, the
// line of a statement (holdsStatement) through one rewriter run (or the line
// the seam put in its place, FileRun::replacement; none at all for output
// 0), then closes both channels. Raises the file channels' errors and the
// rewriter's. Keeps no pieces (chain.keepPieces is off while it runs, but
// for the statements whose pair texts are wanted).
void runFile(RewriteChain& chain, FileRun& run);

}  // namespace tavrin
