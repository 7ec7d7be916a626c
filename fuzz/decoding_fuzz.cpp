// Source decoding and UTF-8 validation against a reference validator.
//
// Input: one byte choosing the language ("0" python, "1" javascript, "2"
// typescript, "3" rust, "4" go, "5" swift, "6" bash, "7" c, "8" cpp; every
// other byte chooses one too), then the file bytes.
//
// The reference below is deliberately naive: one byte at a time through the
// table of well-formed UTF-8 byte sequences, delimiting an ill-formed
// sequence by its maximal subpart. The validator, the lossy conversion, the
// UTF-8 messages and decode_source must agree with it on every input, valid
// or not: same verdict, same message, same index. For python the reference
// covers files whose first two lines declare no encoding (they never
// mention "coding"); the declaration rules themselves are left to the unit
// tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/language.h"
#include "analysis/source_decoding.h"
#include "fuzz_support.h"
#include "platform/utf8.h"

namespace tvq {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The first ill-formed sequence: where it starts, the length of its maximal
// subpart, and whether the data merely ends inside a sequence that began
// well.
struct ReferenceError {
  size_t index = 0;
  size_t length = 0;
  bool incomplete = false;
};

std::optional<ReferenceError> reference_first_error(std::string_view bytes) {
  size_t start = 0;     // first byte of the sequence being read
  int due = 0;          // continuation bytes still to come
  unsigned low = 0x80;  // range of the next continuation byte
  unsigned high = 0xBF;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned b = static_cast<unsigned char>(bytes[i]);
    if (due > 0) {
      if (b < low || b > high) return ReferenceError{start, i - start, false};
      low = 0x80;
      high = 0xBF;
      --due;
      continue;
    }
    start = i;
    if (b <= 0x7F) {
      due = 0;
    } else if (b >= 0xC2 && b <= 0xDF) {
      due = 1;
    } else if (b == 0xE0) {
      due = 2;
      low = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      due = 2;
    } else if (b == 0xED) {
      due = 2;
      high = 0x9F;
    } else if (b == 0xF0) {
      due = 3;
      low = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      due = 3;
    } else if (b == 0xF4) {
      due = 3;
      high = 0x8F;
    } else {
      return ReferenceError{i, 1, false};
    }
  }
  if (due > 0) return ReferenceError{start, bytes.size() - start, true};
  return std::nullopt;
}

std::optional<std::string> reference_message(std::string_view bytes) {
  const std::optional<ReferenceError> error = reference_first_error(bytes);
  if (!error) return std::nullopt;
  if (error->incomplete) return "incomplete utf-8 byte sequence from index " + std::to_string(error->index);
  return "invalid utf-8 sequence of " + std::to_string(error->length) + " bytes from index " +
         std::to_string(error->index);
}

std::string reference_lossy(std::string_view bytes) {
  std::string out;
  for (;;) {
    const std::optional<ReferenceError> error = reference_first_error(bytes);
    if (!error) return out.append(bytes);
    out.append(bytes.substr(0, error->index)).append(kReplacement);
    if (error->incomplete) return out;
    bytes.remove_prefix(error->index + error->length);
  }
}

// The bytes up to and including the first line feed, or all of them.
std::string_view reference_line(std::string_view bytes) {
  const size_t nl = bytes.find('\n');
  return nl == std::string_view::npos ? bytes : bytes.substr(0, nl + 1);
}

bool reference_blank_or_comment(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\f')) {
    line.remove_prefix(1);
  }
  return line.empty() || line.front() == '#' || line.front() == '\r' || line.front() == '\n';
}

// What decode_source must answer for text (the bytes after a byte-order
// mark): the error message, or none for success.
struct Expected {
  bool modelled = true;
  std::optional<std::string> error;
};

Expected reference_decode(std::string_view text, Language language) {
  if (language != Language::python) return {true, reference_message(text)};
  const std::string_view line1 = reference_line(text);
  if (line1.find("coding") != std::string_view::npos) return {false, std::nullopt};
  if (reference_first_error(line1)) return {true, "invalid or missing encoding declaration"};
  if (reference_blank_or_comment(line1)) {
    const std::string_view line2 = reference_line(text.substr(line1.size()));
    if (line2.find("coding") != std::string_view::npos) return {false, std::nullopt};
    if (reference_first_error(line2)) return {true, "invalid or missing encoding declaration"};
  }
  return {true, reference_message(text)};
}

std::string shown(const std::optional<std::string>& message) {
  return message ? "\"" + *message + "\"" : std::string("valid");
}

void check_validation(std::string_view bytes) {
  const std::optional<ReferenceError> want = reference_first_error(bytes);
  const std::optional<utf8::Utf8Error> got = utf8::validate(bytes);
  const std::string verdicts =
      "validate: " + (got ? std::to_string(got->valid_up_to) : std::string("valid")) +
      ", reference: " + (want ? std::to_string(want->index) : std::string("valid"));
  fuzz::check(got.has_value() == want.has_value(), "validate agrees on the verdict", verdicts);
  fuzz::check(utf8::is_valid(bytes) == !want.has_value(), "is_valid agrees on the verdict", verdicts);
  if (want) {
    fuzz::check(got->valid_up_to == want->index, "validate agrees on the index", verdicts);
    const std::optional<size_t> want_len =
        want->incomplete ? std::nullopt : std::optional<size_t>(want->length);
    fuzz::check(
        got->error_len == want_len, "validate agrees on the length of the maximal subpart",
        "validate: " + (got->error_len ? std::to_string(*got->error_len) : std::string("incomplete")) +
            ", reference: " + (want_len ? std::to_string(*want_len) : std::string("incomplete")));
  }

  // The UTF-8 message as a file read as UTF-8 gets it (a byte-order mark
  // would shift its indices).
  if (!bytes.starts_with(kByteOrderMark)) {
    const Result<SourceText> decoded = decode_source(bytes, Language::c);
    const std::optional<std::string> message =
        decoded ? std::nullopt : std::optional<std::string>(decoded.error());
    const std::optional<std::string> want_message = reference_message(bytes);
    fuzz::check(message == want_message, "the UTF-8 message agrees with the reference",
                shown(message) + " vs " + shown(want_message));
  }
  fuzz::check(utf8::to_lossy(bytes) == reference_lossy(bytes), "to_lossy replaces each maximal subpart");
}

void check_decoding(std::string_view bytes, Language language) {
  std::string_view text = bytes;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const Expected want = reference_decode(text, language);
  const Result<SourceText> got = decode_source(bytes, language);
  if (!want.modelled) return;

  const std::optional<std::string> got_error = got ? std::nullopt : std::optional<std::string>(got.error());
  fuzz::check(got_error == want.error, "decode_source agrees with the reference",
              std::string(to_string(language)) + ": " + shown(got_error) + " vs " + shown(want.error));
  if (got) {
    fuzz::check(!got->is_owned() && got->view().data() == text.data() && got->view().size() == text.size(),
                "valid UTF-8 is used in place, after the byte-order mark");
  }
}

}  // namespace
}  // namespace tvq

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvq::fuzz::run_one([&] {
    tvq::fuzz::FieldReader reader(tvq::fuzz::as_bytes(data, size));
    const tvq::Language language = reader.choice(tvq::kAllLanguages);
    tvq::check_validation(reader.rest());
    tvq::check_decoding(reader.rest(), language);
  });
  return 0;
}
