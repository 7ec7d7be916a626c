// Copyright (C) 2022-2026, Someone Else.

// This program is licensed under the MIT License.
// See LICENSE or go to <https://opensource.org/licenses/MIT> for full license details.

fn main() {}
