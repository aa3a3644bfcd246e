// SPDX-License-Identifier: MIT
#include "maint/records/ledger.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "board/calendar.h"
#include "board/file_names.h"
#include "maint/config/data_formats.h"
#include "platform/first_failure.h"

namespace maint {

using platform::Status;

// Turns one membership change into a CSV line and appends it to the ledger through the change in
// progress. Append takes the current time and has LedgerLine build the text, which relies on
// LedgerTime and on LedgerDate for both expiry days. LedgerDate sorts out the special day values
// before IsoDate sees a real date. CheckNote and LevelOfSecurity are not called from here: they
// serve callers that prepare an entry.
std::string LedgerDate(int32_t expiry) {
  if (expiry == board::kDayPermanent) return "never";
  if (expiry == board::kDayUnset || expiry == board::kDayExpired ||
      expiry > board::kDayPermanent) {
    return "none";
  }
  return IsoDate(expiry);
}

std::string LedgerTime(const platform::LocalTime& t) {
  // The sign is printed separately, so hours and minutes are taken from the absolute value: -12600
  // seconds is 210 minutes and prints as -03:30.
  const int offset_minutes = std::abs(t.utcOffsetSeconds) / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                t.year, t.month, t.day, t.hour, t.minute, t.second,
                t.utcOffsetSeconds < 0 ? '-' : '+', offset_minutes / 60,
                offset_minutes % 60);
  return text;
}

// The order must match the nine columns of kLedgerHeader, and ShowHistory looks for the name in
// the fourth. hasCredit keeps a credit of 0 apart from no credit.
std::string LedgerLine(const platform::LocalTime& t, const LedgerEntry& e) {
  return CsvLine({LedgerTime(t), e.event, std::to_string(e.recordNumber),
                  NameUtf8(e.name), e.level, LedgerDate(e.oldExpiry),
                  LedgerDate(e.newExpiry),
                  e.hasCredit ? std::to_string(e.creditAdded) : "", e.note});
}

std::string LevelOfSecurity(const Settings& settings, int security_level) {
  std::string found;
  for (int level = 1; level <= board::kPaidLevels; ++level) {
    if (settings.upgUserSec[level] != security_level) continue;
    // A second match makes the level ambiguous: if levels 2 and 4 share a security level, the
    // result is empty.
    if (!found.empty()) return "";
    found = std::to_string(level);
  }
  return found;
}

platform::Status CheckNote(const std::string& note) {
  size_t characters = 0;
  for (size_t i = 0; i < note.size();) {
    const unsigned char lead = static_cast<unsigned char>(note[i]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return platform::Status::Refused("the note is not UTF-8 text");
    }
    // Checked before the loop, so that a sequence cut off at the note's end is not read past it.
    if (note.size() - i < length)
      return platform::Status::Refused("the note is not UTF-8 text");
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(note[i + k]);
      if ((next & 0xC0) != 0x80)
        return platform::Status::Refused("the note is not UTF-8 text");
      // Each following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are no UTF-8.
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // The bytes C0 AF decode to 0x2F, below the 0x80 that two bytes must reach, and are refused.
    if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) ||
        code > 0x10FFFF) {
      return platform::Status::Refused("the note is not UTF-8 text");
    }
    if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
      return platform::Status::Refused(
          "the note holds a control code (a line end or a tab, say)");
    }
    ++characters;
    i += length;
  }
  // Characters are counted, not bytes: 200 two-byte letters fill 400 bytes and still pass.
  if (characters > kMaxNoteCharacters) {
    return platform::Status::Refused(
        "the note is " + std::to_string(characters) +
        " characters long; at most " + std::to_string(kMaxNoteCharacters) +
        " are kept");
  }
  return platform::Status::OK();
}

// The parts are simply joined, so logDirectory must already end with its separator.
std::string LedgerPath(const Settings& settings) {
  return settings.logDirectory + board::kLedgerFileName;
}

Status Ledger::Append(platform::Env* env, platform::Journal* change,
                      const LedgerEntry& entry) {
  if (!on_) return Status::OK();
  if (!env->FileExists(path_)) {
    // Created outside the change, so that the change can append to it; a
    // change that is undone leaves it empty, and the next entry gives it
    // its header. Its directory entry is made durable before any line is
    // counted on.
    std::unique_ptr<platform::WritableFile> created;
    RETURN_IF_ERROR(env->CreateWritable(path_, &created));
    RETURN_IF_ERROR(created->Close());
    RETURN_IF_ERROR(env->SyncDirectoryOf(path_));
  }
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(change->OpenHeld(path_, &file));
  uint64_t size = 0;
  Status s = file->Size(&size);
  if (s.ok()) {
    // An empty file, not a newly created one, calls for the header. ShowHistory recognises it by
    // these exact bytes, CR LF included.
    std::string text = size == 0 ? std::string(kLedgerHeader) + "\r\n" : "";
    text += LedgerLine(env->Now(), entry);
    s = file->WriteAt(size, text);
  }
  // The file is closed even when the size or the write failed.
  return platform::FirstFailure({s, file->Close()});
}

}  // namespace maint
