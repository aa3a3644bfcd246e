// SPDX-License-Identifier: MIT
#include "door/door_output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

namespace door {

namespace {

// The decimal code of each byte, its digits (at most three) first in four
// bytes, so that a code is written in one store, and in the last byte how
// many of them are digits: the next code's store overwrites the rest.
using CodeText = std::array<char, 4>;

constexpr std::array<CodeText, 256> kCodeTexts = [] {
  std::array<CodeText, 256> texts{};
  for (int ch = 0; ch < 256; ++ch) {
    CodeText& text = texts[ch];
    const int hundreds = ch / 100, tens = ch / 10 % 10, ones = ch % 10;
    size_t n = 0;
    if (hundreds > 0) text[n++] = static_cast<char>('0' + hundreds);
    if (ch >= 10) text[n++] = static_cast<char>('0' + tens);
    text[n++] = static_cast<char>('0' + ones);
    text[3] = static_cast<char>(n);
  }
  return texts;
}();

// Writes the codes of the bytes from `from` to `to` at out; returns the end
// of what it wrote. Each code's store takes four bytes, so out needs one
// byte of room past the last code.
char* WriteCodes(const uint8_t* from, const uint8_t* to, char* out) {
  const auto write = [&out](uint8_t ch) {
    // The count is taken from the word as loaded: read back from the
    // table after the store, it would wait for the store.
    uint32_t word;
    std::memcpy(&word, kCodeTexts[ch].data(), sizeof word);
    std::memcpy(out, &word, sizeof word);
    out +=
        std::endian::native == std::endian::little ? word >> 24 : word & 0xff;
  };
  for (; to - from >= 4; from += 4) {
    write(from[0]);
    write(from[1]);
    write(from[2]);
    write(from[3]);
  }
  for (; from < to; ++from) write(*from);
  return out;
}

}  // namespace

platform::Status DoorOutput::SendChar(uint8_t ch) {
  if (filled_ >= block_size_) RETURN_IF_ERROR(SendBlock());
  unechoed_.push_back(filled_);
  block_[filled_++] = static_cast<char>(ch);
  return platform::Status::OK();
}

void DoorOutput::EchoCode() {
  if (!unechoed_.empty() && unechoed_.back() + 1 == filled_) {
    unechoed_.pop_back();
  }
}

platform::Status DoorOutput::Display(std::string_view text) {
  // SendChar and EchoCode for each character, a run at a time.
  while (!text.empty()) {
    if (filled_ >= block_size_) RETURN_IF_ERROR(SendBlock());
    const size_t n = std::min(text.size(), block_size_ - filled_);
    std::memcpy(block_.get() + filled_, text.data(), n);
    filled_ += n;
    text.remove_prefix(n);
  }
  return platform::Status::OK();
}

platform::Status DoorOutput::LineEnd() {
  RETURN_IF_ERROR(SendChar('\r'));
  return SendChar('\n');
}

bool DoorOutput::GatherLine(const std::string_view* pieces, size_t count) {
  size_t size = 2;
  for (size_t i = 0; i < count; ++i) size += pieces[i].size();
  if (size > block_size_ - filled_) return false;
  char* out = block_.get() + filled_;
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(out, pieces[i].data(), pieces[i].size());
    out += pieces[i].size();
  }
  out[0] = '\r';
  out[1] = '\n';
  filled_ += size;
  unechoed_.push_back(filled_ - 2);
  unechoed_.push_back(filled_ - 1);
  return true;
}

platform::Status DoorOutput::SendBlock() {
  if (filled_ == 0) return platform::Status::OK();
  const std::string_view block(block_.get(), filled_);
  fossil_->FossilLocalWrite(block);
  size_t taken = 0;
  platform::Status sent = fossil_->FossilTransmit(block, &taken);
  platform::Status echoed;
  if (codes_ != nullptr) {
    // The codes of what the line took, line ends left out.
    const size_t taken_count = std::min(taken, block.size());
    const auto* const bytes = reinterpret_cast<const uint8_t*>(block.data());
    // At most three digits a byte, and the last store's fourth byte; the
    // text only grows, so that it is not cleared for each block.
    if (codes_text_.size() < taken_count * 3 + 1) {
      codes_text_.resize(taken_count * 3 + 1);
    }
    char* const start = codes_text_.data();
    char* out = start;
    size_t from = 0;
    auto unechoed = unechoed_.begin();
    while (from < taken_count) {
      // The run of display characters up to the next line end.
      const size_t to = unechoed != unechoed_.end()
                            ? std::min(*unechoed, taken_count)
                            : taken_count;
      out = WriteCodes(bytes + from, bytes + to, out);
      from = to + 1;
      if (unechoed != unechoed_.end()) ++unechoed;
    }
    const std::string_view codes(start, static_cast<size_t>(out - start));
    if (!codes.empty()) echoed = codes_->Append(codes);
  }
  filled_ = 0;
  unechoed_.clear();
  return sent.ok() ? echoed : sent;
}

platform::Status DoorOutput::Flush() {
  RETURN_IF_ERROR(SendBlock());
  if (codes_ == nullptr) return platform::Status::OK();
  return codes_->Flush();
}

}  // namespace door
