// Copies arbitrary bytes through the line reader and the line writer, with
// a copy of each line and as a file run does (each line where it lies when
// it can), and checks both copies against the line rules worked out here
// byte by byte: NUL dropped, nothing from a Ctrl-Z on, CR LF, a lone CR or
// an LF that follows no CR ends a line, every line written with CR LF; a line
// beyond 32767 characters is error 5.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/text.h"

namespace {

struct ExpectedCopy {
  std::string output;     // what the output file holds at the end
  bool overlong = false;  // the copy stops with error 5
};

ExpectedCopy expectedCopy(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t ctrlZ = input.find('\x1A');
  if (ctrlZ != std::string::npos) input.resize(ctrlZ);

  ExpectedCopy expected;
  std::size_t i = 0;
  while (i < input.size()) {  // a line begins wherever a byte is left
    std::string line;
    while (i < input.size()) {
      const char byte = input[i++];
      if (byte == '\0') continue;
      if (byte == '\n') break;  // the LF of a CR LF was taken with the CR
      if (byte == '\r') {
        if (i < input.size() && input[i] == '\n') ++i;
        break;
      }
      line += byte;
    }
    if (line.size() > static_cast<std::size_t>(tavrin::kMaxTextLength)) {
      expected.overlong = true;  // the lines before it are in the output
      return expected;
    }
    expected.output += line;
    expected.output += "\r\n";
  }
  return expected;
}

void putFile(const char* name, const std::uint8_t* data, std::size_t size) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = write(fd, data + done, size - done);
    if (written <= 0) std::abort();
    done += static_cast<std::size_t>(written);
  }
  close(fd);
}

std::string fileBytes(const char* name) {
  const int fd = open(name, O_RDONLY);
  if (fd < 0) std::abort();
  std::string bytes;
  char block[4096];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0)
    bytes.append(block, static_cast<std::size_t>(got));
  close(fd);
  return bytes;
}

// The two files lie in a directory of their own, made once and removed at
// the exit, in memory when the machine has /dev/shm (emptying a file on a
// disk can cost milliseconds). The current directory stays as it is: the
// fuzzer reads its corpus by relative names.
std::string gWorkDirectory;
std::string gInputName;
std::string gOutputName;

void removeWorkDirectory() {
  unlink(gInputName.c_str());
  unlink(gOutputName.c_str());
  rmdir(gWorkDirectory.c_str());
}

bool makeWorkDirectory() {
  struct stat shm;
  const bool inMemory = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode);
  gWorkDirectory = inMemory ? "/dev/shm/line_io_fuzz.XXXXXX" : "/tmp/line_io_fuzz.XXXXXX";
  if (mkdtemp(gWorkDirectory.data()) == nullptr) return false;
  gInputName = gWorkDirectory + "/in.sca";
  gOutputName = gWorkDirectory + "/out.sca";
  std::atexit(removeWorkDirectory);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = makeWorkDirectory();
  if (!ready) std::abort();

  putFile(gInputName.c_str(), data, size);
  const ExpectedCopy expected = expectedCopy(data, size);
  // Once with a copy of every line, once as a file run reads: each line
  // where it lies when it can.
  for (const bool inPlace : {false, true}) {
    int error = 0;
    try {
      tavrin::openForReading(gInputName, tavrin::kInputChannel);
      tavrin::openForWriting(gOutputName, tavrin::kOutputChannel);  // emptied from the last run
      tavrin::Text line;
      std::string_view lineInPlace;
      if (inPlace) {
        while (tavrin::readNextLine(tavrin::kInputChannel, line, lineInPlace))
          tavrin::writeLine(tavrin::kOutputChannel, lineInPlace);
      } else {
        while (!tavrin::atEndOfFile(tavrin::kInputChannel)) {
          tavrin::readLine(tavrin::kInputChannel, line);
          tavrin::writeLine(tavrin::kOutputChannel, line);
        }
      }
    } catch (const tavrin::RunTimeError& raised) {
      error = raised.number;
    }
    tavrin::closeAllFiles();

    if (error != (expected.overlong ? 5 : 0)) std::abort();
    if (fileBytes(gOutputName.c_str()) != expected.output) std::abort();
  }
  return 0;
}
