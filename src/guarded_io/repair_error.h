// Why a replace did not happen: an input/output error, or a refusal whose
// text becomes the file's finding.
#pragma once

#include <string>

namespace tvq {

struct RepairError {
  enum class Kind {
    io,       // an input/output error: stops further repairs
    message,  // a refusal: the file's diagnostic becomes a refused repair
  };
  Kind kind;
  std::string text;

  static RepairError io(std::string text) { return RepairError{Kind::io, std::move(text)}; }
  static RepairError message(std::string text) { return RepairError{Kind::message, std::move(text)}; }
  bool operator==(const RepairError&) const = default;
};

}  // namespace tvq
