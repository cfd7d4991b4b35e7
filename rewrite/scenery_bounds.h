// The bounds a scenery declares of itself: the box of its Header statement
// and the latitude band of its LatRange statement. The simulator shows a
// scenery only where these say it lies, so a moved scenery needs them moved
// too. Bounds are read in every form the scenery language takes and written
// back in whole arc seconds, rounded outward so that the new bounds hold
// everything the moved points cover.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rewrite/rewrite.h"

namespace tavrin {

// Which coordinate a bound gives: a latitude takes N, S or a sign, a
// longitude E, W or a sign.
enum class BoundAxis { latitude, longitude };

// One bound as it stands in its line: where its word lies, [begin, end), and
// its value in signed arc seconds (south and west negative).
struct BoundWord {
  std::size_t begin = 0;
  std::size_t end = 0;
  double seconds = 0;
};

// Reads one bound word: an optional mark (N/S for a latitude, E/W for a
// longitude, in either letter case, or + or -), then degrees, degrees and
// minutes, or degrees, minutes and seconds joined by colons, the last field
// with or without decimals (48.65, 48:39.5, 48:39:0, S12:30:15.25). Minutes
// and seconds below 60; at most 90 degrees of latitude and 180 of
// longitude. False for any other word. Raises nothing; touches nothing else.
bool readBound(std::string_view word, BoundAxis axis, double& seconds);

// The text of a whole number of arc seconds as the program writes a bound:
// the mark (N or E for 0 and above, S or W below), then degrees, minutes and
// seconds without padding, as N48:39:0. Raises nothing.
std::string boundText(long long wholeSeconds, BoundAxis axis);

// What a line holds as a scenery's bounds.
enum class BoundsKind {
  none,             // neither a Header nor a LatRange statement
  header,           // Header( type north south east west … ), all four read
  latitudeBand,     // LatRange( bottom top … ), both read
  crossesDateLine,  // a Header whose box crosses the 180th meridian (its *)
  unreadable,       // a Header or LatRange whose bounds cannot be read
};

// The bounds of a Header or LatRange line: for a Header north, south, east
// and west in `word[0..3]`, for a LatRange bottom and top in `word[0..1]`.
struct SceneryBounds {
  BoundsKind kind = BoundsKind::none;
  BoundWord word[4];
};

// Reads the bounds of `line` when its code (the part before a `;`) starts
// with the word Header or LatRange in any letter case, then an opening
// parenthesis; a Header's first word after it is its type. Raises nothing.
SceneryBounds readSceneryBounds(std::string_view line);

// A box in whole arc seconds, signed (south and west negative).
struct WholeSecondBox {
  long long north = 0;
  long long south = 0;
  long long east = 0;
  long long west = 0;
};

// A point in signed arc seconds, as the numeric point shift gives it.
struct SecondsPoint {
  double latitude = 0;
  double longitude = 0;
};

// The smallest box in whole arc seconds that holds every one of `count`
// points (count at least 1): north and east rounded up, south and west down.
// Raises nothing.
WholeSecondBox enclosingBox(const SecondsPoint* points, std::size_t count);

// Whether the box stays on the globe: latitudes within ±90°, longitudes
// within ±180°, the limits themselves included. Raises nothing.
bool boxOnGlobe(const WholeSecondBox& box);

// A point given in signed arc seconds as the chain reads one: degrees,
// minutes and seconds of each, south and west marked. Raises 6 when a part
// is beyond the Single range.
PointRead pointOfSeconds(const SecondsPoint& seconds);
// The point's signed arc seconds, ((degrees * 60 + minutes) * 60 + seconds),
// negative in the south and the west. Raises nothing.
SecondsPoint secondsOfPoint(const PointRead& point);

// A Header's box (BoundsKind::header) moved as the chain moves a point: each
// of its four corners by shiftPoint with the chain's shifts and reference,
// then the smallest box in whole seconds that holds the four (enclosingBox).
// False, and `moved` left alone, when that box leaves the globe
// (boxOnGlobe). Raises what shiftPoint raises: 5, 6 or 11.
bool moveHeaderBox(const RewriteChain& chain, const SceneryBounds& header, WholeSecondBox& moved);

// A LatRange's band moved by `northShift` arc seconds: the bottom rounded
// down, the top up, to whole seconds. Gives false, and leaves `bottom` and
// `top` alone, when a moved latitude passes ±90°. Raises nothing.
bool moveLatitudeBand(const SceneryBounds& band, float northShift, long long& bottom,
                      long long& top);

// `line` with each of the first `count` bound words of `bounds` replaced by
// the text of its new value (boundText of `values[i]`, on the axis the word
// stands for: a Header's first two are latitudes, its last two longitudes; a
// LatRange's two are latitudes); everything between and after them kept as
// it stands. Raises nothing.
std::string replaceBounds(std::string_view line, const SceneryBounds& bounds,
                          const long long* values, std::size_t count);

}  // namespace tavrin
