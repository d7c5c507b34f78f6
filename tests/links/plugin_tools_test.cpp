// The tool parameter block's conversions to and from the tool records.
#include "links/plugin_tools.h"

#include <gtest/gtest.h>

namespace {

// The code goes in through kind and the diameter through the slot, because plug_tool_from_params
// reads both from there; it then overwrites kind with the tool's kind, or with -1 for a refusal.
ToolSlot from(int32_t code, float diameter, const PluginToolParams& p)
{
    ToolSlot t;
    t.kind = code;
    t.diameter = diameter;
    plug_tool_from_params(t, p);
    return t;
}

// Code 7 gives an end mill by its corner radius: ball, flat or bull by the radius.
TEST(PluginTools, CornerRadiusCodeGivesTheMillKind)
{
    struct Case {
        float r;
        int32_t kind;
        float size3, size4;
    };
    // The diameter is 10 in all three cases, so half of it is 5. A radius of 5 is the whole half,
    // a ball (1); 0 is a flat mill (2) with flatRadius 5; 2 is a bull mill (3), which keeps 5 - 2
    // = 3 flat.
    for (const Case& c : {Case{5, 1, 0, 5}, Case{0, 2, 5, 0}, Case{2, 3, 3, 2}}) {
        SCOPED_TRACE(c.r);
        PluginToolParams p;
        p.A = {c.r, 0.5f};
        p.D = {1.5f, 2.5f};
        const ToolSlot t = from(7, 10, p);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_FLOAT_EQ(t.flatRadius, c.size3);
        EXPECT_FLOAT_EQ(t.cornerHeight, c.size4);
        EXPECT_FLOAT_EQ(t.aux1, 0.5f);
        EXPECT_FLOAT_EQ(t.aux2, 1.5f);
        EXPECT_FLOAT_EQ(t.aux3, 2.5f);
        EXPECT_GE(t.fluteLength, c.r);
    }
}

TEST(PluginTools, ImpossibleToolsAreRefused)
{
    PluginToolParams big;
    // A corner radius of 6 does not fit into half of the diameter, 5.
    big.A = {6, 0};
    EXPECT_EQ(from(7, 10, big).kind, -1);
    PluginToolParams steep;
    steep.C = {90, 2};
    EXPECT_EQ(from(103, 10, steep).kind, -1);
}

// A taper bull mill (code 103) and a drill with a tip and taper (1100) come back as they went.
TEST(PluginTools, ToolsRoundTrip)
{
    ToolSlot bull;
    bull.kind = 3;
    bull.diameter = 10;
    bull.cornerRadius = 2;
    bull.sideAngle = 5;
    bull.taperEndDiameter = 14;
    bull.edgeWidth = 0.5f;
    const PluginToolParams p = plug_tool_to_params(bull);
    EXPECT_EQ(p.code, 103);
    // The diameter is handed over beside the block, so the 10 of the original tool is repeated
    // here.
    const ToolSlot back = from(p.code, 10, p);
    EXPECT_EQ(back.kind, 3);
    EXPECT_FLOAT_EQ(back.cornerRadius, 2);
    EXPECT_FLOAT_EQ(back.sideAngle, 5);
    EXPECT_FLOAT_EQ(back.taperEndDiameter, 14);
    EXPECT_FLOAT_EQ(back.edgeWidth, 0.5f);

    PluginToolParams drill;
    drill.B = {118, 6};
    drill.C = {3, 8};
    const ToolSlot d = from(1100, 5, drill);
    EXPECT_EQ(d.kind, 0);
    EXPECT_FLOAT_EQ(d.tipDiameter, 6);
    EXPECT_FLOAT_EQ(d.taperEndDiameter, 8);
    // The same block under code 1000 gives no taper: the code decides whether the second number of
    // C is used, not the number being there.
    EXPECT_FLOAT_EQ(from(1000, 5, drill).taperEndDiameter, 0);
}

TEST(PluginTools, LengthPairAndDerivedSizes)
{
    ToolLengthDef len;
    len.type = 3;
    len.value = {40, 20, 5, 3, 4, 12};
    std::array<float, 3> params{};
    plug_toollen_to_params(len, params);
    // The three numbers are value[5], value[3] and value[4], in that order.
    EXPECT_EQ(params, (std::array<float, 3>{12, 3, 4}));
    ToolLengthDef other;
    other.type = 1;
    plug_toollen_from_params(other, {9, 7, 7});
    // Type 1 takes only the first number, into value[5]; the two sevens are dropped.
    EXPECT_EQ(other.value, (std::array<float, 6>{0, 0, 0, 0, 0, 9}));

    ToolSlot ball;
    ball.kind = 1;
    ball.diameter = 8;
    plug_tool_derived_dims(ball);
    EXPECT_FLOAT_EQ(ball.cornerRadius, 4);
    EXPECT_FLOAT_EQ(ball.cornerHeight, 4);
    ToolSlot radius;
    radius.kind = 9;
    radius.diameter = 20;
    radius.cornerRadius = 3;
    radius.cornerHeight = 5;
    plug_tool_derived_dims(radius);
    // The result is 4. Were the given cornerHeight of 5 subtracted in place of one of the threes,
    // it would be 2.
    EXPECT_FLOAT_EQ(radius.flatRadius, 10 - 3 - 3);
}

}  // namespace
