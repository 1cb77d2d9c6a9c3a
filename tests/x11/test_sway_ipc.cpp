/*
 * Checks how the rectangle of the focused workspace is read out of a JSON text. Each named case
 * goes through the same parameterized test, which compares the result with an expected rectangle
 * or with nullopt. Text that is malformed, cut short or followed by more gives nullopt, even when
 * a usable rectangle comes before the damage.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/x11/sway_ipc.h"

namespace platform::x11 {
namespace {

struct WorkspaceCase {
  // Becomes part of the test's name through the lambda at the end of the suite, so it must be
  // unique and hold only letters, digits and underscores.
  const char* name;
  std::string json;
  // Holds edges, not sizes: x 1024 with width 1920 gives right 2944, and y 25 with height 1055
  // gives bottom 1080.
  std::optional<Rect> rect;
};

class FocusedWorkspace : public testing::TestWithParam<WorkspaceCase> {};

TEST_P(FocusedWorkspace, Rect) {
  // Comparing optionals also compares whether there is a value, so nullopt matches only nullopt
  // and not an all-zero Rect.
  EXPECT_EQ(FocusedWorkspaceRect(GetParam().json), GetParam().rect);
}

// Shaped like sway's GET_WORKSPACES answer: the workspace's rect is its output less the bars.
const std::string kTwoOutputs =
    R"([{"id": 4, "name": "1", "rect": {"x": 0, "y": 0, "width": 1024, "height": 728},)"
    R"( "focused": false, "output": "HEADLESS-1", "representation": "H[foot]"},)"
    R"( {"id": 7, "name": "with \"quotes\" \\ and \u00e9", "visible": true,)"
    R"( "rect": {"x": 1024, "y": 25, "width": 1920, "height": 1055}, "focused": true,)"
    R"( "floating_nodes": [], "num": -1.5e0, "urgent": null}])";

// The cut_short case drops the last three characters, "l}]", after the focused rectangle is
// complete. A fraction or 1e300 must be refused, not rounded or clamped into an int.
INSTANTIATE_TEST_SUITE_P(
    Sway, FocusedWorkspace,
    testing::Values(
        WorkspaceCase{"focused_one_of_two", kTwoOutputs, Rect{1024, 25, 2944, 1080}},
        WorkspaceCase{"none_focused",
                      R"([{"rect": {"x": 0, "y": 0, "width": 9, "height": 9}, "focused": false}])",
                      std::nullopt},
        WorkspaceCase{"empty_list", "[]", std::nullopt},
        WorkspaceCase{"cut_short", kTwoOutputs.substr(0, kTwoOutputs.size() - 3), std::nullopt},
        WorkspaceCase{"trailing_text", kTwoOutputs + "x", std::nullopt},
        WorkspaceCase{"not_a_list", R"({"focused": true})", std::nullopt},
        WorkspaceCase{"nested_too_deep", std::string(100, '[') + std::string(100, ']'),
                      std::nullopt},
        WorkspaceCase{"fraction",
                      R"([{"focused": true, "rect": {"x": 0.5, "y": 0, "width": 9, "height": 9}}])",
                      std::nullopt},
        WorkspaceCase{
            "huge", R"([{"focused": true, "rect": {"x": 0, "y": 0, "width": 1e300, "height": 9}}])",
            std::nullopt},
        WorkspaceCase{"empty_rect",
                      R"([{"focused": true, "rect": {"x": 0, "y": 0, "width": 0, "height": 9}}])",
                      std::nullopt},
        WorkspaceCase{"focused_as_text",
                      R"([{"focused": "true", "rect": {"x": 0, "y": 0, "width": 9, "height": 9}}])",
                      std::nullopt},
        WorkspaceCase{"control_character_in_string", "[{\"name\": \"a\nb\", \"focused\": true}]",
                      std::nullopt}),
    [](const testing::TestParamInfo<WorkspaceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace platform::x11
