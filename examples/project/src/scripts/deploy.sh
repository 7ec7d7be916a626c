#!/usr/bin/env bash

# Copyright (C) 2023-2026, Example Corp.

# This program is licensed under the MIT License.
# See LICENSE or go to <https://opensource.org/licenses/MIT> for full license details.

echo deploying
