// The rewriting chain as its stages one by one, for tests and benchmarks
// only: the locator cuts the pair into its seven pieces, the codec reads
// them and writes them back, the shift moves the numbers between the two.
// The program's rewriter run equals these stages in turn (it works on the
// line without cutting the pieces); the codec, locator and shift tests look
// at what each stage hands to the next, and plain_chain_test holds them
// against the plain chain. Built from the rewriter run's own steps
// (locatePair, readLongitudeSeconds, the codec's steps of rewrite/
// codec_steps.h, shiftWith), so that only the cut pieces are its own.
#pragma once

#include <string_view>

#include "rewrite/rewrite.h"

namespace tavrin {

// Appends the trailing blank to chain.workLine when missing, finds the first
// pair by its colons and blanks (locatePair) and cuts chain.pieces; false
// when the line holds no pair (the pieces are then left as they were).
// Raises 5 and 6 (positions beyond 16 bits) or 14.
bool locatePieces(RewriteChain& chain);

// Reads the six numbers of chain.pieces into chain.latitude and
// chain.longitude (the degrees of a prefix that ends in one digit from that
// digit, the longitude's seconds by readLongitudeSeconds), and puts the
// longitude's mark and degrees of pieces.lonPrefix into the program's form;
// a reference run also keeps them in referenceLatitudeRead and
// referenceLongitudeRead. Raises 5 (text limits), 6 and 13 (number
// reading), 14 (store).
void decodePieces(RewriteChain& chain);

// Writes chain.latitude and chain.longitude into chain.pieces in the
// program's form (minutes and seconds below 1 that singleToText spells in
// exponent form written plainly, cut after the seventh place; the text the
// seconds' reading did not take kept after the new longitude seconds) and
// joins them into chain.workLine, noting where the tail lies (tailBegin,
// tailEnd). Raises 5 (a line over 32767 characters, the old line left
// untouched) or 14.
void encodePieces(RewriteChain& chain);

// Shifts chain.latitude and chain.longitude (the numbers decodePieces read)
// by the chain's shifts, flipping hemisphere marks in chain.pieces; fills
// `working`. In a reference run records chain.reference and calls
// confirmReferenceRead, before any of the errors the rest can raise: 5
// (cosine, text limits), 6 (overflow), 11. Leaves everything alone when the
// latitude's minutes + seconds / 60 is below 0.
void shiftPosition(RewriteChain& chain, ShiftWorking& working);
// The same, keeping the working values in chain.working.
void shiftPosition(RewriteChain& chain);

// Whether the last five characters of a prefix hold one of two marks: the
// plain rule of the rewriter run's hemisphere test on the line.
bool marksHemisphere(std::string_view lastCharacters, char first, char second);

// The prefixes of the stages, for the shift: the cut pieces themselves, a
// mark tested by marksHemisphere and flipped in place.
struct PiecePrefixes {
  CoordinatePieces& pieces;

  bool latitudeSouth() const;
  bool longitudeWest() const;
  void flipLatitude();
  void flipLongitude();
};

}  // namespace tavrin
