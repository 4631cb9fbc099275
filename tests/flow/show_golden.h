// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The golden shows (show_golden_test.cpp: every run's hashes) as a suite each
// test program instantiates with the form it plays them with: the engine's
// tests with the built-in form, the form file's with the built-in form
// written out and read back. Either way the hashes are the same.
//
//   INSTANTIATE_TEST_SUITE_P(SeedsAndRoles, ShowGoldenTest,
//                            ::testing::ValuesIn(GoldenCases(&BuiltinForm)), GoldenCaseName);

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "form/form.h"

namespace moonform::golden {

struct GoldenRun;

// One golden run, played with the form `form` gives.
struct GoldenCase {
  const GoldenRun* run;
  const Form& (*form)();
};

// Every golden run, each with `form`.
std::vector<GoldenCase> GoldenCases(const Form& (*form)());

// A case's name: its seed and its role, "Seed7Distro".
std::string GoldenCaseName(const ::testing::TestParamInfo<GoldenCase>& info);

// A failing case names itself, not its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os);

class ShowGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

}  // namespace moonform::golden
