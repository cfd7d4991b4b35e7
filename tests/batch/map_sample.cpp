// Draws tavrin-batch's map of a move in which every Header box and LatRange
// band moves along, for the map tests: the points by the chain's own point
// shift, the boxes' corners by it too (their box the one that holds them),
// the bands by the north shift; the record filled as a whole-scenery run
// fills it, the picture by renderMap.
//
// Usage: map_sample OUT.svg REFERENCE NORTH EAST FILE...
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "batch/batch.h"
#include "rewrite/scenery_bounds.h"
#include "runtime/cp850.h"

namespace {

using namespace tavrin;
using namespace tavrin::batch;

// A point moved by the chain, in signed degrees.
GeoPoint moved(const RewriteChain& chain, double latitudeSeconds, double longitudeSeconds) {
  const std::string text = boundText(std::llround(latitudeSeconds), BoundAxis::latitude) + "  " +
                           boundText(std::llround(longitudeSeconds), BoundAxis::longitude);
  PointRead point;
  if (!tavrin::readPoint(text, point)) std::exit(3);
  ShiftWorking working;
  const PointRead after = shiftPoint(chain, point, working);
  return {signedLatitude(after), signedLongitude(after)};
}

void widen(MapRecord& record, double km) {
  record.extentKm = std::fmax(record.extentKm, std::fabs(km));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: map_sample OUT.svg REFERENCE NORTH EAST FILE...\n");
    return 2;
  }
  RewriteChain chain;
  setUpEarthModel(chain.earth);
  chain.northShift = std::strtof(argv[3], nullptr);
  chain.eastShift = std::strtof(argv[4], nullptr);
  runReferenceRun(chain, argv[2]);
  const MoveFacts move = moveFactsOf(chain, argv[2]);

  MapRecord record;
  for (int file = 5; file < argc; ++file) {
    const auto index = static_cast<std::uint32_t>(file - 5);
    record.fileNames.push_back(argv[file]);
    std::ifstream in(argv[file], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint32_t lineNumber = 0;
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = bytes.find('\n', at);
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(at, end - at);
      at = end + 1;
      ++lineNumber;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const SceneryBounds bounds = readSceneryBounds(line);
      if (bounds.kind == BoundsKind::header || bounds.kind == BoundsKind::latitudeBand) {
        MovedBounds m;
        m.band = bounds.kind == BoundsKind::latitudeBand;
        m.before.line = m.after.line = lineNumber;
        m.before.file = m.after.file = index;
        if (m.band) {
          m.before.south = bounds.word[0].seconds / 3600;
          m.before.north = bounds.word[1].seconds / 3600;
          m.after.south = m.before.south + chain.northShift / 3600.0;
          m.after.north = m.before.north + chain.northShift / 3600.0;
        } else {
          m.before.north = bounds.word[0].seconds / 3600;
          m.before.south = bounds.word[1].seconds / 3600;
          m.before.east = bounds.word[2].seconds / 3600;
          m.before.west = bounds.word[3].seconds / 3600;
          m.after = {-90, 90, -180, 180, lineNumber, index};
          for (const int latitude : {0, 1})
            for (const int longitude : {2, 3}) {
              const GeoPoint p =
                  moved(chain, bounds.word[latitude].seconds, bounds.word[longitude].seconds);
              m.after.north = std::fmax(m.after.north, p.latitude);
              m.after.south = std::fmin(m.after.south, p.latitude);
              m.after.east = std::fmax(m.after.east, p.longitude);
              m.after.west = std::fmin(m.after.west, p.longitude);
            }
        }
        record.moved.offer(m);
        continue;
      }
      const unsigned keywords = keywordsIn(line);
      PointRead point;
      if (!holdsStatement(keywords) || !tavrin::readLinePoint(line, point)) continue;
      ShiftWorking working;
      shiftPoint(chain, point, working);
      if (!working.shifted) continue;
      MapPoint p;
      p.beforeX = static_cast<float>(working.eastOffsetKm);
      p.beforeY = beforeYKm(move, working.pointLatitude);
      p.afterX = afterXKm(working);
      p.afterY = afterYKm(move, working.shiftedLatitude);
      for (const float km : {p.beforeX, p.beforeY, p.afterX, p.afterY}) widen(record, km);
      p.line = lineNumber;
      p.file = index;
      p.kind = kindOfKeywords(keywords);
      pairText(line, p.before);
      record.points.offer(p);
    }
  }
  const std::string svg = renderMap(record, move);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  const bool written = std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
