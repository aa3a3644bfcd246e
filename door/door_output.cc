// SPDX-License-Identifier: MIT
#include "door/door_output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace door {

namespace {

// The decimal code of a byte, at most three digits, in four bytes so that
// each is written in one store, and how many of them are digits.
struct CodeText {
  char digits[4];
  uint8_t length;
};

const std::array<CodeText, 256>& CodeTexts() {
  static const std::array<CodeText, 256> texts = [] {
    std::array<CodeText, 256> t{};
    for (int ch = 0; ch < 256; ++ch) {
      const std::string digits = std::to_string(ch);
      t[ch].length = static_cast<uint8_t>(digits.size());
      std::memcpy(t[ch].digits, digits.data(), digits.size());
    }
    return t;
  }();
  return texts;
}

}  // namespace

platform::Status DoorOutput::SendChar(uint8_t ch) {
  if (block_.size() >= block_size_) RETURN_IF_ERROR(SendBlock());
  unechoed_.push_back(block_.size());
  block_.push_back(static_cast<char>(ch));
  return platform::Status::OK();
}

void DoorOutput::EchoCode() {
  if (!unechoed_.empty() && unechoed_.back() + 1 == block_.size()) {
    unechoed_.pop_back();
  }
}

platform::Status DoorOutput::Display(std::string_view text) {
  // SendChar and EchoCode for each character, a run at a time.
  while (!text.empty()) {
    if (block_.size() >= block_size_) RETURN_IF_ERROR(SendBlock());
    const size_t n = std::min(text.size(), block_size_ - block_.size());
    block_.append(text.substr(0, n));
    text.remove_prefix(n);
  }
  return platform::Status::OK();
}

platform::Status DoorOutput::LineEnd() {
  RETURN_IF_ERROR(SendChar('\r'));
  return SendChar('\n');
}

platform::Status DoorOutput::SendBlock() {
  if (block_.empty()) return platform::Status::OK();
  fossil_->FossilLocalWrite(block_);
  size_t taken = 0;
  platform::Status sent = fossil_->FossilTransmit(block_, &taken);
  platform::Status echoed;
  if (codes_ != nullptr) {
    // The codes of what the line took, line ends left out.
    const auto& texts = CodeTexts();
    const size_t taken_count = std::min(taken, block_.size());
    const char* const bytes = block_.data();
    codes_text_.resize(taken_count * 3 + 1);
    char* const start = codes_text_.data();
    char* out = start;
    size_t from = 0;
    auto unechoed = unechoed_.begin();
    while (from < taken_count) {
      // The run of display characters up to the next line end.
      const size_t to = unechoed != unechoed_.end()
                            ? std::min(*unechoed, taken_count)
                            : taken_count;
      for (size_t i = from; i < to; ++i) {
        const CodeText& code = texts[static_cast<uint8_t>(bytes[i])];
        std::memcpy(out, code.digits, sizeof code.digits);
        out += code.length;
      }
      from = to + 1;
      if (unechoed != unechoed_.end()) ++unechoed;
    }
    codes_text_.resize(static_cast<size_t>(out - start));
    if (!codes_text_.empty()) echoed = codes_->Append(codes_text_);
  }
  block_.clear();
  unechoed_.clear();
  return sent.ok() ? echoed : sent;
}

platform::Status DoorOutput::Flush() {
  RETURN_IF_ERROR(SendBlock());
  if (codes_ == nullptr) return platform::Status::OK();
  return codes_->Flush();
}

}  // namespace door
