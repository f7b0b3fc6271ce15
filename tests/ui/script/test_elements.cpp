// The interface's own element types drawn on the interface under the test X server: icons of the
// demo's icon sheets, the compass, the target marker with its label and edge arrow, the movie
// with its script object, and the joystick calibration view.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kaui/src/ElementDOM.h"
#include "kaui/src/Layout.h"
#include "kaui/src/Viewport.h"
#include "ogl/frustum.h"
#include "ogl/worldpos.h"
#include "rn/rn.h"
#include "support/tempdir.h"
#include "ui/input.h"
#include "ui/js_game.h"
#include "ui/keymapview.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

namespace {

#define NEED_GAME() \
    if (!uiGetGameObject()) GTEST_SKIP() << "no window for the interface"

// Loads a layout text onto the viewport, shown, with its element objects.
kaui::View* show(const std::string& layout) {
    kaui::RegisterMemoryFile("elemtest.uixml", layout.data(), int32_t(layout.size()));
    kaui::View* view = kaui::LoadLayout("elemtest.uixml", &kaui::MemoryFileOps);
    kaui::UnregisterMemoryFile("elemtest.uixml");
    if (!view) return nullptr;
    uiGetViewport()->AddChild(view);
    kaui::DOM::InitViewTree(view);
    view->Show();
    return view;
}

void closeView(kaui::View* view) {
    view->Close();
    uiGetMessageLoop()->DispatchMessages(0);
}

struct Pixel {
    int r, g, b;
};

// Clears to black, draws the interface and reads one window pixel (x, y from the bottom left).
Pixel drawAndRead(int x, int y) {
    for (int i = 0; i < 10; ++i) uiPollTextures();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uiDraw();
    unsigned char p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

// The number of window pixels that are not black.
int litPixels() {
    std::vector<unsigned char> pixels(640 * 480 * 4);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
    return lit;
}

std::string eval(const std::string& script) {
    kaui::js::jsval v;
    if (!uiGetGameObject()->Evaluate(script.c_str(), &v)) return "<error>";
    return kaui::js::ToUTF8(v);
}

}  // namespace

// The demo sheets colour their icons by column: 0 red, 1 green, 2 blue, 3 yellow.
TEST(Elements, IconsDrawTheirPieceOfTheSheet) {
    NEED_GAME();
    struct Case {
        const char* element;
        const char* attribute;
        int index;
        Pixel want;
    };
    const Case cases[] = {
        {"rankicon", "rank", 2, {0, 0, 255}},
        {"rankicon", "rank", 9, {0, 255, 0}},  // second row, column 1
        {"mapkeyicon", "icon", 3, {255, 255, 0}},
        {"mapkeyicon", "icon", 0, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        kaui::View* view = show("<" + std::string(c.element) + " id=\"icon\" x=\"0\" y=\"0\" width=\"1024\" "
                                "height=\"768\" " + c.attribute + "=\"" + std::to_string(c.index) + "\"/>");
        ASSERT_NE(view, nullptr) << c.element;
        EXPECT_EQ(jsIconIndex(view), c.index);
        const Pixel p = drawAndRead(320, 240);
        EXPECT_NEAR(p.r, c.want.r, 40) << c.element << " " << c.index;
        EXPECT_NEAR(p.g, c.want.g, 40) << c.element << " " << c.index;
        EXPECT_NEAR(p.b, c.want.b, 40) << c.element << " " << c.index;
        closeView(view);
    }
}

TEST(Elements, AnIconOutsideTheSheetDrawsItsFirstTexel) {
    NEED_GAME();
    kaui::View* view = show("<rankicon id=\"icon\" x=\"0\" y=\"0\" width=\"1024\" height=\"768\" rank=\"500\"/>");
    ASSERT_NE(view, nullptr);
    const Pixel p = drawAndRead(320, 240);
    // The texel at (0, 0) stretched over the view: a corner of the sheet, red or orange.
    EXPECT_GT(p.r, 200);
    EXPECT_LT(p.b, 60);
    closeView(view);
}

TEST(Elements, CompassTurnsWithTheCamera) {
    NEED_GAME();
    const FRUSTUM saved = frustum;
    struct Case {
        float x, y;
        double degrees;
    };
    const Case cases[] = {{0, 1, 0}, {1, 0, -90}, {-1, 0, 90}, {0, -1, -180}};
    for (const Case& c : cases) {
        frustum.zAxis[0] = c.x;
        frustum.zAxis[1] = c.y;
        EXPECT_NEAR(std::fabs(jsCompassAngle()), std::fabs(c.degrees), 1e-4) << c.x << "," << c.y;
        if (c.degrees != 180 && c.degrees != -180) {
            EXPECT_NEAR(jsCompassAngle(), c.degrees, 1e-4);
        }
    }
    // The rose draws its texture: the demo atlas's red piece over a square.
    frustum.zAxis[0] = 1;
    frustum.zAxis[1] = 1;
    kaui::View* view = show("<compass id=\"rose\" x=\"256\" y=\"128\" width=\"512\" height=\"512\" src=\"red.png\"/>");
    ASSERT_NE(view, nullptr);
    const Pixel centre = drawAndRead(320, 240);
    EXPECT_GT(centre.r, 192);
    EXPECT_LT(centre.g, 64);
    closeView(view);
    frustum = saved;
}

namespace {
bool vehicleAtOrigin(double out[3]) {
    out[0] = out[1] = out[2] = 0;
    return true;
}

// A camera that maps world x, y straight to window pixels; z beyond 10 lies behind it.
void flatCamera() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, 640, 480);
}
}  // namespace

TEST(Elements, TargetRangeIsTruncatedAndZeroWithoutAVehicle) {
    const double target[3] = {1234.7, 0, 0};
    jsTargetSetVehicleSource(nullptr);
    EXPECT_EQ(jsTargetRange(target), 0u);
    jsTargetSetVehicleSource(vehicleAtOrigin);
    EXPECT_EQ(jsTargetRange(target), 1234u);
    const double far[3] = {1e12, 0, 0};
    EXPECT_EQ(jsTargetRange(far), 4294967295u);
    jsTargetSetVehicleSource(nullptr);
}

// The game's marker measures from the viewer, the camera's eye in the world (its drawing-space
// position negated, the world origin taken off, the vertical axis down): over the start point with
// no vehicle in the world its range is the eye's distance from the point, never 0.
TEST(Elements, TheGamesTargetRangeIsTheViewersDistance) {
    const FLOAT64VECTOR savedOrigin = piWorldOrigin();
    float savedEye[3];
    std::copy(rnCamera.position, rnCamera.position + 3, savedEye);
    jsTargetSetVehicleSource(uiViewerPosition);
    const struct {
        FLOAT64VECTOR origin;
        float eye[3];  // rnCamera.position: the drawing-space eye negated
        double target[3];
        unsigned range;
    } cases[] = {
        // Over the start point, 42 m up, 5 km west of the army base's marker.
        {{166400, 3008000, 0}, {-1600, -6964, 42}, {173000, 3014800, 0}, 5002},
        // At the world origin itself, on the ground: the point's own distance.
        {{173400, 3014800, 0}, {0, 0, 0}, {173400, 3015309, 0}, 509},
        // The origin moved on with the viewer: the same place, the same range.
        {{172000, 3014000, 0}, {-1000, -964, 42}, {173000, 3014800, 0}, 169},
    };
    for (const auto& c : cases) {
        piWorldOrigin() = c.origin;
        std::copy(c.eye, c.eye + 3, rnCamera.position);
        EXPECT_EQ(jsTargetRange(c.target), c.range) << c.eye[0] << " " << c.eye[1] << " " << c.eye[2];
    }
    jsTargetSetVehicleSource(nullptr);
    piWorldOrigin() = savedOrigin;
    std::copy(savedEye, savedEye + 3, rnCamera.position);
}

TEST(Elements, TargetDrawsItsLabelAndItsEdgeArrow) {
    NEED_GAME();
    kaui::View* view = show("<target id=\"tank\" class=\"target\" x=\"0\" y=\"0\" width=\"1024\" height=\"768\" "
                            "asrc=\"green.png\" ts=\"20\"/>");
    ASSERT_NE(view, nullptr);
    view->SetTextColor(1, 1, 1, 1);
    view->SetBackgroundColor(0.2f, 0.2f, 0.6f, 1);
    view->SetBorderColor(1, 0, 0, 1);
    const float w = view->Width(), h = view->Height();
    struct Case {
        double x, y, z;
        bool arrow;
    };
    const Case cases[] = {
        {w / 2 + 10, h / 2 + 10, 0, false},  // in front, near the centre: label only
        {w / 2 + 250, h / 2, 0, true},       // in front, farther out: label and arrow
        {w / 2 + 30, h / 2, 30, true},       // behind: the arrow only
    };
    for (const Case& c : cases) {
        char script[200];
        std::snprintf(script, sizeof script,
                      "var t = game.findview('tank'); t.tx = %g; t.ty = %g; t.tz = %g; t.update()", c.x,
                      c.y, c.z);
        flatCamera();
        EXPECT_EQ(eval(script), "true");
        drawAndRead(0, 0);
        EXPECT_EQ(jsTargetArrowDrawn(view), c.arrow) << c.x << "," << c.y << "," << c.z;
        EXPECT_GT(litPixels(), 50);
    }
    EXPECT_EQ(eval("game.findview('tank').tx"), std::to_string(int(w / 2 + 30)));
    EXPECT_EQ(eval("var t = game.findview('tank'); t.targetsize = 12; t.targetsize"), "12");
    closeView(view);
}

// A layout that never calls update() still sees its marker follow the camera: each draw of the
// interface first puts the point on the screen through the world's matrices.
TEST(Elements, TargetFollowsTheCameraAtEachDrawWithoutAnUpdateCall) {
    NEED_GAME();
    kaui::View* view = show("<target id=\"home\" class=\"target\" x=\"0\" y=\"0\" width=\"1024\" height=\"768\" "
                            "asrc=\"green.png\" ts=\"20\"/>");
    ASSERT_NE(view, nullptr);
    const float w = view->Width(), h = view->Height();
    struct Case {
        double x, y;
        bool arrow;
    } cases[] = {
        {w / 2 + 10, h / 2 + 10, false},  // near the centre: no arrow
        {w / 2 + 250, h / 2, true},       // farther out: the arrow points at it
        {w / 2 - 5, h / 2 - 5, false},    // back near the centre
    };
    for (const Case& c : cases) {
        flatCamera();
        char script[120];
        std::snprintf(script, sizeof script, "var t = game.findview('home'); t.tx = %g; t.ty = %g; true", c.x, c.y);
        EXPECT_EQ(eval(script), "true");
        drawAndRead(0, 0);
        EXPECT_EQ(jsTargetArrowDrawn(view), c.arrow) << c.x << "," << c.y;
    }
    closeView(view);
}

// The label's box stays inside the window wherever the point lies ahead: beside the right or
// left edge it slides inwards, under the top edge it slides down; in the middle it stands
// centred above the point.
TEST(Elements, TargetLabelStaysInsideTheWindowAtItsEdges) {
    NEED_GAME();
    kaui::View* view = show("<target id=\"town\" class=\"target\" label=\"Ashford\" x=\"0\" y=\"0\" "
                            "width=\"1024\" height=\"768\" asrc=\"green.png\" ts=\"20\"/>");
    ASSERT_NE(view, nullptr);
    const float w = view->Width(), h = view->Height();
    struct Case {
        double x, y;
        bool centred;
    } cases[] = {
        {w - 3, h / 2, false}, {2, h / 2, false}, {w / 2, h - 4, false}, {w / 2, h / 2, true},
    };
    for (const Case& c : cases) {
        char script[120];
        std::snprintf(script, sizeof script, "var t = game.findview('town'); t.tx = %g; t.ty = %g; true", c.x, c.y);
        flatCamera();
        EXPECT_EQ(eval(script), "true");
        drawAndRead(0, 0);
        float box[4];
        ASSERT_TRUE(jsTargetLabelBox(view, box));
        EXPECT_GT(box[2] - box[0], 40) << "no label drawn at " << c.x << "," << c.y;
        EXPECT_GE(box[0], 0) << c.x << "," << c.y;
        EXPECT_LE(box[2], w) << c.x << "," << c.y;
        EXPECT_LE(box[3], h) << c.x << "," << c.y;
        if (c.centred) {
            EXPECT_NEAR((box[0] + box[2]) / 2, c.x, 1);
        }
    }
    closeView(view);
}

// The number of window pixels that are pale (every channel above 150).
int palePixels() {
    std::vector<unsigned char> pixels(640 * 480 * 4);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int pale = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) pale += pixels[i] > 150 && pixels[i + 1] > 150 && pixels[i + 2] > 150;
    return pale;
}

// A label whose point lies under the compass in the upper right corner stands clear of it, to its
// left or below it; its dark text lies on a pale plate, readable over the black of a sight's mask.
TEST(Elements, TargetLabelStandsClearOfTheCompassOnAPlate) {
    NEED_GAME();
    kaui::View* root = show("<view id=\"hud\" x=\"0\" y=\"0\" width=\"1024\" height=\"768\">"
                            "<compass id=\"rose\" right=\"1012\" width=\"96\" top=\"712\" height=\"96\" src=\"red.png\"/>"
                            "<target id=\"town\" class=\"target\" label=\"Ashford army base\" x=\"0\" y=\"0\" "
                            "width=\"1024\" height=\"768\" asrc=\"green.png\" ts=\"20\"/></view>");
    ASSERT_NE(root, nullptr);
    kaui::View* compass = root->FindView("rose");
    kaui::View* view = root->FindView("town");
    ASSERT_NE(compass, nullptr);
    ASSERT_NE(view, nullptr);
    const float w = view->Width();
    float cl = 0, cb = 0, cr = compass->Width(), ct = compass->Height();
    compass->ConvertToViewport(&cl, &cb);
    compass->ConvertToViewport(&cr, &ct);
    // Points under the compass, beside it at the right edge and just below it.
    const double points[][2] = {{(cl + cr) / 2, (cb + ct) / 2}, {w - 3, cb + 10}, {(cl + cr) / 2, cb - 30}, {cl - 20, ct}};
    for (const auto& p : points) {
        char script[120];
        std::snprintf(script, sizeof script, "var t = game.findview('town'); t.tx = %g; t.ty = %g; true", p[0], p[1]);
        flatCamera();
        EXPECT_EQ(eval(script), "true");
        drawAndRead(0, 0);
        float box[4];
        ASSERT_TRUE(jsTargetLabelBox(view, box));
        EXPECT_GT(box[2] - box[0], 40) << "no label drawn at " << p[0] << "," << p[1];
        const bool apart = box[2] <= cl || box[0] >= cr || box[3] <= cb || box[1] >= ct;
        EXPECT_TRUE(apart) << "label " << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << " over the compass "
                           << cl << " " << cb << " " << cr << " " << ct << " for the point " << p[0] << "," << p[1];
        EXPECT_GE(box[0], 0);
        EXPECT_LE(box[2], w);
        EXPECT_GT(palePixels(), 300) << "no plate under the label at " << p[0] << "," << p[1];
    }
    closeView(root);
}

// The label names the point by the layout's "label" attribute, never by the element's id (the
// layout's handle, which means nothing to the player); without one the range stands alone.
TEST(Elements, TargetLabelNamesThePointByItsLabelNeverByItsId) {
    NEED_GAME();
    struct Case {
        const char* attributes;
        const char* label;
    } cases[] = {
        {"", "1234 m"},
        {" label=\"Army base\"", "Army base: 1234 m"},
    };
    jsTargetSetVehicleSource(vehicleAtOrigin);
    for (const Case& c : cases) {
        kaui::View* view = show(std::string("<target id=\"hudtarget\" class=\"target\"") + c.attributes +
                                " x=\"0\" y=\"0\" width=\"64\" height=\"64\" tx=\"1234.5\"/>");
        ASSERT_NE(view, nullptr) << c.attributes;
        EXPECT_EQ(jsTargetLabel(view), c.label) << c.attributes;
        closeView(view);
    }
    jsTargetSetVehicleSource(nullptr);
}

TEST(Elements, MoviePlaysPausesAndLoads) {
    NEED_GAME();
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg tool";
    qx3test::TempDir dir;
    const std::string folder = dir.path() + "/movies";
    std::system(("mkdir -p '" + folder + "'").c_str());
    for (int i = 0; i < 4; ++i) {
        std::ofstream f(folder + "/f" + std::to_string(i) + ".ppm", std::ios::binary);
        f << "P6 64 48 255\n";
        for (int p = 0; p < 64 * 48; ++p) f << char(0) << char(0) << char(255);
    }
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -framerate 10 -i '" + folder +
                           "/f%d.ppm' -c:v mjpeg -q:v 2 '" + folder + "/blue.mov'").c_str()),
              0);
    const char* oldData = std::getenv("QX3_DATA_DIR");
    const std::string restore = oldData ? oldData : "";
    setenv("QX3_DATA_DIR", dir.path().c_str(), 1);

    kaui::View* view = show("<movie id=\"film\" class=\"movie\" x=\"0\" y=\"0\" width=\"1024\" height=\"768\" "
                            "src=\"blue\"/>");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(eval("game.findview('film').playing"), "false");
    EXPECT_EQ(eval("var m = game.findview('film'); m.play(); m.playing"), "true");
    const Pixel p = drawAndRead(320, 240);
    EXPECT_GT(p.b, 192);
    EXPECT_LT(p.r, 64);
    EXPECT_EQ(eval("var m = game.findview('film'); m.play(); m.playing"), "false");  // paused
    EXPECT_EQ(eval("var m = game.findview('film'); m.play(); m.playing"), "true");   // resumed
    EXPECT_EQ(eval("game.findview('film').load('missing')"), "false");
    EXPECT_EQ(eval("game.findview('film').load('../movies/blue')"), "false");
    EXPECT_EQ(eval("game.findview('film').playing"), "true");  // a failed load keeps the movie
    EXPECT_EQ(eval("game.findview('film').load('blue')"), "true");
    EXPECT_EQ(eval("game.findview('film').playing"), "false");
    EXPECT_EQ(eval("game.findview('film').load()"), "<error>");
    closeView(view);

    // A movie that does not open leaves the view empty.
    view = show("<movie id=\"film\" class=\"movie\" x=\"0\" y=\"0\" width=\"1024\" height=\"768\" src=\"nothing\"/>");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(eval("game.findview('film').playing"), "false");
    EXPECT_EQ(eval("game.findview('film').play()"), "undefined");
    EXPECT_EQ(eval("game.findview('film').rewind()"), "undefined");
    closeView(view);
    if (oldData) setenv("QX3_DATA_DIR", restore.c_str(), 1);
    else unsetenv("QX3_DATA_DIR");
}

TEST(Elements, ScriptClassesRefuseOtherViews) {
    NEED_GAME();
    // An image view asking for the target class gets the plain element: no update native.
    kaui::View* view = show("<imageuv id=\"plain\" class=\"target\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(eval("typeof game.findview('plain').update"), "undefined");
    closeView(view);
}

TEST(Elements, ImageUVTakesOnlyDataPathsAndValidTextures) {
    NEED_GAME();
    kaui::View* view = show("<imageuv id=\"pic\" class=\"imageuv\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" "
                            "u1=\"0.25\" v1=\"0\" u2=\"0.75\" v2=\"1\" texid=\"987654\"/>");
    ASSERT_NE(view, nullptr);
    const int good = uiGetTexture("ui/textures/marker.bmp");
    ASSERT_GE(good, 0);
    const std::string goodText = std::to_string(good);
    const struct {
        std::string script, expected;
    } cases[] = {
        {"game.findview('pic').texid", "-1"},  // the layout's handle is no texture
        {"var p = game.findview('pic'); p.u1 + ',' + p.v2", "0.25,1"},
        {"var p = game.findview('pic'); p.u1 = 9; p.u1", "0.25"},
        {"var p = game.findview('pic'); p.src = 'ui/textures/marker.bmp'; p.texid", goodText},
        {"var p = game.findview('pic'); p.src = '../../etc/passwd'; p.texid + ' ' + p.src", "-1 ../../etc/passwd"},
        {"var p = game.findview('pic'); p.texid = " + goodText + "; p.texid", goodText},
        {"var p = game.findview('pic'); p.texid = 987654; p.texid", "-1"},
        {"var p = game.findview('pic'); p.texid = 'x'; p.texid", "-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.script;
    closeView(view);
}

TEST(JoystickCalibration, HandlesStayInOrder) {
    struct Case {
        float in[4];
        float out[4];
    };
    const Case cases[] = {
        {{0.2f, 0.5f, 0.5f, 0.9f}, {0.2f, 0.5f, 0.5f, 0.9f}},
        {{0.95f, 0.5f, 0.5f, 0.9f}, {0.8f, 0.85f, 0.5f, 0.9f}},  // dead zone past saturation
        {{-0.3f, 0.01f, 1.4f, 1.2f}, {0.0f, 0.05f, 1.0f, 1.0f}},
        {{0.3f, 0.1f, -0.2f, 0.35f}, {0.25f, 0.3f, 0.0f, 0.35f}},
    };
    for (const Case& c : cases) {
        float v[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        joycalibConstrain(v);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], c.out[i], 1e-5) << i << " of " << c.in[0];
    }
}

TEST(JoystickCalibration, DraggingTheDeadZonePastTheSaturationStopsBeforeIt) {
    NEED_GAME();
    kaui::View* view = show("<joycalib id=\"calib\" x=\"0\" y=\"0\" width=\"1024\" height=\"768\"/>");
    ASSERT_NE(view, nullptr);
    JoystickCalibView* calib = dynamic_cast<JoystickCalibView*>(view);
    ASSERT_NE(calib, nullptr);
    // An axis of no control edits the calibration of code 0; keep the test's values apart.
    calib->SetValue(kaui::Scalar("joystick 1 axis 1"));
    const uint32_t axis = calib->Axis();
    const float start[4] = {0.1f, 0.5f, 0.5f, 0.9f};
    qx3SetAxisCalibration(axis, start);
    const float w = view->Width(), h = view->Height();
    calib->MouseDragged(w * 0.1f + 3, 5, 0, true);  // grabs the dead-zone bar, 3 to its right
    calib->MouseDragged(w * 0.99f, 5, 0, false);
    float c[4];
    qx3GetAxisCalibration(axis, c);
    EXPECT_NEAR(c[0], 0.8f, 1e-3);
    EXPECT_NEAR(c[3], 0.9f, 1e-3);
    EXPECT_NEAR(c[1], 0.85f, 1e-3);  // the bend keeps 0.05 inside
    // The bend square wins over a bar under the same pointer.
    calib->MouseDragged(w * c[1], h * c[2], 0, true);
    calib->MouseDragged(w * c[1], h * 0.2f, 0, false);
    qx3GetAxisCalibration(axis, c);
    EXPECT_NEAR(c[2], 0.2f, 1e-3);
    EXPECT_NEAR(c[0], 0.8f, 1e-3);
    // Drawing shows the curve and the handles.
    drawAndRead(0, 0);
    EXPECT_GT(litPixels(), 200);
    closeView(view);
}
