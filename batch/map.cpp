// The picture of a move: two panels at one scale in kilometres, before
// about the reference point and after about the shifted one, with the
// chain's own distances, the lines of whole arc minutes where they fall,
// the Header boxes that stay behind and those the move takes along, the
// files told apart by their marks, an overview of the move on the globe and
// the lines the move could not take along. No label covers another or a
// box's line.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "rewrite/cosine.h"
#include "rewrite/scenery_bounds.h"
#include "runtime/cp850.h"

namespace tavrin::batch {

namespace {

using Extended = long double;

// Whether `text` from `at` starts a valid UTF-8 character; gives its length.
std::size_t utf8Length(std::string_view text, std::size_t at, char32_t& code) {
  // Reads text[at] unchecked, so `at` must lie inside the text; both callers loop only while it
  // does. A result of 0 means that no valid character starts here, and `code` may then hold a
  // half-built value.
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t least = 0;
  // The lead byte fixes the length and gives the top bits. C0 and C1 are left out because they
  // could only start overlong forms of ASCII. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its bytes are read, which keeps
  // the loop below within the view.
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // `least` catches overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates and codes above
  // 10FFFF, which F4 90 and higher would give, are no characters either.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Walks from character to character by the length found and gives up at the first byte that starts
// none. An empty text is valid.
bool isValidUtf8(std::string_view text) {
  char32_t code = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8Length(text, at, code);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The length of (x, y): the sum of the squares in the extended type and its
// square root, correctly rounded as every IEEE unit takes it, rounded once
// to a Double; where hypot's last bit depends on the C library.
double lengthOf(double x, double y) {
  return static_cast<double>(std::sqrt(Extended{x} * x + Extended{y} * y));
}

// The numbers of the picture, written digit by digit so that every C library
// and every locale gives the same bytes: `decimals` digits behind the point,
// rounded half away from zero, no minus sign for what rounds to zero.
void appendFixed(std::string& out, double value, int decimals) {
  double scaled = std::fabs(value);
  for (int k = 0; k < decimals; ++k) scaled *= 10;
  scaled = std::round(scaled);
  if (!(scaled < 1e18)) scaled = scaled > 0 ? 1e18 : 0;  // never for a drawn place
  auto whole = static_cast<unsigned long long>(scaled);
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0 || count <= decimals);
  if (value < 0 && scaled != 0) out += '-';
  for (int k = count - 1; k >= 0; --k) {
    out += digits[k];
    if (k == decimals && decimals > 0) out += '.';
  }
}

void appendNumber(std::string& out, double value) { appendFixed(out, value, 1); }

// An attribute with its number: ` name="value"`.
void appendAttribute(std::string& out, const char* name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendNumber(out, value);
  out += '"';
}

// A command of a path and its point: "M12.0 34.5".
void appendPathPoint(std::string& out, char command, double x, double y) {
  out += command;
  appendNumber(out, x);
  out += ' ';
  appendNumber(out, y);
}

// A path's horizontal line from (left, y) to `right`.
void appendHorizontal(std::string& out, double left, double y, double right) {
  appendPathPoint(out, 'M', left, y);
  out += 'H';
  appendNumber(out, right);
}

std::string number(double value, int decimals) {
  std::string text;
  appendFixed(text, value, decimals);
  return text;
}

// Three significant digits, for the scale's pixels per kilometre.
std::string significant3(double value) {
  int decimals = 0;
  for (double limit = 100; decimals < 6 && std::fabs(value) < limit; limit /= 10) ++decimals;
  return number(value, decimals);
}

// A colour for each statement word that rewrites a line, in the table's order.
constexpr const char* kKindColours[] = {"#d62728", "#1f77b4", "#2ca02c", "#ff7f0e"};
constexpr int kKinds = static_cast<int>(rewrittenKeywordCount());
static_assert(std::size(kKindColours) == rewrittenKeywordCount());
constexpr int kRefPointKind = static_cast<int>(PointKind::refPoint);

std::string kindName(int kind) {
  return std::string(rewrittenKeyword(static_cast<std::size_t>(kind)).written);
}

// The page: two square panels side by side, the rest below them.
constexpr double kPageWidth = 1100;
constexpr double kPanelSize = 500;
constexpr double kPanelTop = 70;
constexpr double kPanelLeft[2] = {30, 570};
constexpr double kCentreY = kPanelTop + kPanelSize / 2;
constexpr double kCentreX[2] = {kPanelLeft[0] + kPanelSize / 2, kPanelLeft[1] + kPanelSize / 2};
constexpr const char* kPanelTitles[2] = {"vorher", "nachher"};

// The place and size of panel `i`, closing the element it is in.
void appendPanelSquare(std::string& out, int i) {
  appendAttribute(out, "x", kPanelLeft[i]);
  appendAttribute(out, "y", kPanelTop);
  out += " width=\"500\" height=\"500\"/>";
}

// --- Where the labels go ---

// How much room a text takes, in units of its size: a generous width per
// character of the sans-serif faces browsers and rsvg-convert pick (W and M
// the widest, then the other capitals and m and w; bold a ninth wider), the
// ascent above the baseline and the descent below it.
constexpr double kWidestWidth = 1.0;
constexpr double kWideWidth = 0.8;
constexpr double kCharacterWidth = 0.62;
constexpr double kBoldFactor = 1.12;
constexpr double kAscent = 0.8;
constexpr double kDescent = 0.22;

struct Rectangle {
  double left = 0, top = 0, right = 0, bottom = 0;
};

double textWidth(std::string_view text, double size, bool bold = false) {
  double ems = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // within a character
    if (c == 'W' || c == 'M')
      ems += kWidestWidth;
    else if ((c >= 'A' && c <= 'Z') || c == 'm' || c == 'w')
      ems += kWideWidth;
    else
      ems += kCharacterWidth;
  }
  return ems * size * (bold ? kBoldFactor : 1);
}

Rectangle textRectangle(double x, double baseline, std::string_view text, double size,
                        bool bold = false) {
  return {x, baseline - size * kAscent, x + textWidth(text, size, bold),
          baseline + size * kDescent};
}

struct Segment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Whether a straight line piece passes through a rectangle (Liang and
// Barsky's clipping).
bool crosses(const Segment& s, const Rectangle& r) {
  double t0 = 0, t1 = 1;
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.x1 - r.left, r.right - s.x1, s.y1 - r.top, r.bottom - s.y1};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  return true;
}

// What is drawn where no label may go: the labels already placed, the marks
// and the lines of the boxes and bands.
struct Occupied {
  std::vector<Rectangle> areas;
  std::vector<Segment> lines;

  bool isFree(const Rectangle& wanted) const {
    constexpr double kGap = 1;
    const Rectangle r{wanted.left - kGap, wanted.top - kGap, wanted.right + kGap,
                      wanted.bottom + kGap};
    for (const Rectangle& a : areas)
      if (r.left < a.right && a.left < r.right && r.top < a.bottom && a.top < r.bottom)
        return false;
    for (const Segment& s : lines)
      if (crosses(s, r)) return false;
    return true;
  }
  void mark(double x, double y, double half) {
    areas.push_back({x - half, y - half, x + half, y + half});
  }
};

// A place offered to a label: its left end and baseline.
struct Spot {
  double x = 0, baseline = 0;
};

// The attributes of a text besides its place.
struct TextStyle {
  double size = 12;
  bool bold = false;
  const char* extra = "";  // further attributes, each with a leading blank
};

void appendText(std::string& out, double x, double baseline, std::string_view text,
                const TextStyle& style) {
  out += "<text";
  appendAttribute(out, "x", x);
  appendAttribute(out, "y", baseline);
  appendAttribute(out, "font-size", style.size);
  if (style.bold) out += " font-weight=\"bold\"";
  out += style.extra;
  out += '>' + xmlText(text) + "</text>";
}

// Puts the text at the first spot where it is free of everything taken and
// inside `within`, and takes its room; false, and nothing drawn, when no
// spot is.
bool placeText(std::string& out, Occupied& taken, const Rectangle& within,
               const std::vector<Spot>& spots, std::string_view text, const TextStyle& style) {
  for (const Spot& spot : spots) {
    const Rectangle r = textRectangle(spot.x, spot.baseline, text, style.size, style.bold);
    if (r.left < within.left || r.right > within.right || r.top < within.top ||
        r.bottom > within.bottom || !taken.isFree(r))
      continue;
    taken.areas.push_back(r);
    appendText(out, spot.x, spot.baseline, text, style);
    return true;
  }
  return false;
}

// A text on the page whose place is fixed by the layout: drawn and taken.
void putText(std::string& out, Occupied& taken, double x, double baseline, std::string_view text,
             const TextStyle& style) {
  taken.areas.push_back(textRectangle(x, baseline, text, style.size, style.bold));
  appendText(out, x, baseline, text, style);
  out += '\n';
}

// --- Geography ---

double kmPerDegreeOfLatitude(const EarthModel& earth) {
  return static_cast<double>(Extended{PI} * earth.meridianRadius / 180.0L);
}

// The reference point's longitude after the move, in signed degrees.
double shiftedLongitude(const MoveFacts& move) {
  return move.reference.referenceLongitude + move.eastShift / 3600.0;
}

// A panel's geography: where it is centred and how a point is mapped.
struct PanelGeometry {
  // 0 is the picture before the move, 1 the one after. It also indexes kPanelLeft and kCentreX.
  int panel = 0;
  double scale = 1;  // pixels per kilometre
  // Not owned. It must be set before any method but px and py is called, and the move must outlive
  // the geometry; renderMap sets it for both panels and uses them only within its own call.
  const MoveFacts* move = nullptr;

  double centreLatitude() const {
    return panel == 0 ? move->reference.referenceLatitude : move->referenceShift.shiftedLatitude;
  }
  double centreLongitude() const {
    return panel == 0 ? move->reference.referenceLongitude : shiftedLongitude(*move);
  }
  // Kilometres from the panel's centre of a point in signed degrees: the
  // east offset on the circle the chain uses for such a point.
  double xKm(double latitude, double longitude) const {
    const EarthModel& earth = move->earth;
    const double radius = panel == 0
                              ? parallelRadius(earth, move->reference.referenceLatitude, latitude)
                              : parallelRadius(earth, latitude, latitude);
    return static_cast<double>(Extended{PI} * (longitude - centreLongitude()) * radius / 180.0L);
  }
  double yKm(double latitude) const {
    return panel == 0 ? beforeYKm(*move, latitude) : afterYKm(*move, latitude);
  }
  double px(double km) const { return kCentreX[panel] + km * scale; }
  double py(double km) const { return kCentreY - km * scale; }
  Rectangle frame() const {
    return {kPanelLeft[panel], kPanelTop, kPanelLeft[panel] + kPanelSize, kPanelTop + kPanelSize};
  }
};

std::string minutesText(long minutes) {
  std::string text = std::to_string(minutes / 60) + "°";
  const long rest = minutes % 60;
  text += static_cast<char>('0' + rest / 10);
  text += static_cast<char>('0' + rest % 10);
  return text + "′";
}

// A line's label: with its minutes, or as whole degrees where the lines
// are whole degrees apart.
std::string degreesAndMinutes(long minutes, long step) {
  return step % 60 == 0 ? std::to_string(minutes / 60) + "°" : minutesText(minutes);
}

std::string latitudeLabel(long minutes, long step) {
  return (minutes < 0 ? "S" : "N") + degreesAndMinutes(std::labs(minutes), step);
}

// Shown within -180 to 180 degrees.
long wrappedMinutes(long minutes) {
  long m = minutes % (360 * 60);
  if (m > 180 * 60) m -= 360 * 60;
  if (m <= -180 * 60) m += 360 * 60;
  return m;
}

std::string longitudeLabel(long minutes, long step) {
  const long m = wrappedMinutes(minutes);
  return (m < 0 ? "W" : "E") + degreesAndMinutes(std::labs(m), step);
}

// The spacing of the lines, in arc minutes: whole minutes, coarser only
// where they would crowd a panel (`pixelsPerMinute` apart).
constexpr long kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 5400};

// Takes the first step wide enough, which is the finest one because kSteps ascends. At 3 pixels a
// minute and at least 12 wanted, 1 and 2 give 3 and 6, and 5 gives 15, so the step is 5. If none
// suffices, as with 0 pixels a minute, the coarsest is taken.
long lineStep(double pixelsPerMinute, double leastPixels) {
  for (const long step : kSteps)
    if (pixelsPerMinute * static_cast<double>(step) >= leastPixels) return step;
  return 5400;
}

// A step of lines in words: "1 Bogenminute", "5 Bogenminuten", "2 Grad".
std::string stepText(long minutes) {
  if (minutes % 60 == 0) return std::to_string(minutes / 60) + " Grad";
  return std::to_string(minutes) + (minutes == 1 ? " Bogenminute" : " Bogenminuten");
}

// Holds the ends of the meridians just short of the poles. A large extent can put the lower edge
// at -93°, which is no latitude; it becomes -89.99.
double clampLatitude(double latitude) {
  return latitude > 89.99 ? 89.99 : (latitude < -89.99 ? -89.99 : latitude);
}

std::string degreesText(double degrees, bool latitude) {
  const char* mark = latitude ? (degrees < 0 ? "S" : "N") : (degrees < 0 ? "W" : "E");
  return mark + number(std::fabs(degrees), 4) + "°";
}

// What follows the last slash: "a/b.txt" gives "b.txt". A path without a slash stays whole.
std::string shortName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- Marks ---

// The shapes that tell the files apart, in the order of the files; after
// them the same shapes again, hollow.
constexpr int kShapes = 5;

void appendMarker(std::string& out, std::uint32_t file, double x, double y, double r) {
  const int shape = static_cast<int>(file % kShapes);
  const bool hollow = (file / kShapes) % 2 == 1;
  const char* const fill = hollow ? " class=\"hollow\"" : "";
  if (shape == 0) {
    out += "<circle";
    out += fill;
    appendAttribute(out, "cx", x);
    appendAttribute(out, "cy", y);
    appendAttribute(out, "r", r);
    out += "/>";
    return;
  }
  // The corners about the centre, in units of r.
  static constexpr double kCorners[kShapes][4][2] = {
      {},
      {{-0.9, -0.9}, {0.9, -0.9}, {0.9, 0.9}, {-0.9, 0.9}},        // square
      {{0, -1.3}, {1.15, 0.75}, {-1.15, 0.75}, {0, -1.3}},         // triangle
      {{0, -1.3}, {1.3, 0}, {0, 1.3}, {-1.3, 0}},                  // diamond
      {{-1.15, -0.75}, {1.15, -0.75}, {0, 1.3}, {-1.15, -0.75}}};  // triangle down
  out += "<path";
  out += fill;
  out += " d=\"";
  for (int k = 0; k < 4; ++k)
    appendPathPoint(out, k == 0 ? 'M' : 'L', x + kCorners[shape][k][0] * r,
                    y + kCorners[shape][k][1] * r);
  out += "Z\"/>";
}

void drawReference(std::string& out, double x, double y, const std::string& title) {
  out += "<g class=\"ref\"><title>" + xmlText(title) + "</title><circle";
  appendAttribute(out, "cx", x);
  appendAttribute(out, "cy", y);
  out += " r=\"6\"/><path d=\"";
  appendPathPoint(out, 'M', x - 9, y);
  out += "h18";
  appendPathPoint(out, 'M', x, y - 9);
  out += "v18\"/></g>\n";
}

}  // namespace

PointKind kindOfKeywords(unsigned keywords) {
  return static_cast<PointKind>(rewritingKeyword(keywords));
}

bool readHeaderBox(std::string_view line, HeaderBox& box) {
  const SceneryBounds bounds = readSceneryBounds(line);
  if (bounds.kind != BoundsKind::header) return false;
  const auto degrees = [&bounds](int i) { return bounds.word[i].seconds / 3600.0; };
  box.north = std::fmax(degrees(0), degrees(1));
  box.south = std::fmin(degrees(0), degrees(1));
  box.east = std::fmax(degrees(2), degrees(3));
  box.west = std::fmin(degrees(2), degrees(3));
  return true;
}

// The latitude difference is turned into arc length on the meridian circle, positive to the north.
// The product runs in long double and is narrowed once at the end, to the float that MapPoint
// stores.
float beforeYKm(const MoveFacts& move, double latitude) {
  return static_cast<float>(Extended{latitude - move.reference.referenceLatitude} * PI *
                            move.earth.meridianRadius / 180.0L);
}

// Works from the point's own working values, so the offset and the radius must stem from the same
// run. Only arithmetic is done here; the radius is already computed.
float afterXKm(const ShiftWorking& shift) {
  return static_cast<float>(Extended{shift.newLongitudeOffset} * PI *
                            shift.radiusAtShiftedLatitude / 180.0L);
}

// Measured from the latitude the reference run reached, not from the old one plus the shift, so
// the moved reference point lies exactly at 0.
float afterYKm(const MoveFacts& move, double shiftedLatitude) {
  return static_cast<float>(Extended{shiftedLatitude - move.referenceShift.shiftedLatitude} * PI *
                            move.earth.meridianRadius / 180.0L);
}

std::string xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const std::size_t length = utf8Length(text, at, code);
    // Only the offending byte is converted, and reading goes on at the next, so one stray byte
    // does not spoil the valid characters after it. A lone 0x84 becomes ä.
    if (length == 0) {
      // Not UTF-8: the byte is one of the code page.
      appendUtf8OfCp850(out, static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    if (length == 1) {
      const char c = text[at];
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\n':
          // A parser turns a bare line end in an attribute value into a space; the character
          // reference survives, and it works in element text as well.
          out += "&#10;";
          break;
        case '\t':
          out += c;
          break;
        default:
          // XML 1.0 does not admit these control characters, not even as references, and a single
          // one would make the whole picture unreadable. A carriage return is among them.
          if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            out += "\uFFFD";
          else
            out += c;
      }
    } else if (code == 0xFFFE || code == 0xFFFF) {
      // Valid UTF-8, but excluded from the characters of XML. Surrogates need no test here, as
      // utf8Length has already refused them.
      out += "\uFFFD";
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

// Decides for the name as a whole: one invalid byte and all of it is read as code page 850, unlike
// xmlText, which decides byte by byte.
std::string utf8Name(std::string_view name) {
  return isValidUtf8(name) ? std::string(name) : cp850ToUtf8(name);
}

std::size_t shownByte(unsigned char byte, char (&shownAs)[4]) {
  if (byte == '\\') {
    shownAs[0] = shownAs[1] = '\\';
    return 2;
  }
  if ((byte >= 0x20 || byte == '\t') && byte != 0x7F) {
    shownAs[0] = static_cast<char>(byte);
    return 1;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  shownAs[0] = '\\';
  shownAs[1] = 'x';
  shownAs[2] = kHex[byte >> 4];
  shownAs[3] = kHex[byte & 15];
  return 4;
}

void appendShown(std::string& out, std::string_view text) {
  for (const char c : text) {
    char shownAs[4];
    out.append(shownAs, shownByte(static_cast<unsigned char>(c), shownAs));
  }
}

std::string shown(std::string_view text) {
  std::string out;
  appendShown(out, text);
  return out;
}

void appendShownCp850(std::string& out, std::string_view text) {
  for (const char c : text) {
    char shownAs[4];
    const std::size_t length = shownByte(static_cast<unsigned char>(c), shownAs);
    if (length == 1)
      appendUtf8OfCp850(out, static_cast<unsigned char>(c));
    else
      out.append(shownAs, length);
  }
}

std::string shownName(std::string_view name) { return shown(utf8Name(name)); }

namespace {

// The steps of a panel's lines, in arc minutes.
struct GridSteps {
  long latitude = 1;
  long longitude = 1;
};

// The lines of whole arc minutes (or coarser) of a panel and their labels,
// each label on a free spot along its line, or left out when none is.
GridSteps drawGrid(std::string& out, Occupied& taken, const PanelGeometry& g, double halfKm) {
  const MoveFacts& move = *g.move;
  const Rectangle frame = g.frame();
  const double left = frame.left;
  const double right = frame.right;
  const double top = frame.top;
  const double bottom = frame.bottom;
  const TextStyle style{10, false, ""};
  GridSteps steps;

  const double latitudeSpan = halfKm / kmPerDegreeOfLatitude(move.earth);
  const double lowLatitude = g.centreLatitude() - latitudeSpan;
  const double highLatitude = g.centreLatitude() + latitudeSpan;
  const double latitudePixels = kmPerDegreeOfLatitude(move.earth) / 60 * g.scale;
  steps.latitude = lineStep(latitudePixels, 24);
  const long latitudeLabels = lineStep(latitudePixels, 18);
  std::string labels;
  out += "<g class=\"grid\">\n";
  for (long m = static_cast<long>(std::ceil(lowLatitude * 60 / steps.latitude)) * steps.latitude;
       m <= highLatitude * 60; m += steps.latitude) {
    if (std::labs(m) > 90 * 60) continue;
    const double y = g.py(g.yKm(m / 60.0));
    if (y < top || y > bottom) continue;
    out += "<path d=\"";
    appendHorizontal(out, left, y, right);
    out += "\"/>\n";
    if (m % latitudeLabels != 0) continue;
    // Above the line, else below it, from the left edge along it.
    std::vector<Spot> spots;
    for (int k = 0; k < 12; ++k) {
      const double x = left + 3 + k * 40;
      spots.push_back({x, y - 4});
      spots.push_back({x, y + 11});
    }
    if (placeText(labels, taken, frame, spots, latitudeLabel(m, latitudeLabels), style))
      labels += '\n';
  }

  const double centreRadius = parallelRadius(move.earth, g.centreLatitude(), g.centreLatitude());
  const double kmPerDegreeOfLongitude = std::fabs(PI * centreRadius / 180.0);
  double longitudeSpan = kmPerDegreeOfLongitude > 1e-9 ? halfKm / kmPerDegreeOfLongitude : 180;
  if (longitudeSpan > 180) longitudeSpan = 180;
  const double longitudePixels = kmPerDegreeOfLongitude / 60 * g.scale;
  steps.longitude = lineStep(longitudePixels, 24);
  const long longitudeLabels = lineStep(longitudePixels, 64);
  const double lowLongitude = g.centreLongitude() - longitudeSpan;
  const double highLongitude = g.centreLongitude() + longitudeSpan;
  const double southEdge = clampLatitude(lowLatitude);
  const double northEdge = clampLatitude(highLatitude);
  std::vector<long> meridians;
  for (long m = static_cast<long>(std::ceil(lowLongitude * 60 / steps.longitude)) * steps.longitude;
       m <= highLongitude * 60; m += steps.longitude) {
    // A meridian once, however far the panel reaches round the globe.
    const long wrapped = wrappedMinutes(m);
    if (std::find(meridians.begin(), meridians.end(), wrapped) != meridians.end()) continue;
    meridians.push_back(wrapped);
    const double longitude = m / 60.0;
    constexpr int kSamples = 16;
    double xs[kSamples + 1], ys[kSamples + 1];
    out += "<path d=\"";
    for (int k = 0; k <= kSamples; ++k) {
      const double latitude = southEdge + (northEdge - southEdge) * k / kSamples;
      xs[k] = g.px(g.xKm(latitude, longitude));
      ys[k] = g.py(g.yKm(latitude));
      appendPathPoint(out, k == 0 ? 'M' : 'L', xs[k], ys[k]);
    }
    out += "\"/>\n";
    if (m % longitudeLabels != 0) continue;
    // Beside the line at the bottom edge, else at the top, else along it.
    std::vector<Spot> spots{{xs[0] + 2, bottom - 3}, {xs[kSamples] + 2, top + 11}};
    for (int k = 1; k < kSamples; ++k) spots.push_back({xs[k] + 2, ys[k] - 3});
    if (placeText(labels, taken, frame, spots, longitudeLabel(m, longitudeLabels), style))
      labels += '\n';
  }
  out += labels;
  out += "</g>\n";
  return steps;
}

// A box as a closed outline, the parallels straight, the meridians as the
// chain's distances make them; its pieces inside the panel are taken from
// the labels. `inside` tells whether any of it lies in the panel.
std::string boxOutline(const PanelGeometry& g, const HeaderBox& box, Occupied& taken,
                       bool& inside) {
  std::string d;
  constexpr int kSamples = 8;
  const double corners[5][2] = {{box.north, box.west},
                                {box.north, box.east},
                                {box.south, box.east},
                                {box.south, box.west},
                                {box.north, box.west}};
  const Rectangle frame = g.frame();
  inside = false;
  double firstX = 0, firstY = 0, lastX = 0, lastY = 0;
  for (int edge = 0; edge < 4; ++edge) {
    for (int k = 0; k < kSamples; ++k) {
      const double t = static_cast<double>(k) / kSamples;
      const double latitude = corners[edge][0] + (corners[edge + 1][0] - corners[edge][0]) * t;
      const double longitude = corners[edge][1] + (corners[edge + 1][1] - corners[edge][1]) * t;
      const double x = g.px(g.xKm(latitude, longitude));
      const double y = g.py(g.yKm(latitude));
      if (x >= frame.left && x <= frame.right && y >= frame.top && y <= frame.bottom) inside = true;
      if (d.empty()) {
        firstX = x;
        firstY = y;
      } else {
        taken.lines.push_back({lastX, lastY, x, y});
      }
      lastX = x;
      lastY = y;
      appendPathPoint(d, d.empty() ? 'M' : 'L', x, y);
    }
  }
  taken.lines.push_back({lastX, lastY, firstX, firstY});
  d += 'Z';
  return d;
}

std::string boxTitle(const MapRecord& record, const char* what, const HeaderBox& box, bool band) {
  std::string title = std::string(band ? "LatRange " : "Header ") +
                      shortName(record.fileNames[box.file]) + ":" + std::to_string(box.line) + " " +
                      what + ": " + degreesText(box.south, true) + " " +
                      degreesText(box.north, true);
  if (!band) title += " " + degreesText(box.west, false) + " " + degreesText(box.east, false);
  return title;
}

// A LatRange's band across the panel: its two parallels and the strip
// between them.
std::string bandDrawing(const PanelGeometry& g, const HeaderBox& band, Occupied& taken) {
  const Rectangle frame = g.frame();
  const double north = g.py(g.yKm(band.north));
  const double south = g.py(g.yKm(band.south));
  std::string out = "<rect";
  appendAttribute(out, "x", frame.left);
  appendAttribute(out, "y", north);
  out += " width=\"500\"";
  appendAttribute(out, "height", std::fmax(south - north, 0));
  out += "/><path d=\"";
  for (const double y : {north, south}) {
    appendHorizontal(out, frame.left, y, frame.right);
    taken.lines.push_back({frame.left, y, frame.right, y});
  }
  out += "\"/>";
  return out;
}

// A place in kilometres from a panel's centre, east and north.
struct KmPoint {
  double x = 0, y = 0;
};

// The boxes and bands of a panel: the Header boxes that stay behind, and
// those the move took along, before in the first panel and after in the
// second. Gives the centre (km) of the first box that stays and lies wholly
// outside the panel, when there is one.
std::string drawBoxes(const MapRecord& record, const PanelGeometry& g, Occupied& taken,
                      std::optional<KmPoint>& outside) {
  std::string out;
  outside.reset();
  const char* const what = g.panel == 0 ? "vor der Verschiebung" : "verschoben";
  for (const MovedBounds& moved : record.moved.kept) {
    const HeaderBox& box = g.panel == 0 ? moved.before : moved.after;
    if (moved.band) {
      out += "<g class=\"band\"><title>" + xmlText(boxTitle(record, what, box, true)) + "</title>" +
             bandDrawing(g, box, taken) + "</g>\n";
    } else {
      bool inside = false;
      out += "<path class=\"moved\" d=\"" + boxOutline(g, box, taken, inside) + "\"><title>" +
             xmlText(boxTitle(record, what, box, false)) + "</title></path>\n";
    }
  }
  for (const HeaderBox& box : record.headers.kept) {
    bool inside = false;
    out += "<path class=\"box\" d=\"" + boxOutline(g, box, taken, inside) + "\"><title>" +
           xmlText(boxTitle(record, "bleibt", box, false)) + "</title></path>\n";
    if (!inside && !outside) {
      const double latitude = (box.north + box.south) / 2;
      outside = KmPoint{g.xKm(latitude, (box.east + box.west) / 2), g.yKm(latitude)};
    }
  }
  return out;
}

// One panel: its title, frame, grid and boxes, and a mark on its edge
// towards the first box that stays outside it. The marks of the points and
// of the reference point are taken before, so that no label covers them.
GridSteps drawPanel(std::string& body, Occupied& taken, const MapRecord& record,
                    const PanelGeometry& g, double halfKm) {
  const int i = g.panel;
  putText(body, taken, kPanelLeft[i], kPanelTop - 8, kPanelTitles[i], TextStyle{16, true, ""});
  std::optional<KmPoint> outside;
  const std::string boxes = drawBoxes(record, g, taken, outside);
  // The mark of a box away from the panel is taken before the labels too.
  double markX = 0, markY = 0, ux = 0, uy = -1;
  const double length = outside ? lengthOf(outside->x, outside->y) : 0;
  if (outside) {
    if (length > 0) {
      ux = outside->x / length;
      uy = outside->y / length;
    }
    const double reach = kPanelSize / 2 - 14;
    const double t = reach / std::fmax(std::fabs(ux), std::fabs(uy));
    markX = kCentreX[i] + ux * t;
    markY = kCentreY - uy * t;
    taken.mark(markX, markY, 5);
  }
  body += "<g id=\"" + std::string(kPanelTitles[i]) + '"';
  appendAttribute(body, "data-x0", kCentreX[i]);
  appendAttribute(body, "data-y0", kCentreY);
  body += " data-px-per-km=\"" + number(g.scale, 6) + "\" clip-path=\"url(#clip" +
          std::to_string(i) + ")\">\n";
  body += "<rect class=\"frame\"";
  appendPanelSquare(body, i);
  body += '\n';
  const GridSteps steps = drawGrid(body, taken, g, halfKm);
  // The name of a box away from the panel, where the grid's labels leave room
  // (its mark's tooltip names it all the same).
  std::string away;
  if (outside) {
    const std::string text = "Header-Rahmen " + number(length, 1) + " km";
    const TextStyle style{12, false, ""};
    const double width = textWidth(text, 12);
    // Beside the mark towards the panel's inside, else above or below it.
    std::vector<Spot> spots;
    for (int k = 0; k < 4; ++k) {
      const double along = k * 14;
      spots.push_back(
          {ux > 0 ? markX - width - 8 : markX + 8, markY + 4 + (uy > 0 ? along : -along)});
      spots.push_back(
          {markX - width / 2 - (ux > 0 ? along * 3 : -along * 3), uy > 0 ? markY + 18 : markY - 8});
    }
    away = "<g class=\"away\"><circle";
    appendAttribute(away, "cx", markX);
    appendAttribute(away, "cy", markY);
    away += " r=\"4\"><title>" + xmlText(text) + "</title></circle>";
    placeText(away, taken, g.frame(), spots, text, style);
    away += "</g>\n";
  }
  body += boxes;
  body += "</g>\n";
  body += away;
  return steps;
}

// The points, each with both its places and one tooltip: those of one kind
// of statement, or all other kinds.
void drawPoints(std::string& body, const MapRecord& record, const PanelGeometry (&panels)[2],
                int onlyKind, bool allBut) {
  for (const MapPoint& p : record.points.kept) {
    const int kind = static_cast<int>(p.kind);
    if ((kind == onlyKind) == allBut) continue;
    const double radius = kind == kRefPointKind ? 4 : 3;
    body += "<g class=\"k";
    body += static_cast<char>('0' + kind);
    body += "\"><title>";
    body += xmlText(shortName(record.fileNames[p.file]) + ":" + std::to_string(p.line) + " " +
                    kindName(kind) + "\nvorher " + cp850ToUtf8(p.before) + "\nnachher " +
                    cp850ToUtf8(p.after));
    body += "</title>";
    appendMarker(body, p.file, panels[0].px(p.beforeX), panels[0].py(p.beforeY), radius);
    appendMarker(body, p.file, panels[1].px(p.afterX), panels[1].py(p.afterY), radius);
    body += "</g>\n";
  }
}

// The room of every mark in the panels, for the labels to keep clear of.
void takeMarks(Occupied& taken, const MapRecord& record, const PanelGeometry (&panels)[2]) {
  for (const MapPoint& p : record.points.kept) {
    taken.mark(panels[0].px(p.beforeX), panels[0].py(p.beforeY), 5);
    taken.mark(panels[1].px(p.afterX), panels[1].py(p.afterY), 5);
  }
  for (int i = 0; i < 2; ++i) taken.mark(kCentreX[i], kCentreY, 10);
}

// 10^k for |k| <= 22 rounded once: exact for k >= 0, a negative power one
// correctly rounded division.
double powerOfTen(int k) {
  double exact = 1;
  for (int i = 0; i < (k < 0 ? -k : k); ++i) exact *= 10;
  return k < 0 ? 1 / exact : exact;
}

// The largest power of ten at most `wanted`, from 10^-22 to 10^22 (a scale
// bar's wanted length is 0.02 km or more, and far below 10^22): a search
// by the rounded powers themselves, where floor(log10(wanted)) would depend
// on the C library's logarithm next to a power of ten.
double powerOfTenBelow(double wanted) {
  int k = 0;
  while (k < 22 && powerOfTen(k + 1) <= wanted) ++k;
  while (k > -22 && powerOfTen(k) > wanted) --k;
  return powerOfTen(k);
}

// A scale bar of a round length near 120 pixels.
void drawScaleBar(std::string& out, Occupied& taken, double scale, double x, double y) {
  const double wanted = 120 / scale;  // kilometres
  double length = powerOfTenBelow(wanted);
  for (const double factor : {5.0, 2.0, 1.0})
    if (length * factor <= wanted) {
      length *= factor;
      break;
    }
  const double pixels = length * scale;
  // 1, 2 or 5 times a power of ten: whole kilometres, or whole metres (the
  // panels span at least 100 m).
  const std::string label =
      length >= 1 ? number(length, 0) + " km" : number(length * 1000, 0) + " m";
  out += "<g class=\"scale\"><path d=\"";
  appendPathPoint(out, 'M', x, y - 4);
  out += "v4h";
  appendNumber(out, pixels);
  out += "v-4\"/>";
  taken.areas.push_back({x, y - 5, x + pixels, y + 1});
  putText(out, taken, x + pixels + 6, y, label, TextStyle{});
  out += "</g>\n";
}

// The legend's entries, laid out in rows; gives the last row's baseline.
struct LegendRow {
  std::string& body;
  Occupied& taken;
  double x = kPanelLeft[0];
  double y = 0;

  // Room for an entry of `markWidth` and `text`; a new row when the page
  // ends. Gives the entry's left end.
  double next(double markWidth, const std::string& text) {
    const double width = markWidth + textWidth(text, 12);
    if (x > kPanelLeft[0] && x + width > kPageWidth - 30) newRow();
    const double at = x;
    x += width + 22;
    putText(body, taken, at + markWidth, y, text, TextStyle{});
    taken.areas.push_back({at, y - 10, at + markWidth, y + 2});
    return at;
  }
  void newRow() {
    x = kPanelLeft[0];
    y += 20;
  }
};

void appendSwatch(std::string& out, const char* cls, double x, double y) {
  out += "<path class=\"";
  out += cls;
  out += "\" d=\"";
  appendPathPoint(out, 'M', x, y - 9);
  out += "h16v10h-16Z\"/>";
}

std::string gridCaption(const GridSteps (&steps)[2]) {
  const bool same =
      steps[0].latitude == steps[1].latitude && steps[0].longitude == steps[1].longitude;
  const auto both = [](const GridSteps& s) {
    if (s.latitude == s.longitude) return "Breite und Länge im Abstand von " + stepText(s.latitude);
    return "Breite im Abstand von " + stepText(s.latitude) + ", Länge von " + stepText(s.longitude);
  };
  if (same) return "graue Linien: " + both(steps[0]);
  return "graue Linien vorher: " + both(steps[0]) + "; nachher: " + both(steps[1]);
}

// The scale bars under the panels, from `y` on, and the legend below them;
// gives the legend's last row.
double drawLegend(std::string& body, Occupied& taken, const MapRecord& record,
                  const GridSteps (&steps)[2], double scale, double y) {
  drawScaleBar(body, taken, scale, kPanelLeft[0], y);
  drawScaleBar(body, taken, scale, kPanelLeft[1], y);
  LegendRow row{body, taken, kPanelLeft[0], y + 24};
  for (int kind = 0; kind < kKinds; ++kind) {
    const double at = row.next(14, kindName(kind));
    body += "<g class=\"k" + std::to_string(kind) + "\">";
    appendMarker(body, 0, at + 5, row.y - 4, 4);
    body += "</g>\n";
  }
  const double at = row.next(24, "Referenzpunkt");
  drawReference(body, at + 9, row.y - 4, "Referenzpunkt");
  const bool anyMoved = !record.moved.kept.empty();
  bool anyBand = false, anyBox = false;
  for (const MovedBounds& moved : record.moved.kept) (moved.band ? anyBand : anyBox) = true;
  if (!record.headers.kept.empty() || !anyMoved) {
    const double boxAt = row.next(22, "Header-Rahmen (bleibt)");
    appendSwatch(body, "box", boxAt, row.y);
    body += '\n';
  }
  if (anyBox) {
    const double boxAt = row.next(22, "Header-Rahmen (verschoben)");
    appendSwatch(body, "moved", boxAt, row.y);
    body += '\n';
  }
  if (anyBand) {
    const double bandAt = row.next(22, "LatRange-Band (verschoben)");
    body += "<g class=\"band\">";
    appendSwatch(body, "", bandAt, row.y);
    body += "</g>\n";
  }
  row.next(0, gridCaption(steps));
  if (record.fileNames.size() > 1) {
    // The files by their marks.
    row.newRow();
    constexpr std::size_t kListed = 2 * kShapes;
    for (std::size_t file = 0; file < record.fileNames.size() && file < kListed; ++file) {
      const double fileAt = row.next(14, shortName(record.fileNames[file]));
      body += "<g class=\"file\">";
      appendMarker(body, static_cast<std::uint32_t>(file), fileAt + 5, row.y - 4, 4);
      body += "</g>\n";
    }
    if (record.fileNames.size() > kListed)
      row.next(0, "… und " + std::to_string(record.fileNames.size() - kListed) +
                      " weitere Dateien (Zeichen wiederholt)");
  }
  return row.y;
}

// An equirectangular view of part of the globe: a place in degrees to
// pixels, the longitudes unwrapped about `centreLongitude`.
struct GlobeView {
  Rectangle frame;
  double centreLatitude = 0, centreLongitude = 0;
  double pixelsPerDegree = 1;
  double squeeze = 1;  // the cosine of the centre latitude, for the longitudes

  double x(double longitude) const {
    return (frame.left + frame.right) / 2 +
           (longitude - centreLongitude) * squeeze * pixelsPerDegree;
  }
  double y(double latitude) const {
    return (frame.top + frame.bottom) / 2 - (latitude - centreLatitude) * pixelsPerDegree;
  }
};

// A graticule's line: whole degrees as such, others with their minutes.
std::string graticuleText(long minutes) {
  return minutes % 60 == 0 ? std::to_string(minutes / 60) + "°" : minutesText(minutes);
}

// The graticule of a view: lines `step` minutes apart, labelled where they
// are free, in the group already opened.
void drawGraticule(std::string& out, Occupied& taken, const GlobeView& v, long latitudeStep,
                   long longitudeStep, const char* lineClass) {
  const Rectangle& f = v.frame;
  const double halfHeight = (f.bottom - f.top) / 2 / v.pixelsPerDegree;
  const double halfWidth = (f.right - f.left) / 2 / (v.pixelsPerDegree * v.squeeze);
  const double south = std::fmax(v.centreLatitude - halfHeight, -90);
  const double north = std::fmin(v.centreLatitude + halfHeight, 90);
  const TextStyle style{10, false, ""};
  std::string lines, labels;
  for (long m = static_cast<long>(std::ceil(south * 60 / latitudeStep)) * latitudeStep;
       m <= north * 60; m += latitudeStep) {
    const double y = v.y(m / 60.0);
    appendHorizontal(lines, f.left, y, f.right);
    const std::string text =
        m == 0 ? std::string("0°") : graticuleText(std::labs(m)) + (m < 0 ? "S" : "N");
    std::vector<Spot> spots;
    for (int k = 0; k < 6; ++k) {
      spots.push_back({f.left + 3 + k * 45, y - 4});
      spots.push_back({f.left + 3 + k * 45, y + 11});
    }
    if (placeText(labels, taken, f, spots, text, style)) labels += '\n';
  }
  const double west = v.centreLongitude - halfWidth;
  const double east = v.centreLongitude + halfWidth;
  for (long m = static_cast<long>(std::ceil(west * 60 / longitudeStep)) * longitudeStep;
       m <= east * 60; m += longitudeStep) {
    const double x = v.x(m / 60.0);
    appendPathPoint(lines, 'M', x, v.y(north));
    lines += 'V';
    appendNumber(lines, v.y(south));
    const long wrapped = wrappedMinutes(m);
    const std::string text = wrapped == 0 || wrapped == 180 * 60
                                 ? graticuleText(std::labs(wrapped))
                                 : graticuleText(std::labs(wrapped)) + (wrapped < 0 ? "W" : "E");
    std::vector<Spot> spots;
    for (int k = 0; k < 6; ++k) spots.push_back({x + 2, f.bottom - 3 - k * 28});
    if (placeText(labels, taken, f, spots, text, style)) labels += '\n';
  }
  out += "<path class=\"";
  out += lineClass;
  out += "\" d=\"" + lines + "\"/>\n" + labels;
}

// The old and the new place of the reference point in a view, the move
// between them, and, when `named`, their names beside them.
void drawPlaces(std::string& out, Occupied& taken, const GlobeView& v, const GeoPoint& from,
                const GeoPoint& to, bool named) {
  const double x0 = v.x(from.longitude), y0 = v.y(from.latitude);
  const double x1 = v.x(to.longitude), y1 = v.y(to.latitude);
  out += "<g class=\"move\"><path d=\"";
  appendPathPoint(out, 'M', x0, y0);
  appendPathPoint(out, 'L', x1, y1);
  const double length = lengthOf(x1 - x0, y1 - y0);
  if (length > 12) {
    // An arrowhead at the new place, outside its ring.
    const double ux = (x1 - x0) / length, uy = (y1 - y0) / length;
    const double tipX = x1 - ux * 5, tipY = y1 - uy * 5;
    appendPathPoint(out, 'M', tipX - ux * 7 - uy * 4, tipY - uy * 7 + ux * 4);
    appendPathPoint(out, 'L', tipX, tipY);
    appendPathPoint(out, 'L', tipX - ux * 7 + uy * 4, tipY - uy * 7 - ux * 4);
  }
  out += "\"/><circle class=\"old\"";
  appendAttribute(out, "cx", x0);
  appendAttribute(out, "cy", y0);
  out += " r=\"3\"/><circle class=\"new\"";
  appendAttribute(out, "cx", x1);
  appendAttribute(out, "cy", y1);
  out += " r=\"4\"/></g>\n";
  taken.lines.push_back({x0, y0, x1, y1});
  taken.mark(x0, y0, 4);
  taken.mark(x1, y1, 5);
  if (!named) return;
  const TextStyle style{11, true, ""};
  const struct {
    double x, y;
    const char* name;
  } places[] = {{x0, y0, "vorher"}, {x1, y1, "nachher"}};
  for (const auto& place : places) {
    const double width = textWidth(place.name, 11, true);
    const std::vector<Spot> spots{
        {place.x + 8, place.y + 4},         {place.x - width - 8, place.y + 4},
        {place.x - width / 2, place.y - 9}, {place.x - width / 2, place.y + 17},
        {place.x + 8, place.y - 8},         {place.x - width - 8, place.y + 16}};
    if (placeText(out, taken, v.frame, spots, place.name, style)) out += '\n';
  }
}

// The two views of the overview below the row `top`: the globe, 1 pixel
// per degree, with the longitudes shown within ±180°, and the region of the
// move, both places with room about them, at least half a degree; with the
// reference point before and after the move in each.
struct WorldViews {
  GlobeView world;
  GlobeView region;
  GeoPoint from, to;            // the reference point before and after
  GeoPoint worldFrom, worldTo;  // the same on the globe's longitudes
};

constexpr double kRegionWidth = 300, kRegionHeight = 180;

WorldViews worldViews(const MoveFacts& move, double top) {
  WorldViews views;
  views.from = {move.reference.referenceLatitude, move.reference.referenceLongitude};
  views.to = {move.referenceShift.shiftedLatitude, shiftedLongitude(move)};
  const GeoPoint& from = views.from;
  const GeoPoint& to = views.to;

  views.world = {{30, top, 390, top + 180}, 0, 0, 1, 1};
  const auto onWorld = [](const GeoPoint& p) {
    double longitude = std::fmod(p.longitude + 180, 360);
    if (longitude < 0) longitude += 360;
    return GeoPoint{p.latitude, longitude - 180};
  };
  views.worldFrom = onWorld(from);
  views.worldTo = onWorld(to);
  // The move drawn the short way round: beyond the edge, clipped.
  views.worldTo.longitude = views.worldFrom.longitude + (to.longitude - from.longitude);

  const double middleLatitude = (from.latitude + to.latitude) / 2;
  const double middleLongitude = (from.longitude + to.longitude) / 2;
  const double squeeze = std::fmax(
      static_cast<double>(cosineExtended(middleLatitude * static_cast<double>(PI) / 180)), 0.05);
  const double needX = std::fabs(to.longitude - from.longitude) * squeeze * 1.5 + 0.5;
  const double needY = std::fabs(to.latitude - from.latitude) * 1.5 + 0.5;
  const double regionScale = std::fmin(kRegionWidth / needX, kRegionHeight / needY);
  views.region = {{420, top, 420 + kRegionWidth, top + kRegionHeight},
                  middleLatitude,
                  middleLongitude,
                  regionScale,
                  squeeze};
  return views;
}

// Opens the group of view `k` (0 the globe, 1 the region): its clip and its
// background.
void openView(std::string& body, int k, const GlobeView& v) {
  const auto appendFrame = [&] {
    body += "<rect";
    appendAttribute(body, "x", v.frame.left);
    appendAttribute(body, "y", v.frame.top);
    appendAttribute(body, "width", v.frame.right - v.frame.left);
    body += " height=\"180\"/>";
  };
  body += "<clipPath id=\"clipw" + std::to_string(k) + "\">";
  appendFrame();
  body += "</clipPath>\n<g class=\"world\" clip-path=\"url(#clipw" + std::to_string(k) + ")\">";
  appendFrame();
  body += '\n';
}

// The globe's view: where the region lies on it, unless it is too small to
// see, its graticule and the places above the lines.
void drawGlobe(std::string& body, Occupied& taken, const WorldViews& views) {
  const GlobeView& world = views.world;
  const GlobeView& region = views.region;
  const double w = kRegionWidth / (region.pixelsPerDegree * region.squeeze);
  const double h = kRegionHeight / region.pixelsPerDegree;
  if (w > 2 && h > 2) {
    body += "<path class=\"region\" d=\"";
    appendPathPoint(
        body, 'M',
        world.x(views.worldFrom.longitude + (region.centreLongitude - views.from.longitude)) -
            w / 2,
        world.y(region.centreLatitude) - h / 2);
    body += 'h';
    appendNumber(body, w);
    body += 'v';
    appendNumber(body, h);
    body += 'h';
    appendNumber(body, -w);
    body += "Z\"/>\n";
  }
  // The places take their room first, and are drawn above the lines.
  std::string places;
  drawPlaces(places, taken, world, views.worldFrom, views.worldTo, false);
  drawGraticule(body, taken, world, 1800, 3600, "graticule");
  body += places;
}

// The region's view: the places and a graticule as fine as the region is.
void drawRegion(std::string& body, Occupied& taken, const WorldViews& views) {
  const GlobeView& region = views.region;
  std::string places;
  drawPlaces(places, taken, region, views.from, views.to, true);
  const long latitudeStep = lineStep(region.pixelsPerDegree / 60, 40);
  const long longitudeStep = lineStep(region.pixelsPerDegree * region.squeeze / 60, 50);
  drawGraticule(body, taken, region, latitudeStep, longitudeStep, "graticule");
  body += places;
}

// The move's figures from the row `textY` on: the reference point before
// and after, the shift in seconds and kilometres, and with the panels their
// scale. Gives where they end.
double drawMoveFigures(std::string& body, Occupied& taken, const MoveFacts& move,
                       const WorldViews& views, bool panels, double scale, double textY) {
  const GeoPoint& from = views.from;
  const GeoPoint& to = views.to;
  const double northKm = static_cast<double>(Extended{move.northShift} / 3600.0L * PI *
                                             move.earth.meridianRadius / 180.0L);
  const double eastKm =
      static_cast<double>(Extended{move.eastShift} / 3600.0L * PI *
                          parallelRadius(move.earth, to.latitude, to.latitude) / 180.0L);
  const TextStyle style{};
  putText(body, taken, 30, textY,
          "Referenzpunkt vorher: " + move.referenceBefore + "  (" +
              degreesText(from.latitude, true) + " " + degreesText(from.longitude, false) + ")",
          style);
  textY += 16;
  putText(body, taken, 30, textY, "Referenzpunkt nachher: " + move.referenceAfter, style);
  textY += 16;
  putText(body, taken, 30, textY,
          "Verschiebung: " + shortestAnswerText(move.northShift) + "″ nach Norden (" +
              number(northKm, 3) + " km), " + shortestAnswerText(move.eastShift) +
              "″ nach Osten (" + number(eastKm, 3) + " km auf der neuen Breite)",
          style);
  textY += 16;
  if (panels) {
    putText(body, taken, 30, textY,
            "Maßstab beider Bilder: 1 km = " + significant3(scale) + " Pixel; x Ost-West-" +
                "Abstand vom Meridian des Referenzpunkts, y Abstand entlang des Meridians",
            style);
    textY += 16;
  }
  return textY;
}

// The overview below the legend's row `y`: the whole globe with its
// graticule, both places of the reference point and the move between them,
// and beside it the region of the move, near enough to tell the places
// apart; below them the move's figures. Gives where they end.
double drawWorld(std::string& body, Occupied& taken, const MoveFacts& move, bool panels,
                 double scale, double y) {
  const double top = y + 24;
  const WorldViews views = worldViews(move, top);
  body += "<text x=\"30\" y=\"";
  appendNumber(body, top - 6);
  body += "\" font-size=\"12\" font-weight=\"bold\">Übersicht</text>\n";
  taken.areas.push_back(textRectangle(30, top - 6, "Übersicht", 12, true));
  for (int k = 0; k < 2; ++k) {
    const GlobeView& v = k == 0 ? views.world : views.region;
    openView(body, k, v);
    if (k == 0)
      drawGlobe(body, taken, views);
    else
      drawRegion(body, taken, views);
    body += "</g>\n";
    taken.lines.push_back({v.frame.left, v.frame.top, v.frame.right, v.frame.top});
    taken.lines.push_back({v.frame.left, v.frame.bottom, v.frame.right, v.frame.bottom});
  }
  return drawMoveFigures(body, taken, move, views, panels, scale, top + 180 + 20);
}

void appendLine(std::string& out, Occupied& taken, double x, double& y, const std::string& text,
                bool heading) {
  const TextStyle style =
      heading ? TextStyle{12, true, ""} : TextStyle{11, false, " class=\"list\""};
  putText(out, taken, x, y, text, style);
  y += 16;
}

void listLines(std::string& out, Occupied& taken, double& y, const MapRecord& record,
               const std::string& heading, const std::vector<ListedLine>& lines,
               std::uint64_t count) {
  appendLine(out, taken, 30, y, heading + ": " + std::to_string(count), true);
  for (const ListedLine& line : lines)
    appendLine(
        out, taken, 40, y,
        shortName(record.fileNames[line.file]) + ":" + std::to_string(line.line) + ": " + line.text,
        false);
  if (count > lines.size())
    appendLine(out, taken, 40, y, "… und " + std::to_string(count - lines.size()) + " weitere",
               false);
  y += 8;
}

// The caption and the lines the move left, from `y` on; gives where they end.
double drawCaption(std::string& body, Occupied& taken, const MapRecord& record, double y) {
  const std::uint64_t offered = record.points.offered;
  const std::uint64_t drawn = record.points.kept.size();
  std::string caption = std::to_string(offered) + " umgeschriebene Anweisungen aus " +
                        std::to_string(record.fileNames.size()) +
                        (record.fileNames.size() == 1 ? " Datei" : " Dateien");
  if (drawn < offered)
    caption += "; gezeichnet " + std::to_string(drawn) + " (jede " +
               std::to_string(record.points.step) + ". Anweisung), nicht gezeichnet " +
               std::to_string(offered - drawn);
  else if (offered > 0)
    caption += ", alle gezeichnet";
  if (record.headers.offered > record.headers.kept.size())
    caption += "; Header-Rahmen gezeichnet " + std::to_string(record.headers.kept.size()) +
               " von " + std::to_string(record.headers.offered);
  if (record.moved.offered > record.moved.kept.size())
    caption += "; verschobene Rahmen und Bänder gezeichnet " +
               std::to_string(record.moved.kept.size()) + " von " +
               std::to_string(record.moved.offered);
  appendLine(body, taken, 30, y, caption, true);
  y += 8;
  if (!record.notWritten.empty()) {
    appendLine(body, taken, 30, y, "Nicht geschrieben: " + std::to_string(record.notWritten.size()),
               true);
    for (const std::string& report : record.notWritten)
      appendLine(body, taken, 40, y, report, false);
    y += 8;
  }
  listLines(body, taken, y, record, "Anweisungen ohne Koordinaten", record.missing,
            record.missingCount);
  listLines(body, taken, y, record, "Zeilen, deren Koordinaten unverändert bleiben",
            record.leftBehind, record.leftBehindCount);
  return y;
}

// The SVG document around the drawing: its size, styles and clip paths.
std::string svgDocument(const MapRecord& record, const std::string& body, double y) {
  const double height = y + 10;
  std::string out;
  out.reserve(body.size() + 4096);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  appendAttribute(out, "width", kPageWidth);
  appendAttribute(out, "height", height);
  out += " viewBox=\"0 0 ";
  appendNumber(out, kPageWidth);
  out += ' ';
  appendNumber(out, height);
  out += "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  out += "<title>" + xmlText("tavrin-batch: Verschiebung") + "</title>\n";
  out += "<style>\n";
  out += ".frame{fill:#fff;stroke:#444;stroke-width:1}\n";
  out +=
      ".grid path{fill:none;stroke:#ccc;stroke-width:1}\n.grid "
      "text{fill:#666;paint-order:stroke;stroke:#fff;stroke-width:3px}\n";
  out += ".box{fill:none;stroke:#7b3fa0;stroke-width:1.5;stroke-dasharray:6 3}\n";
  out += ".moved{fill:none;stroke:#2a6f2a;stroke-width:2}\n";
  out +=
      ".band rect,.band path{fill:#17becf;fill-opacity:0.1;stroke:#0f8a96;stroke-width:1.5;"
      "stroke-dasharray:2 2}\n.band path{fill:none}\n";
  for (int kind = 0; kind < kKinds; ++kind)
    out += ".k" + std::to_string(kind) + "{fill:" + kKindColours[kind] +
           ";stroke:" + kKindColours[kind] + "}\n";
  out += ".k" + std::to_string(kRefPointKind) + "{stroke:#fff;stroke-width:1.5}\n";
  out += ".hollow{fill:#fff;stroke-width:1.5}\n.file{fill:#555;stroke:#555}\n";
  out +=
      ".ref circle{fill:none;stroke:#000;stroke-width:2}\n.ref path{stroke:#000;stroke-width:2}\n";
  out += ".scale path{fill:none;stroke:#000;stroke-width:2}\n";
  out += ".world rect{fill:#eef4fb;stroke:#444}\n.graticule{fill:none;stroke:#bcc8d6}\n";
  out += ".world text{fill:#567;paint-order:stroke;stroke:#eef4fb;stroke-width:3px}\n";
  out += ".region{fill:none;stroke:#d62728;stroke-dasharray:3 2}\n";
  out += ".move path{fill:none;stroke:#000;stroke-width:1.5}\n.move .old{fill:#000}\n";
  out += ".move .new{fill:none;stroke:#d62728;stroke-width:2}\n";
  out += ".away circle{fill:#7b3fa0}\n.away text{fill:#7b3fa0}\n";
  out += ".list{font-family:monospace}\n.why{fill:#a00}\n";
  out += "</style>\n";
  out += "<defs>";
  for (int i = 0; i < 2; ++i) {
    out += "<clipPath id=\"clip" + std::to_string(i) + "\"><rect";
    appendPanelSquare(out, i);
    out += "</clipPath>";
  }
  out += "</defs>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fafafa\"/>\n";
  out += "<text x=\"30\" y=\"30\" font-size=\"18\">" +
         xmlText("Verschiebung von " + std::to_string(record.fileNames.size()) +
                 (record.fileNames.size() == 1 ? " Datei" : " Dateien")) +
         "</text>\n";
  out += body;
  out += "</svg>\n";
  return out;
}

// The largest distance (km) from its panel's centre of any corner of a box
// or band the move took along, for the scale.
double movedExtentKm(const MapRecord& record, const PanelGeometry (&panels)[2]) {
  double extent = 0;
  for (const MovedBounds& moved : record.moved.kept)
    for (int i = 0; i < 2; ++i) {
      const HeaderBox& box = i == 0 ? moved.before : moved.after;
      for (const double latitude : {box.north, box.south}) {
        extent = std::fmax(extent, std::fabs(panels[i].yKm(latitude)));
        if (moved.band) continue;
        for (const double longitude : {box.east, box.west})
          extent = std::fmax(extent, std::fabs(panels[i].xKm(latitude, longitude)));
      }
    }
  return extent;
}

}  // namespace

std::string renderMap(const MapRecord& record, const MoveFacts& move) {
  PanelGeometry panels[2];
  for (int i = 0; i < 2; ++i) {
    panels[i].panel = i;
    panels[i].move = &move;
  }
  const double halfKm =
      std::fmax(std::fmax(record.extentKm, movedExtentKm(record, panels)) * 1.08, 0.05);
  const double scale = (kPanelSize / 2 - 8) / halfKm;
  for (PanelGeometry& g : panels) g.scale = scale;

  std::string body;
  body.reserve(record.points.kept.size() * 230 + 65536);
  Occupied taken;
  taken.areas.push_back(textRectangle(30, 30, "Verschiebung von 1000 Dateien", 18));

  // Nothing to draw in the panels: they are left out, and the map says why.
  const bool drawn =
      !record.points.kept.empty() || !record.headers.kept.empty() || !record.moved.kept.empty();
  double y = 0;
  if (drawn) {
    takeMarks(taken, record, panels);
    GridSteps steps[2];
    for (int i = 0; i < 2; ++i) steps[i] = drawPanel(body, taken, record, panels[i], halfKm);
    // The RefPoint's own marks above the others and above the reference
    // point's cross.
    drawPoints(body, record, panels, kRefPointKind, true);
    drawReference(body, kCentreX[0], kCentreY, "Referenzpunkt " + move.referenceBefore);
    drawReference(body, kCentreX[1], kCentreY, "Referenzpunkt verschoben " + move.referenceAfter);
    drawPoints(body, record, panels, kRefPointKind, false);
    y = drawLegend(body, taken, record, steps, scale, kPanelTop + kPanelSize + 24);
  } else {
    const bool allFailed =
        !record.fileNames.empty() && record.notWritten.size() >= record.fileNames.size();
    y = kPanelTop;
    putText(body, taken, 30, y,
            allFailed
                ? "Keine Datei wurde geschrieben: nichts zu zeichnen (die Gründe stehen unten)."
                : "Keine umgeschriebene Anweisung und kein Header-Rahmen: nichts zu zeichnen.",
            TextStyle{14, true, " class=\"why\""});
  }
  y = drawWorld(body, taken, move, drawn, scale, y);
  const double end = drawCaption(body, taken, record, y + 12);
  return svgDocument(record, body, end);
}

}  // namespace tavrin::batch
