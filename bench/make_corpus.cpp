// Writes a deterministic, realistic SCASM scenery file of about the given size
// to standard output: statements of many small airports, about one line in
// three a statement that TAVRIN rewrites (Area, RefPoint with a label,
// RunwayData, Macro), the rest Points, Poly, comments, blank lines and AreaMX
// statements; both hemispheres, two- and three-digit longitude degrees, CR LF
// line ends. Usage: make_corpus <size>[K|M|G]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

std::mt19937_64 gRandom(20011503);  // fixed seed: the same file on every run

int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(gRandom); }

// A latitude such as N48:14:17.0900 or S09:03:00.5, always two degree digits.
std::string latitude(bool south, int degrees) {
  char text[40];
  std::snprintf(text, sizeof text, "%c%02d:%02d:%02d.%04d", south ? 'S' : 'N', degrees,
                uniform(0, 59), uniform(0, 59), uniform(0, 9999));
  return text;
}

// A longitude with two or three degree digits, E or W.
std::string longitude(bool west, int degrees, bool threeDigits) {
  char text[40];
  std::snprintf(text, sizeof text, threeDigits ? "%c%03d:%02d:%02d.%04d" : "%c%02d:%02d:%02d.%04d",
                west ? 'W' : 'E', degrees, uniform(0, 59), uniform(0, 59), uniform(0, 9999));
  return text;
}

struct Airport {
  bool south;
  bool west;
  int latDegrees;
  int lonDegrees;
  bool threeDigits;
};

std::string pair(const Airport& a) {
  return latitude(a.south, a.latDegrees) + " " + longitude(a.west, a.lonDegrees, a.threeDigits);
}

std::string statementLine(const Airport& a, long serial) {
  char text[200];
  switch (uniform(0, 3)) {
    case 0:
      std::snprintf(text, sizeof text, "Area( 5 %s 22 )", pair(a).c_str());
      break;
    case 1:
      std::snprintf(text, sizeof text, "RefPoint( 7 :L%ld 0.5 %s v1= 2000 )", serial % 1000,
                    pair(a).c_str());
      break;
    case 2:
      std::snprintf(text, sizeof text, "RunwayData( %s 2 %d.0 %d 148 26 )", pair(a).c_str(),
                    uniform(0, 359), uniform(1000, 4000));
      break;
    default:
      std::snprintf(text, sizeof text, "Macro( runway.api %s 0 %d 2800 45 )", pair(a).c_str(),
                    uniform(0, 359));
      break;
  }
  return text;
}

std::string otherLine(const Airport& a, long serial) {
  char text[200];
  switch (uniform(0, 5)) {
    case 0:
      std::snprintf(text, sizeof text, "Points( %ld %d %d %d %d %d %d )", serial % 500,
                    uniform(-900, 900), uniform(0, 30), uniform(-900, 900), uniform(-900, 900),
                    uniform(0, 30), uniform(-900, 900));
      break;
    case 1:
      std::snprintf(text, sizeof text, "Poly( m %d %d %d %d %d )", uniform(0, 9), uniform(0, 99),
                    uniform(0, 99), uniform(0, 99), uniform(0, 99));
      break;
    case 2:
      std::snprintf(text, sizeof text, "; taxiway %c%d to the apron, lights every %d m",
                    'A' + uniform(0, 7), uniform(1, 9), uniform(10, 60));
      break;
    case 3:
      text[0] = '\0';
      break;
    case 4:
      std::snprintf(text, sizeof text, "AreaMX( %s 10 10 )", pair(a).c_str());
      break;
    default:
      std::snprintf(text, sizeof text, "    ShadowCall( :S%ld )", serial % 100);
      break;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus <size>[K|M|G]\n");
    return 2;
  }
  char* unit = nullptr;
  long long size = std::strtoll(argv[1], &unit, 10);
  if (*unit == 'K' || *unit == 'k') size <<= 10;
  if (*unit == 'M' || *unit == 'm') size <<= 20;
  if (*unit == 'G' || *unit == 'g') size <<= 30;

  std::string block;
  long long written = 0;
  long serial = 0;
  while (written < size) {
    Airport a{uniform(0, 4) == 0, uniform(0, 2) == 0, uniform(1, 69), uniform(1, 179), false};
    a.threeDigits = a.lonDegrees > 99 || uniform(0, 1) == 1;
    block = "; airport " + std::to_string(serial) + "\r\n";
    block += "Header( 1 " + latitude(a.south, a.latDegrees) + " " +
             longitude(a.west, a.lonDegrees, a.threeDigits) + " )\r\n";
    for (int line = 0; line < 60; ++line) {
      ++serial;
      block += (line % 3 == 0 ? statementLine(a, serial) : otherLine(a, serial)) + "\r\n";
    }
    std::fwrite(block.data(), 1, block.size(), stdout);
    written += static_cast<long long>(block.size());
  }
  return 0;
}
