// Locating the header: the scan over the comments at the top of a decoded
// source file, the copyright comments found there, the lines of that leading
// comment area and the line on which the copyright line must stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/language.h"

namespace tvq {

// One comment at the top of the file that mentions a copyright.
struct CopyrightMention {
  uint64_t line_index = 0;        // line feeds in the text before the comment
  std::string_view comment_text;  // view into the decoded text

  bool operator==(const CopyrightMention&) const = default;
};

// What the header scan found. The views point into the decoded text (which
// must outlive this record) or, when the leading comment area held a
// carriage return, into the normalised copy of that area kept here.
struct HeaderLocation {
  std::vector<CopyrightMention> mentions;  // in text order
  uint64_t copyright_line = 0;             // index into `lines`; may be past the end
  std::vector<std::string_view>
      lines;               // normalised lines of the area, each with its line feed but maybe the last
  bool layout_ok = true;   // false when a prologue is not followed by an empty line
  bool ambiguous = false;  // unterminated block comment, or U+2028/U+2029 in javascript/typescript
  bool bare_carriage_return = false;  // a carriage return not followed by a line feed in the area

  // Backing store of `lines` when the area had to be normalised. Shared so
  // that copies of the record keep their views valid.
  std::shared_ptr<const std::string> normalized_area;
};

// How much of the leading comment area a caller reads. A bound leaves every
// result the caller reads as it would be without it, and spares the rest: an
// area of millions of blank, comment or copyright lines costs no more than
// the part a header can reach.
struct HeaderReach {
  // `lines` ends at index copyright_line + lines_after_copyright when the
  // area has more lines.
  uint64_t lines_after_copyright = UINT64_MAX;
  // `mentions` keeps the first ones, up to this many.
  size_t mentions = SIZE_MAX;
};

// Scans the top of `text` (decoded, without byte-order mark). Reads only the
// leading comment area: the scan stops at the first byte that is neither
// white space nor a comment.
HeaderLocation locate_header(std::string_view text, Language language, HeaderReach reach = {});

}  // namespace tvq
