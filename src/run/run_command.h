// One whole check or fix run over a project, from the settings to the
// finished report. It never fails: every failure ends up in the report.
#pragma once

#include <cstdint>
#include <string_view>

#include "config/settings.h"
#include "platform/file_ops.h"
#include "run/report.h"

namespace tvq {

// `command` is "check" or "fix"; any other text runs as a check run and is
// echoed in the report. `ops` is the seam of the guarded reader and replace.
Report run_command(const Settings& settings, std::string_view command, int32_t current_year, fs::FileOps& ops);
Report run_command(const Settings& settings, std::string_view command, int32_t current_year);

}  // namespace tvq
