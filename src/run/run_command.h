// One whole check or fix run over a project, from the settings to the
// finished report. It never fails: every failure ends up in the report.
#pragma once

#include <cstdint>

#include "config/options.h"
#include "config/settings.h"
#include "platform/file_ops.h"
#include "report/report.h"

namespace tvq {

// A fix run repairs stale years; a check run only reads. The report names
// the command. `ops` is the seam of the guarded reader and replace.
Report run_command(const Settings& settings, CliCommand::Kind command, int32_t current_year,
                   fs::FileOps& ops);
Report run_command(const Settings& settings, CliCommand::Kind command, int32_t current_year);

}  // namespace tvq
