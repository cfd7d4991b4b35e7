// The airfield the end-to-end runs move, and what the moves make of it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tavrin::testing {

// The lines, each ended by CR LF.
inline std::string crlfLines(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view line : lines) {
    s += line;
    s += "\r\n";
  }
  return s;
}

// A small airfield as a designer writes it: header, comments, blank lines, a
// labelled reference point, areas with their drawing commands, an AreaMX
// block, a runway and a macro call; five statements carry a coordinate pair
// that is to be moved.
inline const std::string kAirfield = crlfLines({
    "; Demo airfield Moosach-Nord, scenery source for tests",
    "",
    "Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )",
    "LatRange( N48:10:00 N48:20:00 )",
    "",
    "RefPoint( rel :apt 1.0 N48:14:17.0900 E011:33:09.8316 )",
    "; apron and taxiway",
    "Area( 5 N48:14:17.0900 E011:33:58.4316 22 )",
    "    SetColor( 250 )",
    "    Points( 1  -200 0 -100  200 0 -100  200 0 100  -200 0 100 )",
    "    Poly( m 1 2 3 4 )",
    "EndA",
    "AreaMX( 5 N48:14:17.0900 E011:33:09.8316 12 )",
    "EndA",
    "",
    "; runway 08/26",
    "Area( B N48:14:30.5000 E011:34:12.2500 30 )",
    "RunwayData( N48:14:30.5000 E011:34:12.2500 A 1500 M 082.5 H 1200 W 30 )",
    "EndA",
    "Macro( hangar.api N48:14:05.2500 E011:33:41.7500 0 0 10 )",
});

// Moved 0 and 0 about the default reference point. The pairs are respelled
// in the program's number form and land on the Single grid of their total
// seconds (1/64" for these latitudes, 1/256" for these longitudes):
// - 17.0900" lies at 173657.09" in total, stored 173657.09375: "17.0937".
// - Area B: 48:14:30.5 is 173670.5" exactly, so "30.5". Its longitude is
//   62.4184" east of the reference meridian; the circle radius at the point
//   (interpolated from the reference latitude) and at the unchanged latitude
//   differ in the seventh digit only, the offset changes by some 4e-6", and
//   41652.25" stays 41652.25: "E011:34:12.25".
// - Area 5: 41638.43160" in total lies between the grid points .4296875 and
//   .43359375 and is stored as the nearer: "58.4296".
// The AreaMX statement and the lines without keywords are copied unchanged.
inline const std::string kAirfieldMoved0 = crlfLines({
    "; Demo airfield Moosach-Nord, scenery source for tests",
    "",
    "Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )",
    "LatRange( N48:10:00 N48:20:00 )",
    "",
    "RefPoint( rel :apt 1.0 N48:14:17.0937  E011:33:9.8320 ) ",
    "; apron and taxiway",
    "Area( 5 N48:14:17.0937  E011:33:58.4296 22 ) ",
    "    SetColor( 250 )",
    "    Points( 1  -200 0 -100  200 0 -100  200 0 100  -200 0 100 )",
    "    Poly( m 1 2 3 4 )",
    "EndA",
    "AreaMX( 5 N48:14:17.0900 E011:33:09.8316 12 )",
    "EndA",
    "",
    "; runway 08/26",
    "Area( B N48:14:30.5  E011:34:12.25 30 ) ",
    "RunwayData( N48:14:30.5  E011:34:12.25 A 1500 M 082.5 H 1200 W 30 ) ",
    "EndA",
    "Macro( hangar.api N48:14:5.25  E011:33:41.75 0 0 10 ) ",
});

// Moved 3600" north and 1800" west. By hand:
// - Area 5: 1.000018 km east of the reference meridian on the circle of
//   radius 4244.209 km; on the circle at 49.238 degrees (4160.528 km) that is
//   0.0137715 degrees, 49.577"; 41589.832" + 49.577" - 1800" = 39839.409",
//   stored 39839.41015625: 11 degrees, 3 minutes, "59.4101".
// - Area B: 1.284259 km east; at 49.242 degrees (4160.214 km) 0.0176872
//   degrees, 63.674"; 41589.832" + 63.674" - 1800" = 39853.506", stored
//   39853.50390625: 11 degrees, 4 minutes, "13.5039".
// The latitudes are one degree further north, on the same grid as before.
inline const std::string kAirfieldMovedNorthWest = crlfLines({
    "; Demo airfield Moosach-Nord, scenery source for tests",
    "",
    "Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )",
    "LatRange( N48:10:00 N48:20:00 )",
    "",
    "RefPoint( rel :apt 1.0 N49:14:17.0937  E011:3:9.8320 ) ",
    "; apron and taxiway",
    "Area( 5 N49:14:17.0937  E011:3:59.4101 22 ) ",
    "    SetColor( 250 )",
    "    Points( 1  -200 0 -100  200 0 -100  200 0 100  -200 0 100 )",
    "    Poly( m 1 2 3 4 )",
    "EndA",
    "AreaMX( 5 N48:14:17.0900 E011:33:09.8316 12 )",
    "EndA",
    "",
    "; runway 08/26",
    "Area( B N49:14:30.5  E011:4:13.5039 30 ) ",
    "RunwayData( N49:14:30.5  E011:4:13.5039 A 1500 M 082.5 H 1200 W 30 ) ",
    "EndA",
    "Macro( hangar.api N49:14:5.25  E011:3:42.3906 0 0 10 ) ",
});

// Moved 146000" north, to 88.79 degrees: the circles shrink to a
// thirtieth, and the east-west distances from the reference meridian grow
// to some 25 arc minutes. Area 5: 1.000018 km at 88.794 degrees is
// 0.42736 degrees, 1538.7": 41589.832" + 1538.664" = 43128.496", "48.4960".
inline const std::string kAirfieldMovedFarNorth = crlfLines({
    "; Demo airfield Moosach-Nord, scenery source for tests",
    "",
    "Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )",
    "LatRange( N48:10:00 N48:20:00 )",
    "",
    "RefPoint( rel :apt 1.0 N88:47:37.0937  E011:33:9.8320 ) ",
    "; apron and taxiway",
    "Area( 5 N88:47:37.0937  E011:58:48.4960 22 ) ",
    "    SetColor( 250 )",
    "    Points( 1  -200 0 -100  200 0 -100  200 0 100  -200 0 100 )",
    "    Poly( m 1 2 3 4 )",
    "EndA",
    "AreaMX( 5 N48:14:17.0900 E011:33:09.8316 12 )",
    "EndA",
    "",
    "; runway 08/26",
    "Area( B N88:47:50.5  E012:6:11.9609 30 ) ",
    "RunwayData( N88:47:50.5  E012:6:11.9609 A 1500 M 082.5 H 1200 W 30 ) ",
    "EndA",
    "Macro( hangar.api N88:47:25.25  E011:49:57.6796 0 0 10 ) ",
});

}  // namespace tavrin::testing
