/*
 * Checks the SVG value parsers by feeding them short attribute strings and comparing the parsed
 * numbers, lengths, colours, transforms, paths and view boxes with values worked out by hand.
 * Failure is part of each contract: most parsers return an empty optional for bad input, path data
 * returns a message with a byte offset, and the aspect ratio parser falls back to a default. Tests
 * with many inputs run through a table or list, and the parsed result is checked for presence
 * before its contents are read.
 */
#include "compiler/vector/svg/svg_values.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace kav::svg {
namespace {

using geom::Verb;

// An empty optional and an empty list are different answers: "" is a valid list of no numbers,
// while "1," is refused because a comma promises another number.
TEST(SvgNumbers, FollowTheSvgGrammar) {
  struct Case {
    std::string_view text;
    std::optional<std::vector<float>> want;
  };
  const Case cases[] = {
      {"1 2,3", std::vector<float>{1, 2, 3}},
      {"  -1.5e2 .5 +4.", std::vector<float>{-150, 0.5f, 4}},
      {"1,,2", std::nullopt},
      {"1,", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1e39", std::nullopt},  // beyond a 32-bit float
      {"", std::vector<float>{}},
  };
  for (const Case& c : cases) {
    // Adds the input text to any failure message, since every row shares the same expectation
    // line.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_number_list(c.text), c.want);
  }
}

TEST(SvgLengths, ReadUnits) {
  auto l = parse_length("2.5mm");
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(l->unit, LengthUnit::Mm);
  EXPECT_EQ(parse_length("50%")->unit, LengthUnit::Percent);
  EXPECT_EQ(parse_length("3")->unit, LengthUnit::None);
  // The number alone would parse; the leftover text after it is what makes the whole value
  // invalid.
  EXPECT_FALSE(parse_length("3 apples").has_value());
  auto list = parse_length_list("5, 10% 2px");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->size(), 3u);
}

TEST(SvgColors, ReadEveryForm) {
  struct Case {
    std::string_view text;
    Color color;
    float alpha;
  };
  // Percentages scale to 0..255 and round, so 50% is 127.5 and becomes 128. The fourth hex pair is
  // alpha over 255: 0x80 gives 128/255, about 0.502.
  const Case cases[] = {
      {"red", {255, 0, 0}, 1},
      {"RebeccaPurple", {102, 51, 153}, 1},
      {"#0f0", {0, 255, 0}, 1},
      {"#11223380", {0x11, 0x22, 0x33}, 128.0f / 255},
      {"rgb(10, 20, 30)", {10, 20, 30}, 1},
      {"rgb(100%, 0%, 50%)", {255, 0, 128}, 1},
      {"rgba(0 0 255 / 0.25)", {0, 0, 255}, 0.25f},
      {"hsl(120, 100%, 50%)", {0, 255, 0}, 1},
      {"transparent", {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_color(c.text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->color, c.color);
    EXPECT_FLOAT_EQ(v->alpha, c.alpha);
  }
  for (std::string_view bad : {"", "#12", "redd", "rgb(1,2)", "url(#a)"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_color(bad).has_value());
  }
}

// The rightmost function acts on the point first: scale(2) takes (1, 1) to (2, 2), then
// translate(10,20) moves it to (12, 22).
TEST(SvgTransforms, ComposeLeftToRight) {
  auto t = parse_transform("translate(10,20) scale(2)");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->apply({1, 1}), (geom::Point{12, 22}));
  auto r = parse_transform("rotate(90 5 5)");
  ASSERT_TRUE(r.has_value());
  // Relative to the centre (5, 5) the point is (5, 0); a quarter turn makes it (0, 5), which is
  // (5, 10) again in absolute terms. The tolerance absorbs rounding in the sine and cosine.
  const geom::Point p = r->apply({10, 5});
  EXPECT_NEAR(p.x, 5, 1e-5);
  EXPECT_NEAR(p.y, 10, 1e-5);
  auto m = parse_transform("matrix(1 0 0 1 3 4)");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m, geom::Transform::translate(3, 4));
  // In the last entry every number fits a float by itself, but the composed scale of 1e48 does
  // not, so the result of composing has to be checked too.
  for (std::string_view bad : {"scale(", "rotate(1 2)", "shear(1)", "matrix(1e38 0 0 1e38 0 0) scale(1e10)"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_transform(bad).has_value());
  }
}

TEST(SvgPathData, ReadsEveryCommand) {
  // Points are stored flat: a move or line adds one, a quad two, a cubic three and a close none.
  // That puts the first control point of S at index 7 and the one of T at index 12. The arc spans
  // 4 units with radius 2, a half circle, and comes out as two cubics.
  auto path = parse_path_data("M1 2 L3 4 H5 V6 C7 8 9 10 11 12 S13 14 15 16 Q17 18 19 20 T21 22 A2 2 0 0 1 25 22 Z");
  ASSERT_TRUE(path.has_value()) << path.error();
  const std::vector<Verb> want{Verb::Move, Verb::Line, Verb::Line, Verb::Line, Verb::Cubic, Verb::Cubic,
                               Verb::Quad, Verb::Quad, Verb::Cubic, Verb::Cubic, Verb::Close};
  EXPECT_EQ(path->verbs, want);
  // S reflects the previous second control point (9, 10) about (11, 12).
  EXPECT_EQ(path->points[7], (geom::Point{13, 14}));
  // T reflects the previous control point (17, 18) about (19, 20).
  EXPECT_EQ(path->points[12], (geom::Point{21, 22}));
  EXPECT_EQ(path->points.back(), (geom::Point{25, 22}));
}

TEST(SvgPathData, RelativeCommandsImplicitRepeatsAndCompactFlags) {
  // Pairs after the first m pair are relative lines. In "0010 0" the two arc flags are single
  // digits, so it reads as flags 0 and 0, then x 10 and y 0. Radius 1 cannot span 10 units and
  // grows to 5, giving a half circle of two cubics.
  auto path = parse_path_data("m10 10 5 0 0 5z l1-1a1 1 0 0010 0");
  ASSERT_TRUE(path.has_value()) << path.error();
  const std::vector<Verb> want{Verb::Move, Verb::Line, Verb::Line, Verb::Close,
                               Verb::Move, Verb::Line, Verb::Cubic, Verb::Cubic};
  EXPECT_EQ(path->verbs, want);
  EXPECT_EQ(path->points[1], (geom::Point{15, 10}));
  EXPECT_EQ(path->points[2], (geom::Point{15, 15}));
  // Drawing after a close starts at the closed contour's start.
  EXPECT_EQ(path->points[3], (geom::Point{10, 10}));
  EXPECT_EQ(path->points[4], (geom::Point{11, 9}));
  EXPECT_EQ(path->points.back(), (geom::Point{21, 9}));
}

TEST(SvgPathData, RefusesMalformedDataWithTheByteOffset) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  // Offsets are 0-based and name the offending byte; when input runs out they equal the text
  // length, as with "M1" at byte 2.
  const Case cases[] = {
      {"L1 1", "malformed path data at byte 0: path data must start with a move command"},
      {"M1", "malformed path data at byte 2: missing coordinate"},
      {"M1 2 L3", "malformed path data at byte 7: missing coordinate"},
      {"M1 2 Lx", "malformed path data at byte 6: expected a number"},
      {"M1 2 A1 1 0 2 0 3 3", "malformed path data at byte 12: expected an arc flag (0 or 1)"},
      {"M1 2 Z 3", "malformed path data at byte 7: expected a command after a close"},
      {"M1 2 #", "malformed path data at byte 5: unexpected character '#'"},
      {"M1 2 Lnan 1", "malformed path data at byte 6: expected a number"},
      {"M1 2 L1e39 1", "malformed path data at byte 6: expected a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto path = parse_path_data(c.text);
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error(), c.error);
  }
  // A lone move paints nothing and is no error.
  auto lone = parse_path_data("M 1 1");
  ASSERT_TRUE(lone.has_value());
  EXPECT_TRUE(lone->empty());
}

TEST(SvgViewBox, MapsWithAlignmentAndScale) {
  const ViewBox vb{0, 0, 200, 100};
  // The smaller ratio wins for meet: min(100/200, 100/100) = 0.5. The drawing is then 50 high, and
  // centring splits the spare 50 into 25 above and below.
  const Transform meet = view_box_transform(vb, AspectRatio{}, 100, 100);
  EXPECT_EQ(meet.apply({0, 0}), (geom::Point{0, 25}));
  EXPECT_EQ(meet.apply({200, 100}), (geom::Point{100, 75}));
  // Slice takes the larger ratio, 1, so the height fits exactly and the excess width runs off the
  // right, because xMin pins the left edge.
  const Transform slice = view_box_transform(vb, parse_aspect_ratio("xMinYMax slice"), 100, 100);
  EXPECT_EQ(slice.apply({0, 0}), (geom::Point{0, 0}));
  EXPECT_EQ(slice.sx, 1);
  // Each axis scales by itself here, 0.5 across and 1 down, so the far corner lands on the far
  // corner.
  const Transform none = view_box_transform(vb, parse_aspect_ratio("none"), 100, 100);
  EXPECT_EQ(none.apply({200, 100}), (geom::Point{100, 100}));
  EXPECT_FALSE(parse_view_box("0 0 0 10").has_value());
  EXPECT_FALSE(parse_view_box("0 0 10").has_value());
  EXPECT_EQ(parse_aspect_ratio("defer xMaxYMid meet").align, Align::XMaxYMid);
  EXPECT_EQ(parse_aspect_ratio("bogus").align, Align::XMidYMid);
}

}  // namespace
}  // namespace kav::svg
