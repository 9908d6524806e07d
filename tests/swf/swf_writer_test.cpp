// The SWF writer's files, read back with the player's header reader and with the tests' own
// reader: headers, tag structure, compressed bodies, placements and outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "player/swf/swf_header.h"
#include "player/swf/swf_writer.h"
#include "swf_fixtures.h"

namespace halvio {
namespace {

// The tests build movies, have WriteSwf turn them into bytes and read those back. The header test
// goes through the player's ReadSwfHeader; the others unpack the body and check the bytes, tags or
// records in it. BodyOf, Walk and Shapes each go a step deeper, from file to body, to tags, to
// parsed outlines, and report a failure on the way as a test failure. Orbits supplies the movie
// for all tests but the outline one, which lists its own shapes. This array lets a test repeat its
// checks for each compression.
constexpr SwfCompression kAll[] = {SwfCompression::None, SwfCompression::Zlib, SwfCompression::Lzma};

// Codes as the SWF format numbers them. The tag test also takes this list as the full set the
// writer may emit, so a new kind of tag has to be added both here and there.
enum Tag {
    kEnd = 0,
    kShowFrame = 1,
    kDefineShape = 2,
    kBackground = 9,
    kDoAction = 12,
    kPlace = 26,
    kAttributes = 69
};

// The background has three different bytes, so a swapped colour order would show in the tag's
// body. The number of shapes matters too: the tag and placement tests expect exactly three.
SwfMovie Orbits(int frames, bool stop) {
    SwfMovie m;
    m.width = 320;
    m.height = 240;
    m.frameCount = frames;
    m.stopAtEnd = stop;
    m.background = 0x102030;
    m.shapes = {{SwfShape::Ellipse, 40, 40, 0xffcc00},
                {SwfShape::Rect, 16, 10, 0x3366ff},
                {SwfShape::Ellipse, 7, 5, 0x888888}};
    // Shape 0 stands still; the others move by fractions of a pixel, and off the stage.
    m.position = [](int shape, int frame) -> SwfPoint {
        // At frame 0 the angle is 0, so shape 1 starts at x = 160 + 150.37 = 310.37 and shape 2 at
        // 460.74, already past the 320-pixel stage. The last term lifts y by 10.03 a frame, which
        // makes it negative in longer movies. The point depends on shape and frame alone, so a
        // test can call this again for the expected place.
        if (shape == 0) return {160, 120};
        const double a = frame * 0.7 * shape;
        return {160 + 150.37 * shape * std::cos(a), 120 - 95.55 * std::sin(a) - 10.03 * frame};
    };
    return m;
}

// An empty body counts as the failure sign. The check is an EXPECT, so the caller goes on with the
// empty string and must cope with it.
std::string BodyOf(const std::string& file) {
    std::string error;
    const std::string body = test::SwfBody(file, &error);
    EXPECT_FALSE(body.empty()) << error;
    return body;
}

// On failure this yields an empty structure instead of dereferencing nothing; callers that index
// into the tags check their number first.
test::SwfStructure Walk(const std::string& file) {
    std::string error;
    const auto s = test::WalkSwf(BodyOf(file), &error);
    EXPECT_TRUE(s) << error;
    return s.value_or(test::SwfStructure{});
}

TEST(SwfWriter, HeaderReadsBackInAllThreeCompressions) {
    struct Case {
        const char* name;
        int width, height;
        double rate;
        int frames;
        // The rate as the header can hold it, in steps of 1/256. 29.97 * 256 = 7672.32 is stored
        // as 7672, which reads back as 29.96875; 0.5 is 128/256 and survives unchanged. These
        // quotients are exact in a double, so the test can compare with EXPECT_EQ.
        double storedRate;
    };
    const Case cases[] = {
        {"defaults", 400, 300, 12, 12, 12},
        {"odd stage, NTSC rate", 333, 201, 29.97, 1, 7672 / 256.0},
        {"half a frame a second", 1, 1, 0.5, 3, 0.5},
        {"large and long", 2880, 2048, 60, 1000, 60},
    };
    for (const Case& c : cases) {
        for (const SwfCompression compression : kAll) {
            SCOPED_TRACE(std::string(c.name) + ", " + SwfCompressionName(compression));
            SwfMovie m = Orbits(c.frames, true);
            // Only the header is checked here, so it does no harm that the orbits were laid out
            // for another stage size.
            m.width = c.width;
            m.height = c.height;
            m.frameRate = c.rate;
            m.compression = compression;
            const std::string file = WriteSwf(m);
            std::string error;
            const auto h = ReadSwfHeader(file, &error);
            ASSERT_TRUE(h) << error;
            EXPECT_EQ(h->compression, compression);
            EXPECT_EQ(h->version, compression == SwfCompression::Lzma ? 13 : 10);
            // The length field counts the uncompressed file, its first 8 bytes included, whichever
            // compression is used. Comparing it with file.size() would hold for FWS only.
            EXPECT_EQ(h->fileLength, BodyOf(file).size() + 8);
            EXPECT_EQ(h->xMinTwips, 0);
            EXPECT_EQ(h->yMinTwips, 0);
            EXPECT_EQ(h->width(), c.width);
            EXPECT_EQ(h->height(), c.height);
            // A pixel is 20 twips: the 2880-pixel stage ends at 57600, more than a signed 16-bit
            // value holds.
            EXPECT_EQ(h->xMaxTwips, c.width * 20);
            EXPECT_EQ(h->frameRate, c.storedRate);
            EXPECT_EQ(h->frameCount, c.frames);
        }
    }
}

// CWS and ZWS hold exactly the FWS file's bytes after the first 8 (the ZWS as a player decodes
// it: the header's length, no end marker, the compressed length field matching).
TEST(SwfWriter, CompressedFilesHoldTheUncompressedBody) {
    for (const bool stop : {true, false}) {
        SwfMovie m = Orbits(40, stop);
        const std::string fws = WriteSwf(m);
        m.compression = SwfCompression::Zlib;
        const std::string cws = WriteSwf(m);
        m.compression = SwfCompression::Lzma;
        const std::string zws = WriteSwf(m);
        // The fourth byte is the version: 0x0a is 10, and 0x0d is the 13 that LZMA files carry.
        EXPECT_EQ(fws.substr(0, 4), "FWS\x0a");
        EXPECT_EQ(cws.substr(0, 4), "CWS\x0a");
        EXPECT_EQ(zws.substr(0, 4), "ZWS\x0d");
        // Bytes 4 to 7 are the uncompressed length, so they agree in all three files although the
        // files differ in size.
        EXPECT_EQ(cws.substr(4, 4), fws.substr(4, 4));
        EXPECT_EQ(zws.substr(4, 4), fws.substr(4, 4));
        EXPECT_EQ(BodyOf(cws), fws.substr(8));
        EXPECT_EQ(BodyOf(zws), fws.substr(8));
        EXPECT_LT(cws.size(), fws.size());
        EXPECT_LT(zws.size(), fws.size());
    }
}

TEST(SwfWriter, TagsAddUpAndEndWithAStopOnTheLastFrame) {
    for (const SwfCompression compression : kAll) {
        // One frame is the edge case: the first frame is also the last, so the stop must come
        // before any ShowFrame.
        for (const int frames : {1, 2, 25}) {
            for (const bool stop : {true, false}) {
                SCOPED_TRACE(std::string(SwfCompressionName(compression)) + ", " + std::to_string(frames) +
                             " frames, " + (stop ? "stop" : "loop"));
                SwfMovie m = Orbits(frames, stop);
                m.compression = compression;
                const test::SwfStructure s = Walk(WriteSwf(m));
                // Guards the indexing below, both from the front and at size() - 2.
                ASSERT_GE(s.tags.size(), 3u);
                EXPECT_EQ(s.frameCount, static_cast<unsigned>(frames));
                // SWF 8 and later start with the file attributes; these say ActionScript 1/2.
                EXPECT_EQ(s.tags[0].code, kAttributes);
                // Built by count, because a literal of zero bytes would end at its first one when
                // turned into a string. The stop action below passes its length for the same
                // reason.
                EXPECT_EQ(s.tags[0].body, std::string(4, '\0'));
                EXPECT_EQ(s.tags[1].code, kBackground);
                EXPECT_EQ(s.tags[1].body, "\x10\x20\x30");
                EXPECT_EQ(s.tags.back().code, kEnd);
                EXPECT_EQ(s.tags[s.tags.size() - 2].code, kShowFrame);

                int shows = 0, defines = 0, actions = 0;
                for (std::size_t i = 0; i < s.tags.size(); ++i) {
                    const test::SwfTag& t = s.tags[i];
                    if (t.code == kShowFrame) ++shows;
                    if (t.code == kDefineShape) {
                        ++defines;
                        EXPECT_EQ(shows, 0) << "shapes are defined before the first frame";
                    }
                    if (t.code == kDoAction) {
                        ++actions;
                        EXPECT_EQ(t.body, std::string("\x07\x00", 2));  // stop, end of actions
                        // Here shows counts the frames already finished. With 25 frames the action
                        // must come after 24 ShowFrame tags, which puts it in the last frame, and
                        // the next tag must show that frame.
                        EXPECT_EQ(shows, frames - 1);
                        EXPECT_EQ(s.tags[i + 1].code, kShowFrame);
                    }
                    EXPECT_TRUE(t.code == kAttributes || t.code == kBackground || t.code == kDefineShape ||
                                t.code == kPlace || t.code == kDoAction || t.code == kShowFrame ||
                                t.code == kEnd)
                        << t.code;
                }
                EXPECT_EQ(shows, frames);
                // The three shapes of Orbits, each defined once however many frames use it.
                EXPECT_EQ(defines, 3);
                EXPECT_EQ(actions, stop ? 1 : 0);
            }
        }
    }
}

// The display list, replayed tag by tag, has every shape at its path's point on every frame.
TEST(SwfWriter, PlacesEachShapeOnItsPathEveryFrame) {
    SwfMovie moving = Orbits(30, true);
    SwfMovie still = Orbits(3, true);
    still.position = nullptr;  // all at the stage's centre
    for (const SwfMovie* m : {&moving, &still}) {
        const test::SwfStructure s = Walk(WriteSwf(*m));
        struct Placed {
            int character = 0, x = 0, y = 0;
        };
        // Keyed by depth and kept from frame to frame, as a player keeps its display list. A shape
        // with no tag in a later frame stays where it was, so the writer may leave out placements
        // that change nothing.
        std::map<int, Placed> display;
        int frame = 0;
        for (const test::SwfTag& t : s.tags) {
            if (t.code == kPlace) {
                std::string error;
                const auto p = test::ParsePlaceObject2(t.body, &error);
                ASSERT_TRUE(p) << error;
                EXPECT_FALSE(p->scaleOrRotate);
                // An ASSERT, since the translation read below means nothing without a matrix.
                ASSERT_TRUE(p->flags & 0x04) << "every placement has a matrix";
                if (frame == 0) {
                    // Bit 0x02 says a character is given, 0x04 a matrix and 0x01 a move of what is
                    // already at that depth. So 0x06 puts a new shape there, and 0x05 moves it.
                    EXPECT_EQ(p->flags, 0x06) << "placed, not moved, on the first frame";
                    EXPECT_FALSE(display.count(p->depth));
                    EXPECT_EQ(p->character, p->depth);
                    display[p->depth].character = p->character;
                } else {
                    EXPECT_EQ(p->flags, 0x05) << "moved, with no new character, later";
                    EXPECT_TRUE(display.count(p->depth));
                }
                display[p->depth].x = p->translateX;
                display[p->depth].y = p->translateY;
            }
            // Positions are compared at ShowFrame only, once all of the frame's placements have
            // been applied.
            if (t.code != kShowFrame) continue;
            SCOPED_TRACE("frame " + std::to_string(frame));
            // This must come before the lookups: operator[] on the map would add an empty entry
            // for a missing depth.
            ASSERT_EQ(display.size(), 3u);
            for (int shape = 0; shape < 3; ++shape) {
                // Each position is rounded from the path's own point, not from the last rounded
                // one, so errors cannot add up over the frames. Shape 1 at frame 0 is at 310.37 *
                // 20 = 6207.4 twips, expected as 6207. With no path, 160,120 is the centre of the
                // 320 by 240 stage.
                const SwfPoint want = m->position ? m->position(shape, frame) : SwfPoint{160, 120};
                EXPECT_EQ(display[shape + 1].character, shape + 1);
                EXPECT_EQ(display[shape + 1].x, std::lround(want.x * 20)) << shape;
                EXPECT_EQ(display[shape + 1].y, std::lround(want.y * 20)) << shape;
            }
            ++frame;
        }
        EXPECT_EQ(frame, m->frameCount);
    }
}

// A shape that fails to parse is left out after its failure is reported, so callers must check the
// count before pairing results with their input.
std::vector<test::SwfShapeRecords> Shapes(const SwfMovie& m) {
    std::vector<test::SwfShapeRecords> out;
    // The loop binds to a member of the returned temporary, which keeps the whole structure alive
    // until the loop ends.
    for (const test::SwfTag& t : Walk(WriteSwf(m)).tags) {
        if (t.code != kDefineShape) continue;
        std::string error;
        const auto r = test::ParseDefineShape(t.body, &error);
        EXPECT_TRUE(r) << error;
        if (r) out.push_back(*r);
    }
    return out;
}

TEST(SwfWriter, ShapesAreClosedOutlinesOfOneSolidFill) {
    struct Case {
        SwfShape shape;
        int halfWidth, halfHeight;  // twips
    };
    // Half a size in twips is pixels * 20 / 2, so 16 by 10 gives 160 and 100. The width 9000 is
    // cut to 3276 pixels, whose full edge is 65520 twips, and the height 0 is raised to one pixel,
    // 10 twips each way.
    const Case cases[] = {
        {{SwfShape::Rect, 16, 10, 0x3366ff}, 160, 100},
        {{SwfShape::Rect, 1, 1, 0x000000}, 10, 10},
        {{SwfShape::Rect, 3276, 3, 0xffffff}, 32760, 30},
        {{SwfShape::Rect, 9000, 0, 0x123456}, 32760, 10},  // clamped to what an edge can hold
        {{SwfShape::Ellipse, 40, 40, 0xffcc00}, 400, 400},
        {{SwfShape::Ellipse, 7, 3, 0x888888}, 70, 30},
        {{SwfShape::Ellipse, 1, 1, 0xabcdef}, 10, 10},
        {{SwfShape::Ellipse, 3000, 250, 0x00ff00}, 30000, 2500},
    };
    SwfMovie m;
    for (const Case& c : cases) m.shapes.push_back(c.shape);
    const std::vector<test::SwfShapeRecords> shapes = Shapes(m);
    ASSERT_EQ(shapes.size(), std::size(cases));
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Case& c = cases[i];
        const test::SwfShapeRecords& r = shapes[i];
        SCOPED_TRACE("shape " + std::to_string(i));
        EXPECT_EQ(r.id, static_cast<int>(i) + 1);
        EXPECT_EQ(r.xMin, -c.halfWidth);
        EXPECT_EQ(r.xMax, c.halfWidth);
        EXPECT_EQ(r.yMin, -c.halfHeight);
        EXPECT_EQ(r.yMax, c.halfHeight);
        EXPECT_EQ(r.fillColours, std::vector<std::uint32_t>{c.shape.rgb});
        EXPECT_EQ(r.lineStyles, 0);
        // One side names fill style 1 and the other none; which side is which is left to the
        // writer.
        EXPECT_EQ(r.fill0 + r.fill1, 1) << "the one fill, on one side of the outline";

        // Walk the outline: it must come back to where it started and stay in the bounds.
        long x = r.moveX, y = r.moveY;
        std::vector<std::pair<long, long>> anchors;
        double worst = 0;
        for (const test::SwfEdge& e : r.edges) {
            // Edges are relative. A curve's control point is an offset from the current point and
            // its anchor an offset from the control point; a straight edge's anchor is an offset
            // from the current point.
            const long cx = x + e.controlX, cy = y + e.controlY;
            const long ax = (e.curved ? cx : x) + e.anchorX, ay = (e.curved ? cy : y) + e.anchorY;
            if (e.curved) {
                // The curve's middle point, against the ellipse's equation.
                const double mx = 0.25 * x + 0.5 * cx + 0.25 * ax, my = 0.25 * y + 0.5 * cy + 0.25 * ay;
                // A quadratic curve's middle weighs its three points 1/4, 1/2 and 1/4. Divided by
                // the half sizes, a point on the ellipse has length 1, so the difference from 1 is
                // the relative error.
                worst = std::max(worst, std::abs(std::hypot(mx / c.halfWidth, my / c.halfHeight) - 1));
            }
            x = ax;
            y = ay;
            EXPECT_LE(std::abs(x), c.halfWidth);
            EXPECT_LE(std::abs(y), c.halfHeight);
            anchors.emplace_back(x, y);
        }
        // The closing check is exact: offsets rounded one by one could miss the start by a twip.
        EXPECT_EQ(x, r.moveX);
        EXPECT_EQ(y, r.moveY);
        if (c.shape.kind == SwfShape::Rect) {
            ASSERT_EQ(r.edges.size(), 4u);
            for (const auto& e : r.edges) EXPECT_FALSE(e.curved);
            const long w = c.halfWidth, h = c.halfHeight;
            // Anchors are where edges end, so the starting corner comes last. With y growing
            // downwards, the outline runs clockwise from the top left.
            EXPECT_EQ(anchors, (std::vector<std::pair<long, long>>{{w, -h}, {w, h}, {-w, h}, {-w, -h}}));
        } else {
            ASSERT_EQ(r.edges.size(), 8u);
            for (const auto& e : r.edges) EXPECT_TRUE(e.curved);
            // Anchors are whole twips, so the tolerance grows as the shape shrinks: 1.5 / 30 =
            // 0.05 for the 7 by 3 ellipse.
            for (const auto& [ax, ay] : anchors)
                EXPECT_NEAR(std::hypot(double(ax) / c.halfWidth, double(ay) / c.halfHeight), 1,
                            1.5 / std::min(c.halfWidth, c.halfHeight))
                    << ax << "," << ay;
            // Eight quadratic arcs stray from the ellipse by about 0.3 %.
            EXPECT_LT(worst, 0.005 + 1.0 / std::min(c.halfWidth, c.halfHeight));
        }
    }
}

}  // namespace
}  // namespace halvio
