// SPDX-License-Identifier: MIT
#include "door/door_output.h"

#include <algorithm>
#include <array>
#include <string>

namespace door {

namespace {

// The decimal code of each byte.
const std::array<std::string, 256>& CodeTexts() {
  // Built on the first call and shared by later ones, so that sending a block needs only a lookup
  // per byte.
  static const std::array<std::string, 256> texts = [] {
    std::array<std::string, 256> t;
    for (int ch = 0; ch < 256; ++ch) t[ch] = std::to_string(ch);
    return t;
  }();
  return texts;
}

}  // namespace

platform::Status DoorOutput::SendChar(uint8_t ch) {
  // A full block is sent before the next character is added, not after the one that filled it. The
  // newest character therefore stays in the block, where EchoCode can still mark it.
  if (block_.size() >= kBlockSize) RETURN_IF_ERROR(SendBlock());
  block_.push_back(static_cast<char>(ch));
  block_echoed_.push_back('\0');
  return platform::Status::OK();
}

void DoorOutput::EchoCode() {
  // Marks the newest byte only, so the call belongs right after SendChar; once a Flush has emptied
  // the block it does nothing.
  if (!block_echoed_.empty()) block_echoed_.back() = '\1';
}

platform::Status DoorOutput::Display(std::string_view text) {
  // SendChar and EchoCode for each character, a run at a time.
  while (!text.empty()) {
    if (block_.size() >= kBlockSize) RETURN_IF_ERROR(SendBlock());
    // At least 1, since a full block was just sent, so the loop always advances. With 4000 bytes
    // held, a text of 200 adds 96, the block goes out, and 104 start the next.
    const size_t n = std::min(text.size(), kBlockSize - block_.size());
    block_.append(text.substr(0, n));
    block_echoed_.append(n, '\1');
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
    codes_text_.clear();
    // Stops at what the line took, even when the transmit failed: "Hi" with one byte taken gives
    // only 72.
    for (size_t i = 0; i < taken && i < block_.size(); ++i) {
      if (block_echoed_[i])
        codes_text_ += texts[static_cast<uint8_t>(block_[i])];
    }
    if (!codes_text_.empty()) echoed = codes_->Append(codes_text_);
  }
  // Emptied after a failure too, so a later Flush does not send the same bytes again.
  block_.clear();
  block_echoed_.clear();
  // A failure of the line takes precedence over one of the code output.
  return sent.ok() ? echoed : sent;
}

platform::Status DoorOutput::Flush() {
  RETURN_IF_ERROR(SendBlock());
  if (codes_ == nullptr) return platform::Status::OK();
  return codes_->Flush();
}

}  // namespace door
