// Inside the rewriting chain: the shift's steps for every kind of prefixes
// (shiftWith, declared in rewrite/pair_places.h), and the split of a total
// of arc seconds that it takes in place. Included only where a kind of
// prefixes is instantiated: rewrite/shift.cpp for the line's and the
// point's, which every other file of the program links, and the step chain
// of tests/support for the cut pieces.
#pragma once

#include <cstdint>

#include "rewrite/pair_places.h"
#include "rewrite/rewrite.h"
#include "runtime/number_text.h"

namespace tavrin {

// The largest total the whole-number split takes: up to here it equals the
// extended one (tools/exhaustive_splits checks every Single total).
inline constexpr float kWholeSplitLimit = 33554432.0f;  // 2^25

// splitSeconds for a total from 0 to 2^25 by whole-number division; it
// equals splitSecondsExtended there. Every step of the extended split is
// exact in this range: each rest is a multiple of the total's last place
// and fits a Single, so the biased estimates and the loops behind them end
// in the one split with minutes and seconds from 0 to below 60, whatever
// the estimates were. Below 32 that split is the total itself (no estimate
// reaches a minute). From 32 on the total is a whole number of units of
// 2^-18, below 2^43: its quotients by a degree and a minute in those units
// are the degrees and minutes, the remainder the seconds, each exact as a
// Single. Three dependent steps where the estimates and borrows took ten.
[[gnu::always_inline]] inline DmsValue splitSecondsWhole(float total) {
  if (total < 32.0f) return {0.0f, 0.0f, total};
  constexpr std::uint64_t kSecond = std::uint64_t{1} << 18;
  constexpr float kUnitsPerSecond = kSecond;
  constexpr std::uint64_t kMinute = 60 * kSecond;
  constexpr std::uint64_t kDegree = 60 * kMinute;
  const auto units = static_cast<std::uint64_t>(static_cast<std::int64_t>(total * kUnitsPerSecond));
  const std::uint64_t degrees = units / kDegree;
  const std::uint64_t rest = units - degrees * kDegree;
  const std::uint64_t minutes = rest / kMinute;
  const std::uint64_t seconds = rest - minutes * kMinute;
  return {static_cast<float>(static_cast<std::int64_t>(degrees)),
          static_cast<float>(static_cast<std::int64_t>(minutes)),
          static_cast<float>(static_cast<std::int64_t>(seconds)) * (1.0f / kUnitsPerSecond)};
}

// splitSeconds, the whole-number split where it stands in for the extended
// one, taken in place by the shift.
[[gnu::always_inline]] inline DmsValue splitTotal(float total) {
  if (total >= 0 && total <= kWholeSplitLimit) return splitSecondsWhole(total);
  return splitSecondsExtended(total);
}

template <typename Prefixes>
void shiftWith(RewriteChain& chain, ShiftWorking& w, Prefixes& prefixes) {
  using Extended = long double;
  DmsValue& latitude = chain.latitude;
  DmsValue& longitude = chain.longitude;

  w.latitudeRead = latitude;
  w.longitudeRead = longitude;
  // Only minutes and seconds that add up to less than nothing are no
  // position: a whole degree, the equator too, is shifted as any other.
  w.shifted = false;
  if (Extended{latitude.seconds} / 60.0L + latitude.minutes < 0) return;
  w.shifted = true;

  w.pointLatitude = storeDouble((Extended{latitude.seconds} / 60.0L + latitude.minutes) / 60.0L +
                                latitude.degrees);
  w.pointLongitude = storeDouble((Extended{longitude.seconds} / 60.0L + longitude.minutes) / 60.0L +
                                 longitude.degrees);

  w.latitudeSouth = 0;
  if (prefixes.latitudeSouth()) {
    w.pointLatitude = -w.pointLatitude;
    w.latitudeSouth = 1;
  }
  w.longitudeWest = 0;
  if (prefixes.longitudeWest()) {
    w.pointLongitude = -w.pointLongitude;
    w.longitudeWest = 1;
  }

  transferEastOffset(chain, w);

  w.latitudeTotalSeconds = storeSingle(Extended{w.pointLatitude} * 3600.0L + chain.northShift);
  if (w.latitudeSouth == 1) w.latitudeTotalSeconds = -w.latitudeTotalSeconds;
  if (w.latitudeTotalSeconds < 0) {
    w.latitudeTotalSeconds = -w.latitudeTotalSeconds;
    prefixes.flipLatitude();
  }
  latitude = splitTotal(w.latitudeTotalSeconds);

  w.longitudeTotalSeconds =
      storeSingle((Extended{w.newLongitudeOffset} + chain.reference.referenceLongitude) * 3600.0L +
                  chain.eastShift);
  if (w.longitudeWest == 1) w.longitudeTotalSeconds = -w.longitudeTotalSeconds;
  if (w.longitudeTotalSeconds < 0) {
    w.longitudeTotalSeconds = -w.longitudeTotalSeconds;
    prefixes.flipLongitude();
  }
  longitude = splitTotal(w.longitudeTotalSeconds);
}

}  // namespace tavrin
