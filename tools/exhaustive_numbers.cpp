// Checks singleToText for every finite Single against a slow formatter of its
// own, which works from the exact value with whole-number arithmetic, and
// reads every text back with textToNumber; singleToTrimmedChars must give
// the same text less its leading blank.
//
//   exhaustive_numbers [first last]     (bit patterns in hexadecimal; default all)
//
// The range 3C000000 4B189680 (2^-7 to 10^7) holds every Single of the
// quick texts of a coordinate's numbers: the whole numbers below 1000 and the
// seconds written from their seven digits.
//
// Prints the count checked, the count of differences and the first few.

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/errors.h"
#include "runtime/number_text.h"
#include "runtime/text.h"

namespace {

// A whole number in limbs of nine decimal digits, lowest first.
using Limbs = std::vector<std::uint32_t>;
constexpr std::uint32_t kLimbBase = 1000000000;

Limbs multiplySmall(const Limbs& number, std::uint32_t factor) {
  Limbs product;
  product.reserve(number.size() + 1);
  std::uint64_t carry = 0;
  for (std::uint32_t limb : number) {
    const std::uint64_t part = std::uint64_t(limb) * factor + carry;
    product.push_back(static_cast<std::uint32_t>(part % kLimbBase));
    carry = part / kLimbBase;
  }
  while (carry) {
    product.push_back(static_cast<std::uint32_t>(carry % kLimbBase));
    carry /= kLimbBase;
  }
  return product;
}

// 2^q for q = 0..104 and 5^k for k = 0..149: every Single is m * 2^q with a
// 24-bit m, and for q < 0 that is m * 5^-q * 10^q.
struct PowerTables {
  std::vector<Limbs> twos, fives;
  PowerTables() {
    twos.push_back({1});
    for (int q = 1; q <= 104; ++q) twos.push_back(multiplySmall(twos.back(), 2));
    fives.push_back({1});
    for (int k = 1; k <= 149; ++k) fives.push_back(multiplySmall(fives.back(), 5));
  }
};
const PowerTables kPowers;

// The exact decimal value of a Single's magnitude: all its digits (no leading
// zeros) and the power of ten of the last one.
struct ExactDecimal {
  std::string digits;
  int lastExponent = 0;
};

ExactDecimal exactDecimal(std::uint32_t bits) {
  const std::uint32_t field = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const std::uint32_t m = field == 0 ? fraction : (fraction | 0x800000);
  const int q = field == 0 ? -149 : int(field) - 150;
  ExactDecimal exact;
  const Limbs& power = q >= 0 ? kPowers.twos[q] : kPowers.fives[-q];
  exact.lastExponent = q >= 0 ? 0 : q;
  // m < 2^24, a limb < 10^9: the product and carry fit in 64 bits.
  std::uint64_t carry = 0;
  std::uint32_t limbs[16];
  std::size_t count = 0;
  for (std::uint32_t limb : power) {
    const std::uint64_t part = std::uint64_t(limb) * m + carry;
    limbs[count++] = static_cast<std::uint32_t>(part % kLimbBase);
    carry = part / kLimbBase;
  }
  while (carry) {
    limbs[count++] = static_cast<std::uint32_t>(carry % kLimbBase);
    carry /= kLimbBase;
  }
  while (count > 1 && limbs[count - 1] == 0) --count;
  exact.digits = std::to_string(limbs[count - 1]);
  for (std::size_t i = count - 1; i-- > 0;) {
    char block[10];
    std::snprintf(block, sizeof block, "%09u", unsigned(limbs[i]));
    exact.digits += block;
  }
  return exact;
}

// The decimal form of a text: D (1 to 7 digits, last not 0) times 10^e.
struct DecimalForm {
  std::uint64_t d = 0;
  int e = 0;
};

struct Reference {
  std::string text;
  DecimalForm form;
  bool tie = false;          // the 16-digit rounding met an exact half
  std::string otherWayText;  // the text had that half gone the other way
  int lead = 0;              // the power of ten of the leading digit
};

std::uint64_t powerOfTen(int k) {
  std::uint64_t p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

int digitCount(std::uint64_t x) {
  int n = 1;
  while (x >= 10) {
    x /= 10;
    ++n;
  }
  return n;
}

// From the 16-digit whole number D16 * 10^e16 to the text, by the rules.
std::string textFrom16(bool negative, std::uint64_t d, int e, DecimalForm* form) {
  while (d % 10 == 0) {
    d /= 10;
    ++e;
  }
  const int n16 = digitCount(d);
  if (n16 > 7) {
    const int drop = n16 - 7;
    const std::uint64_t head = d / powerOfTen(drop);
    const std::uint64_t eighth = (d / powerOfTen(drop - 1)) % 10;
    d = head + (eighth >= 5 ? 1 : 0);
    e += drop;
    if (d == 10000000) {
      d = 1;
      e += 7;
    }
    while (d % 10 == 0) {
      d /= 10;
      ++e;
    }
  }
  if (form) *form = {d, e};
  const std::string s = std::to_string(d);
  const int n = int(s.size());
  const int p = e + n;
  std::string text = negative ? "-" : " ";
  if (e >= -7 && p <= 7) {
    if (p >= n)
      text += s + std::string(std::size_t(p - n), '0');
    else if (p > 0)
      text += s.substr(0, std::size_t(p)) + "." + s.substr(std::size_t(p));
    else
      text += "." + std::string(std::size_t(-p), '0') + s;
  } else {
    text += s.substr(0, 1);
    if (n > 1) text += "." + s.substr(1);
    const int x = e + n - 1;
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", x < 0 ? '-' : '+', x < 0 ? -x : x);
    text += exponent;
  }
  return text;
}

Reference referenceText(std::uint32_t bits) {
  Reference ref;
  const bool negative = (bits >> 31) != 0;
  if ((bits & 0x7FFFFFFF) == 0) {
    ref.text = " 0";
    return ref;
  }
  const ExactDecimal exact = exactDecimal(bits);
  const std::string& all = exact.digits;
  ref.lead = exact.lastExponent + int(all.size()) - 1;
  // Round the exact digits to 16, to nearest; an exact half goes to even.
  std::uint64_t d16 = 0;
  const std::size_t kept = std::min<std::size_t>(16, all.size());
  for (std::size_t i = 0; i < kept; ++i) d16 = d16 * 10 + std::uint64_t(all[i] - '0');
  int e16 = exact.lastExponent + int(all.size() - kept);
  bool up = false, tieUp = false;
  if (all.size() > 16) {
    const char next = all[16];
    const bool restZero = all.find_first_not_of('0', 17) == std::string::npos;
    if (next > '5' || (next == '5' && !restZero)) up = true;
    if (next == '5' && restZero) {
      ref.tie = true;
      up = (d16 % 2) == 1;
      tieUp = !up;
    }
  }
  auto rounded = [&](bool roundUp, int& e) {
    std::uint64_t d = d16 + (roundUp ? 1 : 0);
    e = e16;
    if (d == 10000000000000000ull) {
      d /= 10;
      ++e;
    }
    return d;
  };
  int e = 0;
  const std::uint64_t d = rounded(up, e);
  ref.text = textFrom16(negative, d, e, &ref.form);
  if (ref.tie) {
    int otherE = 0;
    const std::uint64_t other = rounded(tieUp, otherE);
    ref.otherWayText = textFrom16(negative, other, otherE, nullptr);
  }
  return ref;
}

// Exact Doubles 10^0 to 10^22.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

struct Finding {
  std::uint32_t bits;
  std::string what;
};

struct Tally {
  std::uint64_t checked = 0, skipped = 0, differences = 0, readBackFaults = 0, errors = 0;
  std::uint64_t ties = 0, tiesThatMatter = 0, exactReadBacks = 0;
  std::vector<Finding> findings;  // the lowest few of this worker
};

constexpr std::size_t kFindingsShown = 10;

void note(Tally& tally, std::uint32_t bits, std::string what) {
  if (tally.findings.size() < kFindingsShown) tally.findings.push_back({bits, std::move(what)});
}

void checkPattern(std::uint32_t bits, Tally& tally) {
  const float value = std::bit_cast<float>(bits);
  if (!std::isfinite(value)) {
    ++tally.skipped;
    return;
  }
  ++tally.checked;
  const Reference ref = referenceText(bits);
  std::string text;
  double back = 0;
  try {
    text = tavrin::singleToText(value);
    back = tavrin::textToNumber(text);
  } catch (const tavrin::RunTimeError& error) {
    ++tally.errors;
    note(tally, bits, "run-time error " + std::to_string(error.number));
    return;
  }
  if (ref.tie) {
    ++tally.ties;
    if (ref.otherWayText != ref.text) ++tally.tiesThatMatter;
  }
  if (text != ref.text) {
    ++tally.differences;
    note(tally, bits, "'" + text + "' expected '" + ref.text + "'");
    return;
  }
  // The text the codec writes straight into a line: the same less the blank.
  char trimmed[tavrin::kSingleTextSize];
  const std::string_view written(trimmed, tavrin::singleToTrimmedChars(value, trimmed));
  if (written != tavrin::trimLeft(text)) {
    ++tally.differences;
    note(tally, bits, "trimmed '" + std::string(written) + "' expected '" + ref.text + "'");
    return;
  }
  if (value == 0) {
    if (back != 0 || std::signbit(back)) {
      ++tally.readBackFaults;
      note(tally, bits, "zero read back wrong");
    }
    return;
  }
  // Within half a unit of the 7th significant digit of the value; the slack
  // covers the 16-digit step and the Double the text is read into.
  const long double unit = std::pow(10.0L, ref.lead - 6);
  const long double error = std::fabs(static_cast<long double>(back) - value);
  bool fault = !(error <= unit * (0.5L + 2e-9L));
  // Where the exact Double of the text is a single correctly rounded
  // operation, the reading must be that Double.
  const double sign = value < 0 ? -1.0 : 1.0;
  const DecimalForm& f = ref.form;
  if (f.e < 0 && f.e >= -22) {
    ++tally.exactReadBacks;
    if (back != sign * (double(f.d) / kExactTens[-f.e])) fault = true;
  } else if (f.e >= 0 && f.e <= 9 && f.d * powerOfTen(f.e) <= (std::uint64_t(1) << 53)) {
    ++tally.exactReadBacks;
    if (back != sign * double(f.d * powerOfTen(f.e))) fault = true;
  }
  if (fault) {
    ++tally.readBackFaults;
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.17g", back);
    note(tally, bits, "'" + text + "' read back as " + shown);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t first = 0, last = 0xFFFFFFFFu;
  if (argc == 3) {
    first = std::strtoull(argv[1], nullptr, 16);
    last = std::strtoull(argv[2], nullptr, 16);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [first last]   (hexadecimal bit patterns)\n", argv[0]);
    return 2;
  }
  if (first > last || last > 0xFFFFFFFFu) {
    std::fprintf(stderr, "bad range\n");
    return 2;
  }

  const auto started = std::chrono::steady_clock::now();
  constexpr std::uint64_t kChunk = 1 << 20;
  std::atomic<std::uint64_t> next{first};
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<Tally> tallies(workers);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      Tally& tally = tallies[w];
      for (;;) {
        const std::uint64_t begin = next.fetch_add(kChunk);
        if (begin > last) break;
        const std::uint64_t end = std::min(last, begin + kChunk - 1);
        for (std::uint64_t bits = begin; bits <= end; ++bits)
          checkPattern(static_cast<std::uint32_t>(bits), tally);
      }
    });
  }
  for (std::thread& t : threads) t.join();

  Tally total;
  for (Tally& t : tallies) {
    total.checked += t.checked;
    total.skipped += t.skipped;
    total.differences += t.differences;
    total.readBackFaults += t.readBackFaults;
    total.errors += t.errors;
    total.ties += t.ties;
    total.tiesThatMatter += t.tiesThatMatter;
    total.exactReadBacks += t.exactReadBacks;
    total.findings.insert(total.findings.end(), t.findings.begin(), t.findings.end());
  }
  std::sort(total.findings.begin(), total.findings.end(),
            [](const Finding& a, const Finding& b) { return a.bits < b.bits; });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::printf("patterns %08llX..%08llX, %u threads, %.1f s\n", (unsigned long long)first,
              (unsigned long long)last, workers, seconds);
  std::printf("checked %llu finite Singles (skipped %llu infinities and NaNs)\n",
              (unsigned long long)total.checked, (unsigned long long)total.skipped);
  std::printf("differences from the reference formatter: %llu\n",
              (unsigned long long)total.differences);
  std::printf("read-back faults: %llu (of them checked exactly: %llu readings)\n",
              (unsigned long long)total.readBackFaults, (unsigned long long)total.exactReadBacks);
  std::printf("run-time errors: %llu\n", (unsigned long long)total.errors);
  std::printf("exact halves at the 16th digit: %llu, of them changing the text: %llu\n",
              (unsigned long long)total.ties, (unsigned long long)total.tiesThatMatter);
  for (std::size_t i = 0; i < total.findings.size() && i < kFindingsShown; ++i)
    std::printf("  %08X: %s\n", unsigned(total.findings[i].bits), total.findings[i].what.c_str());
  const bool clean = total.differences == 0 && total.readBackFaults == 0 && total.errors == 0;
  return clean ? 0 : 1;
}
