// SPDX-License-Identifier: GPL-2.0-or-later
// The golden shows played with the built-in form.

#include <gtest/gtest.h>

#include "flow/show_golden.h"
#include "form/form.h"

namespace moonform::golden {
namespace {

INSTANTIATE_TEST_SUITE_P(SeedsAndRoles, ShowGoldenTest,
                         ::testing::ValuesIn(GoldenCases(&BuiltinForm)), GoldenCaseName);

}  // namespace
}  // namespace moonform::golden
