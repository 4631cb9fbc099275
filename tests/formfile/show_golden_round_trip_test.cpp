// SPDX-License-Identifier: GPL-2.0-or-later
// The golden shows played with the built-in form written out by
// `moonform --print-form` and read back as a form file: nothing of the show
// may be lost on the way.

#include <gtest/gtest.h>

#include "flow/show_golden.h"
#include "formfile/round_trip.h"

namespace moonform::golden {
namespace {

INSTANTIATE_TEST_SUITE_P(SeedsAndRoles, ShowGoldenTest,
                         ::testing::ValuesIn(GoldenCases(&GoldenForm)), GoldenCaseName);

}  // namespace
}  // namespace moonform::golden
