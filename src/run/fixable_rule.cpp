/*
 * Clears a finding's fixable mark and never sets it. A finding without a diagnostic counts as not
 * fixable and is left as it is.
 */
#include "run/fixable_rule.h"

#include <utility>

namespace tvq {

bool is_fixable(const HeaderFinding& finding) { return finding.diagnostic && finding.diagnostic->fixable; }

void withdraw_fixable_unless_safe(HeaderFinding& finding, const RepairTarget& target) {
  if (!target.is_safe()) withdraw_fixable(finding);
}

void withdraw_fixable(HeaderFinding& finding) {
  if (finding.diagnostic) finding.diagnostic->fixable = false;
}

void refuse_repair(HeaderFinding& finding, std::string reason) {
  // Precondition: the finding has a diagnostic. Its code, message and fixable mark are all
  // overwritten.
  Diagnostic& diagnostic = *finding.diagnostic;
  diagnostic.code = rule::kRepairRefused;
  diagnostic.message = std::move(reason);
  diagnostic.fixable = false;
}

}  // namespace tvq
