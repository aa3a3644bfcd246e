// SPDX-License-Identifier: MIT
// The floor of the benchmark's posting figures: appends messages to a
// Hudson-style message base with exactly the calls the base's protocol
// needs for one post, and no more:
//
//   MSGINFO.BBS   open, pread the 406-byte totals, pwrite them, close
//   MSGTXT.BBS    open, fstat (the block count), pwrite the blocks, close
//   MSGHDR.BBS    open, fstat (the header count), pwrite the header, close
//   MSGTOIDX.BBS  open, pwrite the name entry, close
//   MSGIDX.BBS    open, pwrite the number entry, close
//
//   bench_floor [--sweep] DIR POSTS BLOCKS...
//
// Post k writes BLOCKS[k mod count] text blocks. The bytes are plausible
// (counted totals, numbered headers) but are not meant to be read back.
//
//   bench_floor --nightly DIR EVERY
//
// reads DIR/USERS.BBS in 64 KB blocks and writes records 2, 2 + EVERY,
// 2 + 2 * EVERY... back as they are: the nightly sweep's floor.
//
//   bench_floor --final FROM TO NAME...
//
// writes each file FROM/NAME once, whole, as TO/NAME and syncs it: the
// floor of a run whose every change is durable, which must write its final
// bytes and sync each file at least once.
//
//   bench_floor --spans [--journal] NEW WORK NAME:FROM:TO...
//
// writes each file's changed span, bytes FROM to TO of NEW/NAME, into
// WORK/NAME (the board as it was before the run) with one write, syncs
// each file and then WORK's directory: the floor of a run that changes
// the files in place and makes the change durable. With --journal it
// first writes WORK/FLOOR.JNL with each file's name, old length and the
// old bytes of its span (what an undo needs), and syncs it and the
// directory; once the files are synced the journal is removed, before the
// directory's last sync: the floor of any writer that is crash-safe by a
// rollback journal.
//
// With --sweep it also makes, per post, what the sweep itself must do
// besides posting: one log line (open DIR/FLOOR.LOG for appending, write,
// close) and one write of a 158-byte record into DIR/USERS.BBS, which stays
// open; and one read of a record for every second post.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kInfoSize = 406;
constexpr size_t kTextSize = 256;
constexpr size_t kHeaderSize = 187;
constexpr size_t kToIndexSize = 36;
constexpr size_t kIndexSize = 3;

[[noreturn]] void Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "bench_floor: %s %s: %s\n", what, path.c_str(),
               std::strerror(errno));
  std::exit(1);
}

int Open(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", path);
  return fd;
}

void Close(int fd, const std::string& path) {
  if (close(fd) != 0) Fail("cannot close", path);
}

off_t Length(int fd, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0) Fail("cannot stat", path);
  return st.st_size;
}

void WriteAt(int fd, const char* data, size_t n, off_t offset,
             const std::string& path) {
  if (pwrite(fd, data, n, offset) != static_cast<ssize_t>(n)) {
    Fail("cannot write", path);
  }
}

void Put16(char* p, unsigned value) {
  p[0] = static_cast<char>(value & 0xFF);
  p[1] = static_cast<char>((value >> 8) & 0xFF);
}

unsigned Get16(const char* p) {
  return static_cast<unsigned char>(p[0]) |
         (static_cast<unsigned char>(p[1]) << 8);
}

}  // namespace

// Reads the user file in 64 KB blocks and writes every `every`-th record
// from record 2 on back unchanged.
int Nightly(const std::string& dir, long every) {
  const std::string path = dir + "/USERS.BBS";
  const int fd = Open(path);
  constexpr size_t kBlock = 64 * 1024;
  constexpr off_t kRecord = 158;
  std::vector<char> block(kBlock);
  off_t at = 0;
  long record = 0;  // records 1, 2... counted from 0
  for (;;) {
    const ssize_t n = pread(fd, block.data(), kBlock, at);
    if (n < 0) Fail("cannot read", path);
    if (n == 0) break;
    // Every record that lies whole in this block and is due is written.
    for (; (record + 1) * kRecord <= at + n; ++record) {
      if (record < 1 || (record - 1) % every != 0) continue;
      if (record * kRecord >= at) {
        WriteAt(fd, block.data() + (record * kRecord - at), kRecord,
                record * kRecord, path);
      } else {
        // It began in the block before.
        char bytes[kRecord];
        if (pread(fd, bytes, kRecord, record * kRecord) != kRecord) {
          Fail("cannot read", path);
        }
        WriteAt(fd, bytes, kRecord, record * kRecord, path);
      }
    }
    at += n;
  }
  Close(fd, path);
  return 0;
}

// Copies each named file, one write and one fsync per file.
int Final(const std::string& from, const std::string& to, int count,
          char** names) {
  for (int i = 0; i < count; ++i) {
    const std::string source = from + "/" + names[i];
    const std::string target = to + "/" + names[i];
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail("cannot open", source);
    std::vector<char> bytes(static_cast<size_t>(Length(in, source)));
    if (read(in, bytes.data(), bytes.size()) !=
        static_cast<ssize_t>(bytes.size())) {
      Fail("cannot read", source);
    }
    Close(in, source);
    const int out =
        open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) Fail("cannot create", target);
    WriteAt(out, bytes.data(), bytes.size(), 0, target);
    if (fsync(out) != 0) Fail("cannot sync", target);
    Close(out, target);
  }
  return 0;
}

void SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", dir);
  if (fsync(fd) != 0) Fail("cannot sync", dir);
  Close(fd, dir);
}

void ReadAt(int fd, char* data, size_t n, off_t offset,
            const std::string& path) {
  if (n > 0 && pread(fd, data, n, offset) != static_cast<ssize_t>(n)) {
    Fail("cannot read", path);
  }
}

// One file's changed span.
struct Span {
  std::string name;
  off_t from = 0;
  off_t to = 0;
};

int Spans(bool journaled, const std::string& from, const std::string& to,
          int count, char** words) {
  std::vector<Span> spans;
  for (int i = 0; i < count; ++i) {
    const std::string word = words[i];  // NAME:FROM:TO
    const size_t a = word.find(':');
    const size_t b = word.rfind(':');
    if (a == std::string::npos || a == b) Fail("bad span", word);
    spans.push_back({word.substr(0, a), std::atoll(word.c_str() + a + 1),
                     std::atoll(word.c_str() + b + 1)});
  }
  std::vector<int> fds;
  for (const Span& span : spans) {
    // A file the run created (the log on a new board) is created here too.
    const std::string path = to + "/" + span.name;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot open", path);
    fds.push_back(fd);
  }
  const std::string journal_path = to + "/FLOOR.JNL";
  if (journaled) {
    // The old bytes of each span inside the file's old length.
    std::string journal;
    for (size_t i = 0; i < spans.size(); ++i) {
      const std::string path = to + "/" + spans[i].name;
      const off_t length = Length(fds[i], path);
      const off_t end = spans[i].to < length ? spans[i].to : length;
      const size_t n = end > spans[i].from ? end - spans[i].from : 0;
      const size_t at = journal.size();
      journal.resize(at + spans[i].name.size() + 16 + n);
      std::memcpy(&journal[at], spans[i].name.data(), spans[i].name.size());
      std::memcpy(&journal[at + spans[i].name.size()], &length, 8);
      std::memcpy(&journal[at + spans[i].name.size() + 8], &spans[i].from, 8);
      ReadAt(fds[i], &journal[at + spans[i].name.size() + 16], n, spans[i].from,
             path);
    }
    const int fd = open(journal_path.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot create", journal_path);
    WriteAt(fd, journal.data(), journal.size(), 0, journal_path);
    if (fdatasync(fd) != 0) Fail("cannot sync", journal_path);
    Close(fd, journal_path);
    SyncDirectory(to);
  }
  std::string bytes;
  for (size_t i = 0; i < spans.size(); ++i) {
    const std::string source = from + "/" + spans[i].name;
    const std::string target = to + "/" + spans[i].name;
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail("cannot open", source);
    bytes.resize(spans[i].to - spans[i].from);
    ReadAt(in, bytes.data(), bytes.size(), spans[i].from, source);
    Close(in, source);
    WriteAt(fds[i], bytes.data(), bytes.size(), spans[i].from, target);
    if (fdatasync(fds[i]) != 0) Fail("cannot sync", target);
    Close(fds[i], target);
  }
  if (journaled && unlink(journal_path.c_str()) != 0) {
    Fail("cannot remove", journal_path);
  }
  SyncDirectory(to);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--spans") == 0) {
    const bool journaled = std::strcmp(argv[2], "--journal") == 0;
    const int first = journaled ? 3 : 2;
    if (argc - first < 2)
      Fail("usage:", "--spans [--journal] NEW WORK SPAN...");
    return Spans(journaled, argv[first], argv[first + 1], argc - first - 2,
                 argv + first + 2);
  }
  if (argc >= 4 && std::strcmp(argv[1], "--final") == 0) {
    return Final(argv[2], argv[3], argc - 4, argv + 4);
  }
  if (argc == 4 && std::strcmp(argv[1], "--nightly") == 0) {
    return Nightly(argv[2], std::atol(argv[3]));
  }
  int arg = 1;
  const bool sweep = argc > 1 && std::strcmp(argv[1], "--sweep") == 0;
  if (sweep) ++arg;
  if (argc - arg < 3) {
    std::fprintf(stderr, "usage: bench_floor [--sweep] DIR POSTS BLOCKS...\n");
    return 2;
  }
  const std::string dir = std::string(argv[arg]) + "/";
  const long posts = std::atol(argv[arg + 1]);
  std::vector<int> blocks;
  for (int i = arg + 2; i < argc; ++i) blocks.push_back(std::atoi(argv[i]));
  const std::string log_path = dir + "FLOOR.LOG";
  const std::string users_path = dir + "USERS.BBS";
  int users = -1;
  char record[158] = {};
  const char log_line[] =
      "12/20/26 22:00  Warning msg written to: Ada Brask\r\n";
  if (sweep) users = Open(users_path);

  const std::string info_path = dir + "MSGINFO.BBS";
  const std::string text_path = dir + "MSGTXT.BBS";
  const std::string header_path = dir + "MSGHDR.BBS";
  const std::string to_index_path = dir + "MSGTOIDX.BBS";
  const std::string index_path = dir + "MSGIDX.BBS";

  char info[kInfoSize];
  char header[kHeaderSize];
  std::memset(header, ' ', sizeof header);
  char name[kToIndexSize];
  std::memset(name, ' ', sizeof name);
  name[0] = 10;
  std::memcpy(name + 1, "Ada Brask", 9);
  char index[kIndexSize];
  std::string text;

  for (long k = 0; k < posts; ++k) {
    const int count = blocks[k % blocks.size()];
    text.assign(count * kTextSize, ' ');
    for (int b = 0; b < count; ++b) text[b * kTextSize] = 40;

    int fd = Open(info_path);
    if (pread(fd, info, kInfoSize, 0) != static_cast<ssize_t>(kInfoSize)) {
      Fail("cannot read", info_path);
    }
    for (size_t offset : {2, 4, 6}) {
      Put16(info + offset, Get16(info + offset) + 1);
    }
    const unsigned number = Get16(info + 2);
    WriteAt(fd, info, kInfoSize, 0, info_path);
    Close(fd, info_path);

    fd = Open(text_path);
    const off_t first_block = Length(fd, text_path) / kTextSize;
    WriteAt(fd, text.data(), text.size(), first_block * kTextSize, text_path);
    Close(fd, text_path);

    fd = Open(header_path);
    const off_t header_record = Length(fd, header_path) / kHeaderSize;
    Put16(header, number);
    Put16(header + 8, static_cast<unsigned>(first_block));
    Put16(header + 10, static_cast<unsigned>(count));
    std::memcpy(header + 42, name, sizeof name);
    WriteAt(fd, header, kHeaderSize, header_record * kHeaderSize, header_path);
    Close(fd, header_path);

    fd = Open(to_index_path);
    WriteAt(fd, name, kToIndexSize, header_record * kToIndexSize,
            to_index_path);
    Close(fd, to_index_path);

    fd = Open(index_path);
    Put16(index, number);
    index[2] = 1;
    WriteAt(fd, index, kIndexSize, header_record * kIndexSize, index_path);
    Close(fd, index_path);

    if (sweep) {
      const off_t at = (1 + k / 2) * static_cast<off_t>(sizeof record);
      if (k % 2 == 0 && pread(users, record, sizeof record, at) < 0) {
        Fail("cannot read", users_path);
      }
      fd = open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                0666);
      if (fd < 0) Fail("cannot open", log_path);
      if (write(fd, log_line, sizeof log_line - 1) < 0) {
        Fail("cannot write", log_path);
      }
      Close(fd, log_path);
      WriteAt(users, record, sizeof record, at, users_path);
    }
  }
  if (sweep) Close(users, users_path);
  return 0;
}
