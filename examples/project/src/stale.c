// Copyright (C) 2021-2024, Example Corp.

// This program is licensed under the MIT License.
// See LICENSE or go to <https://opensource.org/licenses/MIT> for full license details.

int main(void) { return 0; }
