// When a finding is offered as fixable: the whole rule.
//
// The header analysis marks a finding fixable when the file has a stale
// year with a byte-exact fix. The run only ever withdraws that mark, at
// these steps and through these functions:
//
//  1. Check pass, guarded read (fix runs): the snapshot is unsafe
//     (`withdraw_fixable_unless_safe`).
//  2. Check pass, plain read (check runs and the re-check): a fixable
//     finding is confirmed by a fresh guarded read. With the same bytes it
//     stays fixable only while that read is safe
//     (`withdraw_fixable_unless_safe`); with other bytes the file is judged
//     again on them and nothing found is fixable (`withdraw_fixable`).
//  3. Outcome loop of the check pass (fix runs): a file object selected a
//     second time turns its target unsafe (`mark_duplicate_target`), and so
//     its finding is withdrawn as in step 1.
//  4. Repair pass: a repair that is refused turns the finding into a
//     refused repair, which is never fixable (`refuse_repair`).
#pragma once

#include <string>

#include "analysis/header_types.h"
#include "guarded_io/guarded_reader.h"

namespace tvq {

bool is_fixable(const HeaderFinding& finding);

// Steps 1, 2 and 3: the finding of a file whose snapshot is unsafe is not
// fixable.
void withdraw_fixable_unless_safe(HeaderFinding& finding, const RepairTarget& target);

// Step 2, bytes changed since the plain read: the finding is not fixable.
void withdraw_fixable(HeaderFinding& finding);

// Step 4: the finding (which has a diagnostic) becomes a refused repair
// with `reason` as its message.
void refuse_repair(HeaderFinding& finding, std::string reason);

}  // namespace tvq
