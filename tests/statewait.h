#pragma once
// The window tests wait for a state, never for a time: each wait below returns as soon as its
// condition holds, however long a loaded machine or Wine takes to get there. The ceiling is only
// there so that a hang ends the test with a message instead of stalling the run.

#include <QtTest>

constexpr int StateWaitMs = 300000;

#define TRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, StateWaitMs)
#define TRY_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, StateWaitMs)
#define TRY_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, StateWaitMs)
