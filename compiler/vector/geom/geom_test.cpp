/*
 * Checks the geometry layer through its public functions: bounds, transforms, curve splitting,
 * stroking and dashing. Inputs are small shapes whose results can be worked out by hand, and
 * stroke outlines are mostly judged by their bounds. Exact comparison is used where the arithmetic
 * gives round numbers, and a tolerance where arcs or curve fitting round. Refusals are tested as
 * empty optionals.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "compiler/vector/geom/path.h"
#include "compiler/vector/geom/stroke.h"

namespace kav::geom {
namespace {

PathData line(float x0, float y0, float x1, float y1) {
  PathData p;
  p.move_to(x0, y0);
  p.line_to(x1, y1);
  return p;
}

TEST(PathBounds, UseCurveExtremaNotControlPoints) {
  PathData p;
  p.move_to(0, 0);
  p.quad_to(5, 10, 10, 0);
  auto b = path_bounds(p);
  ASSERT_TRUE(b.has_value());
  // At t = 0.5 the curve reaches y = 0.5 * 10 = 5, half the height of its control point.
  EXPECT_EQ(*b, (Rect{0, 0, 10, 5}));
  PathData c;
  c.move_to(0, 0);
  c.cubic_to(0, -10, 10, -10, 10, 0);
  // Both inner control points weigh 3/8 at t = 0.5, so the top is -10 * 6/8 = -7.5.
  EXPECT_FLOAT_EQ(path_bounds(c)->top, -7.5f);
  EXPECT_FALSE(path_bounds(PathData{}).has_value());
  PathData bad = line(0, 0, NAN, 1);
  EXPECT_FALSE(path_bounds(bad).has_value());
}

TEST(PathTransform, RefusesNonFiniteResults) {
  // 3e38 is just below the largest float, so scaling by 10 overflows while moving by 1 stays
  // finite.
  const PathData p = line(0, 0, 3e38f, 1);
  EXPECT_FALSE(transform_path(p, Transform::scale(10, 1)).has_value());
  auto moved = transform_path(p, Transform::translate(1, 2));
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->points[0], (Point{1, 2}));
}

TEST(SubSegment, SplitsCurvesExactly) {
  Segment s;
  s.verb = Verb::Cubic;
  s.p = {Point{0, 0}, Point{0, 10}, Point{10, 10}, Point{10, 0}};
  const Segment half = sub_segment(s, 0, 0.5f);
  EXPECT_EQ(half.p[3], eval_segment(s, 0.5f));
  // Half of the first control leg, from (0, 0) to (0, 10).
  EXPECT_EQ(half.p[1], (Point{0, 5}));
}

TEST(Stroke, ButtLineIsARectangle) {
  auto outline = stroke_path(line(0, 0, 10, 0), StrokeStyle{2}, 1);
  ASSERT_TRUE(outline.has_value());
  EXPECT_EQ(*path_bounds(*outline), (Rect{0, -1, 10, 1}));
  // The outline runs from (0, 1) to (10, 1), caps down to (10, -1), returns to (0, -1) and caps
  // back to (0, 1) before closing.
  const std::vector<Verb> want{Verb::Move, Verb::Line, Verb::Line, Verb::Line, Verb::Line, Verb::Close};
  EXPECT_EQ(outline->verbs, want);
}

TEST(Stroke, CapsExtendTheEnds) {
  StrokeStyle square{2, LineCap::Square};
  EXPECT_EQ(*path_bounds(*stroke_path(line(0, 0, 10, 0), square, 1)), (Rect{-1, -1, 11, 1}));
  StrokeStyle round{2, LineCap::Round};
  const Rect r = *path_bounds(*stroke_path(line(0, 0, 10, 0), round, 1));
  EXPECT_NEAR(r.left, -1, 1e-5);
  EXPECT_NEAR(r.right, 11, 1e-5);
  // A zero-length contour with round caps is a dot.
  const Rect dot = *path_bounds(*stroke_path(line(5, 5, 5, 5), round, 1));
  EXPECT_NEAR(dot.left, 4, 1e-5);
  EXPECT_NEAR(dot.bottom, 6, 1e-5);
  // With butt caps a zero-length contour paints nothing, yet the result is an empty path and not a
  // missing one.
  EXPECT_FALSE(stroke_path(line(5, 5, 5, 5), StrokeStyle{2}, 1)->verbs.size() > 0);
}

TEST(Stroke, MiterJoinsRespectTheLimit) {
  PathData corner;
  corner.move_to(0, 0);
  corner.line_to(10, 0);
  corner.line_to(10, 10);
  StrokeStyle miter{2, LineCap::Butt, LineJoin::Miter, 4};
  // A right angle has a miter ratio of about 1.41, under the limit of 4, so the tip reaches (11,
  // -1).
  EXPECT_EQ(*path_bounds(*stroke_path(corner, miter, 1)), (Rect{0, -1, 11, 10}));
  // A sharp turn whose miter exceeds the limit is bevelled.
  PathData sharp;
  sharp.move_to(0, 0);
  sharp.line_to(10, 0);
  sharp.line_to(0, 1);
  // The path nearly doubles back here and the ratio is about 20, far over the limit of 4.
  const Rect bevel = *path_bounds(*stroke_path(sharp, miter, 1));
  EXPECT_LT(bevel.right, 11);
}

TEST(Stroke, ClosedContoursGiveTwoOutlines) {
  PathData square;
  square.move_to(0, 0);
  square.line_to(10, 0);
  square.line_to(10, 10);
  square.line_to(0, 10);
  square.close();
  auto outline = stroke_path(square, StrokeStyle{2}, 1);
  ASSERT_TRUE(outline.has_value());
  EXPECT_EQ(std::count(outline->verbs.begin(), outline->verbs.end(), Verb::Move), 2);
  EXPECT_EQ(*path_bounds(*outline), (Rect{-1, -1, 11, 11}));
}

TEST(Stroke, CurvesStayCurvesWithinTolerance) {
  PathData arc;
  arc.move_to(0, 10);
  arc.cubic_to(0, 4.477f, 4.477f, 0, 10, 0);
  auto outline = stroke_path(arc, StrokeStyle{2}, 1);
  ASSERT_TRUE(outline.has_value());
  // The ends of the arc are a quarter turn apart, which forces at least one split on each side.
  EXPECT_GT(std::count(outline->verbs.begin(), outline->verbs.end(), Verb::Quad), 1);
  const Rect b = *path_bounds(*outline);
  // The arc approximates a circle of radius 10 around (10, 10), so the outer side has radius 11
  // and touches -1 on both axes.
  EXPECT_NEAR(b.left, -1, 0.05);
  EXPECT_NEAR(b.top, -1, 0.05);
}

TEST(Stroke, RefusesInvalidWidths) {
  EXPECT_FALSE(stroke_path(line(0, 0, 1, 0), StrokeStyle{0}, 1).has_value());
  EXPECT_FALSE(stroke_path(line(0, 0, 1, 0), StrokeStyle{NAN}, 1).has_value());
}

TEST(Dash, PatternNeedsNonNegativeLengthsWithAPositiveSum) {
  const float odd[] = {1, 2, 3};
  auto repeated = make_dash_pattern(odd, 0);
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(repeated->array, (std::vector<float>{1, 2, 3, 1, 2, 3}));
  const float zeros[] = {0, 0};
  EXPECT_FALSE(make_dash_pattern(zeros, 0).has_value());
  const float negative[] = {1, -1};
  EXPECT_FALSE(make_dash_pattern(negative, 0).has_value());
  EXPECT_FALSE(make_dash_pattern({}, 0).has_value());
}

TEST(Dash, CutsLinesIntoOnIntervals) {
  const float array[] = {2, 3};
  auto dashed = dash_path(line(0, 0, 10, 0), *make_dash_pattern(array, 0), 1);
  ASSERT_TRUE(dashed.has_value());
  // Dashes cover 0 to 2 and 5 to 7. The next one would begin at 10, where the line ends, and adds
  // no points.
  const std::vector<Point> want{{0, 0}, {2, 0}, {5, 0}, {7, 0}};
  EXPECT_EQ(dashed->points, want);
  auto offset = dash_path(line(0, 0, 10, 0), *make_dash_pattern(array, 1), 1);
  ASSERT_TRUE(offset.has_value());
  EXPECT_EQ(offset->points.front(), (Point{0, 0}));
  // Offset 1 uses up half of the first dash, so it ends at 1 and the gap of 3 puts the next at 4.
  EXPECT_EQ(offset->points[1], (Point{1, 0}));
  EXPECT_EQ(offset->points[2], (Point{4, 0}));
}

TEST(Dash, RefusesTooManyPiecesAndEmptyResults) {
  const float tiny[] = {0.001f, 0.001f};
  // A period of 0.002 over 1000 units asks for about 500,000 dashes against a limit of 1000.
  EXPECT_FALSE(dash_path(line(0, 0, 1000, 0), *make_dash_pattern(tiny, 0), 1, 1000).has_value());
  const float gap[] = {0, 100};
  const float offset_gap[] = {1, 100};
  EXPECT_TRUE(dash_path(line(0, 0, 10, 0), *make_dash_pattern(gap, 0), 1).has_value());  // dots
  // Offset 5 starts 4 units into the gap. The 96 left outlast the line, so no dash is drawn.
  EXPECT_FALSE(dash_path(line(0, 0, 10, 0), *make_dash_pattern(offset_gap, 5), 1).has_value());
}

}  // namespace
}  // namespace kav::geom
