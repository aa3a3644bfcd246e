// Test stand-ins for the door's outputs: a driver that records both of its
// outputs in one trace, and standard output kept in a string.
#ifndef DOOR_FAKE_FOSSIL_H_
#define DOOR_FAKE_FOSSIL_H_

#include <cstdint>
#include <string>

#include "door/fossil.h"
#include "platform/env.h"

namespace door {

// Appends "L" and the byte for each local write, "T" and the byte for each
// transmitted one, so the order of the two is kept.
class TraceFossil : public Fossil {
 public:
  explicit TraceFossil(std::string* trace) : trace_(trace) {}
  void FossilLocalWrite(uint8_t ch) override {
    *trace_ += 'L';
    *trace_ += static_cast<char>(ch);
  }
  platform::Status FossilTransmit(uint8_t ch) override {
    *trace_ += 'T';
    *trace_ += static_cast<char>(ch);
    return platform::Status::OK();
  }

 private:
  std::string* trace_;
};

class StringFile : public platform::WritableFile {
 public:
  platform::Status Append(const std::string& data) override {
    contents += data;
    return platform::Status::OK();
  }
  platform::Status Close() override { return platform::Status::OK(); }
  std::string contents;
};

}  // namespace door

#endif  // DOOR_FAKE_FOSSIL_H_
