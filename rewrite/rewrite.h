// Statement rewriting: the line scanner, the coordinate locator, the
// coordinate text codec and the position shift with its Earth model, as one
// chain that works on its own record. What the chain shows or asks goes
// through the three functions of rewrite/chain_seam.h, which every program
// that runs the chain defines for itself.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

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

// The working values of one shiftPosition run: what a picture of the move
// and the tests look at.
struct ShiftWorking {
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

// The chain's record: the move to make, the line being rewritten and what
// the stages hand on to each other. A program holds one for its whole run.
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
// Shifts chain.latitude and chain.longitude (the numbers decodePieces read)
// by the chain's shifts, flipping hemisphere marks in chain.pieces; fills
// `working`. In a reference run records chain.reference and calls
// confirmReferenceRead (the dialogue waits for Enter there), before any of
// the errors the rest can raise: 5 (cosine, text limits), 6 (overflow), 11.
// Leaves everything alone when the latitude's minutes + seconds / 60 is below 0.
void shiftPosition(RewriteChain& chain, ShiftWorking& working);
// The same, keeping the working values in chain.working.
void shiftPosition(RewriteChain& chain);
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

// Reads the six numbers of chain.pieces into chain.latitude and
// chain.longitude (the degrees of a prefix that ends in one digit from that
// digit, the longitude's seconds by readLongitudeSeconds), and puts the
// longitude's mark and degrees of pieces.lonPrefix into the program's form; a reference run also
// keeps them in referenceLatitudeRead/referenceLongitudeRead. Raises 5 (text limits), 6 and 13
// (number reading), 14 (store).
void decodePieces(RewriteChain& chain);
// Writes chain.latitude and chain.longitude into chain.pieces in the
// program's form (minutes and seconds below 1 that singleToText spells in
// exponent form written plainly, cut after the seventh place; the text the
// seconds' reading did not take kept after the new longitude seconds) and
// joins them into chain.workLine, noting where the tail
// lies (tailBegin, tailEnd). Raises 5 (a line over 32767 characters, the
// old line left untouched) or 14.
void encodePieces(RewriteChain& chain);

// --- Coordinate locator ---

// Appends the trailing blank to chain.workLine when missing, finds the first
// pair by its colons and blanks and cuts chain.pieces; false when the line
// holds no pair (the pieces are then left as they were). Raises 5 and 6
// (positions beyond 16 bits) or 14.
bool locatePieces(RewriteChain& chain);

// --- Where a line holds pairs ---

// The place of a coordinate pair in a line, 0-based: the latitude's first
// colon, and the place where the tail begins (the blank behind the
// longitude's seconds, or the end of the line when the locator would append
// that blank).
struct PairPlace {
  std::size_t latitudeColon = 0;
  std::size_t tailStart = 0;
};
// Whether locatePieces would cut a pair from `line` without an error, and
// where: the same colons, blanks and patterns, judged on the line with the
// blank the locator appends, without copying or changing it. Raises nothing;
// touches no record.
bool findPair(std::string_view line, PairPlace& place);
// How many pairs follow each other in `line`: the first by findPair, every
// further one by findPair on the tail the previous one leaves. Raises nothing.
int countPairs(std::string_view line);

// --- The chain ---

// One run of the coordinate rewriter on chain.workLine: locate, decode,
// shift, encode; without a pair, showMissingPair instead. Then
// showStatementDone and one more chain.rewriteCount. Raises what the stages
// raise. Works on the line itself: the numbers are read where they stand and
// the changed part of the line is written in one pass; the pieces are then
// taken from the new line (as encodePieces leaves them) only while
// chain.keepPieces is set, and tailBegin/tailEnd always. The numbers,
// chain.working and the reference fields are set as by the stages.
void runCoordinateRewriter(RewriteChain& chain);

// Which of the words the chain acts on (kSoughtKeywords) the lowered line
// holds, found without lowering it (the same as searching lowerText(line)
// for each). Raises nothing.
unsigned keywordsIn(std::string_view line);

// --- The reference run and its limit test ---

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
// statement (holdsStatement): a line's first pair is rewritten at most once.
// Gives the keyword mask of the line as read. Raises what the rewriter
// raises.
unsigned rewriteStatementLine(RewriteChain& chain);
// The same, given keywordsIn(chain.workLine) as read.
unsigned rewriteStatementLine(RewriteChain& chain, unsigned keywordsAsRead);
// Whether a line with these keywords gets a rewriter run at all: the first
// row of kStatementKeywords found that the chain acts on rewrites. Raises
// nothing.
bool holdsStatement(unsigned keywords);
// Puts a line as the file loop read it (where it lies in the input's buffer,
// or already in chain.workLine) into chain.workLine, for the rewriter runs
// to work on. Raises 14 when the memory for it runs out; shows nothing.
void takeStatementLine(RewriteChain& chain, std::string_view read);
// Copies channel 1 to channel 2 line by line through rewriteStatementLine,
// then closes all files. Raises the file channels' errors and the
// rewriter's. Keeps no pieces (chain.keepPieces is off while it runs).
void runFile(RewriteChain& chain);

}  // namespace tavrin
