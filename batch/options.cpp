// The command line: options by getopt_long, the help and the version.
#include <getopt.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "runtime/arguments.h"
#include "runtime/cp850.h"
#include "runtime/errors.h"
#include "runtime/number_text.h"

namespace tavrin::batch {

namespace {

constexpr option kLongOptions[] = {
    {"reference", required_argument, nullptr, 'r'}, {"north", required_argument, nullptr, 'n'},
    {"east", required_argument, nullptr, 'e'},      {"to", required_argument, nullptr, 't'},
    {"output", required_argument, nullptr, 'o'},    {"map", required_argument, nullptr, 'm'},
    {"quiet", no_argument, nullptr, 'q'},           {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},         {"all", no_argument, nullptr, 'a'},
    {"dry-run", no_argument, nullptr, 'D'},         {nullptr, 0, nullptr, 0},
};

// The option as the user wrote it, for a message.
std::string optionName(int letter) {
  // The name test skips the closing entry, whose null name could not be appended. 'r' gives
  // "-r/--reference".
  for (const option& o : kLongOptions)
    if (o.name != nullptr && o.val == letter)
      return "-" + std::string(1, static_cast<char>(letter)) + "/--" + o.name;
  return "-" + std::string(1, static_cast<char>(letter));
}

}  // namespace

BatchOptions parseOptions(const std::vector<ProgramArgument>& arguments) {
  // getopt_long takes argv and permutes it: each word is found again by its
  // place in memory, for whether it stands for names.
  std::vector<std::string> words;
  words.reserve(arguments.size());
  for (const ProgramArgument& argument : arguments) words.push_back(argument.text);
  std::vector<char*> argvWords;
  std::map<const char*, const ProgramArgument*> argumentOf;
  for (std::size_t i = 0; i < words.size(); ++i) {
    argvWords.push_back(words[i].data());
    argumentOf[words[i].data()] = &arguments[i];
  }
  argvWords.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  char** const argv = argvWords.data();

  BatchOptions options;
  opterr = 0;  // the messages are the program's own, in German
  optind = 1;
  for (;;) {
    int index = -1;
    const int letter = getopt_long(argc, argv, ":r:n:e:t:o:m:qah", kLongOptions, &index);
    if (letter == -1) break;
    switch (letter) {
      case 'r':
        options.reference = optarg;
        break;
      case 'n':
        options.north = optarg;
        break;
      case 'e':
        options.east = optarg;
        break;
      case 't':
        options.target = optarg;
        break;
      case 'o':
        options.outputDirectory = optarg;
        if (options.outputDirectory.empty()) throw UsageError{"leeres Ausgabeverzeichnis (-o)"};
        break;
      case 'm':
        options.mapPath = optarg;
        if (options.mapPath.empty()) throw UsageError{"leerer Name der Karte (-m)"};
        break;
      case 'q':
        options.quiet = true;
        break;
      case 'a':
        options.all = true;
        break;
      case 'D':
        options.dryRun = true;
        break;
      case 'h':
        options.action = BatchOptions::Action::help;
        return options;
      case 'V':
        options.action = BatchOptions::Action::version;
        return options;
      case ':':
        throw UsageError{"Option " + optionName(optopt) + " braucht einen Wert"};
      default: {
        // optopt is 0 for an unknown long option: name it as written.
        const std::string written = optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt))
                                                : std::string(argv[optind - 1]);
        throw UsageError{"unbekannte Option " + written};
      }
    }
  }
  // Only the files stand for names: an option's value is taken as typed
  // (`-o out*` is the directory `out*`, never the names that match it).
  for (int i = optind; i < argc; ++i)
    for (std::string& name : namesOfArgument(*argumentOf.at(argv[i])))
      options.files.push_back(std::move(name));

  if (options.target && (options.north || options.east))
    throw UsageError{"-t/--to und -n/-e schließen einander aus"};
  if (!options.target && !options.north && !options.east)
    throw UsageError{"keine Verschiebung: -n und -e oder -t angeben"};
  if (!options.target && !options.north) throw UsageError{"-n/--north fehlt"};
  if (!options.target && !options.east) throw UsageError{"-e/--east fehlt"};
  if (options.files.empty()) throw UsageError{"keine Datei angegeben"};
  for (const std::string& file : options.files) {
    if (file.empty()) throw UsageError{"leerer Dateiname"};
    if (file == "-") throw UsageError{"nur Dateien, keine Standardeingabe (-)"};
  }
  return options;
}

float readShift(std::string_view option, std::string_view text) {
  float value = 0;
  try {
    if (readNumberAnswer(text, value)) return value;
  } catch (const RunTimeError& error) {
    if (isMemoryError(error.number)) throw;
    throw UsageError{std::string(option) + ": " + cp850ToUtf8(messageText(error.number)) + ": " +
                     shownName(text)};
  }
  throw UsageError{std::string(option) + ": keine Zahl: " + shownName(text)};
}

namespace {

// The exact decimal of a finite Single's magnitude m * 2^q: the digits of
// the whole number m * 2^q, or of m * 5^-q when q < 0 (the value is then
// that number times 10^q), with `point` digits of them before the decimal
// point (none or fewer than none for a magnitude below 0.1). At most 112
// digits (2^24 * 5^149 is below 10^112), in limbs of nine decimal digits.
struct ExactDecimal {
  std::string digits;  // no leading zeros; empty for zero
  int point = 0;
};

ExactDecimal exactDecimal(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
  std::uint32_t m = bits & 0x7FFFFFu;
  int q = -149;
  if ((bits >> 23) != 0) {
    m |= 0x800000u;
    q = static_cast<int>(bits >> 23) - 150;
  }
  ExactDecimal exact;
  if (m == 0) return exact;
  constexpr std::uint32_t kLimb = 1000000000;
  std::uint32_t limbs[14] = {m};  // lowest first; m is below 2^24
  int used = 1;
  const auto multiply = [&](std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
      const std::uint64_t product = std::uint64_t{limbs[i]} * factor + carry;
      limbs[i] = static_cast<std::uint32_t>(product % kLimb);
      carry = product / kLimb;
    }
    if (carry != 0) limbs[used++] = static_cast<std::uint32_t>(carry);
  };
  // Factors below 2^31: a limb times one, and the carry, fit 64 bits, and
  // the carry out of the top is below a limb.
  if (q >= 0) {
    for (int rest = q; rest > 0; rest -= 30) multiply(std::uint32_t{1} << (rest < 30 ? rest : 30));
  } else {
    for (int rest = -q; rest > 0; rest -= 13) {
      std::uint32_t factor = 1;
      for (int k = 0; k < (rest < 13 ? rest : 13); ++k) factor *= 5;
      multiply(factor);
    }
  }
  for (int i = used - 1; i >= 0; --i) {
    char nine[9];
    std::uint32_t limb = limbs[i];
    for (int k = 8; k >= 0; --k) {
      nine[k] = static_cast<char>('0' + limb % 10);
      limb /= 10;
    }
    exact.digits.append(nine, 9);
  }
  exact.digits.erase(0, exact.digits.find_first_not_of('0'));
  exact.point = static_cast<int>(exact.digits.size()) + (q < 0 ? q : 0);
  return exact;
}

}  // namespace

std::string fixedText(float value, int decimals) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return std::signbit(value) ? "-inf" : "inf";
  const ExactDecimal exact = exactDecimal(value);
  const int count = static_cast<int>(exact.digits.size());
  const int keep = exact.point + decimals;  // digits up to 10^-decimals
  std::string whole;                        // the result times 10^decimals
  if (keep >= count) {
    whole = exact.digits + std::string(static_cast<std::size_t>(keep - count), '0');
  } else if (keep >= 0) {
    whole = exact.digits.substr(0, static_cast<std::size_t>(keep));
    // Half to even on the digits dropped.
    const char first = exact.digits[static_cast<std::size_t>(keep)];
    const bool beyondHalf = exact.digits.find_first_not_of('0', keep + 1) != std::string::npos;
    const bool lastOdd = keep > 0 && (whole.back() - '0') % 2 == 1;
    if (first > '5' || (first == '5' && (beyondHalf || lastOdd))) {
      std::size_t at = whole.size();
      while (at > 0 && whole[at - 1] == '9') whole[--at] = '0';
      if (at == 0)
        whole.insert(whole.begin(), '1');
      else
        ++whole[at - 1];
    }
  }
  // Below 10^-decimals / 2 (keep < 0) nothing is left.
  if (whole.size() < static_cast<std::size_t>(decimals) + 1)
    whole.insert(0, static_cast<std::size_t>(decimals) + 1 - whole.size(), '0');
  if (decimals > 0) whole.insert(whole.size() - static_cast<std::size_t>(decimals), 1, '.');
  if (std::signbit(value)) whole.insert(whole.begin(), '-');
  return whole;
}

std::string shortestAnswerText(float value) {
  if (value == 0) return "0";
  // What no number answer reads back, as it has always been written.
  if (std::isnan(value)) return std::signbit(value) ? "-NAN" : "NAN";
  if (std::isinf(value)) return std::signbit(value) ? "-INF" : "INF";
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto readsBack = [bits](const std::string& text) {
    float read = 0;
    try {
      return readNumberAnswer(text, read) && std::bit_cast<std::uint32_t>(read) == bits;
    } catch (const RunTimeError&) {
      return false;
    }
  };
  // Plain decimals, fewest first: what a user types at the question. A
  // Single's exact decimal has at most 149 decimals, and reads back.
  for (int decimals = 0; decimals <= 149; ++decimals) {
    std::string text = fixedText(value, decimals);
    if (readsBack(text)) return text;
  }
  return fixedText(value, 149);  // the exact value; not reached
}

std::string helpText() {
  return "Aufruf: tavrin-batch [-r REFERENZ] (-n SEKUNDEN -e SEKUNDEN | -t PUNKT)\n"
         "                    [-a] [-o VERZEICHNIS] [-m KARTE.svg] [-q] [--dry-run] DATEI...\n"
         "       tavrin-batch -h | --help | --version\n"
         "\n"
         "Verschiebt SCASM-Szenerie wie tavrin, aber alle Dateien in einem Aufruf:\n"
         "jede DATEI wird nach VERZEICHNIS/NAME geschrieben, NAME der eigene Name der\n"
         "Datei, Zeile für Zeile so umgeschrieben wie in tavrin.\n"
         "\n"
         "  -r, --reference REFERENZ  Referenzpunkt, z.B. \"N48:14:17.0900  E011:33:09.8316\"\n"
         "                            (ohne -r der Punkt der ersten RefPoint-Anweisung\n"
         "                            der Dateien, ohne eine solche und mit -r '' dieser)\n"
         "  -n, --north SEKUNDEN      Verschiebung nach Norden in Bogensekunden (Süden negativ)\n"
         "  -e, --east SEKUNDEN       Verschiebung nach Osten in Bogensekunden (Westen negativ)\n"
         "  -t, --to PUNKT            statt -n und -e: der Punkt, auf den der Referenzpunkt\n"
         "                            kommen soll; die Verschiebungen werden ausgegeben\n"
         "  -a, --all                 die ganze Szenerie verschieben: auch Header, LatRange,\n"
         "                            AreaMX, weitere Koordinatenpaare und Paare in Zeilen\n"
         "                            ohne Anweisung (nicht in Kommentaren)\n"
         "  -o, --output VERZEICHNIS  Ausgabeverzeichnis (Vorgabe: moved, wird angelegt)\n"
         "  -m, --map KARTE.svg       Bild der Verschiebung aller Dateien als SVG\n"
         "  -q, --quiet               nur Fehler ausgeben\n"
         "      --dry-run             alles außer den Ausgabedateien: nichts wird nach\n"
         "                            VERZEICHNIS geschrieben\n"
         "  -h, --help                diese Hilfe\n"
         "      --version             die Version\n"
         "\n"
         "Eine vorhandene Ausgabedatei wird nie ersetzt. Auf der Standardfehlerausgabe:\n"
         "Anweisungen ohne Koordinaten und Zeilen, deren Koordinaten unverändert bleiben\n"
         "(DATEI:ZEILE: ...). Exit-Status: 0 alle Dateien geschrieben, 1 eine Datei nicht\n"
         "geschrieben, 2 falscher Aufruf.\n";
}

std::string versionText() { return "tavrin-batch " TAVRIN_VERSION "\n"; }

}  // namespace tavrin::batch
