// SPDX-License-Identifier: MIT
// Test stand-ins for the door's outputs: a driver that records both of its
// outputs in one trace, and code output kept in a string.
#ifndef DOOR_TESTS_FAKE_FOSSIL_H_
#define DOOR_TESTS_FAKE_FOSSIL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_output.h"
#include "door/fossil.h"

namespace door {

// Appends "L" and the bytes for each local write, "T" and the bytes for
// each transmitted block, so the order of the two is kept.
class TraceFossil : public Fossil {
 public:
  explicit TraceFossil(std::string* trace) : trace_(trace) {}
  void FossilLocalWrite(std::string_view bytes) override {
    *trace_ += 'L';
    trace_->append(bytes);
  }
  platform::Status FossilTransmit(std::string_view bytes,
                                  size_t* taken) override {
    *taken = bytes.size();
    *trace_ += 'T';
    trace_->append(bytes);
    return platform::Status::OK();
  }

 private:
  std::string* trace_;
};

class StringCodes : public CodeOutput {
 public:
  bool Wanted(const Fossil&) override { return wanted; }
  platform::Status Append(std::string_view codes) override {
    contents.append(codes);
    return platform::Status::OK();
  }
  platform::Status Flush() override {
    ++flushes;
    return platform::Status::OK();
  }

  bool wanted = true;
  std::string contents;
  int flushes = 0;
};

}  // namespace door

#endif  // DOOR_TESTS_FAKE_FOSSIL_H_
