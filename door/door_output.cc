#include "door/door_output.h"

#include <array>
#include <string>

namespace door {

namespace {

// The decimal code of each byte.
const std::array<std::string, 256>& CodeTexts() {
  static const std::array<std::string, 256> texts = [] {
    std::array<std::string, 256> t;
    for (int ch = 0; ch < 256; ++ch) t[ch] = std::to_string(ch);
    return t;
  }();
  return texts;
}

constexpr char kLineEnd[] = "\r\n";  // not echoed

}  // namespace

DoorStatus DoorOutput::Display(std::string_view text) {
  block_.append(text);
  block_echoed_.append(text.size(), '\1');
  return block_.size() < kBlockSize ? DoorStatus::OK() : SendBlock();
}

DoorStatus DoorOutput::LineEnd() {
  block_ += kLineEnd;
  block_echoed_.append(sizeof kLineEnd - 1, '\0');
  return block_.size() < kBlockSize ? DoorStatus::OK() : SendBlock();
}

DoorStatus DoorOutput::SendBlock() {
  if (block_.empty()) return DoorStatus::OK();
  fossil_->FossilLocalWrite(block_);
  size_t taken = 0;
  DoorStatus sent = fossil_->FossilTransmit(block_, &taken);
  DoorStatus echoed;
  if (codes_ != nullptr) {
    // The codes of what the line took, line ends left out.
    const auto& texts = CodeTexts();
    codes_text_.clear();
    for (size_t i = 0; i < taken && i < block_.size(); ++i) {
      if (block_echoed_[i])
        codes_text_ += texts[static_cast<uint8_t>(block_[i])];
    }
    if (!codes_text_.empty()) echoed = codes_->Append(codes_text_);
  }
  block_.clear();
  block_echoed_.clear();
  return sent.ok() ? echoed : sent;
}

DoorStatus DoorOutput::Flush() {
  DOOR_RETURN_IF_ERROR(SendBlock());
  if (codes_ == nullptr) return DoorStatus::OK();
  return codes_->Flush();
}

}  // namespace door
