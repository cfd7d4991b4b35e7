// Inside the rewriting chain: where a located pair's pieces lie in the line,
// and the shift reached through those places or through one point's
// hemispheres. A rewriter run works from the places; it cuts no piece before
// the new line is written.
#pragma once

#include <cstddef>
#include <string_view>

#include "rewrite/rewrite.h"

namespace tavrin {

// A piece of the line: [begin, end) in 0-based offsets. Without initial
// values: the places of every line are set by locatePair, and a record of
// them filled with zeros first would cost more than the search.
struct LineSpan {
  std::size_t begin;
  std::size_t end;
  std::string_view of(std::string_view line) const { return line.substr(begin, end - begin); }
};

// The seven pieces of a located pair as spans of the line; the tail runs to
// the line's end.
struct PairPlaces {
  LineSpan latPrefix;
  LineSpan latMinutes;
  LineSpan latSeconds;
  LineSpan lonPrefix;
  LineSpan lonMinutes;
  LineSpan lonSeconds;
  std::size_t tailBegin;
};

// Finds the first pair of `line` (which ends in a blank) by its colons and
// blanks; false when there is none. Raises 5 where a cut of the pieces would
// get a negative count, in the order of the cuts. Sets every field of
// `places` when it gives true.
bool locatePair(std::string_view line, PairPlaces& places);

// The longitude prefix as the codec leaves it for the shift, without a text
// of its own: a blank, the mark "E" when the line had none, and the line's
// characters [kept.begin, kept.end) (its blanks trimmed, its degree digits
// taken off).
struct LonPrefixPlaces {
  bool markAdded = false;
  LineSpan kept;
};

// The six numbers of a pair located in `line` (which ends in a blank), read
// where they stand, in the order and with the errors of the rewriter run's
// reading (readPairNumbers, then readLongitudePrefix); gives where the
// longitude prefix's kept characters lie. Raises 5, 6, 13, 14.
LonPrefixPlaces readLocatedPair(std::string_view line, const PairPlaces& places, DmsValue& latitude,
                                DmsValue& longitude);

// Whether the last five characters (or all) of the span's text hold one of
// two marks: the rewriter run's test of a prefix's hemisphere.
bool spanMarksEither(std::string_view line, LineSpan span, char first, char second);

// The two prefixes of a rewriter run, read from the line; a prefix whose mark
// the shift flips is copied into `flipped` once and edited there.
struct LinePrefixes {
  std::string_view line;
  const PairPlaces& places;
  const LonPrefixPlaces& lon;
  Text& flippedLatPrefix;  // valid when latFlipped
  Text& flippedLonPrefix;  // valid when lonFlipped
  bool latFlipped = false;
  bool lonFlipped = false;

  bool latitudeSouth() const;
  bool longitudeWest() const;
  void flipLatitude();
  void flipLongitude();
};

// The hemispheres of one point without a line (shiftPoint): a flip turns
// the point to the other side.
struct PointPrefixes {
  bool south = false;
  bool west = false;

  bool latitudeSouth() const { return south; }
  bool longitudeWest() const { return west; }
  void flipLatitude() { south = !south; }
  void flipLongitude() { west = !west; }
};

// The shift of chain.latitude and chain.longitude (as the rewriter run
// read them) by the chain's shifts, with the prefixes' hemisphere marks
// tested and flipped through `prefixes`; fills `working`. In a reference
// run records chain.reference and calls confirmReferenceRead, before any of
// the errors the rest can raise: 5 (cosine, text limits), 6 (overflow), 11.
// Leaves everything alone when the latitude's minutes + seconds / 60 is
// below 0. Defined in rewrite/shift_with.h; rewrite/shift.cpp instantiates
// it for LinePrefixes and PointPrefixes.
template <typename Prefixes>
void shiftWith(RewriteChain& chain, ShiftWorking& working, Prefixes& prefixes);

// The reading, the shift and the writing of a pair located in
// chain.workLine (decodePieces, shiftPosition and encodePieces of the stages
// one by one), reading the numbers where they stand and writing the part
// of the line that changes in one pass (in chain.spareLine, then put in
// place of the old part, the line's head and tail left where they are); the
// pieces are taken from the new line only while chain.keepPieces is set.
// Shows, raises and touches what the three stages do.
void rewriteLocatedPair(RewriteChain& chain, const PairPlaces& places);

}  // namespace tavrin
