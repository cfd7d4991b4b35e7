// The picture of a move: two panels at one scale in kilometres, before
// about the reference point and after about the shifted one, with the
// chain's own distances, the lines of whole arc minutes where they fall,
// the Header boxes that stay behind, an overview of the move and the lines
// the move could not take along.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "batch/batch.h"
#include "runtime/cp850.h"

namespace tavrin::batch {

namespace {

using Extended = long double;

// Whether `text` from `at` starts a valid UTF-8 character; gives its length.
std::size_t utf8Length(std::string_view text, std::size_t at, char32_t& code) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t least = 0;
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
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool isValidUtf8(std::string_view text) {
  char32_t code = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8Length(text, at, code);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void appendNumber(std::string& out, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  if (std::strcmp(text, "-0.0") == 0) std::strcpy(text, "0.0");
  out += text;
}

std::string number(double value, const char* format = "%.1f") {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A colour for each statement word that rewrites a line, in the table's order.
constexpr const char* kKindColours[] = {"#d62728", "#1f77b4", "#2ca02c", "#ff7f0e"};
constexpr int kKinds = static_cast<int>(rewrittenKeywordCount());
static_assert(std::size(kKindColours) == rewrittenKeywordCount());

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

double kmPerDegreeOfLatitude(const EarthModel& earth) {
  return static_cast<double>(Extended{PI} * earth.meridianRadius / 180.0L);
}

// A panel's geography: where it is centred and how a point is mapped.
struct PanelGeometry {
  int panel = 0;
  double scale = 1;  // pixels per kilometre
  const MoveFacts* move = nullptr;

  double centreLatitude() const {
    return panel == 0 ? move->reference.referenceLatitude : move->referenceShift.shiftedLatitude;
  }
  double centreLongitude() const {
    const double reference = move->reference.referenceLongitude;
    return panel == 0 ? reference : reference + move->eastShift / 3600.0;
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
};

std::string latitudeLabel(long minutes) {
  const char* mark = minutes < 0 ? "S" : "N";
  const long m = std::labs(minutes);
  char text[32];
  std::snprintf(text, sizeof text, "%s%ld°%02ld′", mark, m / 60, m % 60);
  return text;
}

std::string longitudeLabel(long minutes) {
  // Shown within -180 to 180 degrees.
  long m = minutes % (360 * 60);
  if (m > 180 * 60) m -= 360 * 60;
  if (m <= -180 * 60) m += 360 * 60;
  const char* mark = m < 0 ? "W" : "E";
  m = std::labs(m);
  char text[32];
  std::snprintf(text, sizeof text, "%s%ld°%02ld′", mark, m / 60, m % 60);
  return text;
}

// The spacing of the lines, in arc minutes: whole minutes, coarser only
// where they would crowd a panel (`pixelsPerMinute` apart).
constexpr long kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 5400};

long lineStep(double pixelsPerMinute, double leastPixels) {
  for (const long step : kSteps)
    if (pixelsPerMinute * static_cast<double>(step) >= leastPixels) return step;
  return 5400;
}

double clampLatitude(double latitude) {
  return latitude > 89.99 ? 89.99 : (latitude < -89.99 ? -89.99 : latitude);
}

void drawGrid(std::string& out, const PanelGeometry& g, double halfKm) {
  const MoveFacts& move = *g.move;
  const double left = kPanelLeft[g.panel];
  const double right = left + kPanelSize;
  const double top = kPanelTop;
  const double bottom = kPanelTop + kPanelSize;

  const double latitudeSpan = halfKm / kmPerDegreeOfLatitude(move.earth);
  const double lowLatitude = g.centreLatitude() - latitudeSpan;
  const double highLatitude = g.centreLatitude() + latitudeSpan;
  const double latitudePixels = kmPerDegreeOfLatitude(move.earth) / 60 * g.scale;
  const long latitudeStep = lineStep(latitudePixels, 12);
  const long latitudeLabels = lineStep(latitudePixels, 18);
  out += "<g class=\"grid\">\n";
  for (long m = static_cast<long>(std::ceil(lowLatitude * 60 / latitudeStep)) * latitudeStep;
       m <= highLatitude * 60; m += latitudeStep) {
    if (std::labs(m) > 90 * 60) continue;
    const double y = g.py(g.yKm(m / 60.0));
    if (y < top || y > bottom) continue;
    out += "<path d=\"M";
    appendNumber(out, left);
    out += ' ';
    appendNumber(out, y);
    out += 'H';
    appendNumber(out, right);
    out += "\"/>";
    if (m % latitudeLabels == 0) {
      out += "<text x=\"";
      appendNumber(out, left + 3);
      out += "\" y=\"";
      appendNumber(out, y - 2);
      out += "\">" + latitudeLabel(m) + "</text>";
    }
    out += '\n';
  }

  const double centreRadius =
      g.panel == 0 ? parallelRadius(move.earth, move.reference.referenceLatitude,
                                    move.reference.referenceLatitude)
                   : parallelRadius(move.earth, g.centreLatitude(), g.centreLatitude());
  const double kmPerDegreeOfLongitude = std::fabs(PI * centreRadius / 180.0);
  double longitudeSpan = kmPerDegreeOfLongitude > 1e-9 ? halfKm / kmPerDegreeOfLongitude : 180;
  if (longitudeSpan > 180) longitudeSpan = 180;
  const double longitudePixels = kmPerDegreeOfLongitude / 60 * g.scale;
  const long longitudeStep = lineStep(longitudePixels, 12);
  const long longitudeLabels = lineStep(longitudePixels, 64);
  const double lowLongitude = g.centreLongitude() - longitudeSpan;
  const double highLongitude = g.centreLongitude() + longitudeSpan;
  const double southEdge = clampLatitude(lowLatitude);
  const double northEdge = clampLatitude(highLatitude);
  for (long m = static_cast<long>(std::ceil(lowLongitude * 60 / longitudeStep)) * longitudeStep;
       m <= highLongitude * 60; m += longitudeStep) {
    const double longitude = m / 60.0;
    out += "<path d=\"";
    constexpr int kSamples = 16;
    for (int k = 0; k <= kSamples; ++k) {
      const double latitude = southEdge + (northEdge - southEdge) * k / kSamples;
      out += k == 0 ? 'M' : 'L';
      appendNumber(out, g.px(g.xKm(latitude, longitude)));
      out += ' ';
      appendNumber(out, g.py(g.yKm(latitude)));
    }
    out += "\"/>";
    const double x = g.px(g.xKm(southEdge, longitude));
    if (m % longitudeLabels == 0 && x >= left && x <= right - 50) {
      out += "<text x=\"";
      appendNumber(out, x + 2);
      out += "\" y=\"";
      appendNumber(out, bottom - 3);
      out += "\">" + longitudeLabel(m) + "</text>";
    }
    out += '\n';
  }
  out += "</g>\n";
}

// A Header's box as a closed outline: the parallels straight, the meridians
// as the chain's distances make them.
std::string boxOutline(const PanelGeometry& g, const HeaderBox& box, bool& inside) {
  std::string d;
  constexpr int kSamples = 8;
  const double corners[5][2] = {{box.north, box.west},
                                {box.north, box.east},
                                {box.south, box.east},
                                {box.south, box.west},
                                {box.north, box.west}};
  inside = false;
  for (int edge = 0; edge < 4; ++edge) {
    for (int k = 0; k < kSamples; ++k) {
      const double t = static_cast<double>(k) / kSamples;
      const double latitude = corners[edge][0] + (corners[edge + 1][0] - corners[edge][0]) * t;
      const double longitude = corners[edge][1] + (corners[edge + 1][1] - corners[edge][1]) * t;
      const double x = g.px(g.xKm(latitude, longitude));
      const double y = g.py(g.yKm(latitude));
      if (x >= kPanelLeft[g.panel] && x <= kPanelLeft[g.panel] + kPanelSize && y >= kPanelTop &&
          y <= kPanelTop + kPanelSize)
        inside = true;
      d += d.empty() ? 'M' : 'L';
      appendNumber(d, x);
      d += ' ';
      appendNumber(d, y);
    }
  }
  d += 'Z';
  return d;
}

std::string degreesText(double degrees, bool latitude) {
  const char* mark = latitude ? (degrees < 0 ? "S" : "N") : (degrees < 0 ? "W" : "E");
  return mark + number(std::fabs(degrees), "%.4f") + "°";
}

// 10^k rounded once: exact up to 10^22, a negative power one correctly
// rounded division, as glibc's pow gives them (and Windows' does not);
// pow itself beyond.
double powerOfTen(double k) {
  if (!(std::fabs(k) <= 22)) return std::pow(10.0, k);
  double exact = 1;
  for (int i = 0; i < static_cast<int>(std::fabs(k)); ++i) exact *= 10;
  return k < 0 ? 1 / exact : exact;
}

// A scale bar of a round length near 120 pixels.
void drawScaleBar(std::string& out, double scale, double x, double y) {
  const double wanted = 120 / scale;  // kilometres
  double length = powerOfTen(std::floor(std::log10(wanted)));
  for (const double factor : {5.0, 2.0, 1.0})
    if (length * factor <= wanted) {
      length *= factor;
      break;
    }
  const double pixels = length * scale;
  const std::string label =
      length >= 1 ? number(length, "%g") + " km" : number(length * 1000, "%g") + " m";
  out += "<g class=\"scale\"><path d=\"M";
  appendNumber(out, x);
  out += ' ';
  appendNumber(out, y - 4);
  out += "v4h";
  appendNumber(out, pixels);
  out += "v-4\"/><text x=\"";
  appendNumber(out, x + pixels + 6);
  out += "\" y=\"";
  appendNumber(out, y);
  out += "\">" + label + "</text></g>\n";
}

void drawReference(std::string& out, double x, double y, const std::string& title) {
  out += "<g class=\"ref\"><title>" + xmlText(title) + "</title><circle cx=\"";
  appendNumber(out, x);
  out += "\" cy=\"";
  appendNumber(out, y);
  out += "\" r=\"6\"/><path d=\"M";
  appendNumber(out, x - 9);
  out += ' ';
  appendNumber(out, y);
  out += "h18M";
  appendNumber(out, x);
  out += ' ';
  appendNumber(out, y - 9);
  out += "v18\"/></g>\n";
}

void appendLine(std::string& out, double x, double& y, const std::string& text,
                const char* cls = nullptr) {
  out += "<text x=\"";
  appendNumber(out, x);
  out += "\" y=\"";
  appendNumber(out, y);
  out += '"';
  if (cls != nullptr) out += std::string(" class=\"") + cls + '"';
  out += '>' + xmlText(text) + "</text>\n";
  y += 16;
}

std::string shortName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void listLines(std::string& out, double& y, const MapRecord& record, const std::string& heading,
               const std::vector<ListedLine>& lines, std::uint64_t count) {
  appendLine(out, 30, y, heading + ": " + std::to_string(count), "head");
  for (const ListedLine& line : lines)
    appendLine(
        out, 40, y,
        shortName(record.fileNames[line.file]) + ":" + std::to_string(line.line) + ": " + line.text,
        "list");
  if (count > lines.size())
    appendLine(out, 40, y, "… und " + std::to_string(count - lines.size()) + " weitere", "list");
  y += 8;
}

}  // namespace

PointKind kindOfKeywords(unsigned keywords) {
  return static_cast<PointKind>(rewritingKeyword(keywords));
}

bool readHeaderBox(std::string_view line, HeaderBox& box) {
  double values[4] = {};
  int found = 0;
  for (std::size_t i = 0; i < line.size() && found < 4;) {
    // A coordinate: an optional mark, degrees, a colon, minutes, perhaps a
    // colon and seconds.
    std::size_t at = i;
    bool negative = false;
    const char mark = line[at];
    if (std::strchr("NSEWnsew+-", mark) != nullptr && mark != '\0') {
      negative = mark == 'S' || mark == 's' || mark == 'W' || mark == 'w' || mark == '-';
      ++at;
    }
    const auto digitsFrom = [&](std::size_t& p, double& value) {
      const std::size_t from = p;
      value = 0;
      while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p])))
        value = value * 10 + (line[p++] - '0');
      if (p < line.size() && line[p] == '.') {
        double scale = 0.1;
        for (++p; p < line.size() && std::isdigit(static_cast<unsigned char>(line[p])); ++p) {
          value += (line[p] - '0') * scale;
          scale /= 10;
        }
      }
      return p > from;
    };
    double degrees = 0, minutes = 0, seconds = 0;
    std::size_t p = at;
    if (!digitsFrom(p, degrees) || p >= line.size() || line[p] != ':') {
      i = (p > i ? p : i + 1);
      continue;
    }
    ++p;
    if (!digitsFrom(p, minutes)) {
      i = p;
      continue;
    }
    if (p < line.size() && line[p] == ':') {
      ++p;
      digitsFrom(p, seconds);
    }
    const double value = degrees + minutes / 60 + seconds / 3600;
    values[found++] = negative ? -value : value;
    i = p;
  }
  if (found < 4) return false;
  box.north = std::fmax(values[0], values[1]);
  box.south = std::fmin(values[0], values[1]);
  box.east = std::fmax(values[2], values[3]);
  box.west = std::fmin(values[2], values[3]);
  return true;
}

float beforeYKm(const MoveFacts& move, double latitude) {
  return static_cast<float>(Extended{latitude - move.reference.referenceLatitude} * PI *
                            move.earth.meridianRadius / 180.0L);
}

float afterXKm(const ShiftWorking& shift) {
  return static_cast<float>(Extended{shift.newLongitudeOffset} * PI *
                            shift.radiusAtShiftedLatitude / 180.0L);
}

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
          out += "&#10;";
          break;
        case '\t':
          out += c;
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            out += "\uFFFD";
          else
            out += c;
      }
    } else if (code == 0xFFFE || code == 0xFFFF) {
      out += "\uFFFD";
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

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

// One panel: its title, frame and grid, and the Header boxes that stay,
// with a mark on its edge towards the first box outside it.
void drawPanel(std::string& body, const MapRecord& record, const PanelGeometry& g, double halfKm,
               double scale) {
  const int i = g.panel;
  const char* titles[2] = {"vorher", "nachher"};
  body += "<text class=\"panel\" x=\"";
  appendNumber(body, kPanelLeft[i]);
  body += "\" y=\"";
  appendNumber(body, kPanelTop - 8);
  body += "\">" + std::string(titles[i]) + "</text>\n";
  body += "<g id=\"" + std::string(titles[i]) + "\" data-x0=\"";
  appendNumber(body, kCentreX[i]);
  body += "\" data-y0=\"";
  appendNumber(body, kCentreY);
  body += "\" data-px-per-km=\"" + number(scale, "%.6f") + "\" clip-path=\"url(#clip" +
          std::to_string(i) + ")\">\n";
  body += "<rect class=\"frame\" x=\"";
  appendNumber(body, kPanelLeft[i]);
  body += "\" y=\"";
  appendNumber(body, kPanelTop);
  body += "\" width=\"500\" height=\"500\"/>\n";
  drawGrid(body, g, halfKm);
  bool anyOutside = false;
  double outsideKm = 0;
  double outsideX = 0, outsideY = 0;
  for (const HeaderBox& box : record.headers.kept) {
    bool inside = false;
    const std::string d = boxOutline(g, box, inside);
    body +=
        "<path class=\"box\" d=\"" + d + "\"><title>" +
        xmlText("Header " + shortName(record.fileNames[box.file]) + ":" + std::to_string(box.line) +
                " bleibt: " + degreesText(box.north, true) + " " + degreesText(box.south, true) +
                " " + degreesText(box.east, false) + " " + degreesText(box.west, false)) +
        "</title></path>\n";
    if (!inside && !anyOutside) {
      anyOutside = true;
      const double latitude = (box.north + box.south) / 2;
      const double x = g.xKm(latitude, (box.east + box.west) / 2);
      const double y = g.yKm(latitude);
      outsideKm = std::hypot(x, y);
      outsideX = x;
      outsideY = y;
    }
  }
  body += "</g>\n";
  if (anyOutside) {
    // Where the box lies, on the edge of the panel.
    const double length = std::hypot(outsideX, outsideY);
    const double ux = length > 0 ? outsideX / length : 0;
    const double uy = length > 0 ? outsideY / length : -1;
    const double reach = kPanelSize / 2 - 14;
    const double t = reach / std::fmax(std::fabs(ux), std::fabs(uy));
    const double x = kCentreX[i] + ux * t;
    const double y = kCentreY - uy * t;
    body += "<g class=\"away\"><circle cx=\"";
    appendNumber(body, x);
    body += "\" cy=\"";
    appendNumber(body, y);
    body += "\" r=\"4\"/><text x=\"";
    appendNumber(body, x + (ux > 0 ? -150 : 8));
    body += "\" y=\"";
    appendNumber(body, y + (uy > 0 ? 16 : -6));
    body += "\">" + xmlText("Header-Rahmen " + number(outsideKm, "%.1f") + " km") + "</text></g>\n";
  }
}

// The points, each with both its places and one tooltip.
void drawPoints(std::string& body, const MapRecord& record, const PanelGeometry (&panels)[2]) {
  for (const MapPoint& p : record.points.kept) {
    const int kind = static_cast<int>(p.kind);
    body += "<g class=\"k";
    body += static_cast<char>('0' + kind);
    body += "\"><title>";
    body += xmlText(shortName(record.fileNames[p.file]) + ":" + std::to_string(p.line) + " " +
                    kindName(kind) + "\nvorher " + cp850ToUtf8(p.before) + "\nnachher " +
                    cp850ToUtf8(p.after));
    body += "</title><circle cx=\"";
    appendNumber(body, panels[0].px(p.beforeX));
    body += "\" cy=\"";
    appendNumber(body, panels[0].py(p.beforeY));
    body += "\" r=\"3\"/><circle cx=\"";
    appendNumber(body, panels[1].px(p.afterX));
    body += "\" cy=\"";
    appendNumber(body, panels[1].py(p.afterY));
    body += "\" r=\"3\"/></g>\n";
  }
}

// The scale bars under the panels, from `y` on, and the legend below them;
// gives the legend's row.
double drawLegend(std::string& body, double scale, double y) {
  drawScaleBar(body, scale, kPanelLeft[0], y);
  drawScaleBar(body, scale, kPanelLeft[1], y);
  y += 24;
  double x = kPanelLeft[0] + 4;
  for (int kind = 0; kind < kKinds; ++kind) {
    body += "<g class=\"k" + std::to_string(kind) + "\"><circle cx=\"";
    appendNumber(body, x);
    body += "\" cy=\"";
    appendNumber(body, y - 4);
    body += "\" r=\"4\"/></g><text x=\"";
    appendNumber(body, x + 8);
    body += "\" y=\"";
    appendNumber(body, y);
    body += "\">" + kindName(kind) + "</text>\n";
    x += 105;
  }
  drawReference(body, x + 6, y - 4, "Referenzpunkt");
  body += "<text x=\"";
  appendNumber(body, x + 20);
  body += "\" y=\"";
  appendNumber(body, y);
  body += "\">Referenzpunkt</text>\n";
  x += 125;
  body += "<path class=\"box\" d=\"M";
  appendNumber(body, x);
  body += ' ';
  appendNumber(body, y - 9);
  body += "h16v10h-16Z\"/><text x=\"";
  appendNumber(body, x + 22);
  body += "\" y=\"";
  appendNumber(body, y);
  body += "\">Header-Rahmen (bleibt)</text>\n";
  x += 175;
  body += "<text x=\"";
  appendNumber(body, x);
  body += "\" y=\"";
  appendNumber(body, y);
  body += "\">" + xmlText("graue Linien: volle Bogenminuten der Breite und Länge") + "</text>\n";
  return y;
}

// The overview of the move on the globe below the legend's row `y`, with
// the move's figures beside it; gives the overview's top.
double drawWorld(std::string& body, const MoveFacts& move, double scale, double y) {
  y += 22;
  const double worldTop = y;
  body += "<g class=\"world\"><rect x=\"30\" y=\"";
  appendNumber(body, worldTop);
  body += "\" width=\"240\" height=\"120\"/><path d=\"M30 ";
  appendNumber(body, worldTop + 60);
  body += "h240M150 ";
  appendNumber(body, worldTop);
  body += "v120\"/></g>\n";
  const auto worldX = [](double longitude) {
    double l = std::fmod(longitude + 180, 360);
    if (l < 0) l += 360;
    return 30 + l / 360 * 240;
  };
  const auto worldY = [worldTop](double latitude) {
    return worldTop + (90 - latitude) / 180 * 120;
  };
  const double oldLatitude = move.reference.referenceLatitude;
  const double oldLongitude = move.reference.referenceLongitude;
  const double newLatitude = move.referenceShift.shiftedLatitude;
  const double newLongitude = oldLongitude + move.eastShift / 3600.0;
  body += "<g class=\"move\"><path d=\"M";
  appendNumber(body, worldX(oldLongitude));
  body += ' ';
  appendNumber(body, worldY(oldLatitude));
  body += 'L';
  appendNumber(body, worldX(newLongitude));
  body += ' ';
  appendNumber(body, worldY(newLatitude));
  body += "\"/><circle class=\"old\" cx=\"";
  appendNumber(body, worldX(oldLongitude));
  body += "\" cy=\"";
  appendNumber(body, worldY(oldLatitude));
  body += "\" r=\"3\"/><circle class=\"new\" cx=\"";
  appendNumber(body, worldX(newLongitude));
  body += "\" cy=\"";
  appendNumber(body, worldY(newLatitude));
  body += "\" r=\"4\"/></g>\n";
  const double northKm = static_cast<double>(Extended{move.northShift} / 3600.0L * PI *
                                             move.earth.meridianRadius / 180.0L);
  const double eastKm =
      static_cast<double>(Extended{move.eastShift} / 3600.0L * PI *
                          parallelRadius(move.earth, newLatitude, newLatitude) / 180.0L);
  double textY = worldTop + 14;
  appendLine(body, 290, textY,
             "Referenzpunkt vorher: " + move.referenceBefore + "  (" +
                 degreesText(oldLatitude, true) + " " + degreesText(oldLongitude, false) + ")");
  appendLine(body, 290, textY, "Referenzpunkt nachher: " + move.referenceAfter);
  appendLine(body, 290, textY,
             "Verschiebung: " + shortestAnswerText(move.northShift) + "″ nach Norden (" +
                 number(northKm, "%.3f") + " km), " + shortestAnswerText(move.eastShift) +
                 "″ nach Osten (" + number(eastKm, "%.3f") + " km auf der neuen Breite)");
  appendLine(body, 290, textY,
             "Maßstab beider Bilder: 1 km = " + number(scale, "%.3g") + " Pixel; x Ost-West-" +
                 "Abstand vom Meridian des Referenzpunkts, y Abstand entlang des Meridians");
  return worldTop;
}

// The caption and the lines the move left, from `y` on; gives where they end.
double drawCaption(std::string& body, const MapRecord& record, double y) {
  const std::uint64_t offered = record.points.offered;
  const std::uint64_t drawn = record.points.kept.size();
  std::string caption = std::to_string(offered) + " umgeschriebene Anweisungen aus " +
                        std::to_string(record.fileNames.size()) +
                        (record.fileNames.size() == 1 ? " Datei" : " Dateien");
  if (drawn < offered)
    caption += "; gezeichnet " + std::to_string(drawn) + " (jede " +
               std::to_string(record.points.step) + ". Anweisung), nicht gezeichnet " +
               std::to_string(offered - drawn);
  else
    caption += ", alle gezeichnet";
  if (record.headers.offered > record.headers.kept.size())
    caption += "; Header-Rahmen gezeichnet " + std::to_string(record.headers.kept.size()) +
               " von " + std::to_string(record.headers.offered);
  appendLine(body, 30, y, caption, "head");
  y += 8;
  if (!record.notWritten.empty()) {
    appendLine(body, 30, y, "Nicht geschrieben: " + std::to_string(record.notWritten.size()),
               "head");
    for (const std::string& report : record.notWritten) appendLine(body, 40, y, report, "list");
    y += 8;
  }
  listLines(body, y, record, "Anweisungen ohne Koordinaten", record.missing, record.missingCount);
  listLines(body, y, record, "Zeilen, deren Koordinaten unverändert bleiben", record.leftBehind,
            record.leftBehindCount);
  return y;
}

// The SVG document around the drawing: its size, styles and clip paths.
std::string svgDocument(const MapRecord& record, const std::string& body, double y) {
  const double height = y + 10;
  std::string out;
  out.reserve(body.size() + 4096);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  appendNumber(out, kPageWidth);
  out += "\" height=\"";
  appendNumber(out, height);
  out += "\" viewBox=\"0 0 ";
  appendNumber(out, kPageWidth);
  out += ' ';
  appendNumber(out, height);
  out += "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  out += "<title>" + xmlText("tavrin-batch: Verschiebung") + "</title>\n";
  out += "<style>\n";
  out += ".frame{fill:#fff;stroke:#444;stroke-width:1}\n";
  out +=
      ".grid path{fill:none;stroke:#ccc;stroke-width:1}\n.grid "
      "text{fill:#777;font-size:10px;paint-order:stroke;stroke:#fff;stroke-width:3px}\n";
  out += ".box{fill:none;stroke:#7b3fa0;stroke-width:1.5;stroke-dasharray:6 3}\n";
  for (int kind = 0; kind < kKinds; ++kind)
    out += ".k" + std::to_string(kind) + "{fill:" + kKindColours[kind] + "}\n";
  out +=
      ".ref circle{fill:none;stroke:#000;stroke-width:2}\n.ref path{stroke:#000;stroke-width:2}\n";
  out += ".scale path{fill:none;stroke:#000;stroke-width:2}\n";
  out += ".world rect{fill:#eef4fb;stroke:#444}\n.world path{stroke:#bbb}\n";
  out += ".move path{stroke:#000;stroke-width:1.5}\n.move .old{fill:#000}\n";
  out += ".move .new{fill:none;stroke:#d62728;stroke-width:2}\n";
  out += ".away circle{fill:#7b3fa0}\n.away text{fill:#7b3fa0}\n";
  out += ".panel{font-size:16px;font-weight:bold}\n.head{font-weight:bold}\n";
  out += ".list{font-family:monospace;font-size:11px}\n";
  out += "</style>\n";
  out += "<defs>";
  for (int i = 0; i < 2; ++i) {
    out += "<clipPath id=\"clip" + std::to_string(i) + "\"><rect x=\"";
    appendNumber(out, kPanelLeft[i]);
    out += "\" y=\"";
    appendNumber(out, kPanelTop);
    out += "\" width=\"500\" height=\"500\"/></clipPath>";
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

std::string renderMap(const MapRecord& record, const MoveFacts& move) {
  const double halfKm = std::fmax(record.extentKm * 1.08, 0.05);
  const double scale = (kPanelSize / 2 - 8) / halfKm;
  PanelGeometry panels[2];
  for (int i = 0; i < 2; ++i) {
    panels[i].panel = i;
    panels[i].scale = scale;
    panels[i].move = &move;
  }

  std::string body;
  body.reserve(record.points.kept.size() * 230 + 65536);

  // The panels: frame, lines, boxes.
  for (const PanelGeometry& g : panels) drawPanel(body, record, g, halfKm, scale);

  drawPoints(body, record, panels);
  drawReference(body, kCentreX[0], kCentreY, "Referenzpunkt " + move.referenceBefore);
  drawReference(body, kCentreX[1], kCentreY, "Referenzpunkt verschoben " + move.referenceAfter);
  const double legendY = drawLegend(body, scale, kPanelTop + kPanelSize + 24);
  const double worldTop = drawWorld(body, move, scale, legendY);
  const double end = drawCaption(body, record, worldTop + 120 + 28);
  return svgDocument(record, body, end);
}

}  // namespace tavrin::batch
